// Tags a browser implies where the next tag is, which the end-tag option
// leaves out: the tree it builds stays the same.
//
// A tag qualifies when it is written and, if the tag right after it (no
// text, white space or comment between) or the document's end implies it,
// goes. The model of open elements (OpenElements.h) must be sure of the
// element an end tag closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "optimizer/OpenElements.h"

// The most tags that may wait in a row, each not implied by the next (as
// "</html></html>"), for the document's end to imply them all; a tag
// beyond them is kept, and the row starts again after it.
inline constexpr size_t kMaxWaitingTags = 16;

// The elements whose tags may wait at all: a cheap first test.
inline constexpr uint32_t kMayWait = kDocument | kParagraph | kListItem | kDefinitionItem |
                                     kTableCell | kTableRow | kTableSection;

struct OmissibleTag {
  bool end = false;
  uint32_t key = 0;
  uint32_t flags = 0;
  uint32_t parent = 0;  // the key of the element around the one it ends
};

// Whether the tag just read (`written` as it stands in the result, after
// the byte `before`; `model` before it acts) may go if the next tag implies
// it, and if so what it is.
// `tableInParagraph`: a table was opened since the last paragraph began,
// which a browser may have closed that paragraph with.
//   - end tags of the current node: p, li, dt, dd, td, th, tr, thead, tbody,
//     tfoot;
//   - <html> and <head> without attributes; </head>, </body>, </html>.
// A tag right after white space waits for nothing: the space option judges
// that white space by the tag after it, which would then be another.
bool MayBeImplied(std::string_view written, char before, bool end, uint32_t key, uint32_t flags,
                  const OpenElements& model, bool tableInParagraph, OmissibleTag* tag);

// Whether the tag (`end`, `key`, `flags`) right after `tag` implies it: a
// paragraph's end before a start tag that closes paragraphs (not a table,
// which leaves one open in old documents, nor a form or frameset, which a
// parser may ignore) or the end tag of the element around it; a list
// item's before the next item or its list's end; a term's or definition's
// before the next of either or the list's end; a cell's before the next
// cell or row, or its row's or table's end; a row's before the next row or
// section, or its section's or table's end; a section's before the next
// body or foot section or the table's end; <html> before any start tag,
// <head> before any but <html>, </head> before one of the body (not
// <noscript> or <template>, which a browser then reads in the head), each
// also before the end tags of the document's own elements (and </br>);
// </body> before </html>. The document's end implies them all.
bool ImpliedBy(const OmissibleTag& tag, bool end, uint32_t key, uint32_t flags);
