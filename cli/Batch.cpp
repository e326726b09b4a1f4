#include "cli/Batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/FileIO.h"
#include "optimizer/HTMLCompressor.h"
#include "platform/FileReplace.h"

namespace cli {
namespace fs = std::filesystem;

namespace {

constexpr const char* kStdinName = "(standard input)";

struct Job {
  std::string shown;  // the path as reports name it
  std::string input;  // what to open; empty for standard input
  enum class Sink { kNone, kStdout, kFile } sink = Sink::kNone;
  std::string output;
  std::string backup;
  bool makeFolders = false;
  int64_t sizeHint = 0;
  bool inputKnown = false;
  std::pair<dev_t, ino_t> inputId{};
  std::string plannedError;  // a complete report line found while planning
};

struct Outcome {
  bool done = false;
  bool ok = false;
  int64_t before = 0;
  int64_t after = 0;
  std::string error;  // a complete report line
};

std::string ErrorLine(const std::string& shown, const std::string& reason) {
  return std::string(kProgramName) + ": " + shown + ": " + reason;
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ExtensionListed(const fs::path& name, const std::vector<std::string>& extensions) {
  std::string ext = name.extension().string();  // ".html"; "" for ".profile"
  if (ext.size() < 2) return false;
  ext.erase(0, 1);
  for (char& c : ext) c = AsciiLower(c);
  return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

using FileId = std::pair<dev_t, ino_t>;

// mkdir -p that tolerates another thread making the same folder meanwhile.
bool MakeFolders(const fs::path& folder, std::string* error) {
  if (folder.empty()) return true;
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    *error = std::strerror(ENOTDIR);
    return false;
  }
  if (folder.has_parent_path() && folder.parent_path() != folder &&
      !MakeFolders(folder.parent_path(), error)) {
    return false;
  }
  if (::mkdir(folder.c_str(), 0777) == 0) return true;
  if (errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  *error = std::strerror(errno);
  return false;
}

class Planner {
 public:
  explicit Planner(const CliOptions& o) : o_(o) {
    struct stat st;
    if (o_.hasOutDir && ::stat(o_.outDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      outDirId_ = FileId{st.st_dev, st.st_ino};
      haveOutDirId_ = true;
    }
  }

  std::vector<Job> Plan() {
    if (o_.inputs.empty()) {
      AddStdin();
    }
    for (const std::string& arg : o_.inputs) {
      if (arg == "-") {
        AddStdin();
        continue;
      }
      struct stat st;
      if (o_.recursive && ::stat(arg.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::set<FileId> onPath{{st.st_dev, st.st_ino}};
        Walk(arg, fs::path(), &onPath);
      } else {
        AddFile(arg, arg, fs::path(arg).filename());
      }
    }
    if (o_.hasOutDir) RefuseOutputsOverInputs();
    return std::move(jobs_);
  }

 private:
  void AddStdin() {
    Job job;
    job.shown = kStdinName;
    job.sink = o_.dryRun ? Job::Sink::kNone : Job::Sink::kStdout;
    if (o_.hasOutput && o_.output != "-" && !o_.dryRun) {
      job.sink = Job::Sink::kFile;
      job.output = o_.output;
    }
    jobs_.push_back(std::move(job));
  }

  // `relative` places the result under --out-dir.
  void AddFile(const std::string& shown, const std::string& path, const fs::path& relative) {
    Job job;
    job.shown = shown;
    job.input = path;
    struct stat st;
    bool known = ::stat(path.c_str(), &st) == 0;
    if (known && S_ISREG(st.st_mode)) job.sizeHint = st.st_size;
    if (o_.inPlace && known) {
      // The same file twice (named twice, or through a link) would be
      // optimized twice, and its backup would catch the first result.
      if (!seen_.insert({st.st_dev, st.st_ino}).second) return;
    }
    if (o_.inPlace) {
      job.sink = Job::Sink::kFile;
      job.output = path;
      if (o_.hasBackup) job.backup = path + o_.backupSuffix;
    } else if (o_.hasOutDir) {
      job.sink = Job::Sink::kFile;
      job.output = (fs::path(o_.outDir) / relative).string();
      job.makeFolders = true;
      std::error_code ec;
      fs::path key = fs::absolute(job.output, ec).lexically_normal();
      auto [it, fresh] =
          outputs_.emplace(key.string(), Claim{shown, known, {st.st_dev, st.st_ino}});
      if (!fresh) {
        const Claim& first = it->second;
        if (known && first.known && first.id == FileId{st.st_dev, st.st_ino}) return;  // again
        job.plannedError = ErrorLine(shown, "its result would overwrite that of " + first.shown +
                                                " (both go to " + job.output + ")");
      }
    } else if (o_.hasOutput && o_.output != "-") {
      job.sink = Job::Sink::kFile;
      job.output = o_.output;
    } else {
      job.sink = Job::Sink::kStdout;
    }
    if (known) job.inputId = FileId{st.st_dev, st.st_ino};
    job.inputKnown = known;
    // A dry run plans the same, so that it reports the same problems.
    if (o_.dryRun) {
      job.sink = Job::Sink::kNone;
      job.backup.clear();
    }
    jobs_.push_back(std::move(job));
  }

  // A result written over a file that another job is still to read would be
  // optimized twice (or read half-way through being replaced).
  void RefuseOutputsOverInputs() {
    std::map<FileId, size_t> readers;
    for (size_t i = 0; i < jobs_.size(); ++i) {
      if (jobs_[i].inputKnown) readers.emplace(jobs_[i].inputId, i);
    }
    for (size_t i = 0; i < jobs_.size(); ++i) {
      Job& job = jobs_[i];
      struct stat st;
      if (job.output.empty() || !job.plannedError.empty() || ::stat(job.output.c_str(), &st) != 0) {
        continue;
      }
      auto it = readers.find(FileId{st.st_dev, st.st_ino});
      if (it != readers.end() && it->second != i) {
        job.plannedError = ErrorLine(
            job.shown, "its result would overwrite " + jobs_[it->second].shown + ", another input");
      }
    }
  }

  // Depth first, names in byte order, so that reports come in an order a
  // reader can follow and that does not depend on the file system.
  void Walk(const std::string& root, const fs::path& relative, std::set<FileId>* onPath) {
    fs::path folder = relative.empty() ? fs::path(root) : fs::path(root) / relative;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
      Job job;
      job.shown = folder.string();
      job.plannedError = ErrorLine(job.shown, ec.message());
      jobs_.push_back(std::move(job));
      return;
    }
    struct Entry {
      std::string name;
      fs::file_type type;
    };
    std::vector<Entry> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code typeEc;
      entries.push_back({it->path().filename().string(), it->symlink_status(typeEc).type()});
    }
    if (ec) {
      Job job;
      job.shown = folder.string();
      job.plannedError = ErrorLine(job.shown, ec.message());
      jobs_.push_back(std::move(job));
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const Entry& e : entries) {
      fs::path childRelative = relative / e.name;
      fs::path child = fs::path(root) / childRelative;
      if (e.type == fs::file_type::directory) {
        struct stat st;
        if (::stat(child.c_str(), &st) != 0) {
          Walk(root, childRelative, onPath);  // reports why it cannot be read
          continue;
        }
        FileId id{st.st_dev, st.st_ino};
        // Our own results from an earlier run are not inputs; and a folder
        // mounted inside itself must not send us round for ever.
        if (haveOutDirId_ && id == outDirId_) continue;
        if (!onPath->insert(id).second) continue;
        Walk(root, childRelative, onPath);
        onPath->erase(id);
        continue;
      }
      if (e.type == fs::file_type::symlink) {
        std::error_code targetEc;
        if (fs::is_directory(child, targetEc)) continue;  // linked folders are not followed
      }
      if (ExtensionListed(e.name, o_.extensions))
        AddFile(child.string(), child.string(), childRelative);
    }
  }

  const CliOptions& o_;
  std::vector<Job> jobs_;
  std::set<FileId> seen_;
  struct Claim {
    std::string shown;
    bool known;
    FileId id;
  };
  std::map<std::string, Claim> outputs_;
  FileId outDirId_{};
  bool haveOutDirId_ = false;
};

Outcome Process(const Job& job, const CliOptions& o) {
  Outcome r;
  if (!job.plannedError.empty()) {
    r.error = job.plannedError;
    return r;
  }
  Document doc;
  std::string err;
  if (job.input.empty()) {
    if (!ReadStandardInput(&doc, &err)) {
      r.error = ErrorLine(job.shown, err);
      return r;
    }
  } else {
    InputFile in;
    if (!in.Open(job.input, &err)) {
      r.error = ErrorLine(job.shown, err);
      return r;
    }
    // Before anything can be replaced; the original is still untouched if
    // a later step fails.
    if (!job.backup.empty() && !KeepBackupCopy(job.input, job.backup, &err)) {
      r.error = ErrorLine(job.shown, "cannot keep the backup " + job.backup + ": " + err);
      return r;
    }
    if (!in.Read(&doc, &err)) {
      r.error = ErrorLine(job.shown, err);
      return r;
    }
  }
  size_t after = doc.size == 0 ? 0 : OptimizeBytes(doc.data.get(), doc.size, o.compress);
  switch (job.sink) {
    case Job::Sink::kNone:
      break;
    case Job::Sink::kStdout:
      if (!WriteAll(STDOUT_FILENO, doc.data.get(), after, &err)) {
        r.error = ErrorLine(job.shown, "cannot write to standard output: " + err);
        return r;
      }
      break;
    case Job::Sink::kFile:
      if (job.makeFolders && !MakeFolders(fs::path(job.output).parent_path(), &err)) {
        r.error = ErrorLine(job.shown, "cannot make the folder for " + job.output + ": " + err);
        return r;
      }
      if (!ReplaceFileContents(job.output, doc.data.get(), after, &err)) {
        r.error = ErrorLine(job.shown, job.output == job.input
                                           ? "cannot replace it: " + err
                                           : "cannot write " + job.output + ": " + err);
        return r;
      }
      break;
  }
  r.ok = true;
  r.before = static_cast<int64_t>(doc.size);
  r.after = static_cast<int64_t>(after);
  return r;
}

// Standard error's lines, and on a terminal the progress line under them,
// redrawn in place. Used from one thread only.
class Reporter {
 public:
  Reporter(bool showProgress, size_t files, int64_t bytes)
      : showProgress_(showProgress), files_(files), bytes_(bytes) {}

  void Line(const std::string& text) {
    std::string out = Clearing() + text + "\n";
    Emit(out);
    drawnLength_ = 0;
    if (showProgress_) Draw(true);
  }

  void Progress(size_t filesDone, int64_t bytesDone) {
    filesDone_ = filesDone;
    bytesDone_ = bytesDone;
    if (showProgress_) Draw(false);
  }

  void Finish() {
    if (showProgress_ && drawnLength_ > 0) Emit(Clearing());
    drawnLength_ = 0;
  }

 private:
  std::string Clearing() const {
    if (drawnLength_ == 0) return "";
    return "\r" + std::string(drawnLength_, ' ') + "\r";
  }

  static std::string Megabytes(int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
    return text;
  }

  void Draw(bool force) {
    auto now = std::chrono::steady_clock::now();
    if (!force && filesDone_ < files_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    std::string text = std::string(kProgramName) + ": " + std::to_string(filesDone_) + "/" +
                       std::to_string(files_) + " files, " + Megabytes(bytesDone_) + "/" +
                       Megabytes(std::max(bytes_, bytesDone_)) + " MB";
    std::string out = "\r" + text;
    if (text.size() < drawnLength_) {
      out += std::string(drawnLength_ - text.size(), ' ') + "\r" + text;
    }
    Emit(out);
    drawnLength_ = text.size();
  }

  static void Emit(const std::string& s) {
    std::string ignored;
    WriteAll(STDERR_FILENO, s.data(), s.size(), &ignored);
  }

  bool showProgress_;
  size_t files_;
  int64_t bytes_;
  size_t filesDone_ = 0;
  int64_t bytesDone_ = 0;
  size_t drawnLength_ = 0;
  std::chrono::steady_clock::time_point lastDraw_{};
};

std::string StatsLine(const std::string& shown, int64_t before, int64_t after) {
  return shown + ": " + std::to_string(before) + " -> " + std::to_string(after) + " bytes, saved " +
         std::to_string(SavingPercent(before, after)) + "%";
}

}  // namespace

long SavingPercent(int64_t before, int64_t after) {
  if (before == 0) return 0;
  long double ratio = static_cast<long double>(after) / static_cast<long double>(before);
  long double product = ratio * 100.0L;
  long double saving = 100.0L - product;
  return std::lrint(saving);
}

int RunBatch(const CliOptions& o) {
  RemoveTemporariesOnSignals();
  std::vector<Job> jobs = Planner(o).Plan();
  const size_t n = jobs.size();
  int64_t totalBytes = 0;
  for (const Job& j : jobs) totalBytes += j.sizeHint;

  Reporter reporter(n > 1 && ::isatty(STDERR_FILENO), n, totalBytes);
  std::vector<Outcome> outcomes(n);
  size_t succeeded = 0;
  int64_t sumBefore = 0;
  int64_t sumAfter = 0;
  auto report = [&](size_t i) {
    const Outcome& r = outcomes[i];
    if (!r.ok) {
      reporter.Line(r.error);
      return;
    }
    ++succeeded;
    sumBefore += r.before;
    sumAfter += r.after;
    if (o.stats) reporter.Line(StatsLine(jobs[i].shown, r.before, r.after));
  };

  unsigned threads = o.jobs != 0 ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
  if (threads > n) threads = static_cast<unsigned>(n);

  if (threads <= 1) {
    int64_t bytesDone = 0;
    for (size_t i = 0; i < n; ++i) {
      outcomes[i] = Process(jobs[i], o);
      bytesDone += outcomes[i].ok ? outcomes[i].before : jobs[i].sizeHint;
      report(i);
      reporter.Progress(i + 1, bytesDone);
    }
  } else {
    // Each worker takes the next file only when it has written the last
    // one, so at most `threads` documents are in memory at once; the main
    // thread only reports.
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<size_t> next{0};
    size_t filesDone = 0;
    int64_t bytesDone = 0;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        for (size_t i; (i = next.fetch_add(1)) < n;) {
          Outcome r = Process(jobs[i], o);
          {
            std::lock_guard lock(mutex);
            outcomes[i] = std::move(r);
            outcomes[i].done = true;
            ++filesDone;
            bytesDone += outcomes[i].ok ? outcomes[i].before : jobs[i].sizeHint;
          }
          finished.notify_one();
        }
      });
    }
    for (size_t i = 0; i < n; ++i) {
      std::unique_lock lock(mutex);
      for (;;) {
        size_t f = filesDone;
        int64_t b = bytesDone;
        bool ready = outcomes[i].done;
        lock.unlock();
        reporter.Progress(f, b);
        if (ready) break;
        lock.lock();
        if (!outcomes[i].done && filesDone == f) finished.wait(lock);
      }
      report(i);
      outcomes[i].error.clear();
      outcomes[i].error.shrink_to_fit();
    }
    for (std::thread& w : workers) w.join();
  }

  if (o.stats && n > 1) {
    std::string count = succeeded == n
                            ? std::to_string(n) + " files"
                            : std::to_string(succeeded) + " of " + std::to_string(n) + " files";
    reporter.Line("total: " + count + ", " + std::to_string(sumBefore) + " -> " +
                  std::to_string(sumAfter) + " bytes, saved " +
                  std::to_string(SavingPercent(sumBefore, sumAfter)) + "%");
  }
  reporter.Finish();
  return succeeded == n ? 0 : 1;
}

}  // namespace cli
