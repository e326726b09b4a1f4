// marklean-cli's command line: usage errors, --help and --version, and each
// engine option giving the engine's own result.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/CliTest.h"

namespace clitest {
namespace {

// ---------------------------------------------------------------------------
// Usage errors: status 2, one line naming the problem, the hint, nothing done.

struct UsageCase {
  // Used as the test name suffix and by PrintTo, so it holds only letters.
  const char* name;
  std::vector<std::string> args;
  // Holds the text after 'marklean-cli: ', without the newline or the hint that follows it.
  const char* problem;
};

// Found by gtest through argument-dependent lookup, so a failing case prints its name instead of
// the struct's raw bytes.
void PrintTo(const UsageCase& c, std::ostream* os) {
  *os << c.name;
}

// Every case runs in a folder that holds only a.html and b.html, so the problem must come from the
// arguments alone. The table covers several edge values: ";," splits into no extension at all, -j
// accepts a count from 1 to 256, a bare {"-i"} means standard input, and a second '-' is rejected.
const UsageCase kUsageCases[] = {
    {"UnknownLongOption", {"--frobnicate", "a.html"}, "unknown option '--frobnicate'"},
    {"UnknownShortOption", {"-x", "a.html"}, "unknown option '-x'"},
    {"OptionWithoutItsArgument", {"a.html", "-o"}, "option '-o' needs an argument"},
    {"FlagGivenAnArgument", {"--stats=yes", "a.html"}, "option '--stats' takes no argument"},
    {"OutputWithSeveralInputs",
     {"-o", "out.html", "a.html", "b.html"},
     "'-o' takes one input, but 2 were given"},
    {"RecursiveWithoutDestination", {"-r", "site"}, "'-r' needs '-i' or '--out-dir DIR'"},
    {"RecursiveWithOutput",
     {"-r", "-o", "out", "site"},
     "'-o' cannot be used with '-r' (use '--out-dir' or '-i')"},
    {"OutputAndInPlace",
     {"-i", "-o", "out.html", "a.html"},
     "'-o' and '-i' cannot be used together"},
    {"InPlaceAndOutDir",
     {"-i", "--out-dir", "dist", "a.html"},
     "'-i' and '--out-dir' cannot be used together"},
    {"BackupWithoutInPlace", {"--backup", ".orig", "a.html"}, "'--backup' needs '-i'"},
    {"EmptyBackupSuffix", {"-i", "--backup", "", "a.html"}, "'--backup' needs a non-empty suffix"},
    {"ExtWithoutRecursive", {"--ext", "htm", "-i", "a.html"}, "'--ext' needs '-r'"},
    {"EmptyExtList",
     {"-r", "-i", "--ext", ";,", "site"},
     "option '--ext' needs at least one extension"},
    {"ZeroJobs", {"-j", "0", "a.html"}, "invalid value '0' for -j (a count from 1 to 256)"},
    {"JobsNotANumber",
     {"--jobs=two", "a.html"},
     "invalid value 'two' for --jobs (a count from 1 to 256)"},
    {"InPlaceOnStandardInput", {"-i"}, "'-i' needs files to replace, not standard input"},
    {"OutDirForStandardInput",
     {"--out-dir", "dist", "-"},
     "'--out-dir' needs named files, not standard input"},
    {"StandardInputTwice", {"-n", "-", "-"}, "standard input ('-') can be read only once"},
    {"SeveralInputsWithoutDestination",
     {"a.html", "b.html"},
     "several inputs need '-i' or '--out-dir DIR' (or '-n')"},
};

// A parameterized fixture, so every row of kUsageCases runs through the same body by way of
// GetParam.
class UsageErrorTest : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageErrorTest, ExitsWithTwoAndOneHintedLine) {
  WriteFile(Path("a.html"), "<p>  a  </p>");
  WriteFile(Path("b.html"), "<p>  b  </p>");
  Result r = Run(GetParam().args);
  EXPECT_EQ(r.exitStatus, 2);
  // kTryHelp follows the single problem line, so any extra output line fails the match.
  EXPECT_EQ(r.err, "marklean-cli: " + std::string(GetParam().problem) + "\n" + kTryHelp);
  EXPECT_EQ(r.out, "");
  // Nothing was touched.
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"a.html", "b.html"}));
  EXPECT_EQ(ReadFile(Path("a.html")), "<p>  a  </p>");
}

// The lambda names each instance after its case, e.g.
// Cases/UsageErrorTest.ExitsWithTwoAndOneHintedLine/ZeroJobs.
INSTANTIATE_TEST_SUITE_P(Cases, UsageErrorTest, ::testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, HelpDescribesEveryOption) {
  Result r = Run({"--help"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("Usage: marklean-cli [OPTIONS] [FILE...]\n")) << r.out;
  // The test checks only that each string occurs somewhere in the help. The last entry is the
  // default extension list, which the folder tests rely on.
  for (const char* option : {"-o, --output PATH",
                             "-i, --in-place",
                             "--backup SUFFIX",
                             "-r, --recursive",
                             "--out-dir DIR",
                             "--ext LIST",
                             "-n, --dry-run",
                             "--stats",
                             "-j, --jobs N",
                             "--simple-tags, --no-simple-tags",
                             "--center, --no-center",
                             "--inv-commas, --no-inv-commas",
                             "--spaces, --no-spaces",
                             "--returns, --no-returns",
                             "--all-returns, --no-all-returns",
                             "--webbots, --no-webbots",
                             "--blockquote-to-ul, --no-blockquote-to-ul",
                             "--collapse-text, --no-collapse-text",
                             "--comments, --no-comments",
                             "--void-slash, --no-void-slash",
                             "--references, --no-references",
                             "--end-tags, --no-end-tags",
                             "--thorough",
                             "--help",
                             "--version",
                             "htm html shtm shtml"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
}

TEST_F(CliTest, VersionNamesTheProgramAndItsVersion) {
  Result r = Run({"--version"});
  EXPECT_EQ(r.exitStatus, 0);
  // MARKLEAN_VERSION must expand to a string literal, since it is joined to the adjacent literals
  // into one expected line.
  EXPECT_EQ(r.out, "marklean-cli " MARKLEAN_VERSION "\n");
  EXPECT_EQ(r.err, "");
}

// ---------------------------------------------------------------------------
// The engine's own results, option by option.

TEST_F(CliTest, SamplePageMatchesTheComponentByteForByte) {
  const std::string sample = std::string(MARKLEAN_SOURCE_DIR) + "/samples/sample.html";
  // The engine is driven directly with default options to get the reference bytes that the CLI
  // must match.
  THTMLCompressor html(nullptr);
  ASSERT_TRUE(html.LoadFromFile(sample));
  html.Optimize();
  // The result is taken as the first ResultSize bytes of Buffer, and the cast turns that count
  // into size_t.
  const std::string expected(html.Buffer(), static_cast<size_t>(html.ResultSize()));

  // --stats goes to standard error, so it cannot mix into the compared file. The piped run below
  // has no arguments, so it reads standard input and writes standard output.
  Result r = Run({"--stats", "-o", "out.html", sample});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("out.html")), expected);
  Result piped = RunWithInput({}, ReadFile(sample));
  EXPECT_EQ(piped.out, expected);
}

struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  // These are the engine options the flags should produce. Optimized applies them to the page to
  // get the expected output.
  TCompressOptions options;
  // This field guards against a flag that changes nothing on the test page, which would let the
  // equality check pass trivially.
  bool differsFromDefaults;
};

void PrintTo(const OptionCase& c, std::ostream* os) {
  *os << c.name;
}

// Returns default options with one bool member changed, chosen through a pointer to member, e.g.
// With(&TCompressOptions::Center, false).
TCompressOptions With(bool TCompressOptions::*field, bool value) {
  TCompressOptions o;
  o.*field = value;
  return o;
}

// Clears two fields at once, which With cannot do.
TCompressOptions NoReturnsAtAll() {
  TCompressOptions o;
  o.AllReturns = false;
  o.Returns = false;
  return o;
}

// The test appends page.html to each args list. ExplicitDefaults and LastOneWins must land back on
// the defaults, which shows that flags apply in order and the later one counts.
const OptionCase kOptionCases[] = {
    {"Defaults", {}, {}, false},
    {"NoSimpleTags", {"--no-simple-tags"}, With(&TCompressOptions::SimpleTags, false), true},
    {"NoCenter", {"--no-center"}, With(&TCompressOptions::Center, false), true},
    {"NoInvCommas", {"--no-inv-commas"}, With(&TCompressOptions::InvCommas, false), true},
    {"NoSpaces", {"--no-spaces"}, With(&TCompressOptions::Spaces, false), true},
    {"NoAllReturns", {"--no-all-returns"}, With(&TCompressOptions::AllReturns, false), true},
    {"NoReturnsEither", {"--no-all-returns", "--no-returns"}, NoReturnsAtAll(), true},
    {"NoWebbots", {"--no-webbots"}, With(&TCompressOptions::Webbots, false), true},
    {"BlockquoteToUl", {"--blockquote-to-ul"}, With(&TCompressOptions::BlockquoteToUl, true), true},
    {"ExplicitDefaults",
     {"--simple-tags", "--center", "--inv-commas", "--spaces", "--returns", "--all-returns",
      "--webbots", "--no-blockquote-to-ul"},
     {},
     false},
    {"LastOneWins",
     {"--no-spaces", "--spaces", "--blockquote-to-ul", "--no-blockquote-to-ul"},
     {},
     false},
    {"CollapseText", {"--collapse-text"}, With(&TCompressOptions::CollapseText, true), true},
    {"Comments", {"--comments"}, With(&TCompressOptions::Comments, true), true},
    {"VoidSlash", {"--void-slash"}, With(&TCompressOptions::VoidSlash, true), true},
    {"References", {"--references"}, With(&TCompressOptions::References, true), true},
    {"EndTags", {"--end-tags"}, With(&TCompressOptions::EndTags, true), true},
    {"Thorough", {"--thorough"}, ThoroughOptions(), true},
    {"ThoroughButNoEndTags", {"--thorough", "--no-end-tags"}, [] {
       // An initializer cannot hold statements, so this lambda copies the --thorough set and
       // clears EndTags to match the later --no-end-tags.
       TCompressOptions o = ThoroughOptions();
       o.EndTags = false;
       return o;
     }(), true},
    {"AllOff",
     {"--no-simple-tags", "--no-center", "--no-inv-commas", "--no-spaces", "--no-returns",
      "--no-all-returns", "--no-webbots"},
     {false, false, false, false, false, false, false, false},
     true},
};

class OptionTest : public CliTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionTest, GivesTheEnginesResultForThoseOptions) {
  // The page mixes CRLF and LF line ends, upper-case tags, a webbot comment, a blockquote, a
  // spaced void tag, entities, <br/> and a plain comment. That gives each option in the table
  // something to change.
  const std::string doc =
      "<html>\r\n<body>\r\n<!--webbot bot=\"Timestamp\" startspan -->\r\n"
      "<P ALIGN=\"center\">Hello   <strong>world</strong></p>\r\n\r\n"
      "<blockquote>quoted</blockquote>\n\n<img src=\"a.gif\" >\r\n<ul><li>&quot;a&quot;<br/></li>"
      "<!-- note -->\r\n<li> b</li></ul>\r\n</body>\r\n</html>\r\n";
  WriteFile(Path("page.html"), doc);
  std::vector<std::string> args = GetParam().args;
  // With no destination and a single input, the result goes to standard output.
  args.push_back("page.html");
  Result r = Run(args);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // The output must equal the engine's result for exactly the options the flags should have set.
  EXPECT_EQ(r.out, Optimized(doc, GetParam().options));
  // The output differs from a default run exactly when the case says it should, which proves that
  // the page exercises that option.
  EXPECT_EQ(r.out != Optimized(doc), GetParam().differsFromDefaults);
}

INSTANTIATE_TEST_SUITE_P(Cases, OptionTest, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clitest
