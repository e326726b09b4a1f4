// Every worked example of the engine (tests/optimizer/WorkedExamples.cpp),
// run against both the fast in-place engine and the literal oracle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "optimizer/HTMLCompressor.h"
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

std::string Engine(std::string doc, const TCompressOptions& o) {
  doc.resize(OptimizeBytes(doc.data(), doc.size(), o));
  return doc;
}

TEST_P(WorkedExample, EngineGivesExpectedBytes) {
  const Example& e = GetParam();
  const std::string expected = e.expected == kSame ? e.input : e.expected;
  EXPECT_EQ(Engine(e.input, MakeOptions(e.options)), expected);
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
  EXPECT_EQ(Engine(kWorkedPage, ReturnsInsteadOfAllReturns()), expected);
  EXPECT_EQ(OracleOptimize(kWorkedPage, ReturnsInsteadOfAllReturns()), expected);
}

}  // namespace
