// The component the window drives reads and writes files with its own code,
// not the CLI's: the odd inputs again, straight through THTMLCompressor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "optimizer/HTMLCompressor.h"
#include "tests/fault/Files.h"
#include "tests/support/CliRunner.h"

namespace {

using namespace std::chrono_literals;

// The wizard checks only that the path exists before it loads, so a FIFO
// that nobody writes to reaches LoadFromFile; waiting there for a writer
// would freeze the window for good.
TEST(ComponentFaultTest, FifoWithoutWriterIsNotWaitedFor) {
  ScratchDir dir;
  const std::string fifo = dir / "pipe.html";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  THTMLCompressor html(nullptr);
  auto loaded = std::async(std::launch::async, [&] { return html.LoadFromFile(fifo); });
  if (loaded.wait_for(10s) == std::future_status::timeout) {
    ADD_FAILURE() << "LoadFromFile is still waiting for a writer on " << fifo;
    // Free it: a writer that closes at once gives the reader an end of file.
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
  }
  loaded.get();
  EXPECT_EQ(html.LoadedSize(), 0);
  html.Optimize();
  EXPECT_FALSE(html.SaveToFile(dir / "out.html"));
}

// Endless: read to its end it would fill memory up to the size limit first.
TEST(ComponentFaultTest, EndlessDeviceIsRefused) {
  THTMLCompressor html(nullptr);
  auto loaded = std::async(std::launch::async, [&] { return html.LoadFromFile("/dev/zero"); });
  ASSERT_EQ(loaded.wait_for(20s), std::future_status::ready) << "still reading /dev/zero";
  EXPECT_FALSE(loaded.get());
  EXPECT_EQ(html.LoadedSize(), 0);
  EXPECT_FALSE(html.LastError().empty());
}

TEST(ComponentFaultTest, FolderIsRefused) {
  ScratchDir dir;
  THTMLCompressor html(nullptr);
  EXPECT_FALSE(html.LoadFromFile(dir.path()));
  EXPECT_EQ(html.Buffer(), nullptr);
}

TEST(ComponentFaultTest, SparseFileOfTwoGibibytesIsRefusedWithoutReading) {
  ScratchDir dir;
  const std::string huge = dir / "huge.html";
  WriteFile(huge, "<p>  x  </p>");
  ASSERT_EQ(truncate(huge.c_str(), off_t{1} << 31), 0);
  THTMLCompressor html(nullptr);
  EXPECT_FALSE(html.LoadFromFile(huge));
  EXPECT_EQ(html.LoadedSize(), 0);
  EXPECT_NE(html.LastError().find("2147483647"), std::string::npos) << html.LastError();
}

const std::string kPage =
    "<html>\r\n<body>\r\n<p align=\"center\">Hello   <strong>world</strong></p>\r\n</html>\r\n";

// The window saves over the input by default: on a full disk the input must
// survive whole, and the half-written temporary file must go.
TEST(ComponentFaultTest, SaveOnAFullDiskKeepsTheOriginal) {
  ScratchDir dir;
  const std::string small = dir / "small";
  std::string why;
  if (!MountTmpfs(dir, small, "1m", &why)) GTEST_SKIP() << why;
  const std::string page = small + "/page.html";
  const std::string original = Repeat(kPage, 256 * 1024);
  WriteFile(page, original);
  FillLeaving(small, 16 * 1024);

  THTMLCompressor html(nullptr);
  ASSERT_TRUE(html.LoadFromFile(page));
  html.Optimize();
  EXPECT_FALSE(html.SaveToFile(page));
  EXPECT_FALSE(html.LastError().empty());
  EXPECT_EQ(ReadFile(page), original);
  EXPECT_EQ(ListDir(small), (std::vector<std::string>{"filler", "page.html"}));
}

TEST(ComponentFaultTest, SaveToDevFullFails) {
  ScratchDir dir;
  const std::string page = dir / "page.html";
  WriteFile(page, kPage);
  THTMLCompressor html(nullptr);
  ASSERT_TRUE(html.LoadFromFile(page));
  html.Optimize();
  EXPECT_FALSE(html.SaveToFile("/dev/full"));
  EXPECT_TRUE(S_ISCHR(LStat("/dev/full").st_mode));
}

TEST(ComponentFaultTest, SaveIntoAMissingFolderFailsAndCreatesNothing) {
  ScratchDir dir;
  const std::string page = dir / "page.html";
  WriteFile(page, kPage);
  THTMLCompressor html(nullptr);
  ASSERT_TRUE(html.LoadFromFile(page));
  html.Optimize();
  EXPECT_FALSE(html.SaveToFile(dir / "missing/page.html"));
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"page.html"}));
}

// Saving in place fails cleanly on a read-only file, as the CLI's -i does:
// renaming a new file over it would take the owner's protection away.
TEST(ComponentFaultTest, ReadOnlyFileIsNotReplaced) {
  ScratchDir dir;
  const std::string page = dir / "page.html";
  WriteFile(page, kPage, 0444);
  int saved = RunAsRunner([&] {
    THTMLCompressor html(nullptr);
    if (!html.LoadFromFile(page)) return 2;
    html.Optimize();
    return html.SaveToFile(page) ? 1 : 0;
  });
  EXPECT_EQ(saved, 0) << "1: saved over the read-only file, 2: could not load it";
  EXPECT_EQ(ReadFile(page), kPage);
  EXPECT_EQ(LStat(page).st_mode & 07777, 0444u);
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"page.html"}));
}

// A name near the file system's limit of 255 bytes is a legal name: the
// temporary file beside it must still fit.
TEST(ComponentFaultTest, LongFileNameCanBeSavedInPlace) {
  ScratchDir dir;
  const std::string page = dir / (std::string(250, 'a') + ".html");
  WriteFile(page, kPage);
  THTMLCompressor html(nullptr);
  ASSERT_TRUE(html.LoadFromFile(page));
  html.Optimize();
  EXPECT_TRUE(html.SaveToFile(page)) << html.LastError();
  EXPECT_EQ(ReadFile(page), std::string(html.Buffer(), html.ResultSize()));
  EXPECT_EQ(ListDir(dir.path()).size(), 1u);
}

}  // namespace
