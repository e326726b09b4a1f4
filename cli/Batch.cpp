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

int RunBatch(const CliOptions& o) {
  RemoveTemporariesOnSignals();
  BatchPlan plan = PlanBatch(o);
  std::vector<Job> jobs = std::move(plan.jobs);
  if (!plan.refusals.empty()) {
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
  const size_t n = jobs.size();
  size_t counted = 0;
  int64_t totalBytes = 0;
  for (const Job& j : jobs) {
    totalBytes += j.sizeHint;
    if (j.note.empty()) ++counted;
  }

  const bool showProgress = counted > 1 && ::isatty(STDERR_FILENO);
  Reporter reporter(showProgress, counted, totalBytes);
  std::vector<Outcome> outcomes(n);
  RunState state;
  size_t succeeded = 0;
  int64_t sumBefore = 0;
  int64_t sumAfter = 0;
  auto report = [&](size_t i) {
    const Outcome& r = outcomes[i];
    if (!r.ok) {
      reporter.Line(r.error);
      return;
    }
    if (!r.counted) {
      if (o.stats || jobs[i].noteAlways) reporter.Line(r.note);
      return;
    }
    ++succeeded;
    sumBefore += r.before;
    sumAfter += r.after;
    if (!o.stats) return;
    std::string line = StatsLine(Printable(jobs[i].shown), r.before, r.after);
    // The plain backup name held an earlier backup of other bytes.
    if (!r.backupKept.empty() && r.backupKept != jobs[i].backup) {
      line += "; backup kept as " + Printable(r.backupKept);
    }
    reporter.Line(line);
  };

  unsigned threads = o.jobs != 0 ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
  if (threads > n) threads = static_cast<unsigned>(n);

  // Staged results wait in groups: each group is synced once, then its
  // files are renamed into place in input order and reported.
  constexpr size_t kGroup = 128;
  const bool staging = o.replaceInputs && !o.dryRun;
  const size_t group = staging ? kGroup : n;
  int64_t reportedBytes = 0;
  size_t reportedFiles = 0;
  auto commitGroup = [&](size_t begin, size_t end) {
    std::map<dev_t, std::string> devices;
    size_t waiting = 0;
    for (size_t i = begin; i < end; ++i) {
      if (!outcomes[i].staged) continue;
      ++waiting;
      devices.emplace(outcomes[i].staged->Device(), outcomes[i].staged->Target());
    }
    // A few files are synced one by one; more, with one sync of their file
    // system (which also writes whatever else is pending there).
    const bool oneByOne = waiting < 4;
    std::map<dev_t, Status> syncErrors;
    for (const auto& [device, path] : devices) {
      if (oneByOne) continue;
      if (Status synced = SyncFileSystemOf(path); !synced.Ok()) syncErrors.emplace(device, synced);
    }
    for (size_t i = begin; i < end; ++i) {
      Outcome& r = outcomes[i];
      if (r.staged) {
        Status done;
        auto failed = syncErrors.find(r.staged->Device());
        if (failed != syncErrors.end()) done = failed->second;
        if (done.Ok() && oneByOne) done = r.staged->Sync();
        if (!done.Ok()) r.staged->Abandon();
        if (done.Ok()) done = r.staged->Commit();
        if (done.Ok()) r.backupKept = r.staged->BackupKept();
        if (!done.Ok()) {
          r.ok = false;
          r.error =
              ErrorLine(jobs[i].shown, !jobs[i].backup.empty() && done.Context() == jobs[i].backup
                                           ? "cannot keep the backup " + Printable(jobs[i].backup) +
                                                 ": " + done.Reason()
                                           : "cannot replace it: " + done.Reason());
        }
        r.staged.reset();
      }
      if (r.counted) ++reportedFiles;
      reportedBytes += r.ok ? r.before : jobs[i].sizeHint;
      report(i);
      reporter.Progress(reportedFiles, reportedBytes);
    }
  };

  auto runHere = [&] {
    for (size_t begin = 0; begin < n; begin += group) {
      const size_t end = std::min(n, begin + group);
      for (size_t i = begin; i < end; ++i) {
        outcomes[i] = Process(jobs[i], o, &state);
        if (!staging) commitGroup(i, i + 1);
      }
      if (staging) commitGroup(begin, end);
    }
  };

  if (threads <= 1) {
    runHere();
  } else {
    // Each worker takes the next file only when it has written the last
    // one, so at most `threads` documents are in memory at once; the main
    // thread reports, and renames staged results into place. Workers stay
    // within two groups of what is reported, so that staged files stay few.
    std::mutex mutex;
    std::condition_variable finished;
    std::condition_variable advanced;
    std::atomic<size_t> next{0};
    size_t filesDone = 0;
    // The files finished without a gap from the first, and how far that
    // run must reach before the main thread is woken: it wakes once for a
    // stretch of files, not once per file, unless a progress line is drawn.
    constexpr size_t kWakeEvery = 32;
    size_t finishedFromStart = 0;
    size_t wakeAt = 0;
    int64_t bytesDone = 0;
    size_t allowed = staging ? 2 * group : n;
    std::vector<std::thread> workers;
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
        workers.emplace_back([&] {
          for (size_t i; (i = next.fetch_add(1)) < n;) {
            {
              std::unique_lock lock(mutex);
              advanced.wait(lock, [&] { return i < allowed; });
            }
            Outcome r = Process(jobs[i], o, &state);
            bool wake;
            {
              std::lock_guard lock(mutex);
              outcomes[i] = std::move(r);
              outcomes[i].done = true;
              if (outcomes[i].counted) ++filesDone;
              bytesDone += outcomes[i].ok ? outcomes[i].before : jobs[i].sizeHint;
              while (finishedFromStart < n && outcomes[finishedFromStart].done) {
                ++finishedFromStart;
              }
              wake = showProgress || finishedFromStart >= wakeAt;
            }
            if (wake) finished.notify_one();
          }
        });
      } catch (const std::exception&) {
        // No more threads to be had (a process limit, no memory for a
        // stack): go on with those that started.
        break;
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (workers.empty()) {
      runHere();
    } else {
      for (size_t begin = 0; begin < n; begin += group) {
        const size_t end = std::min(n, begin + group);
        for (size_t i = begin; i < end; ++i) {
          std::unique_lock lock(mutex);
          for (;;) {
            size_t f = filesDone;
            int64_t b = bytesDone;
            bool ready = outcomes[i].done;
            lock.unlock();
            if (!staging) reporter.Progress(f, b);
            if (ready) break;
            lock.lock();
            if (!outcomes[i].done && filesDone == f) {
              // Within the group, which is what the workers may run ahead
              // to: the stretch is always reached.
              wakeAt = std::min(end, i + kWakeEvery);
              finished.wait(lock);
            }
          }
          if (!staging) {
            commitGroup(i, i + 1);
            outcomes[i].error.clear();
            outcomes[i].error.shrink_to_fit();
          }
        }
        if (staging) {
          commitGroup(begin, end);
          {
            std::lock_guard lock(mutex);
            allowed = end + 2 * group;
          }
          advanced.notify_all();
        }
      }
      for (std::thread& w : workers) w.join();
    }
  }

  size_t failed = 0;
  for (const Outcome& r : outcomes) {
    if (!r.ok) ++failed;
  }
  if (o.stats && counted > 1) {
    std::string count = succeeded == counted ? std::to_string(counted) + " files"
                                             : std::to_string(succeeded) + " of " +
                                                   std::to_string(counted) + " files";
    reporter.Line("total: " + count + ", " + std::to_string(sumBefore) + " -> " +
                  std::to_string(sumAfter) + " bytes, saved " +
                  std::to_string(SavingPercent(sumBefore, sumAfter)) + "%");
  }
  reporter.Finish();
  FinishDiscarding();
  return failed == 0 ? 0 : 1;
}

}  // namespace cli
