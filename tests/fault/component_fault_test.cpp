// The component the window drives reads and writes files with its own code,
// not the CLI's: the odd inputs again, straight through THTMLCompressor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "optimizer/HTMLCompressor.h"
#include "tests/fault/Files.h"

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

}  // namespace
