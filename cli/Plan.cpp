// The planner behind cli/Plan.h.
#include "cli/Plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/Destination.h"
#include "cli/Report.h"
#include "platform/Ascii.h"
#include "platform/Status.h"

namespace cli {
namespace fs = std::filesystem;

namespace {

constexpr const char* kStdinName = "(standard input)";

bool ExtensionListed(const fs::path& name, const std::vector<std::string>& extensions) {
  std::string ext = name.extension().string();  // ".html"; "" for ".profile"
  if (ext.size() < 2) return false;
  ext.erase(0, 1);
  ext = AsciiLowered(std::move(ext));
  return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

class Planner {
  struct Seen {
    std::string shown;
    std::string path;
  };

 public:
  explicit Planner(const CliOptions& o) : o_(o) {
    struct stat st;
    const int looked = o_.hasOutDir ? ::stat(o_.outDir.c_str(), &st) : -1;
    if (looked == 0 && S_ISDIR(st.st_mode)) {
      outDirId_ = FileId{st.st_dev, st.st_ino};
      haveOutDirId_ = true;
    } else if (looked != 0 && o_.hasOutDir && errno == ENOENT) {
      // Nothing below it can be there either.
      outFolders_.emplace(fs::path(), false);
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
  // -o names a descriptor that the caller did not give us open.
  std::string ClosedDescriptorError(const std::string& shown) const {
    return ErrorLine(shown, "cannot write " + Printable(o_.output) + ": " + ErrnoText(EBADF));
  }

  void UsageRefusal(const std::string& line) {
    refusals.push_back(line);
    refusalStatus = 2;
  }

  void AddStdin() {
    Job job;
    job.shown = kStdinName;
    job.sink = o_.dryRun ? Job::Sink::kNone : Job::Sink::kStdout;
    if (o_.hasOutput && o_.output != "-" && OwnDescriptorNamed(o_.output) == kDescriptorNotOpen) {
      job.plannedError = ClosedDescriptorError(job.shown);
    } else if (o_.hasOutput && o_.output != "-" && !o_.dryRun) {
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

  // `relative` places the result under --out-dir. `regular` is what the
  // walk's own look found, a regular file (the look that follows links
  // would say the same), or null.
  void AddFile(const std::string& shown, const std::string& path, const fs::path& relative,
               bool found, const struct stat* regular = nullptr) {
    Job job;
    job.shown = shown;
    job.input = path;
    struct stat st;
    if (regular != nullptr) st = *regular;
    bool known = regular != nullptr || ::stat(path.c_str(), &st) == 0;
    if (!known && found) {
      // Found by the walk but not reachable by its path (too long, say).
      AddFailure(shown, "cannot be reached: " + ErrnoText(errno));
      return;
    }
    if (known && S_ISREG(st.st_mode)) job.sizeHint = st.st_size;
    if (known) {
      job.inputMode = st.st_mode;
      // The same file twice (named twice, or through a link) would be
      // optimized twice, and its backup would catch the first result.
      auto [it, fresh] = seen_.emplace(FileId{st.st_dev, st.st_ino}, Seen{shown, path});
      if (!fresh && (o_.replaceInputs || o_.hasOutDir)) {
        SameFileAgain(shown, path, it->second);
        return;
      }
    }
    if (o_.replaceInputs) {
      job.sink = Job::Sink::kFile;
      job.output = path;
      job.outputIsInput = true;
      if (o_.hasBackup) job.backup = path + o_.backupSuffix;
    } else if (o_.hasOutDir) {
      PlanOutDirResult(relative, &job);
    } else if (o_.hasOutput && o_.output != "-") {
      PlanOutput(known ? &st : nullptr, &job);
    } else {
      job.sink = Job::Sink::kStdout;
    }
    if (known) job.inputId = FileId{st.st_dev, st.st_ino};
    job.inputKnown = known;
    jobs_.push_back(std::move(job));
  }

  // The job's result goes under --out-dir at `relative`, unless another
  // input's result already goes there.
  void PlanOutDirResult(const fs::path& relative, Job* job) {
    job->sink = Job::Sink::kFile;
    job->output = (fs::path(o_.outDir) / relative).string();
    job->intoOutDir = true;
    job->outRelativeFolder = relative.parent_path();
    std::error_code ec;
    fs::path key = fs::absolute(job->output, ec).lexically_normal();
    auto [it, fresh] = outputs_.emplace(key.string(), job->shown);
    if (!fresh) {
      job->plannedError =
          ErrorLine(job->shown, "its result would overwrite that of " + Printable(it->second) +
                                    " (both go to " + Printable(job->output) + ")");
      return;
    }
    // Where letter case is ignored, two names that differ only in case are
    // one file: such results are checked against each other as they are
    // written.
    auto [other, firstOfCase] = folded_.emplace(AsciiLowered(key.string()), jobs_.size());
    if (!firstOfCase) {
      job->caseClash = true;
      jobs_[other->second].caseClash = true;
    }
  }

  // The job's result goes to -o: one of our descriptors by name, or a file,
  // which may be the input itself (`input`, when it could be looked at).
  void PlanOutput(const struct stat* input, Job* job) {
    job->outFd = OwnDescriptorNamed(o_.output);
    if (job->outFd == kDescriptorNotOpen) {
      // By now that number may be our own handle on the input: writing
      // through the name would replace the input with its result.
      job->outFd = STDOUT_FILENO;
      job->plannedError = ClosedDescriptorError(job->shown);
    } else if (job->outFd >= 0) {
      job->sink = Job::Sink::kStdout;
    } else {
      job->outFd = STDOUT_FILENO;
      job->sink = Job::Sink::kFile;
      job->output = o_.output;
      struct stat out;
      job->outputIsInput = input != nullptr && ::stat(o_.output.c_str(), &out) == 0 &&
                           out.st_dev == input->st_dev && out.st_ino == input->st_ino;
    }
  }

  // A line that stands for an input or a folder the run cannot take.
  void AddFailure(const std::string& shown, const std::string& why) {
    Job job;
    job.shown = shown;
    job.plannedError = ErrorLine(shown, why);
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
      if (job.output.empty() || !job.plannedError.empty()) continue;
      if (job.intoOutDir && !OutFolderMayBeThere(job.outRelativeFolder)) continue;
      if (::stat(job.output.c_str(), &st) != 0) {
        if (job.intoOutDir && errno == ENOENT) LookAtOutFolder(job.outRelativeFolder);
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

  // Whether a folder below --out-dir (`relative`) may hold results: not
  // when it or a folder above it was found missing.
  bool OutFolderMayBeThere(const fs::path& relative) const {
    fs::path folder;
    auto missing = [&] {
      auto it = outFolders_.find(folder);
      return it != outFolders_.end() && !it->second;
    };
    if (missing()) return false;
    for (const fs::path& part : relative) {
      folder /= part;
      if (missing()) return false;
    }
    return true;
  }

  // A result was found missing: one look at its folder, the first time,
  // tells whether the other results in it need a look of their own.
  void LookAtOutFolder(const fs::path& relative) {
    if (outFolders_.count(relative) != 0) return;
    struct stat st;
    const bool missing =
        ::stat((fs::path(o_.outDir) / relative).c_str(), &st) != 0 && errno == ENOENT;
    outFolders_.emplace(relative, !missing);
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
    const fs::path folder = relative.empty() ? fs::path(root) : fs::path(root) / relative;
    std::vector<Entry> entries;
    if (!ReadFolder(folder, &entries)) return;
    for (const Entry& e : entries) {
      fs::path childRelative = relative / e.name;
      fs::path child = fs::path(root) / childRelative;
      if (e.error) {
        // Something is there that we cannot look at: never dropped quietly.
        AddFailure(child.string(), "cannot be reached: " + e.error.message());
      } else if (e.type == fs::file_type::directory) {
        WalkInto(root, childRelative, onPath);
      } else if (e.type == fs::file_type::symlink) {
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
      } else if (ExtensionListed(e.name, o_.extensions)) {
        AddFile(child.string(), child.string(), childRelative, true,
                e.type == fs::file_type::regular ? &e.st : nullptr);
      }
    }
  }

  struct Entry {
    std::string name;
    fs::file_type type;
    std::error_code error;
    struct stat st;  // what lstat said, when it could look
  };

  static fs::file_type TypeOf(mode_t mode) {
    if (S_ISREG(mode)) return fs::file_type::regular;
    if (S_ISDIR(mode)) return fs::file_type::directory;
    if (S_ISLNK(mode)) return fs::file_type::symlink;
    return fs::file_type::unknown;
  }

  // The folder's entries, sorted by name. False when it cannot be listed at
  // all; a listing cut short keeps what it read. Either failure is a line.
  bool ReadFolder(const fs::path& folder, std::vector<Entry>* entries) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
      AddFailure(folder.string(), ec.message());
      return false;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      // Our own lstat, as symlink_status makes it, keeps what it says for
      // the file's entry in the plan.
      Entry entry{it->path().filename().string(), fs::file_type::none, {}, {}};
      if (::lstat(it->path().c_str(), &entry.st) == 0) {
        entry.type = TypeOf(entry.st.st_mode);
      } else {
        entry.error = std::error_code(errno, std::generic_category());
      }
      entries->push_back(std::move(entry));
    }
    if (ec) AddFailure(folder.string(), ec.message());
    std::sort(entries->begin(), entries->end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return true;
  }

  // Walks a folder found in the tree, once per visit of it.
  void WalkInto(const std::string& root, const fs::path& relative, std::set<FileId>* onPath) {
    struct stat st;
    if (::stat((fs::path(root) / relative).c_str(), &st) != 0) {
      Walk(root, relative, onPath);  // reports why it cannot be read
      return;
    }
    FileId id{st.st_dev, st.st_ino};
    // Our own results from an earlier run are not inputs; and a folder
    // mounted inside itself must not send us round for ever.
    if (haveOutDirId_ && id == outDirId_) return;
    if (!onPath->insert(id).second) return;
    Walk(root, relative, onPath);
    onPath->erase(id);
  }

  const CliOptions& o_;
  std::vector<Job> jobs_;
  std::map<FileId, Seen> seen_;
  // Each --out-dir result, by its absolute path, and the input that claimed
  // it first, as shown.
  std::map<std::string, std::string> outputs_;
  std::map<std::string, size_t> folded_;
  // Folders below --out-dir ("" for the folder itself) looked at while
  // planning: whether each was there.
  std::map<fs::path, bool> outFolders_;
  FileId outDirId_{};
  bool haveOutDirId_ = false;
};

}  // namespace

BatchPlan PlanBatch(const CliOptions& options) {
  Planner planner(options);
  BatchPlan plan;
  plan.jobs = planner.Plan();
  plan.refusals = std::move(planner.refusals);
  plan.refusalStatus = planner.refusalStatus;
  return plan;
}

}  // namespace cli
