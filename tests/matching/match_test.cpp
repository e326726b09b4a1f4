/*
 * Tests TMatch with text sources and its whole-text matcher MatchesWhole. Matches() looks for the
 * pattern anywhere in the source: '*' takes any run, '?' exactly one byte, and only ASCII letters
 * fold unless case-sensitive. MatchesWhole holds a pattern against the whole of a text it is
 * given. Plain tests cover the defaults, how Pattern() and Source() read back, the TBrkApart child
 * component that holds the file list, and that text mode and file mode each keep their own source.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "matching/Brkapart.h"
#include "matching/Match.h"

namespace {

using namespace std::string_literals;

struct TextRow {
  const char* name;
  // With nullopt SetPattern is never called, so the row tests the matcher's starting pattern.
  std::optional<std::string> pattern;  // nullopt: never assigned
  std::string source;
  bool caseSensitive;
  bool matches;
};

class TextSource : public testing::TestWithParam<TextRow> {};

TEST_P(TextSource, Matches) {
  const TextRow& row = GetParam();
  TMatch match(nullptr);
  match.SetCaseSensitive(row.caseSensitive);
  if (row.pattern) match.SetPattern(*row.pattern);
  match.SetSource(row.source);
  EXPECT_EQ(match.Matches(), row.matches);
}

// In "PathInsideLongerPath" the pattern meets the source short of its final "L", so it is found;
// the reverse is not. "\xE4"/"\xC4" and "["/"{" differ by 0x20 as ASCII cases do, but only ASCII
// letters fold. A NUL ends the source or pattern early: "a\0zzz" acts as "a", and "\0zzz" as
// empty. The last two rows give a 10000-byte text to a pattern with ten stars, with and without
// the final "b".
INSTANTIATE_TEST_SUITE_P(
    Rows, TextSource,
    testing::Values(TextRow{"ContainedIgnoringCase", "abc", "xxABCxx", false, true},
                    TextRow{"ContainedOnlyInOtherCase", "abc", "xxABCxx", true, false},
                    TextRow{"QuestionMarkTakesOneByte", "a?c", "xabcx", false, true},
                    TextRow{"QuestionMarkNeedsAByte", "a?c", "ac", false, false},
                    TextRow{"TrailingQuestionMarkNeedsAByte", "a?", "a", false, false},
                    TextRow{"StarTakesARun", "a*c", "zzabbbczz", false, true},
                    TextRow{"StarsKeepOrder", "a*b*c", "aXbYc", false, true},
                    TextRow{"StarsCannotReorder", "a*b*c", "acb", false, false},
                    TextRow{"QuestionMarkAgainstEmpty", "?", "", false, false},
                    TextRow{"StarAgainstEmpty", "*", "", false, true},
                    TextRow{"LetterAgainstEmpty", "x", "", false, false},
                    TextRow{"EmptyAgainstEmpty", "", "", false, true},
                    TextRow{"EmptyAgainstAnything", "", "anything", false, true},
                    TextRow{"NeverAssignedAgainstAnything", std::nullopt, "anything", false, true},
                    TextRow{"NeverAssignedAgainstEmpty", std::nullopt, "", false, true},
                    TextRow{"OnlyAsciiLettersFold", "\xE4", "\xC4", false, false},
                    TextRow{"AccentedLetterMatchesItself", "\xE4", "x\xE4x", false, true},
                    TextRow{"PathInsideLongerPath", "c:\\dir\\page.htm", "C:\\DIR\\PAGE.HTML",
                            false, true},
                    TextRow{"LongerPathNotInsideShorter", "c:\\dir\\page.html", "c:\\dir\\page.htm",
                            false, false},
                    TextRow{"NoEscapeForStar", "a\\*", "a\\xyz", false, true},
                    TextRow{"NulEndsTheSource", "b", "a\0b"s, false, false},
                    TextRow{"NulEndsThePattern", "a\0zzz"s, "xa", false, true},
                    TextRow{"PatternStartingWithNulMatchesAll", "\0zzz"s, "", false, true},
                    TextRow{"FoldingIsNotPunctuation", "[", "{", false, false},
                    TextRow{"CaseSensitiveStillMatchesSameCase", "AbC", "xAbCx", true, true},
                    TextRow{"ManyStarsBeforeMissingLetter", "*a*a*a*a*a*a*a*a*a*a*b",
                            std::string(10000, 'a'), false, false},
                    TextRow{"ManyStarsBeforeFinalLetter", "*a*a*a*a*a*a*a*a*a*a*b",
                            std::string(10000, 'a') + "b", false, true}),
    [](const testing::TestParamInfo<TextRow>& info) { return info.param.name; });

struct WholeRow {
  const char* name;
  std::string pattern;
  std::string text;
  bool caseSensitive;
  bool matches;
};

class MatchesWholeText : public testing::TestWithParam<WholeRow> {};

TEST_P(MatchesWholeText, Matches) {
  const WholeRow& row = GetParam();
  TMatch match(nullptr);
  match.SetCaseSensitive(row.caseSensitive);
  // Only the case setting is taken from the matcher; the pattern and text come as arguments, with
  // no stars added around them.
  EXPECT_EQ(match.MatchesWhole(row.text, row.pattern), row.matches);
}

// "*ab*abc" against "xabyabab abc": the last star must stretch past "abab" to reach the closing "
// abc", not stop at an earlier "ab". "a*?" fails on "a": the star takes nothing and '?' still
// needs a byte.
INSTANTIATE_TEST_SUITE_P(
    Rows, MatchesWholeText,
    testing::Values(WholeRow{"EmptyPatternTakesAnyText", "", "abc", false, true},
                    WholeRow{"WholeTextOnly", "abc", "abcd", false, false},
                    WholeRow{"SameText", "abc", "abc", false, true},
                    WholeRow{"FoldsBothSides", "aBc", "AbC", false, true},
                    WholeRow{"TrailingStarTakesTheRest", "ab*", "abcdef", false, true},
                    WholeRow{"LeadingStarTakesTheFront", "*ef", "abcdef", false, true},
                    WholeRow{"RunOfStarsActsAsOne", "a***f", "abcdef", false, true},
                    WholeRow{"StarThenQuestionNeedsAByte", "a*?", "a", false, false},
                    WholeRow{"LastStarMustResume", "*ab*abc", "xabyabab abc", false, true},
                    WholeRow{"PatternLeftOver", "abc*", "ab", false, false}),
    [](const testing::TestParamInfo<WholeRow>& info) { return info.param.name; });

TEST(Match, StartsEmptyInTextMode) {
  TMatch match(nullptr);
  EXPECT_FALSE(match.CaseSensitive());
  EXPECT_FALSE(match.SourceIsFile());
  EXPECT_EQ(match.Pattern(), "");
  EXPECT_EQ(match.Source(), "");
}

// Pattern() reads back exactly what was set, with no stars added or removed, including "" and
// "*x*".
TEST(Match, PatternReadsBackWithoutItsWrapping) {
  TMatch match(nullptr);
  match.SetPattern("abc");
  EXPECT_EQ(match.Pattern(), "abc");
  match.SetPattern("");
  EXPECT_EQ(match.Pattern(), "");
  match.SetPattern("*x*");
  EXPECT_EQ(match.Pattern(), "*x*");
}

// In file mode the names are split on ";" with empties dropped, then joined again, so
// "a.htm;;b.htm;" reads back "a.htm;b.htm" and ";;" reads back "".
TEST(Match, FileListDropsEmptyNamesAndJoinsWithSemicolons) {
  TMatch match(nullptr);
  match.SetSourceIsFile(true);
  match.SetSource("a.htm;;b.htm;");
  EXPECT_EQ(match.Source(), "a.htm;b.htm");
  match.SetSource("a.htm; b.htm");
  EXPECT_EQ(match.Source(), "a.htm; b.htm");  // the blank stays part of the name
  match.SetSource(";;");
  EXPECT_EQ(match.Source(), "");
}

TEST(Match, FileListGoesThroughItsOwnSplitter) {
  TMatch match(nullptr);
  ASSERT_EQ(match.ComponentCount(), 1);
  auto* splitter = dynamic_cast<TBrkApart*>(match.Components(0));
  ASSERT_NE(splitter, nullptr);
  EXPECT_EQ(splitter->BreakString(), ";");
  EXPECT_FALSE(splitter->AllowEmptyString());
  match.SetSourceIsFile(true);
  match.SetSource("x;y");
  // Emptying the splitter's base string does not change Source(), and reading Source() leaves the
  // base at "x;y" again. So in file mode the source is rebuilt from the splitter's list each time
  // it is read.
  splitter->SetBaseString("");
  EXPECT_EQ(match.Source(), "x;y");
  EXPECT_EQ(splitter->BaseString(), "x;y");
}

TEST(Match, SwitchingModesMovesNothing) {
  TMatch match(nullptr);
  // The empty pattern is set explicitly so that the false result below comes only from the empty
  // file list.
  match.SetPattern("");
  match.SetSource("some text");
  match.SetSourceIsFile(true);
  EXPECT_EQ(match.Source(), "");
  EXPECT_FALSE(match.Matches());  // no files listed, not even an empty pattern matches
  match.SetSource("a.htm;b.htm");
  // Switching back shows neither mode's source was overwritten by assigning the other.
  match.SetSourceIsFile(false);
  EXPECT_EQ(match.Source(), "some text");
  match.SetSourceIsFile(true);
  EXPECT_EQ(match.Source(), "a.htm;b.htm");
}

TEST(Match, MatchesTwiceAlikeAndKeepsLetterCase) {
  TMatch match(nullptr);
  match.SetPattern("Page.Htm");
  match.SetSource("C:\\Web\\page.HTM");
  // Matching twice gives the same result, and the checks below show matching folds nothing in
  // place: pattern and source keep their letter case.
  EXPECT_TRUE(match.Matches());
  EXPECT_TRUE(match.Matches());
  EXPECT_EQ(match.Pattern(), "Page.Htm");
  EXPECT_EQ(match.Source(), "C:\\Web\\page.HTM");
  match.SetCaseSensitive(true);
  EXPECT_FALSE(match.Matches());
  EXPECT_FALSE(match.Matches());
}

}  // namespace
