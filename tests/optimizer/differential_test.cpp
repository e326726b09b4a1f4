// The in-place engine against the literal oracle on random documents built
// from the byte sequences the passes react to, under random option sets.
// Each document goes through every scan width the processor has, in this
// one process, and each must give the oracle's bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "optimizer/HTMLCompressor.h"
#include "tests/optimizer/EngineWidths.h"
#include "tests/optimizer/Oracle.h"

namespace {

const std::vector<std::string>& Soup() {
  static const std::vector<std::string> soup = {
      // white space and the bytes that end or start things
      " ",
      " ",
      "  ",
      "    ",
      "\r",
      "\n",
      "\r\n",
      "\r\n",
      "\r\r",
      "\n\n",
      "\t",
      "<",
      ">",
      "> ",
      " >",
      "\"",
      "\"",
      "'",
      "=",
      "!",
      "/",
      "x",
      "ab",
      "Word",
      "t",
      "p",
      "l",
      // tags of every kind, in mixed case
      "<t",
      "<T",
      "</t",
      "<l",
      "</L",
      "<p",
      "</p",
      "<tr>",
      "<TD>",
      "</td>",
      "<li>",
      "</LI>",
      "<p>",
      "<P>",
      "</p>",
      "</P>",
      "<b>",
      "</b>",
      "<br>",
      "<a href=\"x\">",
      "</a>",
      "<img src=\"a.gif\">",
      "<strong>",
      "</strong>",
      "<STRONG>",
      "</Strong>",
      "<em>",
      "</em>",
      "<EM>",
      "<strike>",
      "</strike>",
      "<blockquote>",
      "</blockquote>",
      "<BlockQuote>",
      "</BLOCKQUOTE>",
      // protected regions, closed, unclosed, or closed only almost
      "<pre>",
      "</pre>",
      "<PRE",
      "</Pre>",
      "<prefix>",
      "<textarea>",
      "</textarea>",
      "<TEXTAREA ",
      "</TextArea>",
      "<script>",
      "</script>",
      "</SCRIPT>",
      "</script >",
      "<script type=\"a\">",
      "<scripts>",
      "</script",
      // comments and declarations
      "<!--",
      "-->",
      "<!--webbot bot=x -->",
      "<!--WebBot",
      "<!--webbot a=<b> -->",
      "<!DOCTYPE html>",
      "<!",
      // attributes
      "value=\"",
      "VALUE=\"",
      "alt=\"",
      "Alt=\"",
      "salt=\"",
      "data-value=\"",
      "value=\"a b\"",
      "alt=\"Two words\"",
      "title=\"x>y\"",
      "class=\"a b\"",
      " id=x",
      "<a title='x'>",
      "'x'",
      // values that keep or lose their quotes, and what a browser reads as
      // no tag at all
      "=\"\"",
      "=\"x\"",
      "=\"a=b\"",
      "=\"a`b\"",
      "=\"a\tb\"",
      "=\"a<b\"",
      "\"/>",
      "\"/",
      "\"d=\"e\"",
      "= \"x\"",
      "==\"x\"",
      "='x>y'",
      "\f",
      "<a b=\"c\" d=\"e\">",
      "<a title=\"x>y\" href=\"z\">",
      "<meta content=\"text/html; charset=x\">",
      "< b c=\"d\">",
      "<1",
      "<?php x=\"y\" ?>",
      "</ ",
      "</a b=\"c\">",
      // renamed tags with attributes and white space
      "<em class=\"x\">",
      "<EM\t",
      "</em >",
      "</EM\n",
      "<strong ",
      "</strong\r>",
      "<Strike\f",
      "</strike >",
      "<blockquote class=q>",
      "</blockquote\t>",
      "<embed>",
      "<emx>",
      "<em/>",
      // centred paragraphs
      "<p align=center>",
      "<P ALIGN=CENTER>",
      "<p align=\"center\">",
      "<P Align=\"Center\">",
      "<p align=center >",
      "<p align='center'>",
      // what the white-space rules look at: block and inline edges, what
      // renders nothing, tables, formatting elements left open, old pages
      "<div>",
      "</DIV>",
      "<td>",
      "</TD>",
      "<table>",
      "</table>",
      "<tt>",
      "</tt>",
      "<font size=2>",
      "</font>",
      "<a name=x>",
      "<i>",
      "</i>",
      "<h1>",
      "</h1>",
      "<ul>",
      "<ul",
      "<head>",
      "</head>",
      "<body>",
      "<title>t  \n</title>",
      "<link rel=x>",
      "<meta name=\"x\">",
      "<style>a  b</style>",
      "<noframes>\"<em> x</noframes>",
      "<xmp>  <b>  </xmp>",
      "<label>",
      "<listing>",
      "</listing>",
      "<!-- a  b -->",
      "<!-->",
      "--!>",
      "<script><!--<script>",
      "</script>-->",
      "<![CDATA[",
      "]]>",
      "<plaintext>",
      "<a href=\"#x>",
      "&",
      // character references, the charset that lets them go, and the '/'
      // that closes a start tag
      "&gt;",
      "&quot;",
      "&#39;",
      "&#x27",
      "&amp;",
      "&lt;",
      "&nbsp;",
      "&copy",
      "&#8212;",
      "&#150;",
      "&#xD800;",
      "&notin;",
      "<meta charset=utf-8>",
      "<meta charset=\"windows-1252\">",
      "<br/>",
      "<img src=\"a.png\"/>",
      "<img src='a.png' />",
      "<a href=x/>",
      "<input value='a b'/ >",
      "<svg>",
      "</svg>",
      "<math/>",
      "/",
      // end tags the next tag may imply
      "<li>",
      "</li>",
      "<p>",
      "</p>",
      "<dt>",
      "</dd>",
      "<dl>",
      "</dl>",
      "<tr>",
      "</tr>",
      "<th>",
      "<ol>",
      "</ul>",
      "<form>",
      "<html>",
      "<HEAD>",
      "</head>",
      "</body>",
      "</html>",
      "<noscript>",
      "<tbody>",
      "</tbody>",
      "<thead>",
      "</thead>",
      "&amp; ",
      "&lt;\n",
      "&#64;",
      // bytes outside ASCII, and NUL
      "\xC3\xA9",
      "\xFF",
      "\x80",
      std::string("\0", 1),
  };
  return soup;
}

std::string RandomDocument(std::mt19937_64& rng, size_t maxBytes) {
  const auto& soup = Soup();
  std::uniform_int_distribution<size_t> pick(0, soup.size() - 1);
  std::uniform_int_distribution<size_t> lengthDist(0, maxBytes);
  const size_t target = lengthDist(rng);
  std::string doc;
  while (doc.size() < target) {
    if (rng() % 8 == 0) {
      doc += static_cast<char>(rng() % 256);  // any byte at all, now and then
    } else {
      doc += soup[pick(rng)];
    }
  }
  return doc;
}

TCompressOptions RandomOptions(std::mt19937_64& rng) {
  if (rng() % 5 == 0) return TCompressOptions{};
  return OptionsFromBits(rng());
}

// Every width must give the oracle's bytes.
bool Agree(const std::string& doc, const TCompressOptions& o) {
  const std::string expected = OracleOptimize(doc, o);
  for (ScanWidth w : EngineWidths())
    if (EngineAt(doc, o, w) != expected) return false;
  return true;
}

// Drops chunks, then single bytes, while the disagreement stays.
std::string Minimize(std::string doc, const TCompressOptions& o) {
  for (size_t chunk = doc.size() / 2; chunk >= 1; chunk /= 2) {
    for (size_t at = 0; at + chunk <= doc.size();) {
      std::string shorter = doc.substr(0, at) + doc.substr(at + chunk);
      if (!Agree(shorter, o)) {
        doc = shorter;
      } else {
        at += 1;
      }
    }
  }
  return doc;
}

std::string Escaped(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return "\"" + out + "\"";
}

// What each width and the oracle make of `doc`, one line each.
std::string Outputs(const std::string& doc, const TCompressOptions& o) {
  std::string lines;
  for (ScanWidth w : EngineWidths()) {
    std::string name = ScanWidthName(w);
    name.resize(8, ' ');
    lines += "\n  " + name + " " + Escaped(EngineAt(doc, o, w));
  }
  return lines + "\n  oracle   " + Escaped(OracleOptimize(doc, o));
}

// Runs `cases` documents of up to `maxBytes` bytes; stops at the first
// disagreement, reported small enough to turn into an example row.
void RunCases(uint64_t firstSeed, int cases, size_t maxBytes, bool withoutCr = false) {
  for (int k = 0; k < cases; ++k) {
    const uint64_t seed = firstSeed + static_cast<uint64_t>(k);
    std::mt19937_64 rng(seed);
    const TCompressOptions o = RandomOptions(rng);
    std::string doc = RandomDocument(rng, maxBytes);
    if (withoutCr) std::erase(doc, '\r');
    if (Agree(doc, o)) continue;
    const std::string small = Minimize(doc, o);
    FAIL() << "seed " << seed << ", options " << DescribeOptions(o) << "\n  input    "
           << Escaped(small) << Outputs(small, o);
  }
}

// MARKLEAN_DIFFERENTIAL_CASES and MARKLEAN_DIFFERENTIAL_SEED run more cases,
// or other ones, by hand.
uint64_t FromEnvironment(const char* name, uint64_t fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

TEST(Differential, SmallDocumentsAgreeWithOracle) {
  RunCases(FromEnvironment("MARKLEAN_DIFFERENTIAL_SEED", 1),
           static_cast<int>(FromEnvironment("MARKLEAN_DIFFERENTIAL_CASES", 150000)), 200);
}

// Every document of up to four tokens from a small set, under option sets
// that run each group of passes alone and all together.
TEST(Differential, AllShortTokenSequencesAgreeWithOracle) {
  const std::vector<std::string> tokens = {"<",         ">",          " ",
                                           "\r",        "\n",         "\"",
                                           "'",         "x",          "<p align=center>",
                                           "</p>",      "<pre>",      "</pre>",
                                           "alt=\"",    "<!--webbot", "<script>",
                                           "</script>", "=\"",        "<em",
                                           "\t"};
  std::vector<TCompressOptions> optionSets(7);
  for (TCompressOptions& o : optionSets)
    o.SimpleTags = o.Center = o.InvCommas = o.Spaces = o.Returns = o.AllReturns = false;
  optionSets[0] = TCompressOptions{};
  optionSets[1].AllReturns = true;
  optionSets[2].Returns = true;
  optionSets[3].Spaces = true;
  optionSets[4].InvCommas = true;
  optionSets[5].Center = true;
  optionSets[6].SimpleTags = optionSets[6].BlockquoteToUl = true;
  std::vector<size_t> index;
  for (size_t length = 0; length <= 4; ++length) {
    index.assign(length, 0);
    for (;;) {
      std::string doc;
      for (size_t k : index) doc += tokens[k];
      for (const TCompressOptions& o : optionSets) {
        if (Agree(doc, o)) continue;
        FAIL() << "options " << DescribeOptions(o) << "\n  input    " << Escaped(doc)
               << Outputs(doc, o);
      }
      size_t k = 0;
      while (k < length && ++index[k] == tokens.size()) index[k++] = 0;
      if (k == length) break;
    }
  }
}

// Documents with no CR take the line-feed-only road through the line-break
// passes, which most random documents (holding some CR) never reach.
TEST(Differential, DocumentsWithoutCarriageReturnsAgreeWithOracle) {
  RunCases(2'000'000'000, 100000, 200, /*withoutCr=*/true);
}

TEST(Differential, LongerDocumentsAgreeWithOracle) {
  RunCases(1'000'000'000, 300, 20000);
}

// What the engine makes of a document it has made already is that document:
// no rule leaves work for a second run.
TEST(Differential, OptimizingAResultAgainChangesNothing) {
  for (uint64_t seed = 3'000'000'000; seed < 3'000'000'000 + 60000; ++seed) {
    std::mt19937_64 rng(seed);
    const TCompressOptions o = RandomOptions(rng);
    const std::string doc = RandomDocument(rng, 300);
    const std::string once = EngineAt(doc, o, BestScanWidth());
    const std::string twice = EngineAt(once, o, BestScanWidth());
    ASSERT_EQ(twice, once) << "seed " << seed << ", options " << DescribeOptions(o)
                           << "\n  input    " << Escaped(doc);
  }
}

}  // namespace
