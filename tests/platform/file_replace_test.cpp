// Replacing a file's content: what the target, its link, its permission bits
// and its folder look like after a replacement that worked and after one
// that failed.
#include "platform/FileReplace.h"
#include "tests/support/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Used as both the user id and the group id, for the child that gives up root and for the owner
// given away in the root test.
constexpr uid_t kNobody = 65534;

// A missing file reads as "<missing>", so that a row can expect it gone.
std::string ReadFile(const std::string& path) {
  return testsupport::TryReadFile(path).value_or("<missing>");
}

using testsupport::WriteFile;

// Every name in the folder, hidden ones included: a temporary file left
// behind shows here.
std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  // A folder that cannot be opened, such as one that was never created, gives an empty set; the
  // missing-folder row relies on this.
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    // "." and ".." are dropped, so an empty folder compares equal to an empty set and the dot
    // check after each row sees only real entries.
    if (n != "." && n != "..") names.insert(n);
  }
  ::closedir(d);
  return names;
}

struct Outcome {
  bool ok = false;
  std::string error;
};

// Replaces in this process, or, when `asOrdinaryUser` and we are root (whom
// permission bits do not bind), in a child that has become nobody.
Outcome Replace(const std::string& path, const std::string& bytes, bool asOrdinaryUser) {
  Outcome out;
  // Permission bits already bind a non-root user, so the replacement runs in this process; only
  // root has to switch users before a refusal can be seen.
  if (!asOrdinaryUser || ::geteuid() != 0) {
    const Status status = ReplaceFileContents(path, bytes.data(), bytes.size());
    out.ok = status.Ok();
    out.error = status.Reason();
    return out;
  }
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {false, "pipe failed"};
  pid_t child = ::fork();
  // Supplementary groups go first, then the group id, then the user id, because once the user id
  // is nobody the process may not change the others; exit code 2 marks a failed switch.
  if (child == 0) {
    ::close(pipeFds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      ::_exit(2);
    }
    const Status status = ReplaceFileContents(path, bytes.data(), bytes.size());
    // The result travels as one byte, "1" for success or "0" for failure, followed by the reason.
    std::string message = (status.Ok() ? "1" : "0") + status.Reason();
    // _exit closes the write end and keeps the child from running the test framework's exit
    // handlers or flushing buffers copied from the parent.
    [[maybe_unused]] ssize_t n = ::write(pipeFds[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  // The parent has closed its own write end, so read returns 0 once the child exits instead of
  // waiting forever.
  std::string message;
  char chunk[512];
  ssize_t n;
  while ((n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0) message.append(chunk, n);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that could not switch users, was killed or wrote nothing is reported apart from the
  // replacement's own failures.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || message.empty()) {
    return {false, "the ordinary user's child failed"};
  }
  // For example "0Permission denied" gives ok false and the error "Permission denied".
  return {message[0] == '1', message.substr(1)};
}

class FileReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed umask of 022 makes the mode of a newly created file independent of the caller's
    // mask, so rows can expect 0644; TearDown restores the old mask.
    oldMask_ = ::umask(022);
    MakeFolder();
  }
  void TearDown() override {
    RemoveFolder();
    ::umask(oldMask_);
  }
  void MakeFolder() {
    char pattern[] = "/tmp/file-replace-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Open to everyone: a rename would be allowed, so only our own check
    // can keep a read-only file.
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  }
  void RemoveFolder() {
    // Write permission comes back first, because rm cannot remove entries from a folder that a row
    // made 0555; failures are ignored, as the folder may already be gone.
    std::string command = "chmod -R u+w '" + dir_ + "' 2>/dev/null; rm -rf '" + dir_ + "'";
    [[maybe_unused]] int rc = std::system(command.c_str());
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
  mode_t oldMask_ = 0;
};

// --- the table ----------------------------------------------------------------

struct Row {
  const char* shows;
  // Prepares the folder; returns the name to write to, relative to it.
  std::function<std::string(const std::string& dir)> arrange;
  bool asOrdinaryUser;
  bool ok;
  const char* reason;             // part of the error, when it fails
  const char* realFile;           // the file whose content and mode are checked, or ""
  const char* content;            // its content afterwards ("<missing>": none)
  mode_t mode;                    // its permission bits afterwards (0: not checked)
  const char* link;               // a name that must still be a symbolic link, or ""
  std::set<std::string> entries;  // everything in the folder afterwards
};

// Both sit near the usual 255-byte limit for one name: a temporary name made by adding to 250
// bytes would not fit, and a 255-byte name leaves no room at all.
const std::string kLongName = std::string(245, 'n') + ".html";     // 250 bytes
const std::string kLongestName = std::string(250, 'm') + ".html";  // 255 bytes

// Each row starts in a fresh folder, and its entries list only the top level, so a subfolder such
// as real or locked shows by its name alone.
const Row kRows[] = {
    {"a new file is created through the umask",
     [](const std::string&) { return std::string("new.html"); },
     false,
     true,
     "",
     "new.html",
     "new",
     0644,
     "",
     {"new.html"}},
    {"an existing file's mode 0640 is kept",
     [](const std::string& d) {
       WriteFile(d + "/page.html", "old");
       ::chmod((d + "/page.html").c_str(), 0640);
       return std::string("page.html");
     },
     false,
     true,
     "",
     "page.html",
     "new",
     0640,
     "",
     {"page.html"}},
    {"a private file stays private",
     [](const std::string& d) {
       WriteFile(d + "/page.html", "old");
       ::chmod((d + "/page.html").c_str(), 0600);
       return std::string("page.html");
     },
     false,
     true,
     "",
     "page.html",
     "new",
     0600,
     "",
     {"page.html"}},
    {"a symbolic link stays a link and its file is replaced",
     [](const std::string& d) {
       ::mkdir((d + "/real").c_str(), 0777);
       WriteFile(d + "/real/page.html", "old");
       [[maybe_unused]] int rc = ::symlink("real/page.html", (d + "/link.html").c_str());
       return std::string("link.html");
     },
     false,
     true,
     "",
     "real/page.html",
     "new",
     0644,
     "link.html",
     {"link.html", "real"}},
    {"a link to a link is followed to the end",
     [](const std::string& d) {
       WriteFile(d + "/page.html", "old");
       [[maybe_unused]] int rc = ::symlink("page.html", (d + "/one").c_str());
       // The second link holds an absolute path and the first a relative one, so following must
       // resolve both kinds.
       rc = ::symlink((d + "/one").c_str(), (d + "/two").c_str());
       return std::string("two");
     },
     false,
     true,
     "",
     "page.html",
     "new",
     0644,
     "two",
     {"one", "page.html", "two"}},
    {"a dangling link creates the file it names",
     [](const std::string& d) {
       // The link names a file that does not exist yet; the row expects made.html to be created
       // and the link kept.
       [[maybe_unused]] int rc = ::symlink("made.html", (d + "/link.html").c_str());
       return std::string("link.html");
     },
     false,
     true,
     "",
     "made.html",
     "new",
     0644,
     "link.html",
     {"link.html", "made.html"}},
    {"a loop of links is refused",
     [](const std::string& d) {
       // a and b point at each other, so resolving either one fails with ELOOP, whose text the row
       // expects.
       [[maybe_unused]] int rc = ::symlink("b", (d + "/a").c_str());
       rc = ::symlink("a", (d + "/b").c_str());
       return std::string("a");
     },
     false,
     false,
     "Too many levels of symbolic links",
     "",
     "",
     0,
     "a",
     {"a", "b"}},
    {"a read-only file is refused and unchanged",
     [](const std::string& d) {
       // Run as the ordinary user, since root is not stopped by the 0444 bits.
       WriteFile(d + "/page.html", "old");
       ::chmod((d + "/page.html").c_str(), 0444);
       return std::string("page.html");
     },
     true,
     false,
     "Permission denied",
     "page.html",
     "old",
     0444,
     "",
     {"page.html"}},
    {"someone else's writable file is replaced with its mode",
     [](const std::string& d) {
       // Writable by everyone, so the ordinary user may replace it, and its 0666 mode must
       // survive.
       WriteFile(d + "/page.html", "old");
       ::chmod((d + "/page.html").c_str(), 0666);
       return std::string("page.html");
     },
     true,
     true,
     "",
     "page.html",
     "new",
     0666,
     "",
     {"page.html"}},
    {"a folder that does not allow new names fails and keeps the file",
     [](const std::string& d) {
       ::mkdir((d + "/locked").c_str(), 0755);
       // The file is writable, but its folder becomes 0555 and forbids new names; the row expects
       // failure with the old content kept.
       WriteFile(d + "/locked/page.html", "old");
       ::chmod((d + "/locked/page.html").c_str(), 0666);
       ::chmod((d + "/locked").c_str(), 0555);
       return std::string("locked/page.html");
     },
     true,
     false,
     "Permission denied",
     "locked/page.html",
     "old",
     0666,
     "",
     {"locked"}},
    {"a missing folder fails and creates nothing",
     [](const std::string&) { return std::string("no/such/page.html"); },
     false,
     false,
     "No such file or directory",
     "no/such/page.html",
     "<missing>",
     0,
     "",
     {}},
    {"a folder as target is refused",
     [](const std::string& d) {
       ::mkdir((d + "/sub").c_str(), 0755);
       return std::string("sub");
     },
     false,
     false,
     "Is a directory",
     "",
     "",
     0,
     "",
     {"sub"}},
    {"a 250-byte name gets a temporary name that fits",
     [](const std::string& d) {
       WriteFile(d + "/" + kLongName, "old");
       return kLongName;
     },
     false,
     true,
     "",
     kLongName.c_str(),
     "new",
     0644,
     "",
     {kLongName}},
    {"a new file with a 255-byte name is created",
     [](const std::string&) { return kLongestName; },
     false,
     true,
     "",
     kLongestName.c_str(),
     "new",
     0644,
     "",
     {kLongestName}},
};

TEST_F(FileReplaceTest, TargetsAfterAReplacement) {
  // Each row removes and recreates the folder, so no row sees another's files.
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.shows);
    RemoveFolder();
    MakeFolder();
    const std::string name = row.arrange(dir_);
    Outcome out = Replace(Path(name), "new", row.asOrdinaryUser);
    EXPECT_EQ(out.ok, row.ok) << out.error;
    if (!row.ok) {
      EXPECT_NE(out.error.find(row.reason), std::string::npos) << out.error;
    }
    // An empty realFile skips the content and mode checks for rows where no regular file is
    // involved.
    if (row.realFile[0] != '\0') {
      const std::string real = Path(row.realFile);
      EXPECT_EQ(ReadFile(real), row.content);
      struct stat st;
      // A mode of 0 or a file that cannot be stat'ed skips the mode check; rows where the file is
      // missing rely on the content "<missing>".
      if (row.mode != 0 && ::stat(real.c_str(), &st) == 0) {
        EXPECT_EQ(st.st_mode & 07777, row.mode);
        EXPECT_TRUE(S_ISREG(st.st_mode));
      }
      // Whatever happened, no temporary file stays beside the real file.
      const std::string folder = real.substr(0, real.rfind('/'));
      // Any name starting with a dot is taken as a leftover temporary file; none of the rows' own
      // names starts with one.
      for (const std::string& entry : Entries(folder)) EXPECT_NE(entry[0], '.') << entry;
    }
    if (row.link[0] != '\0') {
      struct stat st;
      // lstat examines the link itself instead of the file it points to.
      ASSERT_EQ(::lstat(Path(row.link).c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
    EXPECT_EQ(Entries(dir_), row.entries);
  }
}

// --- beyond the table ------------------------------------------------------------

TEST_F(FileReplaceTest, FailedWriteLeavesTheTargetAndNoTemporaryFile) {
  WriteFile(Path("page.html"), "old content");
  // A file size limit below the new content makes the write fail, even for
  // root, after the temporary file exists.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 10;
  // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; ignored, it makes
  // the write fail with EFBIG, whose text is "File too large".
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // 1000 bytes is far past the 10-byte limit, while the 11-byte old content was written before the
  // limit was set.
  const std::string bytes(1000, 'x');
  const Status status = ReplaceFileContents(Path("page.html"), bytes.data(), bytes.size());
  const bool ok = status.Ok();
  const std::string error = status.Reason();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(Path("page.html")), "old content");
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"page.html"}));
}

TEST_F(FileReplaceTest, DevicesAreWrittenDirectlyNeverReplaced) {
  struct Device {
    const char* path;
    bool ok;
    const char* reason;
  };
  // /dev/null takes any write and /dev/full fails every write with ENOSPC, so both outcomes of a
  // direct write are covered.
  const Device devices[] = {{"/dev/null", true, ""}, {"/dev/full", false, "No space left"}};
  for (const Device& device : devices) {
    SCOPED_TRACE(device.path);
    struct stat before;
    if (::stat(device.path, &before) != 0) GTEST_SKIP() << device.path << " is missing";
    const Status status = ReplaceFileContents(device.path, "bytes", 5);
    EXPECT_EQ(status.Ok(), device.ok) << status.ToString();
    if (!device.ok) {
      EXPECT_NE(status.Reason().find(device.reason), std::string::npos) << status.ToString();
    }
    struct stat after;
    ASSERT_EQ(::stat(device.path, &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    // The same inode and device number show the node was written through and not swapped for a
    // regular file.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
  }
}

TEST_F(FileReplaceTest, FifoIsWrittenDirectly) {
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing waits until a reader opens it, so the reader runs on its own
  // thread.
  std::thread reader([&] { received = ReadFile(Path("fifo")); });
  Status status;
  // 16 is the length of "through the pipe" without its terminating NUL.
  status = ReplaceFileContents(Path("fifo"), "through the pipe", 16);
  EXPECT_TRUE(status.Ok()) << status.ToString();
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  struct stat st;
  ASSERT_EQ(::lstat(Path("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // Only the FIFO remains, still a FIFO: no regular or temporary file took its place.
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"fifo"}));
}

TEST_F(FileReplaceTest, PipeBehindAProcLinkIsWrittenDirectly) {
  // /dev/stdout of a program in a pipeline: the link's text ("pipe:[N]")
  // names no file, but the name itself opens the pipe.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string path = "/proc/self/fd/" + std::to_string(fds[1]);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) GTEST_SKIP() << "no /proc";
  Status status;
  status = ReplaceFileContents(path, "piped", 5);
  EXPECT_TRUE(status.Ok()) << status.ToString();
  ::close(fds[1]);
  char got[16] = {};
  // got was zeroed, so the 5 bytes read are terminated for STREQ.
  EXPECT_EQ(::read(fds[0], got, sizeof got), 5);
  EXPECT_STREQ(got, "piped");
  ::close(fds[0]);
}

TEST_F(FileReplaceTest, RootKeepsTheOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser may give a file away";
  WriteFile(Path("page.html"), "old");
  // Nobody owns the file, not root, so a replacement that left the file owned by the user running
  // it would show as root here.
  ASSERT_EQ(::chown(Path("page.html").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(Path("page.html").c_str(), 0604), 0);
  Status status;
  status = ReplaceFileContents(Path("page.html"), "new", 3);
  ASSERT_TRUE(status.Ok()) << status.ToString();
  struct stat st;
  ASSERT_EQ(::stat(Path("page.html").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(ReadFile(Path("page.html")), "new");
}

TEST_F(FileReplaceTest, ExtendedAttributesStayWithTheFile) {
  WriteFile(Path("page.html"), "old");
  const char tag[] = "reviewed";
  // Where the file system does not store user attributes, setxattr fails and the test is skipped
  // rather than failed.
  if (::setxattr(Path("page.html").c_str(), "user.marklean.tag", tag, sizeof tag - 1, 0) != 0) {
    GTEST_SKIP() << "no user attributes on this file system";
  }
  Status status;
  status = ReplaceFileContents(Path("page.html"), "new", 3);
  ASSERT_TRUE(status.Ok()) << status.ToString();
  char got[32] = {};
  // sizeof tag - 1 leaves out the terminating NUL, which was never stored; got's zeroed bytes end
  // the string for STREQ.
  EXPECT_EQ(::getxattr(Path("page.html").c_str(), "user.marklean.tag", got, sizeof got),
            static_cast<ssize_t>(sizeof tag - 1));
  EXPECT_STREQ(got, tag);
  EXPECT_EQ(ReadFile(Path("page.html")), "new");
}

TEST_F(FileReplaceTest, EmptyContentEmptiesTheFile) {
  WriteFile(Path("page.html"), "old");
  Status status;
  // A null pointer with a length of 0 is accepted and leaves an empty file.
  status = ReplaceFileContents(Path("page.html"), nullptr, 0);
  ASSERT_TRUE(status.Ok()) << status.ToString();
  EXPECT_EQ(ReadFile(Path("page.html")), "");
}

// --- backups ------------------------------------------------------------------------

TEST_F(FileReplaceTest, BackupKeepsTheOriginalThroughAReplacement) {
  WriteFile(Path("page.html"), "original");
  WriteFile(Path("page.html.bak"), "an earlier backup");
  Status status;
  // The copy is taken before the replacement, so it holds "original" and overwrites the earlier
  // backup at the same name.
  status = KeepBackupCopy(Path("page.html"), Path("page.html.bak"));
  ASSERT_TRUE(status.Ok()) << status.ToString();
  status = ReplaceFileContents(Path("page.html"), "optimized", 9);
  ASSERT_TRUE(status.Ok()) << status.ToString();
  EXPECT_EQ(ReadFile(Path("page.html")), "optimized");
  EXPECT_EQ(ReadFile(Path("page.html.bak")), "original");
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"page.html", "page.html.bak"}));
}

TEST_F(FileReplaceTest, BackupOnAnotherFileSystemIsACopyWithTheMode) {
  // /dev/shm is a memory file system on Linux: no hard link reaches it.
  char pattern[] = "/dev/shm/file-replace-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) GTEST_SKIP() << "no /dev/shm";
  const std::string other = pattern;
  struct stat a, b;
  // Different st_dev values put the two folders on different file systems; otherwise the copying
  // path is not exercised and the test is skipped.
  if (::stat(other.c_str(), &a) != 0 || ::stat(dir_.c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    ::rmdir(other.c_str());
    GTEST_SKIP() << "/dev/shm is on the same file system";
  }
  WriteFile(Path("page.html"), "original");
  ASSERT_EQ(::chmod(Path("page.html").c_str(), 0640), 0);
  Status status;
  const std::string backup = other + "/page.html.bak";
  status = KeepBackupCopy(Path("page.html"), backup);
  EXPECT_TRUE(status.Ok()) << status.ToString();
  EXPECT_EQ(ReadFile(backup), "original");
  struct stat st;
  EXPECT_EQ(::stat(backup.c_str(), &st), 0);
  // The copy keeps the original's 0640 mode.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(other), (std::set<std::string>{"page.html.bak"}));
  ::unlink(backup.c_str());
  ::rmdir(other.c_str());
}

// Numbered backups: an earlier backup of other bytes is never overwritten.
TEST_F(FileReplaceTest, NumberedBackupKeepsEveryEarlierBackupOfOtherBytes) {
  struct Case {
    const char* shows;
    std::vector<std::pair<std::string, std::string>> before;  // backups already there
    bool folderThere;                                         // page.html.bak is a folder
    std::string keptAs;                                       // "" when it must fail
  };
  // A .bak of the same bytes stays as it is; one of other bytes sends the copy to the next free
  // number, so with .~1~ and .~2~ taken it goes to .~3~, although .~1~ already holds the same
  // bytes.
  const Case cases[] = {
      {"none yet", {}, false, "page.html.bak"},
      {"one of the same bytes", {{"page.html.bak", "original"}}, false, "page.html.bak"},
      {"one of other bytes", {{"page.html.bak", "older"}}, false, "page.html.bak.~1~"},
      {"numbers taken",
       {{"page.html.bak", "older"}, {"page.html.bak.~1~", "original"}, {"page.html.bak.~2~", "x"}},
       false,
       "page.html.bak.~3~"},
      {"a folder at the name", {}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    RemoveFolder();
    MakeFolder();
    WriteFile(Path("page.html"), "original");
    for (const auto& [name, bytes] : c.before) WriteFile(Path(name), bytes);
    // A folder at the backup name must make the call fail with EISDIR and stay there.
    if (c.folderThere) {
      ASSERT_EQ(::mkdir(Path("page.html.bak").c_str(), 0777), 0);
    }
    std::string kept;
    const Status status =
        KeepBackupCopy(Path("page.html"), Path("page.html.bak"), false, true, &kept);
    std::set<std::string> expected{"page.html"};
    for (const auto& [name, bytes] : c.before) {
      expected.insert(name);
      // Every earlier backup except the one written keeps its bytes; the written one is checked
      // below.
      if (name != c.keptAs) {
        EXPECT_EQ(ReadFile(Path(name)), bytes) << name;
      }
    }
    if (c.keptAs.empty()) {
      EXPECT_FALSE(status.Ok());
      EXPECT_EQ(status.Errno(), EISDIR) << status.ToString();
      expected.insert("page.html.bak");
    } else {
      ASSERT_TRUE(status.Ok()) << status.ToString();
      EXPECT_EQ(kept, Path(c.keptAs));
      EXPECT_EQ(ReadFile(Path(c.keptAs)), "original");
      expected.insert(c.keptAs);
    }
    EXPECT_EQ(ReadFile(Path("page.html")), "original");
    EXPECT_EQ(Entries(dir_), expected);
  }
}

TEST_F(FileReplaceTest, BackupOfAMissingFileFailsAndLeavesNothing) {
  Status status;
  status = KeepBackupCopy(Path("missing.html"), Path("missing.html.bak"));
  EXPECT_FALSE(status.Ok());
  EXPECT_NE(status.Reason().find("No such file"), std::string::npos) << status.ToString();
  // A failed backup leaves neither a backup nor a temporary file.
  EXPECT_EQ(Entries(dir_), std::set<std::string>{});
}

// A caller tells these failures apart by their kind: a file that another
// program changed since it was read, a link it asked not to follow.
TEST_F(FileReplaceTest, RefusalsSayTheirKind) {
  WriteFile(Path("page.html"), "old content");
  struct stat st;
  ASSERT_EQ(::stat(Path("page.html").c_str(), &st), 0);
  ReplaceOptions changed;
  changed.checkUnchanged = true;
  changed.expectDevice = st.st_dev;
  changed.expectInode = st.st_ino;
  // One byte more than the real size makes the file disagree with what was recorded, as if another
  // program had changed it since it was read.
  changed.expectSize = st.st_size + 1;  // not the size that was read
  Status status = ReplaceFileContents(Path("page.html"), "new", 3, changed);
  EXPECT_TRUE(status.IsChangedMeanwhile()) << status.ToString();
  // The reasons are exact strings that a caller can compare against, and each refusal leaves the
  // file's old content.
  EXPECT_EQ(status.Reason(), kChangedWhileWorking);
  EXPECT_EQ(ReadFile(Path("page.html")), "old content");

  ASSERT_EQ(::symlink("page.html", Path("link.html").c_str()), 0);
  ReplaceOptions noLinks;
  noLinks.refuseLinks = true;
  // With refuseLinks, a link at the target is refused even though it points to a regular file that
  // the process may write.
  status = ReplaceFileContents(Path("link.html"), "new", 3, noLinks);
  EXPECT_TRUE(status.IsRefused()) << status.ToString();
  EXPECT_EQ(status.Reason(), kLinkThere);
  EXPECT_EQ(ReadFile(Path("page.html")), "old content");

  // A missing folder reports kNotFound, the same kind as a missing file.
  status = ReplaceFileContents(Path("no-folder/page.html"), "new", 3);
  EXPECT_TRUE(status.IsNotFound()) << status.ToString();
}

}  // namespace
