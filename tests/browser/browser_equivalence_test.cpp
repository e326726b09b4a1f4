// The optimized document must mean the same to a browser: gumbo (an HTML5
// parser) reads each document before and after, and the trees must agree
// but for what the options change on purpose (see TreeCompare.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "optimizer/HTMLCompressor.h"
#include "tests/browser/Corpus.h"
#include "tests/browser/TreeCompare.h"
#include "tests/optimizer/WorkedExamples.h"

namespace {

std::string Optimized(std::string doc, const TCompressOptions& o) {
  doc.resize(OptimizeBytes(doc.data(), doc.size(), o));
  return doc;
}

std::string Report(const TreeDifferences& d) {
  std::string s;
  for (const std::string& e : d.examples) s += "\n    " + e.substr(0, 400);
  return s;
}

// Worked examples whose trees differ by a rule of the options that is kept
// on purpose; each is checked to differ still, so that the list stays true.
const std::set<std::string> kDifferOnPurpose = {
    // A webbot comment tag ends at its first '>', and "<!--webbot a>" is no
    // comment a browser ends there: the bytes after it were comment to the
    // browser and become text, or text goes with the tag.
    "WebbotEndsAtFirstGreaterThan",
    "ScanResumesWhereWebbotWas",
    "AdjacentWebbotsBothGo",
    // A centred paragraph is paired with the first "</p>" after it, as the
    // bytes stand: an opener while one is open, or one never closed, nests
    // what a browser kept side by side.
    "CentreOpenerWhileSeekingCloserStays",
    "CallsPairIndependently",
    "SecondOpenerWithoutCloserStays",
};

class WorkedExampleInBrowser : public testing::TestWithParam<Example> {};

TEST_P(WorkedExampleInBrowser, MeansTheSame) {
  const Example& e = GetParam();
  const TreeDifferences d = CompareTrees(e.input, Optimized(e.input, MakeOptions(e.options)));
  if (kDifferOnPurpose.count(e.name) != 0) {
    EXPECT_NE(d.Total(), 0u) << "no longer differs: take it off kDifferOnPurpose";
  } else {
    EXPECT_EQ(d.Total(), 0u) << Report(d);
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, WorkedExampleInBrowser, testing::ValuesIn(WorkedExamples()),
                         [](const testing::TestParamInfo<Example>& info) {
                           return std::string(info.param.name);
                         });

// Random documents of tags, attributes and values of every shape, with
// quote removal. Left out, as rules kept on purpose that a browser reads
// otherwise: apostrophes (a tag holding one before its first '>' is passed
// byte by byte, and a '<' in its single-quoted value can start a tag of its
// own), comments, scripts and the elements whose text is not mark-up
// (title, textarea, style). The renames are left to the pages and examples:
// they act on the bytes "<em " and the like wherever they stand, also inside
// another tag, which documents this random run into often.
TEST(RandomDocumentsInBrowser, MeanTheSame) {
  static const std::vector<std::string> soup = {
      "<a",
      "<b",
      "<i",
      "<p",
      "<div",
      "</a>",
      "</b>",
      "</p>",
      "</div>",
      "<em>",
      "<em ",
      "<EM\t",
      "</em>",
      "</em ",
      "<strong>",
      "<strong\n",
      "</strong>",
      "</Strong\f>",
      "<strike ",
      "</strike>",
      "<embed>",
      "<blockquote>",
      "<blockquote ",
      "</blockquote>",
      "</blockquote\r>",
      ">",
      " ",
      "  ",
      "\t",
      "\n",
      "\r\n",
      "\f",
      "/",
      "/>",
      "=",
      "\"",
      "x",
      "y z",
      "href",
      "class",
      "=\"\"",
      "=\"a\"",
      "=\"a b\"",
      "=\"a>b\"",
      "=\"a=b\"",
      "=\"a`b\"",
      "=\"a<b\"",
      "=\"a\tb\"",
      "= \"a\"",
      "==\"a\"",
      "<",
      "< b",
      "<1",
      "</ x>",
      "text",
      "\xC3\xA9",
  };
  std::mt19937_64 rng(20261213);
  std::uniform_int_distribution<size_t> pick(0, soup.size() - 1);
  const int cases = 20000;
  for (int k = 0; k < cases; ++k) {
    const TCompressOptions o = MakeOptions(kInvCommas);
    std::string doc;
    const size_t tokens = rng() % 40;
    for (size_t t = 0; t < tokens; ++t) doc += soup[pick(rng)];
    const TreeDifferences d = CompareTrees(doc, Optimized(doc, o));
    ASSERT_EQ(d.Total(), 0u) << "case " << k << ": " << testing::PrintToString(doc) << " InvCommas "
                             << o.InvCommas << " SimpleTags " << o.SimpleTags << " BlockquoteToUl "
                             << o.BlockquoteToUl << Report(d);
  }
}

// The real pages: every page of MARKLEAN_CORPUS (made by
// bench/make-corpus.sh, which CTest runs first), with the defaults and with
// each option alone. Without a corpus the test fails: it must not pass by
// looking at nothing.
class CorpusInBrowser : public testing::TestWithParam<NamedOptions> {};

TEST_P(CorpusInBrowser, EveryPageMeansTheSame) {
  const char* dir = std::getenv("MARKLEAN_CORPUS");
  ASSERT_TRUE(dir != nullptr && *dir != '\0') << "MARKLEAN_CORPUS names no corpus folder";
  const std::string pagesDir = std::string(dir) + "/pages";
  ASSERT_TRUE(std::filesystem::is_directory(pagesDir)) << pagesDir << " is no folder";
  const std::vector<std::string> pages = CorpusPages(pagesDir);
  ASSERT_GT(pages.size(), 100u) << "too few pages in " << pagesDir;
  size_t differing = 0;
  for (const std::string& page : pages) {
    const std::string before = ReadWholeFile(page);
    const TreeDifferences d = CompareTrees(before, Optimized(before, GetParam().options));
    if (d.Total() == 0) continue;
    if (++differing <= 5) ADD_FAILURE() << page << Report(d);
  }
  EXPECT_EQ(differing, 0u) << "of " << pages.size() << " pages";
}

INSTANTIATE_TEST_SUITE_P(Pages, CorpusInBrowser, testing::ValuesIn(EquivalenceOptionSets()),
                         [](const testing::TestParamInfo<NamedOptions>& info) {
                           return info.param.name;
                         });

}  // namespace
