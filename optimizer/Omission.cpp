#include "optimizer/Omission.h"

#include "platform/Ascii.h"

namespace {

uint32_t Id(std::string_view name) {
  return LookUpElement(name.data(), name.size()).id;
}

struct Keys {
  uint32_t form = Id("form"), frameset = Id("frameset"), li = Id("li"), dl = Id("dl"),
           ul = Id("ul"), ol = Id("ol"), menu = Id("menu"), caption = Id("caption"),
           colgroup = Id("colgroup"), html = Id("html"), head = Id("head"), body = Id("body"),
           noscript = Id("noscript"), tbody = Id("tbody"), thead = Id("thead"),
           tfoot = Id("tfoot"), table = Id("table"), templateElement = Id("template"), br = Id("br");
};

const Keys& K() {
  static const Keys keys;
  return keys;
}

constexpr uint32_t kOmissibleEnd = kMayWait & ~kDocument;

// Sections whose end a following tag implies: not a caption or colgroup.
bool RowGroup(uint32_t key) {
  return key == K().tbody || key == K().thead || key == K().tfoot;
}

}  // namespace

bool MayBeImplied(std::string_view written, char before, bool end, uint32_t key, uint32_t flags,
                  const OpenElements& model, bool tableInParagraph, OmissibleTag* tag) {
  const Keys& k = K();
  if (before == ' ' || before == '\r' || before == '\n') return false;
  *tag = OmissibleTag{end, key, flags, model.ParentKey()};
  if (flags & kDocument) {
    if (end) return true;
    return key != k.body && (EqualIgnoringAsciiCase(written, "<html>") ||
                             EqualIgnoringAsciiCase(written, "<head>"));
  }
  if (!end || !(flags & kOmissibleEnd) || model.Hazard() || model.CurrentKey() != key)
    return false;
  if ((flags & kParagraph) && tableInParagraph) return false;
  if ((flags & kTableSection) && !RowGroup(key)) return false;
  return true;
}

bool ImpliedBy(const OmissibleTag& tag, bool end, uint32_t key, uint32_t flags) {
  const Keys& k = K();
  if (tag.flags & kDocument) {
    // Only tags a browser reads the same way with or without the tag before
    // them, and that leave it in the same state: an end tag it ignores
    // would leave it where white space after it lands elsewhere.
    const bool documentEnd = end && (key == k.head || key == k.body || key == k.html || key == k.br);
    if (tag.key == k.html && !tag.end) return !end || documentEnd;
    if (tag.key == k.head && !tag.end) return (!end && key != k.html) || documentEnd;
    if (tag.key == k.head) {
      // Not before what a browser puts in the head from after it either.
      return documentEnd || (!end && (!(flags & kInvisible) || key == k.body) &&
                             key != k.noscript && key != k.templateElement);
    }
    return tag.key == k.body && end && key == k.html;
  }
  if (tag.flags & kParagraph) {
    if (!end)
      return (flags & kClosesParagraph) && !(flags & kTable) && key != k.form &&
             key != k.frameset;
    return key == tag.parent &&
           ((flags & kTableCell) || ((flags & kClosesParagraph) &&
                                     !(flags & (kTable | kVoid | kPlaintext | kRawText)) &&
                                     key != k.form && key != k.frameset));
  }
  if (tag.flags & kListItem) {
    if (!end) return key == k.li;
    return key == tag.parent && (key == k.ul || key == k.ol || key == k.menu);
  }
  if (tag.flags & kDefinitionItem) {
    if (!end) return (flags & kDefinitionItem) != 0;
    return key == tag.parent && key == k.dl;
  }
  if (tag.flags & kTableCell) {
    if (!end) return (flags & (kTableCell | kTableRow)) != 0;
    return (flags & (kTableRow | kTable)) != 0;
  }
  if (tag.flags & kTableRow) {
    if (!end) return (flags & kTableRow) || RowGroup(key);
    // A section's end only where that section holds the row: another is
    // ignored, and the row would stay open.
    return key == k.table || (RowGroup(key) && key == tag.parent);
  }
  if (tag.flags & kTableSection) {
    if (!end) return key == k.tbody || key == k.tfoot;
    return key == k.table;
  }
  return false;
}
