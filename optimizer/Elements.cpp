/*
 * Maps HTML element names, in any ASCII letter case, to a fixed record of flags, a short id and an
 * optional shorter rename, through a hash table built wholly at compile time. Each name in
 * kElements is packed into a 16-byte Key, placed by SlotOf with linear probing into kSlotTable,
 * and the slot keeps the entry's index plus one; kInfos holds the matching records at that same
 * index, with index 0 for an unknown element. LookUpElement folds and packs a queried name the
 * same way and follows the probe sequence until the key matches or a slot is empty.
 * ElementNameHash tells unknown names apart instead.
 */
#include "optimizer/Elements.h"

#include <array>
#include <cstring>

#include "platform/Ascii.h"

namespace {

// One row of the list: a lower-case name, its ElementFlag bits, and the shorter name that renamed
// elements take (empty for the rest).
struct Entry {
  std::string_view name;
  uint32_t flags;
  std::string_view rename = {};
};

// One-letter aliases keep the rows of the list short; kEdge and the rarer flags are written out in
// full.
constexpr uint32_t I = kInvisible, F = kFormatting, P = kClosesParagraph, T = kTablePart,
                   S = kSpecial, M = kMarker, B = kScope, V = kVoid, R = kRawText, C = kRcdata,
                   PRE = kPreformatted;

// The one list. Edges: block, list and table structure and the sectioning
// elements; invisible: what renders nothing in a page's body, and the tags
// of the document's structure, which a browser takes anywhere without a
// break (the document's start and end are edges of their own).
constexpr Entry kElements[] = {
    {"a", F | kAnchor},
    {"address", kEdge | P | S},
    {"applet", S | M | B | kReopens},
    {"area", S | V | kReopens},
    {"article", kEdge | P | S},
    {"aside", kEdge | P | S},
    {"b", F},
    {"base", I | S | V},
    {"basefont", I | S | V},
    {"bgsound", I | S | V},
    {"big", F},
    {"blockquote", kEdge | P | S | kRenamedBlockquote, "ul"},
    {"body", I | S | kDocument},
    {"br", kEdge | S | V | kReopens},
    {"button", S | B | kReopens},
    {"caption", kEdge | T | S | M | B | kTableSection},
    {"center", kEdge | P | S},
    {"code", F},
    {"col", kEdge | T | S | V},
    {"colgroup", kEdge | T | S | kTableSection},
    {"dd", kEdge | P | S | kDefinitionItem},
    {"details", kEdge | P | S},
    {"dialog", kEdge | P | S},
    {"dir", kEdge | P | S},
    {"div", kEdge | P | S},
    {"dl", kEdge | P | S},
    {"dt", kEdge | P | S | kDefinitionItem},
    {"em", F | kRenamedSimple, "i"},
    {"embed", S | V | kReopens},
    {"fieldset", kEdge | P | S},
    {"figcaption", kEdge | P | S},
    {"figure", kEdge | P | S},
    {"font", F},
    {"footer", kEdge | P | S},
    {"form", kEdge | P | S},
    {"frame", kEdge | S | V},
    {"frameset", kEdge | P | S},
    {"h1", kEdge | P | S | kHeading},
    {"h2", kEdge | P | S | kHeading},
    {"h3", kEdge | P | S | kHeading},
    {"h4", kEdge | P | S | kHeading},
    {"h5", kEdge | P | S | kHeading},
    {"h6", kEdge | P | S | kHeading},
    {"head", I | S | kDocument},
    {"header", kEdge | P | S},
    {"hgroup", kEdge | P | S},
    {"hr", kEdge | P | S | V},
    {"html", I | S | B | kDocument},
    {"i", F},
    {"iframe", S | R},
    {"image", V},
    {"img", S | V | kReopens},
    {"input", S | V | kReopens},
    {"keygen", S | V | kReopens},
    {"legend", kEdge | S},
    {"li", kEdge | P | S | kListItem},
    {"link", I | S | V},
    {"listing", kEdge | P | S | PRE},
    {"main", kEdge | P | S},
    {"marquee", S | M | B | kReopens},
    {"menu", kEdge | P | S},
    {"meta", I | S | V},
    {"nav", kEdge | P | S},
    {"nobr", F},
    {"noembed", S | R},
    {"noframes", I | S | R},
    {"noscript", S | R},
    {"object", S | M | B | kReopens},
    {"ol", kEdge | P | S},
    {"optgroup", 0},
    {"option", 0},
    {"p", kEdge | P | S | kParagraph},
    {"param", S | V},
    {"plaintext", kEdge | P | S | kPlaintext},
    {"pre", kEdge | P | S | PRE},
    {"s", F},
    {"script", I | S | R | kScript},
    {"search", kEdge | P | S},
    {"section", kEdge | P | S},
    {"select", S | kReopens},
    {"small", F},
    {"source", S | V},
    {"strike", F | kRenamedSimple, "s"},
    {"strong", F | kRenamedSimple, "b"},
    {"style", I | S | R},
    {"summary", kEdge | P | S},
    {"table", kEdge | P | T | S | B | kTable},
    {"tbody", kEdge | T | S | kTableSection},
    {"td", kEdge | T | S | M | B | kTableCell},
    {"template", S | M | B},
    {"textarea", S | C},
    {"tfoot", kEdge | T | S | kTableSection},
    {"th", kEdge | T | S | M | B | kTableCell},
    {"thead", kEdge | T | S | kTableSection},
    {"title", I | S | C},
    {"tr", kEdge | T | S | kTableRow},
    {"track", S | V},
    {"tt", F},
    {"u", F},
    {"ul", kEdge | P | S},
    {"wbr", S | V | kReopens},
    {"xmp", kEdge | P | S | R},
    // Inline elements of no kind of their own, known so that their names
    // need no hash.
    {"abbr", 0},
    {"acronym", 0},
    {"bdi", 0},
    {"bdo", 0},
    {"cite", 0},
    {"data", 0},
    {"dfn", 0},
    {"kbd", 0},
    {"label", 0},
    {"mark", 0},
    {"q", 0},
    {"rp", 0},
    {"rt", 0},
    {"ruby", 0},
    {"samp", 0},
    {"span", 0},
    {"sub", 0},
    {"sup", 0},
    {"time", 0},
    {"var", 0},
    {"math", kForeign},
    {"svg", kForeign},
    {"canvas", 0},
    {"video", 0},
    {"audio", 0},
    {"picture", 0},
    {"output", 0},
    {"progress", 0},
    {"meter", 0},
};

// Every name in kElements must fit in kMaxName bytes, because KeyOfLower packs at most 16 bytes
// into the two words of a Key.
constexpr size_t kMaxName = 16;
constexpr size_t kSlots = 512;

// Lower-cased names of up to 16 bytes as two words, for one comparison.
struct Key {
  // Byte i of a name sits in bits 8*i of lo for i < 8, and in hi for the rest; unused bytes stay
  // zero, so "b" and "br" get different keys.
  uint64_t lo = 0, hi = 0;
  constexpr bool operator==(const Key&) const = default;
};

// Expects a name that is already in lower case, as the table's names are; LookUpElement folds its
// input itself before packing it the same way.
constexpr Key KeyOfLower(std::string_view name) {
  Key k;
  for (size_t i = 0; i < name.size(); ++i) {
    const uint64_t b = static_cast<unsigned char>(name[i]);
    if (i < 8) {
      k.lo |= b << (8 * i);
    } else {
      k.hi |= b << (8 * (i - 8));
    }
  }
  return k;
}

// Shifting right by 55 leaves the top 9 bits of the mixed product, a value from 0 to 511, which is
// exactly one of the 512 slots.
constexpr size_t SlotOf(const Key& k) {
  uint64_t h = (k.lo ^ (k.hi * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
  return static_cast<size_t>(h >> 55) & (kSlots - 1);
}

struct Slot {
  Key key;
  // Zero means empty, so that the zero-filled table starts out with all slots free and entry can
  // point straight into kInfos.
  uint16_t entry = 0;  // index + 1; 0 is empty
};

// Open addressing, built by the compiler: no table is filled at start-up.
constexpr std::array<Slot, kSlots> kSlotTable = [] {
  std::array<Slot, kSlots> table{};
  // The list has far fewer names than the table has slots, so each probe finds a free slot and
  // each lookup reaches an empty one. A name listed twice would be placed twice, and only its
  // first row could ever be found.
  for (size_t e = 0; e < std::size(kElements); ++e) {
    const Key k = KeyOfLower(kElements[e].name);
    size_t s = SlotOf(k);
    while (table[s].entry != 0) s = (s + 1) & (kSlots - 1);
    table[s].key = k;
    table[s].entry = static_cast<uint16_t>(e + 1);
  }
  return table;
}();

}  // namespace

namespace {

// Every known element's facts, by id; index 0 is the unknown element.
constexpr std::array<ElementInfo, std::size(kElements) + 1> kInfos = [] {
  // Slot i + 1 holds row i, matching the index + 1 that kSlotTable stores, so a slot's entry value
  // can index kInfos directly.
  std::array<ElementInfo, std::size(kElements) + 1> infos{};
  for (size_t e = 0; e < std::size(kElements); ++e)
    infos[e + 1] = {kElements[e].flags, static_cast<uint16_t>(e + 1), kElements[e].rename,
                    kElements[e].name};
  return infos;
}();

}  // namespace

const ElementInfo& LookUpElement(const char* name, size_t length) {
  // Longer names cannot be packed into a Key, and no listed name is longer, so the lookup can stop
  // right away.
  if (length == 0 || length > kMaxName) return kInfos[0];
  Key k;
  for (size_t i = 0; i < length; ++i) {
    const uint64_t b = kAsciiFold[static_cast<unsigned char>(name[i])];
    if (b == 0) return kInfos[0];  // no known name holds a NUL: not one padded by it
    if (i < 8) {
      k.lo |= b << (8 * i);
    } else {
      k.hi |= b << (8 * (i - 8));
    }
  }
  // This follows the same probe order that was used to build the table, so a name that is present
  // is always met before the first empty slot.
  for (size_t s = SlotOf(k);; s = (s + 1) & (kSlots - 1)) {
    const Slot& slot = kSlotTable[s];
    if (slot.entry == 0) return kInfos[0];
    if (slot.key == k) return kInfos[slot.entry];
  }
}

uint32_t ElementNameHash(const char* name, size_t length) {
  // This is 32-bit FNV-1a on the folded bytes, so "DIV" and "div" give the same hash. Two
  // different unknown names can still share one.
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < length; ++i) {
    h ^= kAsciiFold[static_cast<unsigned char>(name[i])];
    h *= 16777619u;
  }
  return h | 1u;  // never 0, so that 0 can mean "no name"
}
