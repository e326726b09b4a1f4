/*
 * Holds hand-written input and expected-output pairs for the optimizer, and the helper that turns
 * a bit set into TCompressOptions. MakeOptions starts from either the default options or all eight
 * per-feature flags switched off. In both cases it then applies the VoidSlash, References and
 * EndTags bits. WorkedExamples builds its table once, in a function-local static, and returns the
 * same const reference on every call. Each entry holds a name, a set of option bits, an input
 * document and its expected output, and kWorkedPage supplies the input of the one entry that runs
 * a whole small page.
 */
#include "tests/optimizer/WorkedExamples.h"

// Adjacent string literals are joined at compile time, so "a" CR LF "b" is the four bytes a,
// carriage return, line feed, b. Writing the breaks as separate tokens keeps each CR and LF
// visible in the table.
#define CR "\r"
// Used alone or after CR. The "Returns" cases use it in runs, for example "a" LF LF LF LF "b", to
// give four line feeds in a row.
#define LF "\n"

namespace {

// Returns options with the eight per-feature flags set to false. Every other field keeps its
// default-constructed value. MakeOptions overwrites VoidSlash, References and EndTags itself, so
// their defaults here do not matter to it.
TCompressOptions NoOptions() {
  // The object is default-constructed first, so fields not named below, such as any collapsing or
  // comment options the type carries, keep whatever the type's own initializers give them.
  TCompressOptions o;
  // A chained assignment: the false on the right is passed leftwards through each field in turn,
  // so all eight end up false in one statement.
  o.SimpleTags = o.Center = o.InvCommas = o.Spaces = o.Returns = o.AllReturns = o.Webbots =
      o.BlockquoteToUl = false;
  // Returned by value, so each caller gets its own copy to change.
  return o;
}

}  // namespace

// Builds the options for one example from a bit set. Without kDefaults the start is NoOptions, and
// each flag is then set from its own bit. With kDefaults the start is TCompressOptions{}, and only
// the last three flags are taken from the bits. Example: kSpaces | kAllReturns gives Spaces and
// AllReturns true and everything else false. kDefaults | kVoidSlash gives the default options with
// VoidSlash true and References and EndTags false.
TCompressOptions MakeOptions(unsigned set) {
  // The no-options start is taken first and then replaced under kDefaults. This lets one path
  // serve both cases without an else branch.
  TCompressOptions o = NoOptions();
  // Replaces every field, including the eight just cleared, with the type's defaults. Any flag the
  // defaults switch on stays on unless a later line overwrites it.
  if (set & kDefaults) o = TCompressOptions{};
  // These three assignments come before the kDefaults return, so they apply under both starts.
  // Each masked bit is nonzero when present, which makes the flag true. A flag whose bit is absent
  // is forced false, even when the default options would have it on.
  o.VoidSlash = set & kVoidSlash;
  o.References = set & kReferences;
  o.EndTags = set & kEndTags;
  // With kDefaults the eight per-feature bits are never read. So kDefaults | kSpaces yields the
  // same options as kDefaults alone, and an example that needs defaults minus one feature cannot
  // be written this way.
  if (set & kDefaults) return o;
  // Reached only without kDefaults. Each of the eight flags becomes true exactly when its bit is
  // set. For example, kReturns | kWebbots turns on only Returns and Webbots, and leaves
  // SimpleTags, Center, InvCommas, Spaces, AllReturns and BlockquoteToUl false.
  o.SimpleTags = set & kSimpleTags;
  o.Center = set & kCenter;
  o.InvCommas = set & kInvCommas;
  o.Spaces = set & kSpaces;
  o.Returns = set & kReturns;
  o.AllReturns = set & kAllReturns;
  o.Webbots = set & kWebbots;
  o.BlockquoteToUl = set & kBlockquoteToUl;
  // The returned object owns all its values and does not refer back to set.
  return o;
}

// A small page with CR LF line ends, a centred paragraph with a quoted align value, a run of three
// spaces, a strong element and an img whose alt value holds a space. Under the defaults it shrinks
// as follows: the breaks next to tags go, the three spaces become one, and strong becomes b. The
// centred paragraph becomes center, and src loses its quotes while alt keeps them because of the
// space.
const std::string kWorkedPage =
    "<html>" CR LF "<body>" CR LF "<p align=\"center\">Hello   <strong>world</strong></p>" CR LF
    "<img src=\"a.gif\" alt=\"Two words\">" CR LF "</body>" CR LF "</html>" CR LF;

// Returns the whole table of examples, grouped by pass, with a comment line heading each group.
// The caller gets a const reference and cannot change or reorder the entries.
const std::vector<Example>& WorkedExamples() {
  // A function-local static is initialised once, on the first call, and C++ makes that
  // initialisation happen only once even with concurrent callers. Every entry is an aggregate of
  // name, option bits, input and expected output, built mostly from joined literals. The NUL
  // example constructs its input with std::string(pointer, 8) because the pointer-only constructor
  // would stop at the embedded NUL and drop the rest. Byte escapes such as "\xFF" are followed by
  // non-hex characters or end the literal, so each escape stays a single byte.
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
      // A script shows nothing: the line breaks around it are judged by the
      // words on either side, which they keep apart.
      {"AllReturnsLeavesScriptsAlone", kAllReturns,
       "a" CR LF "<script>x" CR LF "y</script>" CR LF "z",
       "a" LF "<script>x" CR LF "y</script>" LF "z"},
      {"ReturnsCollapsesRunOfLf", kReturns, "a" LF LF LF LF "b", "a" LF "b"},
      {"ReturnsCollapsesRunOfCr", kReturns, "a" CR CR CR CR "b", "a" CR "b"},
      {"ReturnsKeepsCrLfPairs", kReturns, "a" CR LF CR LF "b", kSame},
      {"ReturnsLeavesScriptsAlone", kReturns, "a" CR CR "<script>x" CR CR "y</script>" CR CR "z",
       "a" CR "<script>x" CR CR "y</script>" CR "z"},
      {"ReturnsCollapsesCrInsideTags", kReturns, "<b" CR CR "id=x>" CR CR, "<b" CR "id=x>" CR},
      {"ReturnsCollapsesLfInsideTags", kReturns, "<b" LF LF "id=x>" LF LF, "<b" LF "id=x>" LF},

      // Spaces.
      {"SpacesCollapseRuns", kSpaces, "a    b     c  d", "a b c d"},
      {"SpacesDropSpaceBeforeTagEnd", kSpaces, "<img src=x >", "<img src=x>"},
      {"SpacesJoinTagsStartingWithT", kSpaces, "<table><tr> <TD>x</td> </TR> </table> <b>y</b>",
       "<table><tr><tD>x</td></tR></table> <b>y</b>"},
      // Outside a table a browser drops the tags of its parts, so the words
      // around them need their space.
      {"TablePartsOutsideATableKeepTheirSpaces", kSpaces | kAllReturns, "a <td> b" CR LF "</td> c",
       "a <td> b" LF "</td> c"},
      {"SpacesLeaveTextareaAndScriptAlone", kSpaces,
       "a  <textarea>b  c</textarea>  d  <script>e  f</script>  g",
       "a <textarea>b  c</textarea> d <script>e  f</script> g"},
      {"SpacesLeavePreAloneInAnyCase", kSpaces, "a  <PRE>b  c</Pre>  d", "a <PRE>b  c</Pre> d"},
      {"SpacesStopAtUnclosedPre", kSpaces, "a  <pre>b  c", "a <pre>b  c"},
      {"ScriptEndsAtCloserWithSpace", kSpaces, "a  <script>e  f</script >  g  h",
       "a <script>e  f</script> g h"},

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
      {"WebbotEndsWhereTheCommentEnds", kAllReturns | kWebbots, "x<!--webbot a=<b> -->y", "xy"},

      // Words stay apart: white space goes only next to the edge of a block,
      // a list item, a table part or the document.
      {"BreakBeforeALinkStays", kAllReturns,
       "a non-profit corporation." LF "<a href=x>Please donate.</a>", kSame},
      {"SpaceBetweenInlineElementsStays", kSpaces, "<i>FORTRAN</i> <tt>PROGRAM</tt>", kSame},
      {"BreakNextToInlineTagsStays", kAllReturns, "such as </tt>malloc" LF "<tt>or", kSame},
      {"GreaterThanInTextKeepsItsSpace", kSpaces, "zoom is > 1", kSame},
      {"BreakNextToABlockGoes", kDefaults,
       "word" CR LF "<p>" CR LF "next</p>" CR LF "<br>" CR LF "x", "word<p>next</p><br>x"},
      {"ElementsThatShowNothingAreLookedPast", kDefaults,
       "a <script>x</script> b</p>" LF "<!-- c -->" LF "<link rel=x>" LF "<div>",
       "a <script>x</script> b</p><!-- c --><link rel=x><div>"},
      // A formatting element closed by a paragraph's end is opened again at
      // the next text, white space too: that white space stays.
      {"WhiteSpaceThatReopensFormattingStays", kAllReturns, "<p><tt>a</p>" LF "<p>b", kSame},
      // Tags read as a browser reads them.
      {"BreakInsideAMalformedTagStays", kDefaults, "<ul" LF "<li>x", kSame},
      {"QuotesGoWhereTheValueEndsAtABreak", kDefaults, "<A HREF=\"x.htm\"" LF "<I>",
       "<A HREF=x.htm" LF "<I>"},
      {"BreakBetweenAttributesGoesWhereASpaceStays", kAllReturns, "<A" CR LF " HREF=x>",
       "<A HREF=x>"},
      {"ValueMissingItsCloseQuoteIsLeftAlone", kDefaults,
       "<a href=\"#x><code>a <em>key</em>  b</code>\">y</a>",
       "<a href=\"#x><code>a <em>key</em>  b</code>\">y</a>"},
      {"RawTextIsLeftAlone", kDefaults,
       "<noframes><a href=\"x\">y  z</a></noframes><title>a  <em>b</title>"
       "<textarea><strong>  </textarea>",
       kSame},
      {"EscapedScriptEndsAtItsOwnEnd", kDefaults,
       "<script><!-- <script></script>  --></script><em>x</em>",
       "<script><!-- <script></script>  --></script><i>x</i>"},
      // A browser reads a NUL in a name as a character of its own.
      {"NameWithANulIsNoKnownName", kSpaces, std::string("a <p\0>b", 8), kSame},
      {"RenameOnlyInTags", kSimpleTags, "<a title=\"<em >x\">&lt;em&gt;", kSame},

      // Choices the rules leave open, as this engine makes them.
      {"BreakAtVeryStartIsDeleted", kAllReturns, LF "a", "a"},
      {"CrLfAtVeryStartIsDeleted", kAllReturns, CR LF "a", "a"},
      {"BreakAtVeryEndIsDeleted", kAllReturns, "a" LF, "a"},
      {"LoneBreakIsDeleted", kAllReturns, CR, ""},
      {"ScanResumesWhereWebbotWas", kReturns | kWebbots, "x<!--webbot a-->" CR CR "y", "x" CR "y"},
      {"AdjacentWebbotsBothGo", kAllReturns | kWebbots, "<!--webbot a--><!--WEBBOT b-->z", "z"},
      // Never closed, it is a comment to the end, and stays.
      {"UnclosedWebbotStays", kAllReturns | kWebbots, "a" CR LF "<!--webbot a>" CR LF "b",
       "a<!--webbot a>" CR LF "b"},
      // A '<' or '&' right before it would start a tag or a reference.
      {"WebbotThatWouldJoinATagStays", kAllReturns | kWebbots, "<<!--webbot-->b>&<!--webbot-->amp;",
       kSame},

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
      {"ApostropheValuesKeepTheirQuotes", kInvCommas, "<a href='x.htm' title=\"t\">",
       "<a href='x.htm' title=t>"},
      {"DeclarationsTextAndSpacedValuesKeepQuotes", kInvCommas,
       "<!DOCTYPE x \"y\"><p class=\"a b\">\"q\"</p>", kSame},
      {"TagInsideCommentIsLeftAlone", kDefaults, "<!-- <a  href=\"x\"> <em> -->", kSame},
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
      // A browser ends a paragraph at the next one: the first opener is
      // closed there, not by the "</p>".
      {"CentreOpenerClosedByTheNextParagraphStays", kCenter,
       "<P ALIGN=CENTER>A<p align=center>B</p>C</p>", "<P ALIGN=CENTER>A<center>B</center>C</p>"},
      {"QuotedCentreBySecondCall", kCenter, "<p align=\"center\">A</p>", "<center>A</center>"},
      {"QuotedAndUnquotedCentres", kCenter, "<p align=\"center\">A</p><p align=center>B</p>",
       "<center>A</center><center>B</center>"},
      {"QuotedOpenerClosedByTheNextParagraphStays", kCenter,
       "<p align=\"center\">A<p align=center>B</p>C</p>",
       "<p align=\"center\">A<center>B</center>C</p>"},
      {"OpenerNeverClosedStays", kCenter, "</p><p align=center>A", kSame},
      {"OpenersWithoutCloserStay", kCenter, "<p align=center><p align=center>", kSame},
      {"CentreEndedByItsCellStays", kCenter,
       "<table><tr><td><p align=center><img src=x></td></tr></table><p>y</p>", kSame},
      {"CentreEndedByABlockStays", kCenter, "<p align=center>a<div>b</div>c</p>", kSame},
      {"CentreAcrossTheDocumentsEndTags", kCenter, "<p align=center>a</head></body></html>b</p>",
       "<center>a</head></body></html>b</center>"},
      {"CentreAroundInlineElementsAndComments", kCenter,
       "<p align=center>a<b>b</b><!-- </p> --><script>\"</p>\"</script></p>",
       "<center>a<b>b</b><!-- </p> --><script>\"</p>\"</script></center>"},
      {"OpenerWithSpaceIsNoOpener", kCenter, "<p align=center >A</p>", kSame},
      {"OpenerWithTwoSpacesIsNoOpener", kCenter, "<p  align=center>A</p>", kSame},
      {"OpenerWithMoreAttributesIsNoOpener", kCenter, "<p align=center class=x>A</p>", kSame},
      {"OpenerWithApostrophesIsNoOpener", kCenter, "<p align='center'>A</p>", kSame},
      {"CloserInAnyCase", kCenter, "<p align=center>A</P>", "<center>A</center>"},
      {"CentreInsidePreIsConverted", kCenter, "<pre><p align=center>x</p></pre>",
       "<pre><center>x</center></pre>"},
      {"CloserAtTheVeryEnd", kCenter, "<p align=center>x</p>", "<center>x</center>"},
      {"WebbotThatWouldJoinAReferenceStays", kDefaults,
       "&a<!--webbot bot=x-->mp; &#<!--webbot bot=x-->38; a <!--webbot bot=x-->b",
       "&a<!--webbot bot=x-->mp; &#<!--webbot bot=x-->38; a b"},
      {"WhiteSpaceBeforeAByteOrderMarkStays", kDefaults,
       "\r\n\r\n\xEF\xBB\xBF<p>a</p>\r\n", "\n\xEF\xBB\xBF<p>a</p>"},
      // The '/' closing a start tag; inside svg and math it counts.
      {"SlashesBeforeTheEndGo", kVoidSlash | kSpaces | kInvCommas,
       "<br/><img src=\"a.png\" /><hr //><input value='a'/>",
       "<br><img src=a.png><hr><input value=a>"},
      {"SlashInsideAValueOrBeforeAnAttributeStays", kVoidSlash | kSpaces,
       "<a href=x/><a / href=y><a href= />", kSame},
      {"SlashesInsideSvgAndMathStay", kVoidSlash,
       "<br/><svg/><br/><svg><path d=M0 /><svg></svg><g/></svg><br/><math><mi/></math><hr/>",
       "<br><svg/><br><svg><path d=M0 /><svg></svg><g/></svg><br><math><mi/></math><hr>"},
      {"SingleQuotesNeedTheSlashOption", kInvCommas, "<a title='x'>", kSame},
      // Character references.
      {"AsciiReferencesInTextGo", kReferences,
       "<p title=\"&quot;\">&gt;&gt;&gt; &quot;a&quot; &#39;b&#x27; &#64;&#46;&#x2f;&#33;&#63;&#35;"
       "&#59;&#65;&#48; &amp; &lt; &amp;&lt;&amp;x&lt;y&lt;<!--c--> &nbsp; &#8212;",
       "<p title=\"&quot;\">>>> \"a\" 'b' @.&#x2f;&#33;&#63;&#35;&#59;&#65;&#48; & < "
       "&amp;&lt;&amp;x&lt;y&lt;<!--c--> &nbsp; &#8212;"},
      {"CharactersFromNbspOnInUtf8Pages", kReferences,
       "<meta charset=\"utf-8\"><p>&nbsp;&copy;&#8212;&#x1F600;&eacute;&#150;&#xD800;&notin;&nbsp",
       "<meta charset=\"utf-8\"><p>\xC2\xA0\xC2\xA9\xE2\x80\x94\xF0\x9F\x98\x80\xC3\xA9"
       "&#150;&#xD800;&notin;&nbsp"},
      {"Windows1252PagesTakeItsCharacters", kReferences,
       "<meta http-equiv=content-type content=\"text/html; charset=ISO-8859-1\">"
       "&nbsp;&eacute;&rsquo;&#8212;&euro;&hellip;&alpha;&#x3B1;&gt;",
       "<meta http-equiv=content-type content=\"text/html; charset=ISO-8859-1\">"
       "\xA0\xE9\x92\x97\x80\x85&alpha;&#x3B1;>"},
      {"ReferencesStayInOtherCharsetsScriptsAndValues", kReferences,
       "<meta charset=koi8-r><p title=&copy;>&copy;&gt;<script>\"&gt;\"</script>", kSame},
      {"NoCharsetAsciiOnly", kReferences, "<p title=&quot;>&copy;&gt;<script>&gt;</script>",
       "<p title=&quot;>&copy;><script>&gt;</script>"},
      {"TheFirstCharsetDecides", kReferences,
       "<!-- <meta charset=utf-8> --><meta http-equiv=Content-Type "
       "content=\"text/html; charset=iso-8859-1\"><meta charset=utf-8>&nbsp;",
       "<!-- <meta charset=utf-8> --><meta http-equiv=Content-Type "
       "content=\"text/html; charset=iso-8859-1\"><meta charset=utf-8>\xA0"},
      // End tags the next tag implies.
      {"ListItemsParagraphsAndCells", kEndTags,
       "<ul><li><p>a</p></li><li>b</li></ul><dl><dt>c</dt><dd>d</dd></dl>"
       "<table><tr><td>e</td><th>f</th></tr><tr><td>g</td></tr></table><p>h</p>",
       "<ul><li><p>a<li>b</ul><dl><dt>c<dd>d</dl><table><tr><td>e<th>f<tr><td>g</table><p>h"},
      {"EndTagsBeforeTextOrWhiteSpaceStay", kEndTags,
       "<ul><li>a</li>\n<li>b</li>x</ul><p>c</p>d<p>e</p><span>f</span>", kSame},
      {"ParagraphEndBeforeAnInlineOrATableStays", kEndTags,
       "<div><p>a</p><b>b</b><p>c</p><table></table><p>d</p><form></form></div>",
       "<div><p>a</p><b>b</b><p>c</p><table></table><p>d</p><form></form></div>"},
      {"ParagraphEndAfterATableInsideItStays", kEndTags,
       "<p>a<table><tr><td>b</td></tr></table></p><div>c</div>",
       "<p>a<table><tr><td>b</table></p><div>c</div>"},
      {"EndTagOfAnElementNotCurrentStays", kEndTags, "<ul><li><b>a</li><li>b</ul>", kSame},
      {"SectionsAndTheDocumentsOwnTags", kEndTags,
       "<!DOCTYPE html><html><head><title>t</title></head><body><table><thead><tr><th>a</th></tr>"
       "</thead><tbody><tr><td>b</td></tr></tbody></table></body></html>",
       "<!DOCTYPE html><title>t</title><body><table><thead><tr><th>a<tbody><tr><td>b</table>"},
      {"DocumentTagsWithAttributesOrBeforeANoscriptStay", kEndTags,
       "<html lang=en><head><meta charset=utf-8></head><noscript>x</noscript>",
       "<html lang=en><meta charset=utf-8></head><noscript>x</noscript>"},
      {"TagsWaitingAtTheEndAllGo", kEndTags, "<p>a</p></body></html></html><html>", "<p>a"},
      {"DocumentTagsStayBeforeWhatABrowserReadsElsewhere", kEndTags,
       "<html></p><head></b></head><script></script><table><tr><td>a</td></tr></thead></table>",
       "<html></p><head></b></head><script></script><table><tr><td>a</tr></thead></table>"},
      {"ThoroughOnAList", kDefaults | kVoidSlash | kReferences | kEndTags,
       "<ul>\n  <li>A&nbsp;&gt; B<br /></li>\n  <li>C</li>\n</ul>\n",
       "<ul><li>A&nbsp;> B<br><li>C</ul>"},
  };
  // The static outlives every caller, so the returned reference stays valid until the program
  // ends. Repeated calls return the same object and do not build a new vector.
  return examples;
}
