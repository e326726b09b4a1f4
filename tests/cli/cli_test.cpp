// marklean-cli as a user meets it: every test starts the real binary on
// files in a fresh temporary folder and checks its streams, its exit status
// and what it left on disk.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "optimizer/HTMLCompressor.h"
#include "tests/support/Files.h"

#ifndef MARKLEAN_CLI
#error "MARKLEAN_CLI must name the marklean-cli binary"
#endif

namespace fs = std::filesystem;
// Passed to posix_spawn, so the child inherits this process's environment.
extern char** environ;

namespace {

const std::string kTryHelp = "Try 'marklean-cli --help' for more information.\n";

struct Result {
  int status = -1;  // exit status; -1 when the child did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  std::string out, err;
};

// What a file holds; "" when there is none.
std::string ReadFile(const fs::path& path) {
  // A missing file and an empty file both give "".
  return testsupport::TryReadFile(path).value_or("");
}

// Writes the file, making the folders it needs.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  testsupport::WriteFile(path, bytes);
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  // Only the folder's own entries, by file name. The set sorts them, so comparisons ignore the
  // order of the listing.
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// What the engine makes of `bytes` with `options`.
std::string Optimized(std::string bytes, const TCompressOptions& options = {}) {
  // Empty input skips the engine and is returned as it is.
  if (bytes.empty()) return bytes;
  // OptimizeBytes rewrites the buffer in place and returns the new length, which the string is cut
  // to.
  bytes.resize(OptimizeBytes(bytes.data(), bytes.size(), options));
  return bytes;
}

// The stats line for a file, the saving rounded as the result page rounds
// it (the fixed rows of SavingTest pin the rounding itself).
std::string StatsLine(const std::string& name, size_t before, size_t after) {
  // lrint's default mode rounds to nearest with halves to even: 8 -> 1 bytes gives 100 - 12.5 =
  // 87.5, printed as 88. Every caller in this file passes a before larger than 0.
  long saving = std::lrint(100.0L - static_cast<long double>(after) /
                                        static_cast<long double>(before) * 100.0L);
  return name + ": " + std::to_string(before) + " -> " + std::to_string(after) + " bytes, saved " +
         std::to_string(saving) + "%\n";
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "marklean-cli-test-XXXXXX").string();
    // mkdtemp fills in the X's in place and creates the folder for the owner only; on failure
    // SetUp stops and dir_ stays empty.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // Permissions come back before removal so folders a test locked can be entered; the error_code
    // forms never throw.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }

  fs::path Path(const std::string& name) const { return dir_ / name; }

  // Runs the binary in the temporary folder. Standard input is a pipe fed
  // with `input`, or /dev/null when `input` is null.
  // `interruptWhen`, when given, is asked while the child runs; once it
  // says yes the child gets SIGINT, as from Ctrl-C.
  Result Run(const std::vector<std::string>& args, const std::string* input = nullptr,
             const std::function<bool()>& interruptWhen = nullptr) {
    Result r;
    // Both streams go to files in the test folder and are read back and removed at the end, so no
    // pipe needs draining and Names(dir_) never lists them.
    fs::path outFile = dir_ / ".stdout", errFile = dir_ / ".stderr";
    int inPipe[2];
    // O_CLOEXEC keeps both ends from the child, and only the read end gets through, duplicated
    // onto descriptor 0. If pipe2 fails, the Result keeps status -1 and empty streams.
    if (pipe2(inPipe, O_CLOEXEC) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input != nullptr) {
      posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The child starts in the test folder, so relative arguments resolve there.
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    // argv[0] is the binary's path. The const_cast only fits posix_spawn's signature, and the
    // strings stay owned by args for the whole call.
    std::vector<char*> argv{const_cast<char*>(MARKLEAN_CLI)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The child starts with the signals a shell's foreground job has, even
    // when this test runs with some of them ignored or blocked.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    // Without these flags the default and mask settings are ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid;
    int spawned = posix_spawn(&pid, MARKLEAN_CLI, &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // If the parent kept the read end open, writes would not fail once the child exits.
    close(inPipe[0]);
    if (spawned != 0) {
      close(inPipe[1]);
      ADD_FAILURE() << "cannot start " << MARKLEAN_CLI;
      return r;
    }
    std::thread feeder([&] {
      if (input != nullptr) {
        // Ignoring SIGPIPE, for the whole process, makes a write to a child that stopped reading
        // return an error instead of ending the test program.
        signal(SIGPIPE, SIG_IGN);
        size_t done = 0;
        while (done < input->size()) {
          ssize_t n = write(inPipe[1], input->data() + done, input->size() - done);
          if (n <= 0) break;
          done += static_cast<size_t>(n);
        }
      }
      // Closing the write end is what lets the child see end of input; it happens even when there
      // was no input.
      close(inPipe[1]);
    });
    // A hang is a failure of its own, not a stuck test run.
    int wstatus = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool interrupted = false;
    // With WNOHANG, waitpid returns 0 while the child runs; its pid, or -1, ends the loop.
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
      if (interruptWhen && !interrupted && interruptWhen()) {
        kill(pid, SIGINT);
        interrupted = true;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        // The blocking wait reaps the killed child, so wstatus reports SIGKILL.
        waitpid(pid, &wstatus, 0);
        ADD_FAILURE() << "marklean-cli did not finish";
        break;
      }
      // Checks come every 0.1 ms when an interruption is awaited and every 2 ms otherwise.
      std::this_thread::sleep_for(std::chrono::microseconds(interruptWhen ? 100 : 2000));
    }
    // The feeder refers to this call's locals, so it is joined before they go out of scope.
    feeder.join();
    // If neither branch is taken, status stays -1 and signal stays 0.
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
    r.out = ReadFile(outFile);
    r.err = ReadFile(errFile);
    fs::remove(outFile);
    fs::remove(errFile);
    return r;
  }

  Result RunWithInput(const std::vector<std::string>& args, const std::string& input) {
    return Run(args, &input);
  }

  fs::path dir_;
};

// ---------------------------------------------------------------------------
// Usage errors: status 2, one line naming the problem, the hint, nothing done.

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* problem;
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const UsageCase& c, std::ostream* os) {
  *os << c.name;
}

// Each row gives the test-name suffix, the arguments, and the problem text expected between
// "marklean-cli: " and the newline.
const UsageCase kUsageCases[] = {
    {"UnknownLongOption", {"--frobnicate", "a.html"}, "unknown option '--frobnicate'"},
    {"UnknownShortOption", {"-x", "a.html"}, "unknown option '-x'"},
    {"OptionWithoutItsArgument", {"a.html", "-o"}, "option '-o' needs an argument"},
    {"FlagGivenAnArgument", {"--stats=yes", "a.html"}, "option '--stats' takes no argument"},
    {"OutputWithSeveralInputs",
     {"-o", "out.html", "a.html", "b.html"},
     "'-o' takes one input, but 2 were given"},
    {"RecursiveWithoutDestination", {"-r", "site"}, "'-r' needs '-i' or '--out-dir DIR'"},
    {"RecursiveWithOutput",
     {"-r", "-o", "out", "site"},
     "'-o' cannot be used with '-r' (use '--out-dir' or '-i')"},
    {"OutputAndInPlace",
     {"-i", "-o", "out.html", "a.html"},
     "'-o' and '-i' cannot be used together"},
    {"InPlaceAndOutDir",
     {"-i", "--out-dir", "dist", "a.html"},
     "'-i' and '--out-dir' cannot be used together"},
    {"BackupWithoutInPlace", {"--backup", ".orig", "a.html"}, "'--backup' needs '-i'"},
    {"EmptyBackupSuffix", {"-i", "--backup", "", "a.html"}, "'--backup' needs a non-empty suffix"},
    {"ExtWithoutRecursive", {"--ext", "htm", "-i", "a.html"}, "'--ext' needs '-r'"},
    {"EmptyExtList",
     {"-r", "-i", "--ext", ";,", "site"},
     "option '--ext' needs at least one extension"},
    {"ZeroJobs", {"-j", "0", "a.html"}, "invalid value '0' for -j (a count from 1 to 256)"},
    {"JobsNotANumber",
     {"--jobs=two", "a.html"},
     "invalid value 'two' for --jobs (a count from 1 to 256)"},
    {"InPlaceOnStandardInput", {"-i"}, "'-i' needs files to replace, not standard input"},
    {"OutDirForStandardInput",
     {"--out-dir", "dist", "-"},
     "'--out-dir' needs named files, not standard input"},
    {"StandardInputTwice", {"-n", "-", "-"}, "standard input ('-') can be read only once"},
    {"SeveralInputsWithoutDestination",
     {"a.html", "b.html"},
     "several inputs need '-i' or '--out-dir DIR' (or '-n')"},
};

class UsageErrorTest : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageErrorTest, ExitsWithTwoAndOneHintedLine) {
  // Both files exist so that cases naming them fail on the options, not on a missing input.
  WriteFile(Path("a.html"), "<p>  a  </p>");
  WriteFile(Path("b.html"), "<p>  b  </p>");
  Result r = Run(GetParam().args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "marklean-cli: " + std::string(GetParam().problem) + "\n" + kTryHelp);
  EXPECT_EQ(r.out, "");
  // Nothing was touched.
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"a.html", "b.html"}));
  EXPECT_EQ(ReadFile(Path("a.html")), "<p>  a  </p>");
}

// Each row's name becomes the test name, so it must be a valid identifier.
INSTANTIATE_TEST_SUITE_P(Cases, UsageErrorTest, ::testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, HelpDescribesEveryOption) {
  Result r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The usage line must come first; each text in the list below need only appear somewhere in the
  // output.
  EXPECT_TRUE(r.out.starts_with("Usage: marklean-cli [OPTIONS] [FILE...]\n")) << r.out;
  for (const char* option : {"-o, --output PATH",
                             "-i, --in-place",
                             "--backup SUFFIX",
                             "-r, --recursive",
                             "--out-dir DIR",
                             "--ext LIST",
                             "-n, --dry-run",
                             "--stats",
                             "-j, --jobs N",
                             "--simple-tags, --no-simple-tags",
                             "--center, --no-center",
                             "--inv-commas, --no-inv-commas",
                             "--spaces, --no-spaces",
                             "--returns, --no-returns",
                             "--all-returns, --no-all-returns",
                             "--webbots, --no-webbots",
                             "--blockquote-to-ul, --no-blockquote-to-ul",
                             "--help",
                             "--version",
                             "htm html shtm shtml"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
}

TEST_F(CliTest, VersionNamesTheProgramAndItsVersion) {
  Result r = Run({"--version"});
  EXPECT_EQ(r.status, 0);
  // MARKLEAN_VERSION must be a string literal, joined here to the program name at compile time.
  EXPECT_EQ(r.out, "marklean-cli " MARKLEAN_VERSION "\n");
  EXPECT_EQ(r.err, "");
}

// ---------------------------------------------------------------------------
// Where the result goes.

const std::string kPage =
    "<html>\r\n<body>\r\n<p align=\"center\">Hello   <strong>world</strong></p>\r\n"
    "<img src=\"a.gif\" alt=\"Two words\">\r\n</body>\r\n</html>\r\n";

TEST_F(CliTest, StandardInputToStandardOutput) {
  // Runs twice: with no arguments and with "-", which both mean standard input.
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"-"}}) {
    Result r = RunWithInput(args, kPage);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Optimized(kPage));
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(CliTest, OneFileGoesToStandardOutput) {
  WriteFile(Path("page.html"), kPage);
  Result r = Run({"page.html"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Optimized(kPage));
  EXPECT_EQ(ReadFile(Path("page.html")), kPage);
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"page.html"}));
}

TEST_F(CliTest, EmptyInputGivesEmptyOutput) {
  Result fromPipe = RunWithInput({}, "");
  EXPECT_EQ(fromPipe.status, 0);
  EXPECT_EQ(fromPipe.out, "");
  EXPECT_EQ(fromPipe.err, "");

  WriteFile(Path("empty.html"), "");
  // out.html starts out non-empty, so the check proves that an empty input still empties the
  // target.
  WriteFile(Path("out.html"), "old");
  Result toFile = Run({"-o", "out.html", "empty.html"});
  EXPECT_EQ(toFile.status, 0);
  EXPECT_EQ(toFile.err, "");
  EXPECT_TRUE(fs::exists(Path("out.html")));
  EXPECT_EQ(ReadFile(Path("out.html")), "");
}

TEST_F(CliTest, OutputWritesThePathGiven) {
  WriteFile(Path("page.html"), kPage);
  Result r = Run({"--output", "out.html", "page.html"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(Path("out.html")), Optimized(kPage));
  EXPECT_EQ(ReadFile(Path("page.html")), kPage);
  // No temporary file is left beside it.
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"out.html", "page.html"}));
}

TEST_F(CliTest, OutputReplacesAnExistingFileAndKeepsItsPermissions) {
  WriteFile(Path("page.html"), kPage);
  // The old content, 5000 bytes, is longer than the result, so leftover bytes would show if the
  // file were not cut down.
  WriteFile(Path("out.html"), std::string(5000, 'x'));
  ASSERT_EQ(chmod(Path("out.html").c_str(), 0640), 0);
  // "-oout.html" is the short option with its argument attached.
  Result r = Run({"-oout.html", "page.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("out.html")), Optimized(kPage));
  struct stat st;
  ASSERT_EQ(stat(Path("out.html").c_str(), &st), 0);
  // Only the permission bits are compared; 0640 must survive the replacement.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(CliTest, OutputDashIsStandardOutput) {
  WriteFile(Path("page.html"), kPage);
  Result r = Run({"-o", "-", "page.html"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Optimized(kPage));
}

TEST_F(CliTest, OutputToTheInputItselfReplacesIt) {
  WriteFile(Path("page.html"), kPage);
  Result r = Run({"-o", "page.html", "page.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The expected result requires the input to be read in full before its own path is written.
  EXPECT_EQ(ReadFile(Path("page.html")), Optimized(kPage));
}

TEST_F(CliTest, OutputToDevNullLeavesTheDevice) {
  WriteFile(Path("page.html"), kPage);
  Result r = Run({"-o", "/dev/null", "page.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st;
  // /dev/null must still be a character device afterwards, so the program wrote into it rather
  // than putting a new file in its place.
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(CliTest, InPlaceReplacesEachFile) {
  WriteFile(Path("a.html"), kPage);
  WriteFile(Path("b.htm"), "<em>b</em>   x");
  // An unusual mode, 0604, which the replacement must keep.
  ASSERT_EQ(chmod(Path("a.html").c_str(), 0604), 0);
  Result r = Run({"-i", "a.html", "b.htm"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(Path("a.html")), Optimized(kPage));
  EXPECT_EQ(ReadFile(Path("b.htm")), Optimized("<em>b</em>   x"));
  struct stat st;
  ASSERT_EQ(stat(Path("a.html").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  // No temporary or backup file is left beside the results.
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"a.html", "b.htm"}));
}

TEST_F(CliTest, InPlaceWorksForTheLongestFileName) {
  // The temporary name beside it must still fit the file system's limit.
  const std::string name = std::string(250, 'a') + ".html";
  // 250 characters plus ".html" make a 255-byte name, the common limit for one name.
  WriteFile(Path(name), kPage);
  Result r = Run({"-i", name});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Path(name)), Optimized(kPage));
  EXPECT_EQ(Names(dir_), (std::set<std::string>{name}));
}

TEST_F(CliTest, InPlaceWithBackupKeepsTheOriginal) {
  WriteFile(Path("page.html"), kPage);
  Result r = Run({"-i", "--backup", ".orig", "page.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("page.html")), Optimized(kPage));
  EXPECT_EQ(ReadFile(Path("page.html.orig")), kPage);
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"page.html", "page.html.orig"}));

  // A second run replaces the backup with what the file held before it.
  WriteFile(Path("page.html"), "<strong>again</strong>");
  // This time the option's argument is given after '='.
  r = Run({"-i", "--backup=.orig", "page.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Under the default options, <strong> becomes <b>.
  EXPECT_EQ(ReadFile(Path("page.html")), "<b>again</b>");
  EXPECT_EQ(ReadFile(Path("page.html.orig")), "<strong>again</strong>");
}

TEST_F(CliTest, InPlaceThroughASymbolicLinkKeepsTheLink) {
  WriteFile(Path("real.html"), kPage);
  ASSERT_EQ(symlink("real.html", Path("link.html").c_str()), 0);
  // The backup takes the link's name plus the suffix "~".
  Result r = Run({"-i", "--backup", "~", "link.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st;
  ASSERT_EQ(lstat(Path("link.html").c_str(), &st), 0);
  // The link must still be a link, while the file it points to now holds the result.
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(Path("real.html")), Optimized(kPage));
  EXPECT_EQ(ReadFile(Path("link.html~")), kPage);
}

TEST_F(CliTest, BackupOfAFileOnAnotherFileSystemIsACopy) {
  // No hard link can reach across file systems: the backup is copied.
  struct stat here, shm;
  // The case is skipped unless /dev/shm is on a device of its own, judged by comparing st_dev.
  if (stat(dir_.c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev) {
    GTEST_SKIP() << "needs /dev/shm on a file system of its own";
  }
  std::string pattern = "/dev/shm/marklean-cli-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path real = fs::path(pattern) / "real.html";
  WriteFile(real, kPage);
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  // An absolute link from the test folder to the file in /dev/shm.
  ASSERT_EQ(symlink(real.c_str(), Path("link.html").c_str()), 0);
  Result r = Run({"-i", "--backup", ".orig", "link.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(real), Optimized(kPage));
  EXPECT_EQ(ReadFile(Path("link.html.orig")), kPage);
  struct stat st;
  ASSERT_EQ(lstat(Path("link.html.orig").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The copy keeps the original's mode, 0640.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"link.html", "link.html.orig"}));
  // This folder lies outside dir_, so TearDown would not remove it.
  fs::remove_all(pattern);
}

TEST_F(CliTest, InPlaceDoesAFileNamedTwiceOnce) {
  WriteFile(Path("page.html"), kPage);
  ASSERT_EQ(symlink("page.html", Path("alias.html").c_str()), 0);
  // Three names for one file: page.html twice, and alias.html through a link.
  Result r = Run({"-i", "--stats", "--backup", ".orig", "page.html", "alias.html", "page.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  // A single stats line shows the file was done only once.
  EXPECT_EQ(r.err, StatsLine("page.html", kPage.size(), Optimized(kPage).size()));
  // A second pass would have left the first result in the backup instead of the original.
  EXPECT_EQ(ReadFile(Path("page.html.orig")), kPage);
}

// ---------------------------------------------------------------------------
// Folders.

void MakeSite(const fs::path& site) {
  // Seven files: two web documents whose extensions differ in case, and five other files, one of
  // them under sub and one under sub/deep.
  WriteFile(site / "a.html", "<strong>a</strong>");
  WriteFile(site / "B.HTM", "B   B");
  WriteFile(site / "notes.txt", "t  t");
  WriteFile(site / "tool.exe", "x   x");
  WriteFile(site / "README", "r   r");
  WriteFile(site / "sub" / "c.Css", "c   c");
  WriteFile(site / "sub" / "deep" / "d.js", "d   d");
}

TEST_F(CliTest, RecursiveWritesUnderOutDirAtTheSameRelativePath) {
  MakeSite(Path("site"));
  // An upper-case .SHTML in a subfolder.
  WriteFile(Path("site/sub/e.SHTML"), "e   e");
  Result r = Run({"-r", "--stats", "--out-dir", "dist", "site"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Web documents only: scripts, style sheets and text are not touched
  // unless --ext asks for them.
  EXPECT_EQ(r.err,
            "site/B.HTM: 5 -> 3 bytes, saved 40%\n"
            "site/a.html: 18 -> 8 bytes, saved 56%\n"
            "site/sub/e.SHTML: 5 -> 3 bytes, saved 40%\n"
            "total: 3 files, 28 -> 14 bytes, saved 50%\n");
  // In the report, the sums are 5 + 18 + 5 = 28 before and 3 + 8 + 3 = 14 after, which gives 50%.
  // a.html's 18 -> 8 is 100 - 44.4 = 55.6, printed as 56. B.HTM sorts before a.html by byte value.
  EXPECT_EQ(ReadFile(Path("dist/a.html")), "<b>a</b>");
  EXPECT_EQ(ReadFile(Path("dist/B.HTM")), "B B");
  EXPECT_EQ(ReadFile(Path("dist/sub/e.SHTML")), "e e");
  EXPECT_EQ(Names(Path("dist")), (std::set<std::string>{"B.HTM", "a.html", "sub"}));
  // sub holds only e.SHTML: no folder is made for sub/deep, which has no chosen file.
  EXPECT_EQ(Names(Path("dist/sub")), (std::set<std::string>{"e.SHTML"}));
  EXPECT_EQ(ReadFile(Path("site/a.html")), "<strong>a</strong>");
}

TEST_F(CliTest, ExtReplacesTheExtensionList) {
  MakeSite(Path("site"));
  // The list mixes ';' and ',' separators, spaces, a leading '.' or '*.', and upper case. It
  // replaces the default list, so a.html is left out while B.HTM, tool.exe and d.js are done.
  Result r = Run({"-r", "--out-dir=dist", "--ext", "EXE; .htm,*.JS", "site"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Names(Path("dist")), (std::set<std::string>{"B.HTM", "sub", "tool.exe"}));
  EXPECT_EQ(Names(Path("dist/sub")), (std::set<std::string>{"deep"}));
  EXPECT_EQ(ReadFile(Path("dist/tool.exe")), "x x");
  EXPECT_EQ(ReadFile(Path("dist/sub/deep/d.js")), "d d");
}

TEST_F(CliTest, RecursiveInPlaceReplacesTheFilesOfTheTree) {
  MakeSite(Path("site"));
  // "-ri" joins -r and -i in one argument.
  Result r = Run({"-ri", "site"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("site/a.html")), "<b>a</b>");
  EXPECT_EQ(ReadFile(Path("site/B.HTM")), "B B");
  // Files outside the default extensions are left as they were.
  EXPECT_EQ(ReadFile(Path("site/sub/deep/d.js")), "d   d");
  EXPECT_EQ(ReadFile(Path("site/sub/c.Css")), "c   c");
  EXPECT_EQ(ReadFile(Path("site/notes.txt")), "t  t");
  EXPECT_EQ(ReadFile(Path("site/tool.exe")), "x   x");
  EXPECT_EQ(ReadFile(Path("site/README")), "r   r");
}

TEST_F(CliTest, RecursiveDoesNotFollowLinkedFoldersOrItsOwnOutput) {
  MakeSite(Path("site"));
  // site/sub/loop points back to site, which would repeat the tree if it were followed.
  ASSERT_EQ(symlink("..", Path("site/sub/loop").c_str()), 0);
  // A result folder inside the tree, as an earlier run left it.
  WriteFile(Path("site/min/old.html"), "o   o");
  Result r = Run({"-r", "--stats", "--out-dir", "site/min", "site"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("loop"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("old.html"), std::string::npos) << r.err;
  // Only a.html and B.HTM count, not files reached through loop and not old.html in the output
  // folder.
  EXPECT_NE(r.err.find("total: 2 files"), std::string::npos) << r.err;
}

TEST_F(CliTest, FileNamedDirectlyGoesIntoOutDir) {
  WriteFile(Path("x/page.html"), kPage);
  // Only the base name is kept under the output folder, and new/dist is created along with its
  // parent.
  Result r = Run({"--out-dir", "new/dist", "x/page.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("new/dist/page.html")), Optimized(kPage));
}

TEST_F(CliTest, TwoResultsForOneOutputPathAreRefused) {
  WriteFile(Path("a/page.html"), "a   a");
  WriteFile(Path("b/page.html"), "b   b");
  Result r = Run({"--out-dir", "dist", "a/page.html", "b/page.html"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "marklean-cli: b/page.html: its result would overwrite that of a/page.html "
            "(both go to dist/page.html)\n");
  // The first input keeps the output path, and status 1 marks the refusal of the second.
  EXPECT_EQ(ReadFile(Path("dist/page.html")), "a a");
}

TEST_F(CliTest, AResultOverAnotherInputIsRefused) {
  WriteFile(Path("a/page.html"), "a   a");
  WriteFile(Path("b/page.html"), "b   b");
  // a's result would land on b/page.html, which is an input; b's own result would then clash with
  // the path a claimed.
  Result r = Run({"--out-dir", "b", "a/page.html", "b/page.html"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "marklean-cli: a/page.html: its result would overwrite b/page.html, another input\n"
            "marklean-cli: b/page.html: its result would overwrite that of a/page.html "
            "(both go to b/page.html)\n");
  // b/page.html is left as it was.
  EXPECT_EQ(ReadFile(Path("b/page.html")), "b   b");
}

TEST_F(CliTest, OutDirDoesAFileNamedTwiceOnce) {
  WriteFile(Path("a/page.html"), "a   a");
  // a/../a/page.html names the same file a second way.
  Result r = Run({"--stats", "--out-dir", "dist", "a/page.html", "a/../a/page.html"});
  EXPECT_EQ(r.status, 0);
  // Once the duplicate is dropped, one file remains and no total line appears.
  EXPECT_EQ(r.err, "a/page.html: 5 -> 3 bytes, saved 40%\n");
  EXPECT_EQ(ReadFile(Path("dist/page.html")), "a a");
}

// ---------------------------------------------------------------------------
// --stats and -n.

struct SavingCase {
  const char* name;
  std::string input;
  const char* line;  // after "page.html: "
};

void PrintTo(const SavingCase& c, std::ostream* os) {
  *os << c.name;
}

// 8 -> 3 is 62.5% and 8 -> 1 is 87.5%, halves that go to the even numbers 62 and 88. 3 -> 1 is
// 66.7%, so 67. An empty file saves 0% without any division by zero.
const SavingCase kSavingCases[] = {
    {"HalfRoundsDownToEven", "a      b", "8 -> 3 bytes, saved 62%"},
    {"HalfRoundsUpToEven", "        ", "8 -> 1 bytes, saved 88%"},
    {"TwoThirdsRoundsUp", "   ", "3 -> 1 bytes, saved 67%"},
    {"NothingToRemove", "abc", "3 -> 3 bytes, saved 0%"},
    {"EmptyFileSavesNothing", "", "0 -> 0 bytes, saved 0%"},
};

class SavingTest : public CliTest, public ::testing::WithParamInterface<SavingCase> {};

TEST_P(SavingTest, StatsLineRoundsTheSavingHalvesToEven) {
  WriteFile(Path("page.html"), GetParam().input);
  // The result goes to a file so that only the stats line reaches standard error.
  Result r = Run({"--stats", "-o", "out.html", "page.html"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "page.html: " + std::string(GetParam().line) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, SavingTest, ::testing::ValuesIn(kSavingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, StatsForStandardInput) {
  Result r = RunWithInput({"--stats"}, "a      b");
  EXPECT_EQ(r.out, "a b");
  // Standard input is reported under the name "(standard input)".
  EXPECT_EQ(r.err, "(standard input): 8 -> 3 bytes, saved 62%\n");
}

TEST_F(CliTest, DryRunReportsAndWritesNothing) {
  WriteFile(Path("a.html"), "a      b");
  WriteFile(Path("b.html"), "   ");
  MakeSite(Path("site"));
  // Taken after setup; every run below must leave exactly these names.
  auto before = Names(dir_);

  Result inPlace = Run({"-n", "--stats", "-i", "--backup", ".orig", "a.html", "b.html"});
  EXPECT_EQ(inPlace.status, 0);
  // The total is 11 -> 4 bytes: 100 - 36.4 = 63.6, printed as 64.
  EXPECT_EQ(inPlace.err,
            "a.html: 8 -> 3 bytes, saved 62%\n"
            "b.html: 3 -> 1 bytes, saved 67%\n"
            "total: 2 files, 11 -> 4 bytes, saved 64%\n");
  EXPECT_EQ(ReadFile(Path("a.html")), "a      b");

  EXPECT_EQ(Run({"--dry-run", "-o", "out.html", "a.html"}).status, 0);
  EXPECT_EQ(Run({"-n", "-r", "--out-dir", "dist", "site"}).status, 0);
  Result toStdout = Run({"-n", "a.html"});
  EXPECT_EQ(toStdout.status, 0);
  // Without --stats, a dry run prints nothing, not even the result to standard output.
  EXPECT_EQ(toStdout.out, "");
  EXPECT_EQ(toStdout.err, "");
  // Several inputs without a destination are accepted under -n.
  Result several = Run({"-n", "a.html", "b.html"});
  EXPECT_EQ(several.status, 0);
  EXPECT_EQ(several.out, "");

  EXPECT_EQ(Names(dir_), before);
  EXPECT_EQ(ReadFile(Path("site/a.html")), "<strong>a</strong>");
}

// ---------------------------------------------------------------------------
// Files that fail: status 1, one line each, the others still done.

TEST_F(CliTest, MissingFileIsReportedAndTheOthersAreDone) {
  WriteFile(Path("a.html"), "a   a");
  WriteFile(Path("c.html"), "c   c");
  Result r = Run({"-i", "--stats", "a.html", "missing.html", "c.html"});
  EXPECT_EQ(r.status, 1);
  // The failing file's line takes its place among the others. The total counts 2 of 3 files and
  // sums only those that were done: 10 -> 6, 40%.
  EXPECT_EQ(r.err,
            "a.html: 5 -> 3 bytes, saved 40%\n"
            "marklean-cli: missing.html: No such file or directory\n"
            "c.html: 5 -> 3 bytes, saved 40%\n"
            "total: 2 of 3 files, 10 -> 6 bytes, saved 40%\n");
  EXPECT_EQ(ReadFile(Path("a.html")), "a a");
  EXPECT_EQ(ReadFile(Path("c.html")), "c c");
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"a.html", "c.html"}));
}

struct BadInputCase {
  const char* name;
  const char* reason;
};

void PrintTo(const BadInputCase& c, std::ostream* os) {
  *os << c.name;
}

class BadInputTest : public CliTest, public ::testing::WithParamInterface<BadInputCase> {};

// Each bad input is made in the test body by name; nothing is written for
// it, and the run neither hangs nor reads what it must not.
TEST_P(BadInputTest, IsRefusedWithTheReasonAndNothingWritten) {
  // The case's name picks how the input is made.
  const std::string name = GetParam().name;
  fs::path input = Path("input");
  if (name == "Folder") {
    fs::create_directory(input);
  } else if (name == "Fifo") {
    // A plain open of a FIFO for reading waits for a writer, and none is ever opened here.
    ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
  } else if (name == "TwoGiB" || name == "FourGiB") {
    WriteFile(input, "");
    // truncate makes sparse files of 2^31 and 2^32 bytes without writing them. 2^31 is one byte
    // over the limit. 2^32 would be 0 if held in 32 bits, yet the message must give 4294967296.
    ASSERT_EQ(truncate(input.c_str(), name == "TwoGiB" ? off_t{1} << 31 : off_t{1} << 32), 0);
  } else if (name == "Unreadable") {
    // Root can read a file with mode 0, so this case cannot be made.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    WriteFile(input, kPage);
    ASSERT_EQ(chmod(input.c_str(), 0), 0);
  } else if (name == "DanglingLink") {
    // A link to a name that does not exist; it is reported like a missing file.
    ASSERT_EQ(symlink("nowhere.html", input.c_str()), 0);
  }
  auto before = Names(dir_);
  // Each input is tried three ways: with -o, to standard output, and with -i.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-o", "out.html", "input"}, {"input"}, {"-i", "input"}}) {
    Result r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "marklean-cli: input: " + std::string(GetParam().reason) + "\n");
    EXPECT_EQ(r.out, "");
    // No output, temporary or backup file appears.
    EXPECT_EQ(Names(dir_), before);
  }
}

// Folder, Unreadable and DanglingLink expect the system's error texts; the other reasons are the
// program's own wording.
const BadInputCase kBadInputs[] = {
    {"Folder", "Is a directory"},
    {"Fifo", "not a regular file"},
    {"TwoGiB", "too large (2147483648 bytes): the limit is 2147483647 bytes (2 GiB - 1)"},
    {"FourGiB", "too large (4294967296 bytes): the limit is 2147483647 bytes (2 GiB - 1)"},
    {"Unreadable", "Permission denied"},
    {"DanglingLink", "No such file or directory"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, DeviceInputIsRefused) {
  // /dev/zero is a character device whose content never ends.
  Result r = Run({"/dev/zero"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "marklean-cli: /dev/zero: not a regular file\n");
}

TEST_F(CliTest, OutputIntoAMissingFolderFailsAndLeavesNothing) {
  WriteFile(Path("page.html"), kPage);
  Result r = Run({"-o", "no/such/out.html", "page.html"});
  // Unlike --out-dir, -o does not create missing folders.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "marklean-cli: page.html: cannot write no/such/out.html: No such file or directory\n");
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"page.html"}));
}

TEST_F(CliTest, FullDeviceAsOutputFails) {
  WriteFile(Path("page.html"), kPage);
  // /dev/full opens normally, but every write to it fails with ENOSPC.
  Result r = Run({"-o", "/dev/full", "page.html"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "marklean-cli: page.html: cannot write /dev/full: No space left on device\n");
}

TEST_F(CliTest, InterruptedRunLeavesNoTemporaryFiles) {
  std::string big;
  while (big.size() < (24u << 20)) big += "<td>  cell   </td>\r\n";
  const std::string optimized = Optimized(big);
  WriteFile(Path("page.html"), big);
  // Ctrl-C while the result is being written beside the file.
  bool sawTemporary = false;
  // The start time for the 60 ms fallback below.
  const auto start = std::chrono::steady_clock::now();
  // When a named temporary file shows, or, where the result is written to
  // an unnamed file first, part-way through the run.
  auto writing = [&] {
    for (const auto& e : fs::directory_iterator(dir_)) {
      // Only names starting with ".page.html." count as the temporary file.
      if (e.path().filename().string().starts_with(".page.html.")) sawTemporary = true;
    }
    // Run asks this every 100 microseconds while the child lives.
    return sawTemporary || std::chrono::steady_clock::now() - start > std::chrono::milliseconds(60);
  };
  Result r = Run({"-i", "page.html"}, nullptr, writing);
  // A child that finished first leaves signal 0, and the case is skipped rather than failed.
  if (r.signal == 0) GTEST_SKIP() << "the run was over before the interruption";
  // The child must end by SIGINT itself, not exit with a status.
  EXPECT_EQ(r.signal, SIGINT) << r.status << " " << r.err;
  const std::string now = ReadFile(Path("page.html"));
  // The file must be whole: either all old or all new.
  EXPECT_TRUE(now == big || now == optimized);
  // No temporary file survives the interruption.
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"page.html"}));
}

// ---------------------------------------------------------------------------
// Many files on two threads: the reports keep the order of the inputs.

TEST_F(CliTest, ParallelRunReportsInInputOrder) {
  std::vector<std::string> args{"-j", "2", "--stats", "--out-dir", "dist"};
  std::string expected;
  int64_t sumBefore = 0, sumAfter = 0;
  int succeeded = 0;
  // Sixty inputs, f100.html to f159.html, given in that order.
  const int kFiles = 60;
  for (int i = 0; i < kFiles; ++i) {
    std::string name = "f" + std::to_string(100 + i) + ".html";
    // i % 11 == 5 picks i = 5, 16, 27, 38 and 49: five missing files, so 55 succeed and the status
    // is 1.
    if (i % 11 == 5) {
      // Missing files fail at once, long before the big ones finish.
      args.push_back(name);
      expected += "marklean-cli: " + name + ": No such file or directory\n";
      continue;
    }
    // Every seventh file is large, so files finish out of order.
    std::string content = "<p>" + std::string(i % 7 == 0 ? 3000000 : 10 + i, ' ') + "x</p>";
    WriteFile(Path(name), content);
    args.push_back(name);
    std::string result = Optimized(content);
    sumBefore += static_cast<int64_t>(content.size());
    sumAfter += static_cast<int64_t>(result.size());
    ++succeeded;
    expected += StatsLine(name, content.size(), result.size());
  }
  Result r = Run(args);
  EXPECT_EQ(r.status, 1);
  // Everything before the total line must match the expected lines exactly, in input order.
  std::string body = r.err.substr(0, r.err.rfind("total: "));
  EXPECT_EQ(body, expected);
  // The total is checked only up to "bytes"; its percentage is not compared.
  EXPECT_NE(r.err.find("total: " + std::to_string(succeeded) + " of 60 files, " +
                       std::to_string(sumBefore) + " -> " + std::to_string(sumAfter) + " bytes"),
            std::string::npos)
      << r.err.substr(body.size());
  // f100.html is the first of the large files.
  EXPECT_EQ(ReadFile(Path("dist/f100.html")), Optimized(ReadFile(Path("f100.html"))));
}

// ---------------------------------------------------------------------------
// The engine's own results, option by option.

TEST_F(CliTest, SamplePageMatchesTheComponentByteForByte) {
  const std::string sample = std::string(MARKLEAN_SOURCE_DIR) + "/samples/sample.html";
  // The engine used directly as the reference: load the sample, optimize it, then take ResultSize
  // bytes from its buffer.
  THTMLCompressor html(nullptr);
  ASSERT_TRUE(html.LoadFromFile(sample));
  html.Optimize();
  const std::string expected(html.Buffer(), static_cast<size_t>(html.ResultSize()));

  // --stats writes to standard error, which is not compared here.
  Result r = Run({"--stats", "-o", "out.html", sample});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("out.html")), expected);
  Result piped = RunWithInput({}, ReadFile(sample));
  EXPECT_EQ(piped.out, expected);
}

struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  TCompressOptions options;
  // Whether the result for this document must differ from the default result, so each option is
  // shown to change something.
  bool differsFromDefaults;
};

void PrintTo(const OptionCase& c, std::ostream* os) {
  *os << c.name;
}

// Default options with one bool member, chosen by pointer to member, set to value.
TCompressOptions With(bool TCompressOptions::*field, bool value) {
  TCompressOptions o;
  o.*field = value;
  return o;
}

// Both return settings off, as --no-all-returns with --no-returns asks.
TCompressOptions NoReturnsAtAll() {
  TCompressOptions o;
  o.AllReturns = false;
  o.Returns = false;
  return o;
}

// ExplicitDefaults and LastOneWins must match {} exactly, so a later flag overrides an earlier
// one. AllOff's braces set the first eight members, in declaration order, to false.
const OptionCase kOptionCases[] = {
    {"Defaults", {}, {}, false},
    {"NoSimpleTags", {"--no-simple-tags"}, With(&TCompressOptions::SimpleTags, false), true},
    {"NoCenter", {"--no-center"}, With(&TCompressOptions::Center, false), true},
    {"NoInvCommas", {"--no-inv-commas"}, With(&TCompressOptions::InvCommas, false), true},
    {"NoSpaces", {"--no-spaces"}, With(&TCompressOptions::Spaces, false), true},
    {"NoAllReturns", {"--no-all-returns"}, With(&TCompressOptions::AllReturns, false), true},
    {"NoReturnsEither", {"--no-all-returns", "--no-returns"}, NoReturnsAtAll(), true},
    {"NoWebbots", {"--no-webbots"}, With(&TCompressOptions::Webbots, false), true},
    {"BlockquoteToUl", {"--blockquote-to-ul"}, With(&TCompressOptions::BlockquoteToUl, true), true},
    {"ExplicitDefaults",
     {"--simple-tags", "--center", "--inv-commas", "--spaces", "--returns", "--all-returns",
      "--webbots", "--no-blockquote-to-ul"},
     {},
     false},
    {"LastOneWins",
     {"--no-spaces", "--spaces", "--blockquote-to-ul", "--no-blockquote-to-ul"},
     {},
     false},
    {"AllOff",
     {"--no-simple-tags", "--no-center", "--no-inv-commas", "--no-spaces", "--no-returns",
      "--no-all-returns", "--no-webbots"},
     {false, false, false, false, false, false, false, false},
     true},
};

class OptionTest : public CliTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionTest, GivesTheEnginesResultForThoseOptions) {
  // An upper-case tag and attribute, a webbot comment, CRLF and LF blank lines, a blockquote and a
  // space before '>' give the options material to act on.
  const std::string doc =
      "<html>\r\n<body>\r\n<!--webbot bot=\"Timestamp\" startspan -->\r\n"
      "<P ALIGN=\"center\">Hello   <strong>world</strong></p>\r\n\r\n"
      "<blockquote>quoted</blockquote>\n\n<img src=\"a.gif\" >\r\n</body>\r\n</html>\r\n";
  WriteFile(Path("page.html"), doc);
  std::vector<std::string> args = GetParam().args;
  args.push_back("page.html");
  Result r = Run(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Optimized(doc, GetParam().options));
  // Compared against the default result, so an option with no effect on this document fails its
  // row.
  EXPECT_EQ(r.out != Optimized(doc), GetParam().differsFromDefaults);
}

INSTANTIATE_TEST_SUITE_P(Cases, OptionTest, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The progress line: only on a terminal, and gone at the end.

TEST_F(CliTest, ProgressLineOnlyOnATerminal) {
  for (int i = 0; i < 3; ++i) WriteFile(Path("p" + std::to_string(i) + ".html"), "a   b");
  Result plain = Run({"-n", "p0.html", "p1.html", "p2.html"});
  // Standard error here is a file, not a terminal, so no progress line is written.
  EXPECT_EQ(plain.err, "");

  int master = -1;
  // forkpty makes a pseudo-terminal the child's controlling terminal and standard streams, and
  // gives the parent the master side.
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Exit codes 99 and 98 mark a failed chdir or exec, and the status check below then fails.
    if (chdir(dir_.c_str()) != 0) _exit(99);
    int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    dup2(devNull, 1);  // only standard error stays on the terminal
    execl(MARKLEAN_CLI, MARKLEAN_CLI, "-n", "p0.html", "p1.html", "p2.html", nullptr);
    _exit(98);
  }
  std::string seen;
  char chunk[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    // Reads until 30 s pass with no output, or until a read returns 0 or an error, which happens
    // once the child has closed the terminal.
    if (poll(&p, 1, 30000) <= 0) break;
    ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) break;
    seen.append(chunk, static_cast<size_t>(n));
  }
  int wstatus = 0;
  // Reaps the child, since the read loop does not wait for it.
  waitpid(pid, &wstatus, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
  // The line is redrawn after a carriage return and reaches 3/3 at the end.
  EXPECT_NE(seen.find("\rmarklean-cli: 3/3 files"), std::string::npos) << seen;
  // Cleared at the end: the last thing written returns to an empty line.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), '\r') << seen;
  std::string afterLast = seen.substr(seen.rfind("files"));
  // After the last " MB", only spaces and carriage returns may follow, so the line has been
  // blanked out.
  EXPECT_EQ(afterLast.find_first_not_of(" \r", afterLast.find(" MB") + 3), std::string::npos)
      << seen;
}

}  // namespace
