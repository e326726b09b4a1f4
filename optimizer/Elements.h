// What the engine knows of HTML's elements: one table, read by the rewriting
// pass and by the tests' literal model alike, so that both take the same
// names for "white space at its edge never shows", "renders nothing" and the
// rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum ElementFlag : uint32_t {
  // White space next to its start or end tag is not shown: it starts or
  // ends a block, a list item, a table part or the document's structure.
  kEdge = 1u << 0,
  // Renders nothing in the body: white space is judged by what lies beyond
  // it, as if it were not there.
  kInvisible = 1u << 1,
  // One of the formatting elements a parser re-opens after a block closes
  // them (its list of active formatting elements).
  kFormatting = 1u << 2,
  // A start tag that closes an open paragraph.
  kClosesParagraph = 1u << 3,
  // A start tag inside a paragraph that may end it in a table or cell.
  kTablePart = 1u << 4,
  // The parser's "special" elements: an end tag of another name stops at
  // them, and their own end tags only act in scope.
  kSpecial = 1u << 5,
  // Opens a new scope of formatting elements (a marker): what was opened
  // inside is forgotten when it closes.
  kMarker = 1u << 6,
  // The walk of an end tag for an element stops here (scope boundary).
  kScope = 1u << 7,
  // Has no end tag and no content.
  kVoid = 1u << 8,
  // Its text is not mark-up: raw text up to its own end tag.
  kRawText = 1u << 9,
  // Like raw text, but character references count (title, textarea).
  kRcdata = 1u << 10,
  // The rest of the document is text.
  kPlaintext = 1u << 11,
  // Keeps its white space as written (pre, listing; textarea by kRcdata).
  kPreformatted = 1u << 12,
  // The script element, whose text has escape states of its own.
  kScript = 1u << 13,
  // Start and end tags that take the renames.
  kRenamedSimple = 1u << 14,
  kRenamedBlockquote = 1u << 15,
  kParagraph = 1u << 16,
  kListItem = 1u << 17,        // li
  kDefinitionItem = 1u << 18,  // dd, dt
  kAnchor = 1u << 19,          // a (a new one closes an open one)
  kDocument = 1u << 20,        // html, body, head: their end tags close nothing we track
  // A table and its parts, by rank: a new part ends the open ones of its
  // rank and below.
  kTable = 1u << 21,
  kTableSection = 1u << 22,  // tbody, thead, tfoot, caption, colgroup
  kTableRow = 1u << 23,
  kTableCell = 1u << 24,  // td, th
  // A special element before whose start tag a parser still opens again the
  // formatting elements a block closed (an image, a line break, a field).
  kReopens = 1u << 25,
  kHeading = 1u << 26,  // h1 to h6: any of their end tags ends any of them
  // svg and math: inside them a start tag's closing '/' counts.
  kForeign = 1u << 27,
};

struct ElementInfo {
  uint32_t flags = 0;
  // A short id for known names, 0 for others; names of others are told
  // apart by their hash.
  uint16_t id = 0;
  std::string_view rename;  // the shorter name, for renamed elements
  std::string_view name;    // a known element's name, in lower case
};

// The element named by `name` (any letter case). Unknown names get no flags.
const ElementInfo& LookUpElement(const char* name, size_t length);

// The lower-case name of a known element (id not 0).
inline std::string_view ElementName(const ElementInfo& info) {
  return info.name;
}

// A hash of a name, ASCII case folded, to tell unknown elements apart.
uint32_t ElementNameHash(const char* name, size_t length);

// One number per element name: the id of a known one, else its hash with
// the top bit set.
inline uint32_t ElementKey(const ElementInfo& info, const char* name, size_t length) {
  return info.id != 0 ? info.id : (0x80000000u | ElementNameHash(name, length));
}
