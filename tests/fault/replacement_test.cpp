// marklean-cli replacing a user's files while the world moves: descriptors
// named but never given.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fault/CliRunner.h"
#include "tests/fault/Files.h"
#include "tests/fault/Page.h"

namespace {

using Names = std::vector<std::string>;

bool Mentions(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

class ReplacementTest : public ::testing::Test {
 protected:
  ScratchDir dir_;
};

// --- a name of a descriptor the caller never opened ------------------------------

TEST_F(ReplacementTest, OutputNamingADescriptorThatWasNotOpenIsABadDescriptor) {
  const std::string input = dir_ / "page.html";
  // The child gets 0, 1 and 2 only: 3 and 7 are closed when it starts.
  for (const std::vector<std::string>& args : {
           std::vector<std::string>{"-o", "/dev/fd/3", input},
           std::vector<std::string>{"-o", "/proc/self/fd/3", input},
           std::vector<std::string>{"-o", "/proc/thread-self/fd/3", input},
           std::vector<std::string>{"-o", "/dev/fd/7", input},
           std::vector<std::string>{"-n", "-o", "/dev/fd/3", input},
       }) {
    SCOPED_TRACE(args[args.size() - 2]);
    WriteFile(input, kPage);
    CliResult r = RunCli({args});
    EXPECT_TRUE(r.Exited(1)) << r.Describe();
    EXPECT_TRUE(Mentions(r.err, "Bad file descriptor")) << r.err;
    EXPECT_EQ(ReadFile(input), kPage);
    EXPECT_EQ(ListDir(dir_.path()), (Names{"page.html"}));
  }
}

}  // namespace
