// The run itself: the plan carried out on worker threads that each hold one
// file at a time, -i results staged and renamed into place a group at a
// time, and every file reported in input order with the totals at the end.
#include "cli/Batch.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/Job.h"
#include "cli/Plan.h"
#include "cli/Process.h"
#include "cli/Report.h"
#include "optimizer/Saving.h"
#include "platform/FileReplace.h"
#include "platform/Status.h"

namespace cli {
namespace {

// Refusals found while planning end the run before any file is touched:
// each is said once, with the usage hint when the command line was wrong.
int ReportRefusals(const BatchPlan& plan) {
  std::string text;
  for (const std::string& line : plan.refusals) {
    text += line.starts_with(std::string(kProgramName) + ":")
                ? line + "\n"
                : std::string(kProgramName) + ": " + line + "\n";
  }
  if (plan.refusalStatus == 2) {
    text += "Try '" + std::string(kProgramName) + " --help' for more information.\n";
  }
  [[maybe_unused]] Status ignored = WriteAll(STDERR_FILENO, text.data(), text.size());
  return plan.refusalStatus;
}

// Files that count towards the totals (not the notes), and their bytes as
// planned, for the progress line.
struct Planned {
  size_t counted = 0;
  int64_t bytes = 0;
};

Planned Count(const std::vector<Job>& jobs) {
  Planned p;
  for (const Job& j : jobs) {
    p.bytes += j.sizeHint;
    if (j.note.empty()) ++p.counted;
  }
  return p;
}

// One run over the planned jobs. The main thread reports in input order
// (and renames staged results into place); the jobs themselves run here or
// on worker threads.
class Batch {
 public:
  Batch(const CliOptions& o, std::vector<Job> jobs)
      : o_(o),
        jobs_(std::move(jobs)),
        n_(jobs_.size()),
        planned_(Count(jobs_)),
        showProgress_(planned_.counted > 1 && ::isatty(STDERR_FILENO)),
        reporter_(showProgress_, planned_.counted, planned_.bytes),
        outcomes_(n_),
        staging_(o.replaceInputs && !o.dryRun),
        group_(staging_ ? kGroup : n_),
        allowed_(staging_ ? 2 * group_ : n_) {}

  int Run() {
    unsigned threads = o_.jobs != 0 ? o_.jobs : std::max(1u, std::thread::hardware_concurrency());
    if (threads > n_) threads = static_cast<unsigned>(n_);
    if (threads <= 1 || !StartWorkers(threads)) {
      RunHere();
    } else {
      ReportAsWorkersFinish();
      for (std::thread& w : workers_) w.join();
    }
    ReportTotal();
    reporter_.Finish();
    FinishDiscarding();
    return std::all_of(outcomes_.begin(), outcomes_.end(), [](const Outcome& r) { return r.ok; })
               ? 0
               : 1;
  }

 private:
  // Staged results wait in groups: each group is synced once, then its
  // files are renamed into place in input order and reported.
  static constexpr size_t kGroup = 128;
  // The main thread is woken once for a stretch of finished files, not once
  // per file, unless a progress line is drawn.
  static constexpr size_t kWakeEvery = 32;

  void Report(size_t i) {
    const Outcome& r = outcomes_[i];
    if (!r.ok) {
      reporter_.Line(r.error);
      return;
    }
    if (!r.counted) {
      if (o_.stats || jobs_[i].noteAlways) reporter_.Line(r.note);
      return;
    }
    ++succeeded_;
    sumBefore_ += r.before;
    sumAfter_ += r.after;
    if (!o_.stats) return;
    std::string line = StatsLine(Printable(jobs_[i].shown), r.before, r.after);
    // The plain backup name held an earlier backup of other bytes.
    if (!r.backupKept.empty() && r.backupKept != jobs_[i].backup) {
      line += "; backup kept as " + Printable(r.backupKept);
    }
    reporter_.Line(line);
  }

  // Makes the staged results of [begin, end) durable: a few files one by
  // one (in Commit), more with one sync of each file system they are on
  // (which also writes whatever else is pending there). Returns the failed
  // syncs by device; `oneByOne` says which way was taken.
  std::map<dev_t, Status> SyncGroup(size_t begin, size_t end, bool* oneByOne) {
    std::map<dev_t, std::string> devices;
    size_t waiting = 0;
    for (size_t i = begin; i < end; ++i) {
      if (!outcomes_[i].staged) continue;
      ++waiting;
      devices.emplace(outcomes_[i].staged->Device(), outcomes_[i].staged->Target());
    }
    *oneByOne = waiting < 4;
    std::map<dev_t, Status> syncErrors;
    if (*oneByOne) return syncErrors;
    for (const auto& [device, path] : devices) {
      if (Status synced = SyncFileSystemOf(path); !synced.Ok()) syncErrors.emplace(device, synced);
    }
    return syncErrors;
  }

  // Puts job i's staged result into place, unless its sync failed.
  void Commit(size_t i, const std::map<dev_t, Status>& syncErrors, bool oneByOne) {
    Outcome& r = outcomes_[i];
    Status done;
    auto failed = syncErrors.find(r.staged->Device());
    if (failed != syncErrors.end()) done = failed->second;
    if (done.Ok() && oneByOne) done = r.staged->Sync();
    if (!done.Ok()) r.staged->Abandon();
    if (done.Ok()) done = r.staged->Commit();
    if (done.Ok()) r.backupKept = r.staged->BackupKept();
    if (!done.Ok()) {
      // Only results that replace their input are staged.
      r.ok = false;
      r.error = WriteFailureLine(jobs_[i], done);
    }
    r.staged.reset();
  }

  // Finishes the jobs [begin, end), all run: their staged results go into
  // place, and each is reported with the progress so far.
  void CommitGroup(size_t begin, size_t end) {
    bool oneByOne = false;
    const std::map<dev_t, Status> syncErrors = SyncGroup(begin, end, &oneByOne);
    for (size_t i = begin; i < end; ++i) {
      Outcome& r = outcomes_[i];
      if (r.staged) Commit(i, syncErrors, oneByOne);
      if (r.counted) ++reportedFiles_;
      reportedBytes_ += r.ok ? r.before : jobs_[i].sizeHint;
      Report(i);
      reporter_.Progress(reportedFiles_, reportedBytes_);
    }
  }

  void RunHere() {
    for (size_t begin = 0; begin < n_; begin += group_) {
      const size_t end = std::min(n_, begin + group_);
      for (size_t i = begin; i < end; ++i) {
        outcomes_[i] = Process(jobs_[i], o_, &state_);
        if (!staging_) CommitGroup(i, i + 1);
      }
      if (staging_) CommitGroup(begin, end);
    }
  }

  // Each worker takes the next file only when it has written the last one,
  // so at most `threads` documents are in memory at once. Workers stay
  // within two groups of what is reported, so that staged files stay few.
  void Work() {
    for (size_t i; (i = next_.fetch_add(1)) < n_;) {
      {
        std::unique_lock lock(mutex_);
        advanced_.wait(lock, [&] { return i < allowed_; });
      }
      Outcome r = Process(jobs_[i], o_, &state_);
      bool wake;
      {
        std::lock_guard lock(mutex_);
        outcomes_[i] = std::move(r);
        outcomes_[i].done = true;
        if (outcomes_[i].counted) ++filesDone_;
        bytesDone_ += outcomes_[i].ok ? outcomes_[i].before : jobs_[i].sizeHint;
        while (finishedFromStart_ < n_ && outcomes_[finishedFromStart_].done) {
          ++finishedFromStart_;
        }
        wake = showProgress_ || finishedFromStart_ >= wakeAt_;
      }
      if (wake) finished_.notify_one();
    }
  }

  // False when not a single thread could be started.
  bool StartWorkers(unsigned threads) {
    // Signals that end the run are taken by the main thread: its handler
    // then never waits on a name being made by the very thread it
    // interrupted.
    sigset_t fatal, previous;
    sigemptyset(&fatal);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1,
                    SIGUSR2}) {
      sigaddset(&fatal, sig);
    }
    ::pthread_sigmask(SIG_BLOCK, &fatal, &previous);
    for (unsigned t = 0; t < threads; ++t) {
      try {
        workers_.emplace_back([this] { Work(); });
      } catch (const std::exception&) {
        // No more threads to be had (a process limit, no memory for a
        // stack): go on with those that started.
        break;
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return !workers_.empty();
  }

  // Waits until job i is done, drawing the progress of all the workers
  // meanwhile; `end` is the end of its group, which the workers may run
  // ahead to.
  void WaitFor(size_t i, size_t end) {
    std::unique_lock lock(mutex_);
    for (;;) {
      size_t f = filesDone_;
      int64_t b = bytesDone_;
      bool ready = outcomes_[i].done;
      lock.unlock();
      if (!staging_) reporter_.Progress(f, b);
      if (ready) return;
      lock.lock();
      if (!outcomes_[i].done && filesDone_ == f) {
        // Within the group: the stretch is always reached.
        wakeAt_ = std::min(end, i + kWakeEvery);
        finished_.wait(lock);
      }
    }
  }

  // The main thread's part while workers run: reports each job in input
  // order as it is done, and lets the workers on a group at a time.
  void ReportAsWorkersFinish() {
    for (size_t begin = 0; begin < n_; begin += group_) {
      const size_t end = std::min(n_, begin + group_);
      for (size_t i = begin; i < end; ++i) {
        WaitFor(i, end);
        if (!staging_) {
          CommitGroup(i, i + 1);
          outcomes_[i].error.clear();
          outcomes_[i].error.shrink_to_fit();
        }
      }
      if (staging_) {
        CommitGroup(begin, end);
        {
          std::lock_guard lock(mutex_);
          allowed_ = end + 2 * group_;
        }
        advanced_.notify_all();
      }
    }
  }

  void ReportTotal() {
    const size_t counted = planned_.counted;
    if (!o_.stats || counted <= 1) return;
    std::string count = succeeded_ == counted ? std::to_string(counted) + " files"
                                              : std::to_string(succeeded_) + " of " +
                                                    std::to_string(counted) + " files";
    reporter_.Line("total: " + count + ", " + std::to_string(sumBefore_) + " -> " +
                   std::to_string(sumAfter_) + " bytes, saved " +
                   std::to_string(SavingPercent(sumBefore_, sumAfter_)) + "%");
  }

  const CliOptions& o_;
  const std::vector<Job> jobs_;
  const size_t n_;
  const Planned planned_;
  const bool showProgress_;
  Reporter reporter_;
  std::vector<Outcome> outcomes_;
  RunState state_;
  const bool staging_;
  const size_t group_;

  // What has been reported, by the main thread alone.
  size_t succeeded_ = 0;
  int64_t sumBefore_ = 0;
  int64_t sumAfter_ = 0;
  int64_t reportedBytes_ = 0;
  size_t reportedFiles_ = 0;

  // Shared with the workers, under `mutex_` (but `next_`).
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable finished_;
  std::condition_variable advanced_;
  std::atomic<size_t> next_{0};
  size_t filesDone_ = 0;
  int64_t bytesDone_ = 0;
  // The files finished without a gap from the first, and how far that run
  // must reach before the main thread is woken.
  size_t finishedFromStart_ = 0;
  size_t wakeAt_ = 0;
  size_t allowed_;
};

}  // namespace

int RunBatch(const CliOptions& o) {
  RemoveTemporariesOnSignals();
  BatchPlan plan = PlanBatch(o);
  if (!plan.refusals.empty()) return ReportRefusals(plan);
  return Batch(o, std::move(plan.jobs)).Run();
}

}  // namespace cli
