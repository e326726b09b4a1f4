#include "tests/optimizer/WorkedExamples.h"

#define CR "\r"
#define LF "\n"

namespace {

TCompressOptions NoOptions() {
  TCompressOptions o;
  o.SimpleTags = o.Center = o.InvCommas = o.Spaces = o.Returns = o.AllReturns = o.Webbots =
      o.BlockquoteToUl = false;
  return o;
}

}  // namespace

TCompressOptions MakeOptions(unsigned set) {
  if (set & kDefaults) return TCompressOptions{};
  TCompressOptions o = NoOptions();
  o.SimpleTags = set & kSimpleTags;
  o.Center = set & kCenter;
  o.InvCommas = set & kInvCommas;
  o.Spaces = set & kSpaces;
  o.Returns = set & kReturns;
  o.AllReturns = set & kAllReturns;
  o.Webbots = set & kWebbots;
  o.BlockquoteToUl = set & kBlockquoteToUl;
  return o;
}

const std::string kWorkedPage =
    "<html>" CR LF "<body>" CR LF "<p align=\"center\">Hello   <strong>world</strong></p>" CR LF
    "<img src=\"a.gif\" alt=\"Two words\">" CR LF "</body>" CR LF "</html>" CR LF;

const std::vector<Example>& WorkedExamples() {
  static const std::vector<Example> examples = {
      // The whole pipeline.
      {"DefaultsShrinkAPage", kDefaults, kWorkedPage,
       "<html><body><center>Hello <b>world</b></center><img src=a.gif alt=\"Two words\">"
       "</body></html>"},
      {"NothingToDoIsWrittenBackByteForByte", kDefaults, "plain words, one per line", kSame},
      {"BytesOutsideAsciiAreNeverTouched", kDefaults, "\xC3\xA9t\xC3\xA9 \xFF\xFE <b>\x80</b>",
       kSame},

      // Line breaks.
      {"AllReturnsJoinsLinesAroundTags", kAllReturns,
       "<p>" CR LF "Text" CR LF "<br>" CR LF "</p>" CR LF "z", "<p>Text<br></p>z"},
      {"AllReturnsKeepsOneBreakBetweenWords", kAllReturns, "a" CR LF "b", "a" LF "b"},
      {"AllReturnsDropsBreakAfterSpace", kAllReturns, "a " CR LF "b", "a b"},
      {"AllReturnsBlankLineBecomesOneBreak", kAllReturns, "a" CR LF CR LF "b", "a" LF "b"},
      {"AllReturnsDoubledCrBecomesOne", kAllReturns, "a" CR CR "b", "a" CR "b"},
      {"AllReturnsStepsOverTags", kAllReturns, "x<a" CR LF "href=y>z", kSame},
      {"AllReturnsLeavesPreformattedAlone", kAllReturns,
       "a" CR LF "<pre>b" CR LF "c</pre>" CR LF "d", "a<pre>b" CR LF "c</pre>d"},
      {"AllReturnsLeavesScriptsAlone", kAllReturns,
       "a" CR LF "<script>x" CR LF "y</script>" CR LF "z", "a<script>x" CR LF "y</script>z"},
      {"ReturnsCollapsesRunOfLf", kReturns, "a" LF LF LF LF "b", "a" LF "b"},
      {"ReturnsCollapsesRunOfCr", kReturns, "a" CR CR CR CR "b", "a" CR "b"},
      {"ReturnsKeepsCrLfPairs", kReturns, "a" CR LF CR LF "b", kSame},
      {"ReturnsDoesNotProtectScripts", kReturns, "a" CR CR "<script>x" CR CR "y</script>" CR CR "z",
       "a" CR "<script>x" CR "y</script>" CR "z"},
      {"ReturnsKeepsCrInsideTags", kReturns, "<b" CR CR "id=x>" CR CR, "<b" CR CR "id=x>" CR},
      {"ReturnsCollapsesLfInsideTags", kReturns, "<b" LF LF "id=x>" LF LF, "<b" LF "id=x>" LF},

      // Spaces.
      {"SpacesCollapseRuns", kSpaces, "a    b     c  d", "a b c d"},
      {"SpacesDropSpaceBeforeTagEnd", kSpaces, "<img src=x >", "<img src=x>"},
      {"SpacesJoinTagsStartingWithT", kSpaces, "<tr> <TD>x</td> </TR> <b>y</b>",
       "<tr><tD>x</td></tR> <b>y</b>"},
      {"SpacesLeaveTextareaAndScriptAlone", kSpaces,
       "a  <textarea>b  c</textarea>  d  <script>e  f</script>  g",
       "a <textarea>b  c</textarea> d <script>e  f</script> g"},
      {"SpacesLeavePreAloneInAnyCase", kSpaces, "a  <PRE>b  c</Pre>  d", "a <PRE>b  c</Pre> d"},
      {"SpacesStopAtUnclosedPre", kSpaces, "a  <pre>b  c", "a <pre>b  c"},
      {"SpacesStopAtScriptCloserWithSpace", kSpaces, "a  <script>e  f</script >  g  h",
       "a <script>e  f</script >  g  h"},

      // Simple tags and block quotes.
      {"SimpleTagsIgnoreCase", kSimpleTags, "<STRONG>x</Strong>", "<b>x</b>"},
      {"SimpleTagsKeepAttributes", kSimpleTags, "<strong class=a>", "<b class=a>"},
      {"SimpleTagsNameEndsAtWhiteSpace", kSimpleTags,
       "<em\tclass=x>a</em\n><strike\r>b</STRIKE\f>c</strong >",
       "<i\tclass=x>a</i\n><s\r>b</s\f>c</b >"},
      {"SimpleTagsLeaveLongerNames", kSimpleTags, "<embed><emx>x</emx><strongest><em", kSame},
      {"SimpleTagsLeaveScriptsWithAttributes", kSimpleTags,
       "<script><em class=x></script><em class=y>", "<script><em class=x></script><i class=y>"},
      {"SimpleTagsInsidePreButNotScript", kSimpleTags,
       "<pre><strong>x</strong></pre><script><em></script>",
       "<pre><b>x</b></pre><script><em></script>"},
      {"BlockquoteBecomesList", kBlockquoteToUl, "<blockquote>x</BLOCKQUOTE>", "<ul>x</ul>"},
      {"BlockquoteKeepsAttributes", kBlockquoteToUl, "<blockquote class=q>x</blockquote >",
       "<ul class=q>x</ul >"},

      // Webbot comments.
      {"AllReturnsRemovesWebbot", kAllReturns | kWebbots,
       "<p>x</p>" CR LF "<!--webbot bot=x endspan -->" CR LF, "<p>x</p>"},
      {"ReturnsRemovesWebbotKeepsBreaks", kReturns | kWebbots,
       "<p>x</p>" CR LF "<!--webbot bot=x endspan -->" CR LF, "<p>x</p>" CR LF CR LF},
      {"WebbotNeedsALineBreakPass", kSpaces | kWebbots,
       "<p>x</p>" CR LF "<!--webbot bot=x endspan -->" CR LF, kSame},
      {"WebbotMatchedInAnyCase", kAllReturns | kWebbots, "x<!--WebBot bot=y -->z", "xz"},
      {"WebbotEndsAtFirstGreaterThan", kAllReturns | kWebbots, "x<!--webbot a=<b> -->y", "x -->y"},

      // Choices the rules leave open, as this engine makes them.
      {"BreakAtVeryStartIsDeleted", kAllReturns, LF "a", "a"},
      {"CrLfAtVeryStartIsDeleted", kAllReturns, CR LF "a", "a"},
      {"BreakAtVeryEndIsDeleted", kAllReturns, "a" LF, "a"},
      {"LoneBreakIsDeleted", kAllReturns, CR, ""},
      {"ScanResumesWhereWebbotWas", kReturns | kWebbots, "x<!--webbot a>" CR CR "y", "x" CR "y"},
      {"AdjacentWebbotsBothGo", kAllReturns | kWebbots, "<!--webbot a><!--WEBBOT b>z", "z"},
      {"UnclosedWebbotStaysAndEndsCrCall", kAllReturns | kWebbots, "a" CR LF "<!--webbot" CR LF,
       "a<!--webbot" CR},

      // Attribute quotes.
      {"QuotesGoAroundPlainValue", kInvCommas, "<a href=\"x.htm\">y</a>", "<a href=x.htm>y</a>"},
      {"AltWithSpaceKeepsQuotes", kInvCommas, "<img src=\"a.gif\" alt=\"Two words\">",
       "<img src=a.gif alt=\"Two words\">"},
      {"AltWithoutSpaceLosesQuotes", kInvCommas, "<img src=\"a.gif\" alt=\"One\">",
       "<img src=a.gif alt=One>"},
      {"AltExemptionIgnoresCase", kInvCommas, "<img src=\"a.gif\" ALT=\"Two words\">",
       "<img src=a.gif ALT=\"Two words\">"},
      {"ValueWithSpaceKeepsQuotes", kInvCommas, "<input VALUE=\"a b\" name=\"n\">",
       "<input VALUE=\"a b\" name=n>"},
      {"EmptyValueKeepsQuotes", kInvCommas, "<input value=\"\" name=\"n\">",
       "<input value=\"\" name=n>"},
      {"ApostropheLeavesTagAlone", kInvCommas, "<a href='x.htm' title=\"t\">", kSame},
      {"DeclarationsTextAndSpacedValuesKeepQuotes", kInvCommas,
       "<!DOCTYPE x \"y\"><p class=\"a b\">\"q\"</p>", kSame},
      {"TagInsideCommentIsProcessed", kInvCommas, "<!-- <a href=\"x\"> -->", "<!-- <a href=x> -->"},
      {"ScriptsKeepTheirQuotes", kInvCommas,
       "<script type=\"a\">s=\"<b id=\"x\">\";</script><b id=\"z\">",
       "<script type=\"a\">s=\"<b id=\"x\">\";</script><b id=z>"},
      {"ScriptCloserMayHaveSpace", kInvCommas,
       "<script type=\"a\">s=\"<b id=\"x\">\";</script ><b id=\"z\">",
       "<script type=\"a\">s=\"<b id=\"x\">\";</script ><b id=z>"},
      {"UnclosedScriptLeavesTheRest", kInvCommas, "<b id=\"y\"><script>\"<b id=\"z\">",
       "<b id=y><script>\"<b id=\"z\">"},
      {"GreaterThanInValueKeepsQuotes", kInvCommas, "<a title=\"x>y\">", kSame},
      {"ExemptValueRunsPastGreaterThan", kInvCommas, "<input value=\"a>b c\">", kSame},
      {"ValueWithGreaterThanKeepsQuotes", kInvCommas, "<input value=\"a>b\">", kSame},
      {"QuoteGluedToNextAttributeStays", kInvCommas, "<a b=\"c\"d=\"e\">", "<a b=\"c\"d=e>"},
      {"QuoteBeforeSlashStays", kInvCommas, "<br class=\"a\"/>", kSame},
      {"ValuesNeedingQuotesKeepThem", kInvCommas,
       "<meta content=\"text/html; charset=iso-8859-1\"><a b=\"c=d\" e=\"f`g\" h=\"i\tj\" "
       "k=\"l<m\" n=\"o\fp\" q=\"r\">",
       "<meta content=\"text/html; charset=iso-8859-1\"><a b=\"c=d\" e=\"f`g\" h=\"i\tj\" "
       "k=\"l<m\" n=\"o\fp\" q=r>"},
      {"ValueAtTheVeryEndKeepsQuotes", kInvCommas, "<a b=\"c\"", kSame},
      {"UnclosedValueEndsThePass", kInvCommas, "<a b=\"c><d e=\"f\">", kSame},
      {"ValueFollowedByWhiteSpaceLosesQuotes", kInvCommas,
       "<a b=\"c\"\td=\"e\"\nf=\"g\"\rh=\"i\" >", "<a b=c\td=e\nf=g\rh=i >"},
      {"OnlyAValueRightAfterAnAttributesEqualsLosesQuotes", kInvCommas,
       "<a b= \"c\" =\"d\" e==\"f\" g=h=\"i\" \"j\"=\"k\">",
       "<a b= \"c\" =\"d\" e==\"f\" g=h=\"i\" \"j\"=k>"},
      {"NoTagWhereABrowserSeesNone", kInvCommas,
       "< b c=\"d\">x<1 c=\"d\"><?php x=\"y\" ?></ a b=\"c\"><a\"b=\"c\">", kSame},
      {"EndTagsAreReadLikeStartTags", kInvCommas, "</a b=\"c\">", "</a b=c>"},
      {"SingleQuotedValueHidesTags", kInvCommas, "<a title=\"x>y\" b='c><i d=\"e\">'><i f=\"g\">",
       "<a title=\"x>y\" b='c><i d=\"e\">'><i f=g>"},
      {"QuotedGreaterThanDoesNotEndTheTag", kInvCommas, "<a title=\"x>y\" href=\"z\">",
       "<a title=\"x>y\" href=z>"},
      {"TextareaIsNotProtectedFromQuoteRemoval", kInvCommas, "<textarea a=\"b\">\"q\"</textarea>",
       "<textarea a=b>\"q\"</textarea>"},
      {"QuotesGoBeforeCentreConversion", kInvCommas | kCenter, "<p align=\"center\">x</p>",
       "<center>x</center>"},

      // Centred paragraphs.
      {"CentreThenPlainParagraph", kCenter, "<p align=center>A</p><p>B</p>",
       "<center>A</center><p>B</p>"},
      {"CentreOpenerWhileSeekingCloserStays", kCenter,
       "<P ALIGN=CENTER>A<p align=center>B</p>C</p>", "<center>A<p align=center>B</center>C</p>"},
      {"QuotedCentreBySecondCall", kCenter, "<p align=\"center\">A</p>", "<center>A</center>"},
      {"QuotedAndUnquotedCentres", kCenter, "<p align=\"center\">A</p><p align=center>B</p>",
       "<center>A</center><center>B</center>"},
      {"CallsPairIndependently", kCenter, "<p align=\"center\">A<p align=center>B</p>C</p>",
       "<center>A<center>B</center>C</center>"},
      {"CloserBeforeOpenerStays", kCenter, "</p><p align=center>A", "</p><center>A"},
      {"SecondOpenerWithoutCloserStays", kCenter, "<p align=center><p align=center>",
       "<center><p align=center>"},
      {"OpenerWithSpaceIsNoOpener", kCenter, "<p align=center >A</p>", kSame},
      {"OpenerWithTwoSpacesIsNoOpener", kCenter, "<p  align=center>A</p>", kSame},
      {"OpenerWithMoreAttributesIsNoOpener", kCenter, "<p align=center class=x>A</p>", kSame},
      {"OpenerWithApostrophesIsNoOpener", kCenter, "<p align='center'>A</p>", kSame},
      {"CloserInAnyCase", kCenter, "<p align=center>A</P>", "<center>A</center>"},
      {"CentreInsidePreIsConverted", kCenter, "<pre><p align=center>x</p></pre>",
       "<pre><center>x</center></pre>"},
      {"CloserAtTheVeryEnd", kCenter, "<p align=center>x</p>", "<center>x</center>"},
  };
  return examples;
}
