// The rewriting passes of the optimizer, each over a caller's buffer.
//
// Every pass edits text[0, length) in place and returns the new length. It
// reads at one cursor and writes at another that never overtakes it, so a
// pass runs in time linear in the text and allocates nothing, yet gives
// byte for byte what rewriting the text one match at a time (shifting the
// rest left after each removal) would give, at every ScanWidth.
// OptimizeBytes() in HTMLCompressor.h chains them in the component's order.
//
// Where they live: QuotePass.cpp, ReplacePass.cpp (sequence replacement and
// line breaks), SpacePass.cpp, TagPass.cpp, CentrePass.cpp; the cursors in
// Cursors.h, the scanning kit in ScanKit.h, the stop finders in
// StopFinders.h.
#pragma once

#include <cstddef>
#include <string_view>

#include "optimizer/ScanWidth.h"

// Deletes the double quotes around attribute values inside tags wherever a
// browser reads the value the same without them: a value written right
// after '=', not empty, without white space or any of " ' = < > `, and
// followed by white space or '>'. Tags are read as a browser reads them (a
// '>' inside a quoted value does not end one). Only '<' followed by a letter,
// or "</" followed by a letter, opens a tag; tags holding an apostrophe
// before their first '>', and script regions, are left alone.
size_t RemoveQuotes(char* text, size_t length, ScanWidth width);

// One call of the sequence replacement: every `find` (lower case, matched
// ignoring ASCII case) becomes `replacement` (strictly shorter), the same
// position being examined again afterwards. An empty replacement deletes
// only next to a tag or white space. Calls whose find starts with CR step
// over whole tags and, with `webbots`, remove "<!--webbot" comment tags.
struct ReplaceCall {
  std::string_view find;
  std::string_view replacement;
  bool protectPreformatted;  // skip <textarea>...</textarea> and <pre>...</pre>
  bool protectScripts;       // skip <script>...</script>
};
size_t ReplaceSequence(char* text, size_t length, const ReplaceCall& call, bool webbots,
                       ScanWidth width);

// The line-break calls: "\r\r" and "\n\n" to one, then with `allReturns`
// "\r\n", "\r" and "\n" deleted, as the pipeline runs them. A text without
// CR (and webbot comment) takes "\n\n" and "\n" in one scan.
size_t ReplaceLineBreaks(char* text, size_t length, bool allReturns, bool webbots, ScanWidth width);

// The eleven space calls (four collapsing runs, " >", and the six "> <t"
// family calls), all guarding <pre>, <textarea> and <script>, in one scan:
// a run of spaces becomes one space, or none before a '>' or between a '>'
// and <t, </t, <l, </l, <p, </p (whose letter is then written in lower
// case, as the calls' replacements have it). The same as the calls one
// after another: they only delete spaces, never a whole run, so no call
// makes or breaks a region's opener or closer and the regions are the same
// for all; the four collapsing calls leave one space of every run, and
// deleting a space next to '>' or '<' makes no new match for any call.
size_t CollapseSpaces(char* text, size_t length, ScanWidth width);

// The simple-tag calls (<strong, <em, <strike and their closers, to <b, <i,
// <s) and/or the blockquote calls (to <ul), all guarding only <script>, in
// one scan. A name is renamed only where it ends, at '>' or white space, so
// a tag keeps its attributes and its pair: <em class=x> becomes <i class=x>,
// and <embed> stays. The same as the calls one after another: every find is
// '<' and a whole name, so matches never overlap, and no replacement makes
// a find or an opener.
size_t ReplaceTags(char* text, size_t length, bool simpleTags, bool blockquote, ScanWidth width);

// Turns `opener` ("<p align=center>" or its quoted form) into "<center>" and
// the first "</p>" after it into "</center>". The only pass that lengthens a
// piece of text, and only after shortening the text before it by more.
size_t ConvertCentre(char* text, size_t length, std::string_view opener, ScanWidth width);

// Both centre calls, "<p align=center>" then "<p align=\"center\">".
size_t ConvertCentres(char* text, size_t length, ScanWidth width);
