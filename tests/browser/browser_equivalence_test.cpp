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
#include "tests/optimizer/Oracle.h"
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

class WorkedExampleInBrowser : public testing::TestWithParam<Example> {};

TEST_P(WorkedExampleInBrowser, MeansTheSame) {
  const Example& e = GetParam();
  const TreeDifferences d = CompareTrees(e.input, Optimized(e.input, MakeOptions(e.options)));
  EXPECT_EQ(d.Total(), 0u) << Report(d);
}

INSTANTIATE_TEST_SUITE_P(Examples, WorkedExampleInBrowser, testing::ValuesIn(WorkedExamples()),
                         [](const testing::TestParamInfo<Example>& info) {
                           return std::string(info.param.name);
                         });

// Random documents of tags, attributes, values, text and white space of
// every shape, old-style mark-up among them (upper-case tags, unclosed
// paragraphs, open formatting elements, values missing their closing
// quote), under random option sets but the renames: each must mean the
// same to a browser
// and read the same, and optimizing it again must change nothing.
TEST(RandomDocumentsInBrowser, MeanTheSame) {
  static const std::vector<std::string> soup = {
      "<td",
      "<tt",
      "<font",
      "<P ALIGN=CENTER>",
      "<p align=\"center\">",
      "</P>",
      "<table>",
      "</table>",
      "<tr>",
      "</td>",
      "<ul>",
      "<li>",
      "<br>",
      "<h2>",
      "</h2>",
      "<title>a  b</title>",
      "<style>p  {}</style>",
      "<script>a  = '<b>'</script>",
      "<noframes>\"x\"  <em></noframes>",
      "<textarea>a  <em></textarea>",
      "<pre> a  \n</pre>",
      "<!-- a  <em> -->",
      "<!--webbot bot=x -->",
      "<!--webbot a=<b> -->",
      "<link rel=x>",
      "'",
      "='a>b'",
      "\r\n",
      "word",
      "&",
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
    TCompressOptions o = rng() % 4 == 0 ? TCompressOptions{} : OptionsFromBits(rng());
    // Renaming is left to the pages and examples: where a document mixes
    // the long and the short name of one element (<strong> ... </b>), the
    // end tags close other elements once renamed, which these random
    // documents run into all the time and real pages do not.
    o.SimpleTags = o.BlockquoteToUl = false;
    std::string doc;
    const size_t tokens = rng() % 40;
    for (size_t t = 0; t < tokens; ++t) doc += soup[pick(rng)];
    const std::string once = Optimized(doc, o);
    const TreeDifferences d = CompareTrees(doc, once);
    ASSERT_EQ(d.Total(), 0u) << "case " << k << ": " << testing::PrintToString(doc) << " "
                             << DescribeOptions(o) << Report(d);
    ASSERT_EQ(Optimized(once, o), once) << "case " << k << ": " << testing::PrintToString(doc)
                                        << " " << DescribeOptions(o) << " changes again";
  }
}

// The real pages: every page of a corpus folder (made by
// bench/make-corpus.sh and bench/make-legacy-corpus.sh, which CTest runs
// first), with the defaults and with each option alone: each means the same
// to a browser, reads the same, and does not change when optimized again.
// Without a corpus the test fails: it must not pass by looking at nothing.
void EveryPageMeansTheSame(const char* variable, const TCompressOptions& options) {
  const char* dir = std::getenv(variable);
  ASSERT_TRUE(dir != nullptr && *dir != '\0') << variable << " names no corpus folder";
  const std::string pagesDir = std::string(dir) + "/pages";
  ASSERT_TRUE(std::filesystem::is_directory(pagesDir)) << pagesDir << " is no folder";
  const std::vector<std::string> pages = CorpusPages(pagesDir);
  ASSERT_GT(pages.size(), 100u) << "too few pages in " << pagesDir;
  size_t differing = 0, changingAgain = 0;
  for (const std::string& page : pages) {
    const std::string before = ReadWholeFile(page);
    const std::string once = Optimized(before, options);
    if (Optimized(once, options) != once && ++changingAgain <= 5)
      ADD_FAILURE() << page << " changes when optimized again";
    const TreeDifferences d = CompareTrees(before, once);
    if (d.Total() == 0) continue;
    if (++differing <= 5) ADD_FAILURE() << page << Report(d);
  }
  EXPECT_EQ(differing, 0u) << "of " << pages.size() << " pages";
  EXPECT_EQ(changingAgain, 0u) << "of " << pages.size() << " pages";
}

class CorpusInBrowser : public testing::TestWithParam<NamedOptions> {};

TEST_P(CorpusInBrowser, EveryPageMeansTheSame) {
  EveryPageMeansTheSame("MARKLEAN_CORPUS", GetParam().options);
}

INSTANTIATE_TEST_SUITE_P(Pages, CorpusInBrowser, testing::ValuesIn(EquivalenceOptionSets()),
                         [](const testing::TestParamInfo<NamedOptions>& info) {
                           return info.param.name;
                         });

// Older hand-written and generated pages: upper-case tags, centred
// paragraphs, fonts, unclosed paragraphs, layout tables.
class LegacyCorpusInBrowser : public testing::TestWithParam<NamedOptions> {};

TEST_P(LegacyCorpusInBrowser, EveryPageMeansTheSame) {
  EveryPageMeansTheSame("MARKLEAN_LEGACY_CORPUS", GetParam().options);
}

INSTANTIATE_TEST_SUITE_P(LegacyPages, LegacyCorpusInBrowser,
                         testing::ValuesIn(EquivalenceOptionSets()),
                         [](const testing::TestParamInfo<NamedOptions>& info) {
                           return info.param.name;
                         });

}  // namespace
