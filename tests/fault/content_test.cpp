// Awkward bytes through the real marklean-cli, every way a document can go
// in and out: the file written must be exactly what the oracle makes of it.
// And a parallel batch: every file done once, the reports in input order.
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fault/Files.h"
#include "tests/optimizer/Oracle.h"
#include "tests/support/CliRunner.h"

namespace {

using namespace std::string_literals;

// A named document for the parameterized test; the name reaches test names through the
// instantiation's name generator and failure messages through PrintTo.
struct ContentRow {
  const char* name;
  std::string doc;
};

// Every byte value from 0 to 255 in order, twice over: 512 bytes, with the run wrapping from 255
// back to 0 in the middle.
std::string AllBytes() {
  std::string s;
  for (int c = 0; c < 256; ++c) s.push_back(static_cast<char>(c));
  return s + s;
}

// Bytes 0x80 to 0xFF with markup spliced in: after each multiple of 7 a space-padded paragraph
// opener with CRLF, after each multiple of 11 an anchor whose attribute and text hold high bytes
// too; 0x9A (154) is a multiple of both and gets both, the opener first.
std::string HighBytes() {
  std::string s;
  for (int c = 0x80; c < 0x100; ++c) {
    s.push_back(static_cast<char>(c));
    if (c % 7 == 0) s += "  <p>\r\n";
    if (c % 11 == 0) s += "<a href=\"\xE4\xFF\">\xC4 </a>";
  }
  return s;
}

// Rows holding NULs are std::string literals ("..."s), which keep the embedded zero bytes; a plain
// char pointer would end the document at its first NUL.
const ContentRow kRows[] = {
    {"NulBytes", "a\0  b<p>\0</p>\r\n\0<img alt=\"\0 \">\0"s},
    {"NulAtStartAndEnd", "\0\r\n<b>  </b>\0"s},
    {"HighBytes", HighBytes()},
    {"EveryByteValue", AllBytes()},
    {"LoneCrAtEnd", "<p>x</p>\r"},
    {"LoneCrAfterSpaceAtEnd", "x \r"},
    {"OnlyCr", "\r"},
    {"CrLfAtEnd", "a\r\n"},
    {"UnclosedScriptAtEnd", "a  b\r\n<p>\r\n<script>x  y\r\n"},
    {"ScriptOpenerIsTheLastBytes", "a  b\r\n<p align=center>x</p>\r\n<script"},
    {"ScriptOpenerCutShort", "a  b\r\n<scrip"},
    {"UnclosedPreAtEnd", "a  b\r\n<pre>x  y\r\n"},
    {"PreOpenerIsTheLastBytes", "<b>  </b>\r\n<PRE"},
    {"UnclosedTextareaAtEnd", "a \r\n<textarea>  x\r\n\r\n"},
    {"TextareaOpenerIsTheLastBytes", "a  b\r\n<textarea"},
    {"UnclosedWebbotAtEnd", "<p>x</p>\r\n<!--webbot bot=x endspan"},
    {"WebbotOpenerIsTheLastBytes", "<p>x</p>\r\n<!--webbot"},
    {"WebbotOpenerCutShort", "<p>x</p>\r\n<!--webb"},
    {"UnclosedTagWithQuotesAtEnd", "<p>\r\n<a href=\"x\" title=\"y"},
    {"CentreOpenerIsTheLastBytes", "<p>x</p>\r\n<p align=\"center\">"},
    {"ClosingCentreGrowsAtTheVeryEnd", "<p align=center>x</p>"},
};

// Names the CLI flags and the TCompressOptions that should mean the same, so the oracle and the
// CLI are asked the same thing.
struct OptionSet {
  const char* name;
  std::vector<std::string> flags;
  TCompressOptions options;
};

// Every switch false, matched below by one --no- flag for each.
TCompressOptions AllOff() {
  TCompressOptions o;
  o.SimpleTags = o.Center = o.InvCommas = o.Spaces = o.Returns = o.AllReturns = o.Webbots =
      o.BlockquoteToUl = false;
  return o;
}

// Copies o, sets one bool member through the pointer to member and returns the copy, so an option
// set can differ from the defaults in a single field.
TCompressOptions With(TCompressOptions o, bool TCompressOptions::*field, bool value) {
  o.*field = value;
  return o;
}

// "all on" is the defaults plus BlockquoteToUl, the field that --blockquote-to-ul turns on.
const OptionSet kOptionSets[] = {
    {"defaults", {}, TCompressOptions{}},
    {"all on", {"--blockquote-to-ul"}, With({}, &TCompressOptions::BlockquoteToUl, true)},
    {"returns without all-returns",
     {"--no-all-returns"},
     With({}, &TCompressOptions::AllReturns, false)},
    {"all off",
     {"--no-simple-tags", "--no-center", "--no-inv-commas", "--no-spaces", "--no-returns",
      "--no-all-returns", "--no-webbots", "--no-blockquote-to-ul"},
     AllOff()},
};

enum class Way { kStdinToStdout, kFileToStdout, kOutputFile, kInPlace };
const char* WayName(Way w) {
  switch (w) {
    case Way::kStdinToStdout:
      return "stdin to stdout";
    case Way::kFileToStdout:
      return "file to stdout";
    case Way::kOutputFile:
      return "-o";
    case Way::kInPlace:
      return "-i";
  }
  return "?";
}

// Makes gtest print the row's name instead of its bytes, which may be binary.
void PrintTo(const ContentRow& row, std::ostream* os) {
  *os << row.name;
}

class ContentTest : public ::testing::TestWithParam<ContentRow> {};

TEST_P(ContentTest, CliGivesTheOraclesBytesEveryWay) {
  const std::string& doc = GetParam().doc;
  for (const OptionSet& set : kOptionSets) {
    const std::string expected = OracleOptimize(doc, set.options);
    // The engine itself, on a block of exactly the document's size.
    std::unique_ptr<char[]> block(new char[doc.size()]);
    std::copy(doc.begin(), doc.end(), block.get());
    // The block is exactly doc.size() bytes, so any read or write past the document's last byte
    // leaves the allocation; the returned length says how much of the block is the result.
    const size_t length = OptimizeBytes(block.get(), doc.size(), set.options);
    EXPECT_EQ(std::string(block.get(), length), expected) << set.name << ", engine";
    // The four ways a document can pass through the CLI; each gets a fresh scratch folder so no
    // file from one way is seen by the next.
    for (Way way : {Way::kStdinToStdout, Way::kFileToStdout, Way::kOutputFile, Way::kInPlace}) {
      SCOPED_TRACE(std::string(set.name) + ", " + WayName(way));
      ScratchDir dir;
      const std::string input = dir / "in.html";
      const std::string output = dir / "out.html";
      CliRun run{set.flags};
      if (way == Way::kStdinToStdout) {
        run.stdinData = doc;
      } else {
        WriteFile(input, doc);
        if (way == Way::kOutputFile) run.args.insert(run.args.end(), {"-o", output});
        if (way == Way::kInPlace) run.args.push_back("-i");
        run.args.push_back(input);
      }
      CliResult r = RunCli(run);
      // ASSERT ends the test here, since the outputs checked below mean nothing without a clean
      // exit.
      ASSERT_TRUE(r.Exited(0)) << r.Describe();
      switch (way) {
        case Way::kStdinToStdout:
        case Way::kFileToStdout:
          EXPECT_EQ(r.out, expected);
          break;
        case Way::kOutputFile:
          EXPECT_EQ(ReadFile(output), expected);
          break;
        case Way::kInPlace:
          EXPECT_EQ(ReadFile(input), expected);
          break;
      }
      // With -o or to standard output the input file must come through unchanged.
      if (way == Way::kFileToStdout || way == Way::kOutputFile) {
        EXPECT_EQ(ReadFile(input), doc);
      }
    }
  }
}

// Names each instance after its row, e.g.
// Rows/ContentTest.CliGivesTheOraclesBytesEveryWay/NulBytes.
INSTANTIATE_TEST_SUITE_P(Rows, ContentTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a parallel batch --------------------------------------------------------

// A small page every option acts on.
std::string SmallDoc(int i) {
  // SmallDoc(0) is 55 bytes; the number keeps every small file's content, and so its result and
  // report, distinct.
  return "<p align=center><p align=center>" + std::to_string(i) + "</p></p>\r\n<b>  x</b>\r\n";
}

// 8 MiB, mostly plain words with an edit every 64 KiB: big enough to be
// the last to finish, sparse enough for the quadratic oracle.
std::string LargeDoc() {
  std::string s = SmallDoc(-1);
  while (s.size() < (8u << 20)) {
    // The plain phrase is 28 bytes, so as the string grows 28 at a time it passes through the
    // first 28 bytes of each 64 KiB block once and there gets one table row; starting from 56
    // bytes, the first row lands at 65548.
    if (s.size() % 65536 < 28) s += "<tr> <td>\r\n  <strong>42</strong></td> </tr>\r\n";
    s += "Lorem ipsum dolor sit amet, ";
  }
  return s;
}

// Splits on '\n'; a last line without a newline is still kept, and no empty entry follows a
// trailing newline.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ParallelBatchTest, EveryFileOnceAndReportsInInputOrder) {
  ScratchDir dir;
  std::vector<std::string> paths, originals;
  // The large file in the middle: the small ones after it finish first and
  // must still be reported after it.
  for (int i = 0; i < 300; ++i) {
    // At i == 100 the large file is pushed before small100, so it is the 101st of 301 paths.
    if (i == 100) {
      paths.push_back(dir / "large.html");
      originals.push_back(LargeDoc());
    }
    paths.push_back(dir / ("small" + std::to_string(i) + ".html"));
    originals.push_back(SmallDoc(i));
  }
  for (size_t i = 0; i < paths.size(); ++i) WriteFile(paths[i], originals[i]);
  // Optimizing is idempotent, so a file done twice would not show in its
  // content: the one report line per file, in order, is what tells.

  CliRun run{{"-i", "--stats", "-j", "2"}};
  run.args.insert(run.args.end(), paths.begin(), paths.end());
  run.timeoutSeconds = 300;
  CliResult r = RunCli(run);
  ASSERT_TRUE(r.Exited(0)) << r.Describe();

  const std::vector<std::string> lines = Lines(r.err);
  // One report line per file plus a closing total line; the substr keeps a failure message short.
  ASSERT_EQ(lines.size(), paths.size() + 1) << r.err.substr(0, 2000);
  size_t sumBefore = 0, sumAfter = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    // Default options for the oracle, as the run passes no option flags.
    const std::string expected = OracleOptimize(originals[i], {});
    EXPECT_EQ(ReadFile(paths[i]), expected) << paths[i];
    sumBefore += originals[i].size();
    sumAfter += expected.size();
    const std::string head = paths[i] + ": " + std::to_string(originals[i].size()) + " -> " +
                             std::to_string(expected.size()) + " bytes, saved ";
    EXPECT_EQ(lines[i].substr(0, head.size()), head) << "report " << i;
    // After the fixed head only a whole percentage may follow, negative allowed; std::min keeps
    // substr from throwing when a line is shorter than the head.
    EXPECT_TRUE(std::regex_match(lines[i].substr(std::min(head.size(), lines[i].size())),
                                 std::regex("-?[0-9]+%")))
        << lines[i];
  }
  // The total line must sum the same sizes the per-file lines give.
  const std::string total = "total: " + std::to_string(paths.size()) + " files, " +
                            std::to_string(sumBefore) + " -> " + std::to_string(sumAfter) +
                            " bytes, saved ";
  EXPECT_EQ(lines.back().substr(0, total.size()), total) << lines.back();
  // A count equal to the number of inputs means no temporary or extra file stayed in the folder.
  EXPECT_EQ(ListDir(dir.path()).size(), paths.size());
}

}  // namespace
