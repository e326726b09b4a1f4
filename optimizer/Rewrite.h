// The rewriting pass: every option of the optimizer in one walk over the
// document, which it reads as a browser's tokenizer does.
//
// What it reads: start and end tags (a '>' inside a quoted value does not
// end one), comments (to "-->"), declarations, and the elements whose text
// is not mark-up (script with its escapes, style, title, textarea, xmp,
// iframe, noembed, noframes, noscript, plaintext). Nothing inside an
// attribute value, a comment or such an element is changed. A tag the
// document ends inside is left as it stands, with all after it.
//
// What it changes, each where its option is on:
//   - quotes: the double quotes of a value written right after '=', not
//     empty, without white space, control bytes or any of " ' = < > `, and
//     followed by white space or '>' (not in a script's start tag);
//   - white space between the tags, a run of spaces, CR and LF at a time
//     (left alone inside pre, listing and textarea). A run next to the start
//     or end of an element whose edge shows no white space (Elements.h:
//     kEdge; what renders nothing is looked past; among a table's own parts
//     both sides must be edges) may lose all of its line breaks ("Remove
//     all returns"), and a single space between '>' and a tag of t, l or p
//     of those goes too (the space option), unless a formatting element
//     that a parser would open again at white space is still open
//     (OpenElements.h). Elsewhere a run keeps one byte: its spaces, else its
//     last line break. "Remove excessive returns" makes doubled CR or LF
//     one; the space option makes runs of spaces one. Inside a tag the same
//     options act on the white space between attributes, which keeps at
//     least one byte, and the space option drops the spaces before '>';
//   - the thorough collapse deletes every run a browser does not show and
//     makes every other run one byte;
//   - webbot comments ("<!--webbot" to "-->") go with the line-break
//     options, and every comment but conditional comments and includes with
//     the comment option, joining the white space on either side into one
//     run; never right after '<' or '&', or among a table's own parts;
//   - strong, em, strike (and blockquote) take the names b, i, s (ul);
//   - "<p align=center>" (or with "center" in double quotes) becomes
//     "<center>" and its "</p>" "</center>", where a browser ends that
//     paragraph at that "</p>" and nowhere before.
// Rewriting a result again changes nothing.
#pragma once

#include <cstddef>

#include "optimizer/HTMLCompressor.h"
#include "optimizer/References.h"
#include "optimizer/ScanWidth.h"

// Rewrites text[0, length) in place and returns the new length. Never
// writes past `length`; allocates nothing.
size_t RewriteDocument(char* text, size_t length, const TCompressOptions& options, ScanWidth width);

// The charset a browser reads the document in, for writing character
// references as characters: a byte order mark's, else that of the first
// <meta> that declares one, found as a tokenizer finds tags (not inside
// comments, values, scripts or styles). Not only in the first 1024 bytes a
// browser pre-scans: a browser that meets the <meta> later reads the page
// again in its charset, and a result, shorter than its page, must be
// judged as the page was. `wide`: read tags sixteen bytes at a look.
Charset DeclaredCharset(const char* text, size_t length, bool wide = true);
