#include "cli/Batch.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/FileIO.h"
#include "optimizer/HTMLCompressor.h"
#include "optimizer/Saving.h"
#include "platform/Ascii.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "platform/Status.h"

namespace cli {
namespace fs = std::filesystem;

namespace {

constexpr const char* kStdinName = "(standard input)";

struct Job {
  std::string shown;  // the path as reports name it
  std::string input;  // what to open; empty for standard input
  enum class Sink { kNone, kStdout, kFile } sink = Sink::kNone;
  int outFd = STDOUT_FILENO;  // for kStdout: -o -, or a name of one of our descriptors
  std::string output;
  std::string backup;
  bool inPlace = false;        // output is the input file itself
  bool intoOutDir = false;     // a derived result under --out-dir
  bool caseClash = false;      // its result may land on another's where case is ignored
  fs::path outRelativeFolder;  // for --out-dir: the folder below it
  int64_t sizeHint = 0;
  bool inputKnown = false;
  std::pair<dev_t, ino_t> inputId{};
  mode_t inputMode = 0;
  std::string plannedError;  // a complete report line found while planning
  std::string note;          // not processed: a line for --stats, or always when `noteAlways`
  bool noteAlways = false;
};

struct Outcome {
  bool done = false;
  bool ok = false;
  bool counted = true;  // false for files only noted, not processed
  int64_t before = 0;
  int64_t after = 0;
  std::string error;  // a complete report line
  std::string note;
  // -i: the result written beside the file, to be renamed over it once the
  // whole group it belongs to is on disk.
  std::shared_ptr<StagedReplacement> staged;
};

// Names in reports are bytes from the file system: a control character in
// one (a line break, an escape sequence) is shown as \xNN instead of acting
// on the terminal or splitting the report line.
std::string Printable(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\x%02x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string ErrorLine(const std::string& shown, const std::string& reason) {
  return std::string(kProgramName) + ": " + Printable(shown) + ": " + reason;
}

bool ExtensionListed(const fs::path& name, const std::vector<std::string>& extensions) {
  std::string ext = name.extension().string();  // ".html"; "" for ".profile"
  if (ext.size() < 2) return false;
  ext.erase(0, 1);
  ext = AsciiLowered(std::move(ext));
  return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

using FileId = std::pair<dev_t, ino_t>;

// mkdir -p that tolerates another thread making the same folder meanwhile.
Status MakePlainFolders(const fs::path& folder) {
  if (folder.empty()) return Status();
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Status();
    return Status::IoError(folder.string(), ENOTDIR);
  }
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    Status parent = MakePlainFolders(folder.parent_path());
    if (!parent.Ok()) return parent;
  }
  if (::mkdir(folder.c_str(), 0777) == 0) return Status();
  if (errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Status();
  return Status::IoError(folder.string(), errno);
}

// The folders for a result at `relative` (a folder path) below --out-dir
// `base`. The output folder itself is made as given, links and all; below
// it a symbolic link is never followed, so that no result lands outside it.
Status MakeFolders(const fs::path& base, const fs::path& relative) {
  Status made = MakePlainFolders(base);
  if (!made.Ok()) return made;
  fs::path p = base;
  for (const fs::path& part : relative) {
    p /= part;
    if (::mkdir(p.c_str(), 0777) == 0) continue;
    if (errno != EEXIST) return Status::IoError(p.string(), errno);
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) return Status::IoError(p.string(), errno);
    if (S_ISLNK(st.st_mode)) {
      return Status::Error(p.string(),
                           std::string(kLinkThere) + " (" + Printable(p.string()) + ")");
    }
    if (!S_ISDIR(st.st_mode)) return Status::IoError(p.string(), ENOTDIR);
  }
  return Status();
}

// A name of one of our own open descriptors: /dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N (or our own process number), or a link to one
// of them. Renaming a file over such a name would follow it to whatever the
// descriptor has open (a file opened for appending, say) and replace that;
// writing through the descriptor is what the user meant. -1 when `path` is
// none of these.
int OwnDescriptorNamed(const std::string& path) {
  const std::string self = "/proc/" + std::to_string(::getpid()) + "/fd/";
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    int fd = -1;
    if (p == "/dev/stdin") fd = 0;
    if (p == "/dev/stdout") fd = 1;
    if (p == "/dev/stderr") fd = 2;
    for (const std::string& prefix : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                      std::string("/proc/thread-self/fd/"), self}) {
      if (p.starts_with(prefix) && p.size() > prefix.size() && p.size() - prefix.size() <= 9 &&
          p.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
        fd = std::stoi(p.substr(prefix.size()));
      }
    }
    if (fd >= 0) return ::fcntl(fd, F_GETFD) != -1 ? fd : -1;
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return -1;
    char link[4096];
    ssize_t n = ::readlink(p.c_str(), link, sizeof link - 1);
    if (n <= 0) return -1;
    std::string target(link, static_cast<size_t>(n));
    if (target[0] != '/') target = DirName(p) + "/" + target;
    p = fs::path(target).lexically_normal().string();
  }
  return -1;
}

// The check a replacement makes before writing anything, made early: for
// -n, and before a backup is kept for a file that would then be refused.
Status CanReplace(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Status();
    return Status::IoError(path, errno);
  }
  if (S_ISDIR(st.st_mode)) return Status::IoError(path, EISDIR);
  if (!S_ISREG(st.st_mode)) return Status();
  if (::access(path.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0) {
    return Status::IoError(path, errno != 0 && (st.st_mode & 0222) != 0 ? errno : EACCES);
  }
  return Status();
}

// Whether a new file could be made in `folder`, or in the folders that
// would be made down to it: the nearest existing one must be a folder we
// may write.
Status CanCreateIn(fs::path folder, bool makeFolders) {
  if (folder.empty()) folder = ".";
  for (bool first = true;; first = false) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return Status::IoError(folder.string(), ENOTDIR);
      if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return Status::IoError(folder.string(), errno);
      }
      return Status();
    }
    if (errno != ENOENT || (!makeFolders && first)) return Status::IoError(folder.string(), errno);
    if (!folder.has_parent_path() || folder.parent_path() == folder) return Status();
    folder = folder.parent_path();
  }
}

bool InGroup(gid_t gid) {
  if (gid == ::getegid()) return true;
  gid_t groups[256];
  int n = ::getgroups(256, groups);
  for (int i = 0; i < n; ++i) {
    if (groups[i] == gid) return true;
  }
  return false;
}

// A file whose result is written back into it rather than renamed over it
// (other hard links, or an owner or group a new file could not get).
bool WillBeWrittenBack(const struct stat& st) {
  if (st.st_nlink > 1) return true;
  if (::geteuid() == 0) return false;
  return st.st_uid != ::geteuid() || !InGroup(st.st_gid);
}

class Planner {
  struct Seen {
    std::string shown;
    std::string path;
  };

 public:
  explicit Planner(const CliOptions& o) : o_(o) {
    struct stat st;
    if (o_.hasOutDir && ::stat(o_.outDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      outDirId_ = FileId{st.st_dev, st.st_ino};
      haveOutDirId_ = true;
    }
  }

  // Lines that refuse the whole run before anything is touched, and the
  // exit status for them (2: a usage error).
  std::vector<std::string> refusals;
  int refusalStatus = 1;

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
        if (haveOutDirId_ && FileId{st.st_dev, st.st_ino} == outDirId_) {
          UsageRefusal("'--out-dir' is the folder given (" + Printable(arg) +
                       "); to replace its files use '-i'");
          continue;
        }
        std::set<FileId> onPath{{st.st_dev, st.st_ino}};
        Walk(arg, fs::path(), &onPath);
      } else {
        AddFile(arg, arg, fs::path(arg).filename(), false);
      }
    }
    if (o_.hasOutDir) RefuseOutputsOverInputs();
    if (o_.hasBackup) RefuseBackupsOverInputs();
    return std::move(jobs_);
  }

 private:
  void UsageRefusal(const std::string& line) {
    refusals.push_back(line);
    refusalStatus = 2;
  }

  void AddStdin() {
    Job job;
    job.shown = kStdinName;
    job.sink = o_.dryRun ? Job::Sink::kNone : Job::Sink::kStdout;
    if (o_.hasOutput && o_.output != "-" && !o_.dryRun) {
      job.outFd = OwnDescriptorNamed(o_.output);
      if (job.outFd < 0) {
        job.outFd = STDOUT_FILENO;
        job.sink = Job::Sink::kFile;
        job.output = o_.output;
      }
    }
    jobs_.push_back(std::move(job));
  }

  static bool SameName(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
  }

  static bool IsLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }

  // The second name of a file already planned: a link or the same name
  // again is quietly the same file; another hard link is said.
  void SameFileAgain(const std::string& shown, const std::string& path, const Seen& first) {
    if (SameName(path, first.path) || IsLink(path) || IsLink(first.path)) return;
    Job job;
    job.shown = shown;
    job.note = ErrorLine(
        shown, "the same file as " + Printable(first.shown) + " (a hard link); done once");
    job.noteAlways = true;
    jobs_.push_back(std::move(job));
  }

  // `relative` places the result under --out-dir.
  void AddFile(const std::string& shown, const std::string& path, const fs::path& relative,
               bool found) {
    Job job;
    job.shown = shown;
    job.input = path;
    struct stat st;
    bool known = ::stat(path.c_str(), &st) == 0;
    if (!known && found) {
      // Found by the walk but not reachable by its path (too long, say).
      job.plannedError = ErrorLine(shown, "cannot be reached: " + ErrnoText(errno));
      jobs_.push_back(std::move(job));
      return;
    }
    if (known && S_ISREG(st.st_mode)) job.sizeHint = st.st_size;
    if (known) {
      job.inputMode = st.st_mode;
      // The same file twice (named twice, or through a link) would be
      // optimized twice, and its backup would catch the first result.
      auto [it, fresh] = seen_.emplace(FileId{st.st_dev, st.st_ino}, Seen{shown, path});
      if (!fresh && (o_.inPlace || o_.hasOutDir)) {
        SameFileAgain(shown, path, it->second);
        return;
      }
    }
    if (o_.inPlace) {
      job.sink = Job::Sink::kFile;
      job.output = path;
      job.inPlace = true;
      if (o_.hasBackup) job.backup = path + o_.backupSuffix;
    } else if (o_.hasOutDir) {
      job.sink = Job::Sink::kFile;
      job.output = (fs::path(o_.outDir) / relative).string();
      job.intoOutDir = true;
      job.outRelativeFolder = relative.parent_path();
      std::error_code ec;
      fs::path key = fs::absolute(job.output, ec).lexically_normal();
      auto [it, fresh] =
          outputs_.emplace(key.string(), Claim{shown, known, {st.st_dev, st.st_ino}});
      if (!fresh) {
        const Claim& first = it->second;
        job.plannedError =
            ErrorLine(shown, "its result would overwrite that of " + Printable(first.shown) +
                                 " (both go to " + Printable(job.output) + ")");
      } else {
        // Where letter case is ignored, two names that differ only in case
        // are one file: such results are checked against each other as they
        // are written.
        auto [other, firstOfCase] = folded_.emplace(AsciiLowered(key.string()), jobs_.size());
        if (!firstOfCase) {
          job.caseClash = true;
          jobs_[other->second].caseClash = true;
        }
      }
    } else if (o_.hasOutput && o_.output != "-") {
      job.outFd = OwnDescriptorNamed(o_.output);
      if (job.outFd >= 0) {
        job.sink = Job::Sink::kStdout;
      } else {
        job.outFd = STDOUT_FILENO;
        job.sink = Job::Sink::kFile;
        job.output = o_.output;
        struct stat out;
        job.inPlace = known && ::stat(o_.output.c_str(), &out) == 0 && out.st_dev == st.st_dev &&
                      out.st_ino == st.st_ino;
      }
    } else {
      job.sink = Job::Sink::kStdout;
    }
    if (known) job.inputId = FileId{st.st_dev, st.st_ino};
    job.inputKnown = known;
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
      if (it == readers.end()) continue;
      if (it->second == i) {
        UsageRefusal("'--out-dir' would put the result of " + Printable(job.shown) +
                     " over the file itself; to replace files use '-i'");
      } else {
        job.plannedError =
            ErrorLine(job.shown, "its result would overwrite " +
                                     Printable(jobs_[it->second].shown) + ", another input");
      }
    }
  }

  // A backup kept over another input of the run (a second run over
  // FILE and FILE+SUFFIX, say) would destroy that file: the run is refused
  // before anything is touched.
  void RefuseBackupsOverInputs() {
    std::map<FileId, size_t> readers;
    for (size_t i = 0; i < jobs_.size(); ++i) {
      if (jobs_[i].inputKnown) readers.emplace(jobs_[i].inputId, i);
    }
    for (const Job& job : jobs_) {
      struct stat st;
      if (job.backup.empty() || ::stat(job.backup.c_str(), &st) != 0) continue;
      auto it = readers.find(FileId{st.st_dev, st.st_ino});
      if (it == readers.end()) continue;
      const Job& other = jobs_[it->second];
      // A backup name that already is another link to the file itself is
      // simply made a copy of the original.
      if (&other == &job) continue;
      refusals.push_back(ErrorLine(job.shown, "its backup " + Printable(job.backup) +
                                                  " would destroy " + Printable(other.shown) +
                                                  ", another input; nothing was done"));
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
      std::error_code error;
    };
    std::vector<Entry> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code typeEc;
      fs::file_type type = it->symlink_status(typeEc).type();
      entries.push_back({it->path().filename().string(), type, typeEc});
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
      if (e.error) {
        // Something is there that we cannot look at: never dropped quietly.
        Job job;
        job.shown = child.string();
        job.plannedError = ErrorLine(job.shown, "cannot be reached: " + e.error.message());
        jobs_.push_back(std::move(job));
        continue;
      }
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
        // A link planted in the tree may point anywhere (../outside/file):
        // it is never followed, only noted.
        std::error_code targetEc;
        if (fs::is_directory(child, targetEc)) continue;  // linked folders are not followed
        if (ExtensionListed(e.name, o_.extensions)) {
          Job job;
          job.shown = child.string();
          job.note = Printable(job.shown) + ": skipped: a symbolic link";
          jobs_.push_back(std::move(job));
        }
        continue;
      }
      if (ExtensionListed(e.name, o_.extensions))
        AddFile(child.string(), child.string(), childRelative, true);
    }
  }

  const CliOptions& o_;
  std::vector<Job> jobs_;
  std::map<FileId, Seen> seen_;
  struct Claim {
    std::string shown;
    bool known;
    FileId id;
  };
  std::map<std::string, Claim> outputs_;
  std::map<std::string, size_t> folded_;
  FileId outDirId_{};
  bool haveOutDirId_ = false;
};

// What the workers share beyond their own file.
struct RunState {
  // Results whose names differ only in letter case are written one at a
  // time, each checked against the files the others became.
  std::mutex caseMutex;
  std::map<FileId, std::string> caseWriter;
  // Folders below --out-dir already made and checked in this run.
  std::mutex foldersMutex;
  std::set<std::string> folders;
};

Outcome Process(const Job& job, const CliOptions& o, RunState* state) {
  Outcome r;
  if (!job.plannedError.empty()) {
    r.error = job.plannedError;
    return r;
  }
  if (!job.note.empty()) {
    r.ok = true;
    r.counted = false;
    r.note = job.note;
    return r;
  }
  Document doc;
  InputFile in;
  Status read =
      job.input.empty() ? ReadStandardInput(&doc) : in.Open(job.input, S_ISREG(job.inputMode));
  if (read.Ok() && !job.input.empty()) read = in.Read(&doc);
  if (!read.Ok()) {
    r.error = ErrorLine(job.shown, read.Reason());
    return r;
  }
  size_t after = doc.size == 0 ? 0 : OptimizeBytes(doc.data.get(), doc.size, o.compress);
  r.before = static_cast<int64_t>(doc.size);
  r.after = static_cast<int64_t>(after);
  const std::string shownOutput = Printable(job.output);
  auto writeFailure = [&](const Status& failed) {
    return ErrorLine(job.shown, job.inPlace
                                    ? "cannot replace it: " + failed.Reason()
                                    : "cannot write " + shownOutput + ": " + failed.Reason());
  };
  auto backupFailure = [&](const Status& failed) {
    return ErrorLine(job.shown,
                     "cannot keep the backup " + Printable(job.backup) + ": " + failed.Reason());
  };

  if (o.dryRun) {
    // The same checks the real run would meet first, so that -n predicts
    // its failures.
    if (job.sink == Job::Sink::kFile && !(job.inPlace && after == doc.size)) {
      bool exists = ::access(job.output.c_str(), F_OK) == 0;
      Status can = CanReplace(job.output);
      if (can.Ok() && !exists)
        can = CanCreateIn(fs::path(job.output).parent_path(), job.intoOutDir);
      if (!can.Ok()) {
        r.error = writeFailure(can);
        return r;
      }
      if (!job.backup.empty()) {
        can = CanReplace(job.backup);
        if (can.Ok()) can = CanCreateIn(fs::path(job.backup).parent_path(), false);
        if (!can.Ok()) {
          r.error = backupFailure(can);
          return r;
        }
      }
    }
    r.ok = true;
    return r;
  }

  switch (job.sink) {
    case Job::Sink::kNone:
      break;
    case Job::Sink::kStdout:
      if (Status written = WriteAll(job.outFd, doc.data.get(), after); !written.Ok()) {
        r.error = ErrorLine(job.shown,
                            job.outFd == STDOUT_FILENO
                                ? "cannot write to standard output: " + written.Reason()
                                : "cannot write " + Printable(o.output) + ": " + written.Reason());
        return r;
      }
      break;
    case Job::Sink::kFile: {
      // A result equal to its input changes nothing: the file keeps its
      // inode, times and links, and needs no backup.
      if (job.inPlace && after == doc.size) break;
      ReplaceOptions ro;
      ro.durable = !job.intoOutDir;
      ro.refuseLinks = job.intoOutDir;
      ro.nonBlockingSpecial = job.intoOutDir;
      ro.skipIdentical = job.intoOutDir;
      if (job.intoOutDir) ro.mode = static_cast<int>(job.inputMode & 0777);
      // -o over an existing file keeps its links and owner as -i does.
      ro.keepLinks = !job.intoOutDir;
      if (job.inPlace) {
        const struct stat& st = in.AsRead();
        ro.checkUnchanged = true;
        ro.expectDevice = st.st_dev;
        ro.expectInode = st.st_ino;
        ro.expectSize = st.st_size;
        ro.expectMtimeSec = st.st_mtim.tv_sec;
        ro.expectMtimeNsec = st.st_mtim.tv_nsec;
        if (Status can = CanReplace(job.output); !can.Ok()) {
          r.error = writeFailure(can);
          return r;
        }
        // Written back into the file itself, the result would reach a
        // backup that is another link to it: such a backup is a copy.
        const bool writtenBack = WillBeWrittenBack(st);
        if (!job.backup.empty()) {
          if (Status kept = KeepBackupCopy(job.input, job.backup, writtenBack); !kept.Ok()) {
            r.error = backupFailure(kept);
            return r;
          }
        }
        ro.keepLinks = job.backup.empty() || writtenBack;
      }
      if (job.intoOutDir) {
        // Each folder is made (and checked for links) once per run, not
        // once per file in it.
        bool known;
        {
          std::lock_guard lock(state->foldersMutex);
          known = state->folders.count(job.outRelativeFolder.string()) != 0;
        }
        if (!known) {
          if (Status made = MakeFolders(fs::path(o.outDir), job.outRelativeFolder); !made.Ok()) {
            r.error = ErrorLine(job.shown,
                                "cannot make the folder for " + shownOutput + ": " + made.Reason());
            return r;
          }
        }
        if (!known) {
          std::lock_guard lock(state->foldersMutex);
          state->folders.insert(job.outRelativeFolder.string());
        }
      }
      std::unique_lock<std::mutex> caseLock;
      if (job.caseClash) {
        caseLock = std::unique_lock(state->caseMutex);
        struct stat st;
        if (::lstat(job.output.c_str(), &st) == 0) {
          auto it = state->caseWriter.find(FileId{st.st_dev, st.st_ino});
          if (it != state->caseWriter.end()) {
            r.error =
                ErrorLine(job.shown, "its result would overwrite that of " + Printable(it->second) +
                                         " (both go to " + shownOutput + ", letter case aside)");
            return r;
          }
        }
      }
      if (job.inPlace && o.inPlace) {
        // The user's originals need their results on disk before they are
        // renamed over them, but not one sync per file: the batch syncs a
        // group of results at once and then renames them.
        r.staged = std::make_shared<StagedReplacement>();
        ro.stage = true;
        ro.durable = false;
      }
      if (Status replaced =
              ReplaceFileContents(job.output, doc.data.get(), after, ro, nullptr, r.staged.get());
          !replaced.Ok()) {
        r.error = writeFailure(replaced);
        r.staged.reset();
        return r;
      }
      if (r.staged && !r.staged->Waiting()) r.staged.reset();
      if (job.caseClash) {
        struct stat st;
        if (::lstat(job.output.c_str(), &st) == 0) {
          state->caseWriter.emplace(FileId{st.st_dev, st.st_ino}, job.shown);
        }
      }
      break;
    }
  }
  r.ok = true;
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
    // Nowhere left to report a failure to write standard error.
    [[maybe_unused]] Status ignored = WriteAll(STDERR_FILENO, s.data(), s.size());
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

int RunBatch(const CliOptions& o) {
  RemoveTemporariesOnSignals();
  Planner planner(o);
  std::vector<Job> jobs = planner.Plan();
  if (!planner.refusals.empty()) {
    std::string text;
    for (const std::string& line : planner.refusals) {
      text += line.starts_with(std::string(kProgramName) + ":")
                  ? line + "\n"
                  : std::string(kProgramName) + ": " + line + "\n";
    }
    if (planner.refusalStatus == 2) {
      text += "Try '" + std::string(kProgramName) + " --help' for more information.\n";
    }
    [[maybe_unused]] Status ignored = WriteAll(STDERR_FILENO, text.data(), text.size());
    return planner.refusalStatus;
  }
  const size_t n = jobs.size();
  size_t counted = 0;
  int64_t totalBytes = 0;
  for (const Job& j : jobs) {
    totalBytes += j.sizeHint;
    if (j.note.empty()) ++counted;
  }

  Reporter reporter(counted > 1 && ::isatty(STDERR_FILENO), counted, totalBytes);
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
    if (o.stats) reporter.Line(StatsLine(Printable(jobs[i].shown), r.before, r.after));
  };

  unsigned threads = o.jobs != 0 ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
  if (threads > n) threads = static_cast<unsigned>(n);

  // Staged results wait in groups: each group is synced once, then its
  // files are renamed into place in input order and reported.
  constexpr size_t kGroup = 128;
  const bool staging = o.inPlace && !o.dryRun;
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
        if (!done.Ok()) {
          r.ok = false;
          r.error = ErrorLine(jobs[i].shown, "cannot replace it: " + done.Reason());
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
            {
              std::lock_guard lock(mutex);
              outcomes[i] = std::move(r);
              outcomes[i].done = true;
              if (outcomes[i].counted) ++filesDone;
              bytesDone += outcomes[i].ok ? outcomes[i].before : jobs[i].sizeHint;
            }
            finished.notify_one();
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
            if (!outcomes[i].done && filesDone == f) finished.wait(lock);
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
  return failed == 0 ? 0 : 1;
}

}  // namespace cli
