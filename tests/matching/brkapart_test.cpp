/*
 * Tests TBrkApart, which cuts a base string at each occurrence of a break string into its string
 * list (Split) and glues the list back together with the break string (Join). Two row tables drive
 * Split and Join: each row sets the break string and whether empty pieces count, then fills in the
 * input. Stale output is planted first, so the test shows the result is replaced rather than added
 * to. The remaining tests cover the starting state and show that setters never split or join. They
 * also show that StringList() hands out the splitter's own list while SetStringList copies into
 * it, and that Join undoes Split when empty pieces are kept.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matching/Brkapart.h"

namespace {

// Copies the list into a vector so EXPECT_EQ can compare it with a row's expected pieces and print
// both on failure.
std::vector<std::string> Items(const TStringList& list) {
  return {list.begin(), list.end()};
}

// Adds the items in order, so the list keeps the vector's order and any duplicates.
TStringList ListOf(const std::vector<std::string>& items) {
  TStringList list;
  for (const auto& s : items) list.Add(s);
  return list;
}

// One Split case; `name` becomes the test name's suffix through the lambda at the end of the
// instantiation, and `pieces` is the whole list expected after Split.
struct SplitRow {
  const char* name;
  std::string breakString;
  std::string base;
  bool allowEmpty;
  std::vector<std::string> pieces;
};

class Split : public testing::TestWithParam<SplitRow> {};

TEST_P(Split, GivesThePieces) {
  const SplitRow& row = GetParam();
  TBrkApart splitter(nullptr);
  splitter.SetBreakString(row.breakString);
  splitter.SetAllowEmptyString(row.allowEmpty);
  splitter.SetBaseString(row.base);
  // The stale item must be gone after Split, so an exact match with row.pieces shows Split
  // replaces the list instead of appending to it.
  splitter.StringList().Add("left over from before");
  splitter.Split();
  EXPECT_EQ(Items(splitter.StringList()), row.pieces);
  EXPECT_EQ(splitter.BaseString(), row.base);
}

// Worked cases: "a;;b" gives {"a","","b"} with empty pieces kept and {"a","b"} without. In "aXXXb"
// with "XX", the first occurrence uses bytes 1 and 2, leaving "Xb", so matches never overlap. The
// NUL row builds its strings with explicit lengths so the NUL stays inside them.
INSTANTIATE_TEST_SUITE_P(
    Rows, Split,
    testing::Values(SplitRow{"PlainSeparators", ";", "a;b;c", false, {"a", "b", "c"}},
                    SplitRow{"AdjacentSeparatorsDropEmpty", ";", "a;;b", false, {"a", "b"}},
                    SplitRow{"AdjacentSeparatorsKeepEmpty", ";", "a;;b", true, {"a", "", "b"}},
                    SplitRow{"SeparatorsAtBothEndsDropEmpty", ";", ";a;", false, {"a"}},
                    SplitRow{"SeparatorsAtBothEndsKeepEmpty", ";", ";a;", true, {"", "a", ""}},
                    SplitRow{"LoneSeparatorKeepsTwoEmpty", ";", ";", true, {"", ""}},
                    SplitRow{"LoneSeparatorDropsAll", ";", ";", false, {}},
                    SplitRow{"EmptyBaseKeepsOneEmpty", ";", "", true, {""}},
                    SplitRow{"EmptyBaseGivesNothing", ";", "", false, {}},
                    SplitRow{"EmptySeparatorKeepsWhole", "", "abc", false, {"abc"}},
                    SplitRow{"EmptySeparatorAndBaseGiveNothing", "", "", false, {}},
                    SplitRow{"EmptySeparatorAndBaseKeepOneEmpty", "", "", true, {""}},
                    SplitRow{"LongerSeparator", "<>", "a<>b<>c", false, {"a", "b", "c"}},
                    SplitRow{"OccurrencesNeverOverlap", "XX", "aXXXb", true, {"a", "Xb"}},
                    SplitRow{"SeparatorCaseMatters", "x", "aXb", false, {"aXb"}},
                    SplitRow{"NulIsAnOrdinaryByte",
                             ";",
                             std::string("a\0b;c", 5),
                             false,
                             {std::string("a\0b", 3), "c"}}),
    [](const testing::TestParamInfo<SplitRow>& info) { return info.param.name; });

struct JoinRow {
  const char* name;
  std::string breakString;
  std::vector<std::string> items;
  bool allowEmpty;
  std::string base;
};

class Join : public testing::TestWithParam<JoinRow> {};

TEST_P(Join, GivesTheJoinedString) {
  const JoinRow& row = GetParam();
  TBrkApart splitter(nullptr);
  splitter.SetBreakString(row.breakString);
  splitter.SetAllowEmptyString(row.allowEmpty);
  // A stale base string that Join must overwrite completely.
  splitter.SetBaseString("left over from before");
  splitter.SetStringList(ListOf(row.items));
  splitter.Join();
  EXPECT_EQ(splitter.BaseString(), row.base);
  // Join reads the list but leaves it exactly as it was.
  EXPECT_EQ(Items(splitter.StringList()), row.items);
}

// Empties are dropped unevenly: {"a","","b"} gives "a;b", but an empty first item still puts a
// separator in front (";a"), and {"",""} gives "". With no items the result is "" whichever way
// empties are treated.
INSTANTIATE_TEST_SUITE_P(
    Rows, Join,
    testing::Values(JoinRow{"PlainItems", ";", {"a", "b", "c"}, false, "a;b;c"},
                    JoinRow{"EmptyMiddleItemDropped", ";", {"a", "", "b"}, false, "a;b"},
                    JoinRow{"EmptyMiddleItemKept", ";", {"a", "", "b"}, true, "a;;b"},
                    JoinRow{"EmptyFirstItemStillLeads", ";", {"", "a"}, false, ";a"},
                    JoinRow{"TwoEmptyItemsDropped", ";", {"", ""}, false, ""},
                    JoinRow{"TwoEmptyItemsKept", ";", {"", ""}, true, ";"},
                    JoinRow{"NoItemsDropEmpty", ";", {}, false, ""},
                    JoinRow{"NoItemsKeepEmpty", ";", {}, true, ""},
                    JoinRow{"EmptySeparator", "", {"a", "b"}, false, "ab"},
                    JoinRow{"LongerSeparator", "<>", {"a", "b"}, false, "a<>b"}),
    [](const testing::TestParamInfo<JoinRow>& info) { return info.param.name; });

TEST(BrkApart, StartsEmpty) {
  TBrkApart splitter(nullptr);
  EXPECT_EQ(splitter.BreakString(), "");
  EXPECT_EQ(splitter.BaseString(), "");
  EXPECT_FALSE(splitter.AllowEmptyString());
  EXPECT_EQ(splitter.StringList().Count(), 0);
}

// Only Split and Join move data between the base string and the list; assigning either side leaves
// the other untouched.
TEST(BrkApart, AssigningPropertiesNeitherSplitsNorJoins) {
  TBrkApart splitter(nullptr);
  splitter.SetBaseString("a;b");
  splitter.SetBreakString(";");
  splitter.SetAllowEmptyString(true);
  EXPECT_EQ(splitter.StringList().Count(), 0);
  splitter.SetStringList(ListOf({"x", "y"}));
  EXPECT_EQ(splitter.BaseString(), "a;b");
}

// StringList() returns a reference to the splitter's own list, so adding and overwriting items
// through it changes what Join sees, giving "a,c".
TEST(BrkApart, ReadingStringListGivesItsOwnListToChange) {
  TBrkApart splitter(nullptr);
  splitter.SetBreakString(",");
  splitter.StringList().Add("a");
  splitter.StringList().Add("b");
  splitter.StringList()[1] = "c";
  splitter.Join();
  EXPECT_EQ(splitter.BaseString(), "a,c");
}

// The address check shows SetStringList copies the items into the list the splitter already owns.
// Later changes to `given` therefore do not reach it.
TEST(BrkApart, WritingStringListCopiesAndKeepsItsOwnList) {
  TBrkApart splitter(nullptr);
  const TStringList* own = &splitter.StringList();
  TStringList given = ListOf({"a", "b"});
  splitter.SetStringList(given);
  given.Add("c");
  given[0] = "z";
  EXPECT_EQ(&splitter.StringList(), own);
  EXPECT_EQ(Items(splitter.StringList()), (std::vector<std::string>{"a", "b"}));
}

TEST(BrkApart, JoinUndoesSplitWhenEmptyPiecesAreKept) {
  for (const std::string base : {"", ";", ";;", "a", ";a;;b;", "a;b;c"}) {
    TBrkApart splitter(nullptr);
    splitter.SetBreakString(";");
    splitter.SetAllowEmptyString(true);
    splitter.SetBaseString(base);
    splitter.Split();
    // Overwriting the base means the final equality can only come from Join; for example ";a;;b;"
    // splits into {"","a","","b",""} and joins back unchanged.
    splitter.SetBaseString("something else");
    splitter.Join();
    EXPECT_EQ(splitter.BaseString(), base);
  }
}

}  // namespace
