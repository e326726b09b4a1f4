// The component around the engine: its states, loading and atomic saving.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "optimizer/HTMLCompressor.h"
#include "tests/support/Files.h"

namespace {

// The page exercises each default option, and the expected result below shows it: the CR LF line
// breaks are gone, the centred paragraph becomes a center element, the three spaces become one,
// strong becomes b, the quotes around a.gif go, and the quotes around "Two words" stay because
// that value holds a space.
const std::string kPage =
    "<html>\r\n<body>\r\n<p align=\"center\">Hello   <strong>world</strong></p>\r\n"
    "<img src=\"a.gif\" alt=\"Two words\">\r\n</body>\r\n</html>\r\n";
const std::string kPageOptimized =
    "<html><body><center>Hello <b>world</b></center><img src=a.gif alt=\"Two words\">"
    "</body></html>";

// A fresh folder per test, removed with everything in it afterwards.
class CompressorTest : public testing::Test {
 protected:
  // mkdtemp writes the made name into the pattern's own buffer, so the string holds the real
  // folder afterwards; a failed assertion here keeps the test body from running.
  void SetUp() override {
    std::string pattern = testing::TempDir() + "marklean-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Deleting a file needs only write permission on the folder, so files the tests set to mode 0
    // or 0444 are still removed.
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  static void Write(const std::string& path, const std::string& bytes) {
    testsupport::WriteFile(path, bytes);
  }
  // What the file holds; "" when there is none.
  static std::string Read(const std::string& path) {
    // A missing file and an empty one both read as "", so tests that must tell them apart also
    // call Exists.
    return testsupport::TryReadFile(path).value_or("");
  }
  // lstat looks at the link itself, so a dangling symbolic link still counts as existing.
  static bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
  }
  // Lists the folder sorted and without "." and "..", so tests can compare it with a fixed list
  // and prove that no temporary file was left behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir_.c_str());
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
};

// Runs `body` in a child process as an ordinary user when we are root (the
// permission bits do not bind root); true when `body` returned true.
template <typename Body>
bool AsOrdinaryUser(Body body) {
  // The body runs in the forked child, so any change it makes to in-memory objects is lost, while
  // its effects on files remain. The child exits 2 if it cannot drop root and 1 if the body
  // returns false.
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // The group is changed first, because once the user id is no longer root, setgid is no longer
    // permitted.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A null buffer gives "" instead of building a string from a null pointer. The caller picks the
// size: LoadedSize before Optimize, ResultSize after it.
std::string BufferText(const THTMLCompressor& c, int32_t size) {
  return c.Buffer() == nullptr ? std::string() : std::string(c.Buffer(), size);
}

TEST_F(CompressorTest, NewComponentHasDefaultsAndNoDocument) {
  TComponent owner(nullptr);
  // The component is freed by its owner, not deleted here, which is also why the owner's count is
  // 1.
  auto* html = new THTMLCompressor(&owner);  // the owner frees it
  EXPECT_TRUE(html->SimpleTags() && html->Center() && html->InvCommas() && html->Spaces() &&
              html->Returns() && html->AllReturns() && html->Webbots());
  EXPECT_FALSE(html->BlockquoteToUl());
  EXPECT_EQ(html->Buffer(), nullptr);
  EXPECT_EQ(html->LoadedSize(), 0);
  EXPECT_EQ(html->ResultSize(), 0);
  EXPECT_FALSE(html->Optimized());
  EXPECT_EQ(owner.ComponentCount(), 1);
}

// After loading, the buffer holds the raw bytes and only LoadedSize is set. After Optimize, the
// result sits at the start of the same buffer, ResultSize gives its length and LoadedSize stays
// the same.
TEST_F(CompressorTest, LoadOptimizeSaveWalksTheStates) {
  Write(Path("in.html"), kPage);
  THTMLCompressor html(nullptr);
  ASSERT_TRUE(html.LoadFromFile(Path("in.html")));
  EXPECT_EQ(html.LoadedSize(), static_cast<int32_t>(kPage.size()));
  EXPECT_EQ(html.ResultSize(), 0);
  EXPECT_FALSE(html.Optimized());
  EXPECT_EQ(BufferText(html, html.LoadedSize()), kPage);

  html.Optimize();
  EXPECT_TRUE(html.Optimized());
  EXPECT_EQ(html.LoadedSize(), static_cast<int32_t>(kPage.size()));
  EXPECT_EQ(html.ResultSize(), static_cast<int32_t>(kPageOptimized.size()));
  EXPECT_EQ(BufferText(html, html.ResultSize()), kPageOptimized);

  ASSERT_TRUE(html.SaveToFile(Path("out.html")));
  EXPECT_EQ(Read(Path("out.html")), kPageOptimized);
  EXPECT_EQ(html.LastError(), "");
  // Saving changes no state and can be repeated.
  ASSERT_TRUE(html.SaveToFile(Path("out.html")));
  EXPECT_TRUE(html.Optimized());
  // Two saves leave exactly these two names, so no temporary file is left behind.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"in.html", "out.html"}));
}

TEST_F(CompressorTest, SavingOverTheInputReplacesIt) {
  Write(Path("page.html"), kPage);
  THTMLCompressor html(nullptr);
  ASSERT_TRUE(html.LoadFromFile(Path("page.html")));
  html.Optimize();
  ASSERT_TRUE(html.SaveToFile(Path("page.html")));
  EXPECT_EQ(Read(Path("page.html")), kPageOptimized);
}

// An empty file loads but gives no buffer. Optimize then leaves Optimized false, and the save
// fails without creating the target.
TEST_F(CompressorTest, EmptyFileLoadsButNothingIsSaved) {
  Write(Path("empty.html"), "");
  THTMLCompressor html(nullptr);
  ASSERT_TRUE(html.LoadFromFile(Path("empty.html")));
  EXPECT_EQ(html.Buffer(), nullptr);
  html.Optimize();
  EXPECT_FALSE(html.Optimized());
  EXPECT_EQ(html.ResultSize(), 0);
  EXPECT_FALSE(html.SaveToFile(Path("out.html")));
  EXPECT_FALSE(Exists(Path("out.html")));
}

// "\r\n" optimizes to nothing: Optimized is true, but the result is empty and the buffer is null,
// so the save is refused and the old file stays.
TEST_F(CompressorTest, EmptyResultIsNotSaved) {
  Write(Path("in.html"), "\r\n");
  Write(Path("out.html"), "old");
  THTMLCompressor html(nullptr);
  ASSERT_TRUE(html.LoadFromFile(Path("in.html")));
  html.Optimize();
  EXPECT_TRUE(html.Optimized());
  EXPECT_EQ(html.ResultSize(), 0);
  EXPECT_EQ(html.Buffer(), nullptr);
  EXPECT_FALSE(html.SaveToFile(Path("out.html")));
  EXPECT_EQ(Read(Path("out.html")), "old");
}

// After the first Optimize the document counts as done, so turning Spaces on and optimizing again
// changes nothing. Only a fresh load lets the new option take effect.
TEST_F(CompressorTest, SecondOptimizeDoesNothingUntilTheNextLoad) {
  Write(Path("in.html"), "a  b");
  THTMLCompressor html(nullptr);
  html.SetSpaces(false);
  ASSERT_TRUE(html.LoadFromFile(Path("in.html")));
  html.Optimize();
  EXPECT_EQ(BufferText(html, html.ResultSize()), "a  b");
  html.SetSpaces(true);
  html.Optimize();
  EXPECT_EQ(BufferText(html, html.ResultSize()), "a  b");
  ASSERT_TRUE(html.LoadFromFile(Path("in.html")));
  html.Optimize();
  EXPECT_EQ(BufferText(html, html.ResultSize()), "a b");
}

// This pins the current behaviour: saving a loaded but unoptimized document leaves the target
// empty (created empty if it was missing) and returns false, unlike saving with no document at
// all.
TEST_F(CompressorTest, SaveWithoutOptimizeEmptiesTheFileAndFails) {
  Write(Path("in.html"), kPage);
  Write(Path("out.html"), "previous content");
  THTMLCompressor html(nullptr);
  ASSERT_TRUE(html.LoadFromFile(Path("in.html")));
  EXPECT_FALSE(html.SaveToFile(Path("out.html")));
  EXPECT_TRUE(Exists(Path("out.html")));
  EXPECT_EQ(Read(Path("out.html")), "");
  EXPECT_FALSE(html.SaveToFile(Path("new.html")));
  EXPECT_TRUE(Exists(Path("new.html")));
  EXPECT_EQ(Read(Path("new.html")), "");
}

TEST_F(CompressorTest, SaveWithoutDocumentLeavesTheFileAlone) {
  Write(Path("out.html"), "keep me");
  THTMLCompressor html(nullptr);
  EXPECT_FALSE(html.SaveToFile(Path("out.html")));
  EXPECT_FALSE(html.LastError().empty());
  EXPECT_EQ(Read(Path("out.html")), "keep me");
}

TEST_F(CompressorTest, MissingFileFailsToLoad) {
  THTMLCompressor html(nullptr);
  EXPECT_FALSE(html.LoadFromFile(Path("missing.html")));
  EXPECT_EQ(html.ResultSize(), 0);
  EXPECT_FALSE(html.Optimized());
  // LastError holds the system's error text, so the test only checks for a part of it.
  EXPECT_NE(html.LastError().find("No such file"), std::string::npos) << html.LastError();
}

TEST_F(CompressorTest, FolderFailsToLoad) {
  THTMLCompressor html(nullptr);
  EXPECT_FALSE(html.LoadFromFile(dir_));
  EXPECT_EQ(html.LoadedSize(), 0);
}

// The folder is made reachable so that the refusal comes from the file's own mode 0. The load runs
// as an ordinary user because root would read the file anyway.
TEST_F(CompressorTest, UnreadableFileFailsToLoad) {
  Write(Path("secret.html"), kPage);
  ASSERT_EQ(chmod(Path("secret.html").c_str(), 0), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  EXPECT_TRUE(AsOrdinaryUser([&] {
    THTMLCompressor html(nullptr);
    return !html.LoadFromFile(Path("secret.html")) && html.Buffer() == nullptr &&
           html.LoadedSize() == 0 &&
           html.LastError().find("Permission denied") != std::string::npos;
  }));
}

// Text with no mark-up and with bytes outside ASCII comes out byte for byte as it went in.
TEST_F(CompressorTest, NothingToDoKeepsTheSize) {
  const std::string text = "words\xC3\xA9 without any mark-up";
  Write(Path("in.txt"), text);
  THTMLCompressor html(nullptr);
  ASSERT_TRUE(html.LoadFromFile(Path("in.txt")));
  html.Optimize();
  EXPECT_EQ(html.ResultSize(), html.LoadedSize());
  ASSERT_TRUE(html.SaveToFile(Path("out.txt")));
  EXPECT_EQ(Read(Path("out.txt")), text);
}

TEST_F(CompressorTest, ReadOnlyFileLoads) {
  Write(Path("ro.html"), kPage);
  ASSERT_EQ(chmod(Path("ro.html").c_str(), 0444), 0);
  THTMLCompressor html(nullptr);
  EXPECT_TRUE(html.LoadFromFile(Path("ro.html")));
  html.Optimize();
  EXPECT_TRUE(html.SaveToFile(Path("out.html")));
  EXPECT_EQ(Read(Path("out.html")), kPageOptimized);
}

// A failed load resets every state the earlier success had set, so a later Optimize and SaveToFile
// find nothing to work on.
TEST_F(CompressorTest, FailedLoadDiscardsThePreviousDocument) {
  Write(Path("in.html"), kPage);
  Write(Path("out.html"), "untouched");
  THTMLCompressor html(nullptr);
  ASSERT_TRUE(html.LoadFromFile(Path("in.html")));
  html.Optimize();
  ASSERT_TRUE(html.Optimized());
  EXPECT_FALSE(html.LoadFromFile(Path("missing.html")));
  EXPECT_EQ(html.Buffer(), nullptr);
  EXPECT_EQ(html.LoadedSize(), 0);
  EXPECT_EQ(html.ResultSize(), 0);
  EXPECT_FALSE(html.Optimized());
  html.Optimize();
  EXPECT_FALSE(html.Optimized());
  EXPECT_FALSE(html.SaveToFile(Path("out.html")));
  EXPECT_EQ(Read(Path("out.html")), "untouched");
}

// 1 << 31 is 2147483648, one above the largest int32_t, 2147483647. The sparse file costs no disk
// space, and the error message names the limit.
TEST_F(CompressorTest, FileOfTwoGibibytesIsRefusedUnread) {
  const std::string big = Path("big.html");
  int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t{1} << 31), 0);  // sparse: nothing is written
  close(fd);
  THTMLCompressor html(nullptr);
  EXPECT_FALSE(html.LoadFromFile(big));
  EXPECT_EQ(html.LoadedSize(), 0);
  EXPECT_EQ(html.Buffer(), nullptr);
  EXPECT_NE(html.LastError().find("2147483647"), std::string::npos) << html.LastError();
}

TEST_F(CompressorTest, PipeIsRefusedAndDropsThePreviousDocument) {
  // A pipe has no size and may never end; it is refused, without waiting
  // for a writer, and the document loaded before is gone.
  Write(Path("in.html"), kPage);
  THTMLCompressor html(nullptr);
  ASSERT_TRUE(html.LoadFromFile(Path("in.html")));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The write end is still open during this call, so a loader that tried to read the pipe would
  // block forever. The refusal must therefore come from the file's type before any read.
  EXPECT_FALSE(html.LoadFromFile("/proc/self/fd/" + std::to_string(fds[0])));
  close(fds[0]);
  close(fds[1]);
  EXPECT_NE(html.LastError().find("not a regular file"), std::string::npos) << html.LastError();
  EXPECT_EQ(html.LoadedSize(), 0);
  EXPECT_EQ(html.Buffer(), nullptr);
}

// --- Saving ---------------------------------------------------------------

class LoadedCompressorTest : public CompressorTest {
 protected:
  // Each saving test starts from kPage loaded and optimized, ready to be saved.
  void SetUp() override {
    CompressorTest::SetUp();
    Write(Path("in.html"), kPage);
    ASSERT_TRUE(html_.LoadFromFile(Path("in.html")));
    html_.Optimize();
  }
  THTMLCompressor html_{nullptr};
};

// The limit of 10 bytes is below the size of kPageOptimized. Going past it raises SIGXFSZ, which
// would kill the process, so the signal is ignored and the write fails instead. The limit and the
// handler are restored before any assertion, so the test framework can still write its output.
TEST_F(LoadedCompressorTest, FailedWriteLeavesTargetAndNoTemporaryFile) {
  Write(Path("out.html"), "old");
  // A file size limit below the document makes the write fail, even for root.
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  small.rlim_cur = 10;
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool saved_ok = html_.SaveToFile(Path("out.html"));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(saved_ok);
  EXPECT_FALSE(html_.LastError().empty());
  EXPECT_EQ(Read(Path("out.html")), "old");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"in.html", "out.html"}));
}

TEST_F(LoadedCompressorTest, ReadOnlyTargetIsNotReplaced) {
  Write(Path("out.html"), "old");
  ASSERT_EQ(chmod(Path("out.html").c_str(), 0444), 0);
  // With the folder writable by everyone, only the file's own 0444 bits can stop the save from
  // replacing the file.
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);  // the folder would allow a rename
  EXPECT_TRUE(AsOrdinaryUser([&] {
    return !html_.SaveToFile(Path("out.html")) &&
           html_.LastError().find("Permission denied") != std::string::npos;
  }));
  EXPECT_EQ(Read(Path("out.html")), "old");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"in.html", "out.html"}));
}

TEST_F(LoadedCompressorTest, MissingFolderFails) {
  // The save creates no folders on the way.
  EXPECT_FALSE(html_.SaveToFile(Path("no/such/out.html")));
  EXPECT_FALSE(Exists(Path("no")));
}

TEST_F(LoadedCompressorTest, FolderAsTargetFails) {
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  EXPECT_FALSE(html_.SaveToFile(Path("sub")));
}

// The link itself is left in place and the file it points to gets the new bytes, so the temporary
// file has to be made in the real file's folder.
TEST_F(LoadedCompressorTest, SymbolicLinkStaysALink) {
  ASSERT_EQ(mkdir(Path("real").c_str(), 0755), 0);
  Write(Path("real/page.html"), "old");
  ASSERT_EQ(symlink("real/page.html", Path("link.html").c_str()), 0);
  ASSERT_TRUE(html_.SaveToFile(Path("link.html")));
  struct stat st;
  ASSERT_EQ(lstat(Path("link.html").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Read(Path("real/page.html")), kPageOptimized);
  // The temporary file went beside the real file, and is gone.
  DIR* d = opendir(Path("real").c_str());
  int count = 0;
  while (dirent* e = readdir(d)) count += e->d_name[0] != '.';
  closedir(d);
  // Only page.html is left among the names that do not start with a dot.
  EXPECT_EQ(count, 1);
}

// The link's target name is resolved from the link's folder, so the save creates made.html there.
TEST_F(LoadedCompressorTest, DanglingLinkCreatesItsTarget) {
  ASSERT_EQ(symlink("made.html", Path("link.html").c_str()), 0);
  ASSERT_TRUE(html_.SaveToFile(Path("link.html")));
  EXPECT_EQ(Read(Path("made.html")), kPageOptimized);
}

TEST_F(LoadedCompressorTest, PermissionBitsAreKept) {
  Write(Path("out.html"), "old");
  ASSERT_EQ(chmod(Path("out.html").c_str(), 0640), 0);
  ASSERT_TRUE(html_.SaveToFile(Path("out.html")));
  struct stat st;
  ASSERT_EQ(stat(Path("out.html").c_str(), &st), 0);
  // The mask 07777 also takes in the setuid, setgid and sticky bits, so the mode is kept exactly.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(LoadedCompressorTest, NewFileFollowsTheUmask) {
  mode_t old = umask(022);
  bool ok = html_.SaveToFile(Path("new.html"));
  umask(old);
  ASSERT_TRUE(ok);
  struct stat st;
  ASSERT_EQ(stat(Path("new.html").c_str(), &st), 0);
  // A new file ends up as 0644, which matches a requested mode of 0666 with the umask 022 taken
  // off (0666 & ~022 = 0644).
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(LoadedCompressorTest, DeviceIsWrittenDirectly) {
  ASSERT_TRUE(html_.SaveToFile("/dev/null"));
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  // The device is written in place rather than swapped for a new file, so it is still a character
  // device afterwards.
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(LoadedCompressorTest, FifoIsWrittenDirectly) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing blocks until a reader opens it, so the reader thread starts first.
  // It collects every byte once the writer closes its end.
  std::thread reader([&] { received = Read(Path("fifo")); });
  EXPECT_TRUE(html_.SaveToFile(Path("fifo")));
  reader.join();
  EXPECT_EQ(received, kPageOptimized);
  struct stat st;
  ASSERT_EQ(lstat(Path("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
