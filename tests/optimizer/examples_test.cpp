// Every worked example of the engine (tests/optimizer/WorkedExamples.cpp),
// run against the fast in-place engine at every scan width and against the
// literal oracle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "optimizer/HTMLCompressor.h"
#include "tests/optimizer/EngineWidths.h"
#include "tests/optimizer/Oracle.h"
#include "tests/optimizer/WorkedExamples.h"

namespace {

#define CR "\r"
#define LF "\n"

TCompressOptions ReturnsInsteadOfAllReturns() {
  TCompressOptions o;
  o.AllReturns = false;
  return o;
}

class WorkedExample : public testing::TestWithParam<Example> {};

TEST_P(WorkedExample, EngineGivesExpectedBytes) {
  const Example& e = GetParam();
  const std::string expected = e.expected == kSame ? e.input : e.expected;
  for (ScanWidth w : EngineWidths())
    EXPECT_EQ(EngineAt(e.input, MakeOptions(e.options), w), expected) << ScanWidthName(w);
}

TEST_P(WorkedExample, OracleGivesExpectedBytes) {
  const Example& e = GetParam();
  const std::string expected = e.expected == kSame ? e.input : e.expected;
  EXPECT_EQ(OracleOptimize(e.input, MakeOptions(e.options)), expected);
}

INSTANTIATE_TEST_SUITE_P(Engine, WorkedExample, testing::ValuesIn(WorkedExamples()),
                         [](const testing::TestParamInfo<Example>& info) {
                           return std::string(info.param.name);
                         });

// With the defaults but Returns in place of AllReturns, CR LF pairs stay.
TEST(WorkedPage, ReturnsInsteadOfAllReturnsKeepsCrLf) {
  const std::string expected =
      "<html>" CR LF "<body>" CR LF "<center>Hello <b>world</b></center>" CR LF
      "<img src=a.gif alt=\"Two words\">" CR LF "</body>" CR LF "</html>" CR LF;
  for (ScanWidth w : EngineWidths())
    EXPECT_EQ(EngineAt(kWorkedPage, ReturnsInsteadOfAllReturns(), w), expected) << ScanWidthName(w);
  EXPECT_EQ(OracleOptimize(kWorkedPage, ReturnsInsteadOfAllReturns()), expected);
}

}  // namespace
