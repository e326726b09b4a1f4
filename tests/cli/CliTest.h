// The bench the marklean-cli tests stand on: a fixture that gives each test
// a fresh temporary folder and starts the real binary in it (through the
// runner in tests/support/CliRunner.h), and the small helpers for files,
// names and the engine's own results that the tests compare against.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "optimizer/HTMLCompressor.h"
#include "tests/support/CliRunner.h"
#include "tests/support/Files.h"
#include "tests/support/Page.h"

namespace clitest {

namespace fs = std::filesystem;

inline const std::string kTryHelp = "Try 'marklean-cli --help' for more information.\n";

using testsupport::kPage;

using Result = testsupport::CliResult;

// What a file holds; throws, naming it, when it cannot be read.
using testsupport::ReadFile;

// Writes the file, making the folders it needs.
void WriteFile(const fs::path& path, const std::string& bytes);

std::set<std::string> Names(const fs::path& folder);

// What the engine makes of `bytes` with `options`.
std::string Optimized(std::string bytes, const TCompressOptions& options = {});

// The stats line for a file whose sizes a test makes up as it goes. The
// saving is worked out exactly in whole numbers, halves to even, and not
// the way the program works it out, so that a fault there shows; the
// fixed rows of SavingTest pin the rounding itself.
std::string StatsLine(const std::string& name, size_t before, size_t after);

// A small site: web documents beside scripts, style sheets and text, in
// folders two deep.
void MakeSite(const fs::path& site);

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  fs::path Path(const std::string& name) const { return dir_ / name; }

  // Runs the binary in the temporary folder, as the user the tests run as.
  // Standard input is a pipe fed with `input` (none when it is null), then
  // closed. `interruptWhen`, when given, is asked while the child runs;
  // once it says yes the child gets SIGINT, as from Ctrl-C. A child that
  // does not finish within a minute is killed and the test fails.
  Result Run(const std::vector<std::string>& args, const std::string* input = nullptr,
             const std::function<bool()>& interruptWhen = nullptr);

  Result RunWithInput(const std::vector<std::string>& args, const std::string& input) {
    return Run(args, &input);
  }

  fs::path dir_;
};

}  // namespace clitest
