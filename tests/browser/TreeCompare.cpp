#include "tests/browser/TreeCompare.h"

#include <gumbo.h>

#include <memory>
#include <string_view>

#include "optimizer/Elements.h"
#include "optimizer/Rewrite.h"

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string CollapsedSpace(std::string_view s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (IsSpace(c)) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

using Output = std::unique_ptr<GumboOutput, void (*)(GumboOutput*)>;

// The document as the parser, which reads UTF-8, must see it: one that
// declares windows-1252 (or ISO-8859-1, as browsers read it) in UTF-8, so
// that its characters and their references compare as a browser reads
// them. Other documents as they are.
// The charset's table is written here again, not taken from the engine:
// the judge must not share a mistake with what it judges.
std::string AsBrowserReads(const std::string& doc) {
  if (DeclaredCharset(doc.data(), doc.size()) != Charset::kWindows1252) return doc;
  static constexpr uint16_t kHigh[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::string out;
  out.reserve(doc.size() + doc.size() / 8);
  for (const char c : doc) {
    const auto b = static_cast<unsigned char>(c);
    const uint32_t code = b < 0x80 ? b : b < 0xA0 ? kHigh[b - 0x80] : b;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

Output Parse(const std::string& doc) {
  GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, doc.data(), doc.size());
  return Output(out, [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
}

bool IsElement(const GumboNode* n) {
  return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE;
}

std::string RawName(const GumboNode* n) {
  const GumboElement& e = n->v.element;
  if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
  // The name as written: the letters after the tag's own '<' (gumbo's
  // original text can begin with bytes before it) up to white space, '/'
  // or '>'.
  std::string_view text(e.original_tag.data, e.original_tag.length);
  auto letter = [&](size_t k) {
    return k < text.size() && ((text[k] | 0x20) >= 'a' && (text[k] | 0x20) <= 'z');
  };
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] != '<') continue;
    if (letter(k + 1)) {
      text.remove_prefix(k + 1);
      break;
    }
    if (k + 1 < text.size() && text[k + 1] == '/' && letter(k + 2)) {
      text.remove_prefix(k + 2);
      break;
    }
  }
  return Lower(text.substr(0, text.find_first_of(" \t\n\r\f/>")));
}

bool IsCentredParagraph(const GumboNode* n) {
  const GumboVector& a = n->v.element.attributes;
  if (n->v.element.tag != GUMBO_TAG_P || a.length != 1) return false;
  const auto* attr = static_cast<const GumboAttribute*>(a.data[0]);
  return Lower(attr->name) == "align" && Lower(attr->value) == "center";
}

// The element's name after the renames the options make on purpose.
std::string Name(const GumboNode* n) {
  if (IsCentredParagraph(n)) return "center";
  const std::string raw = RawName(n);
  if (raw == "strong") return "b";
  if (raw == "em") return "i";
  if (raw == "strike") return "s";
  if (raw == "blockquote") return "ul";
  return raw;
}

// One child as compared: an element, or the text between two elements
// (adjacent text and white-space nodes joined, comments left out).
struct Child {
  const GumboNode* element = nullptr;
  std::string text;
};

std::vector<Child> Children(const GumboNode* n, bool exact) {
  const GumboVector& kids =
      n->type == GUMBO_NODE_DOCUMENT ? n->v.document.children : n->v.element.children;
  std::vector<Child> out;
  std::string text;
  auto flush = [&] {
    std::string t = exact ? text : CollapsedSpace(text);
    if (!t.empty()) out.push_back({nullptr, t});
    text.clear();
  };
  for (unsigned k = 0; k < kids.length; ++k) {
    const auto* kid = static_cast<const GumboNode*>(kids.data[k]);
    if (IsElement(kid)) {
      flush();
      out.push_back({kid, {}});
    } else if (kid->type == GUMBO_NODE_TEXT || kid->type == GUMBO_NODE_WHITESPACE ||
               kid->type == GUMBO_NODE_CDATA) {
      text += kid->v.text.text;
    }
  }
  flush();
  return out;
}

class Walker {
 public:
  Walker(TreeDifferences& d, size_t maxExamples) : d_(d), max_(maxExamples) {}

  void Note(size_t& counter, const std::string& path, const std::string& what) {
    ++counter;
    if (d_.examples.size() < max_) d_.examples.push_back(path + ": " + what);
  }

  void Attributes(const GumboNode* a, const GumboNode* b, const std::string& path) {
    if (IsCentredParagraph(a) || IsCentredParagraph(b)) return;  // align=center went with the p
    const GumboVector& av = a->v.element.attributes;
    const GumboVector& bv = b->v.element.attributes;
    for (unsigned k = 0; k < av.length; ++k) {
      const auto* x = static_cast<const GumboAttribute*>(av.data[k]);
      const GumboAttribute* y = gumbo_get_attribute(&bv, x->name);
      if (y == nullptr) {
        Note(d_.attributesChanged, path, std::string("attribute ") + x->name + " lost");
      } else if (CollapsedSpace(x->value) != CollapsedSpace(y->value)) {
        Note(d_.valuesChanged, path,
             std::string(x->name) + "=\"" + x->value + "\" became \"" + y->value + "\"");
      }
    }
    for (unsigned k = 0; k < bv.length; ++k) {
      const auto* y = static_cast<const GumboAttribute*>(bv.data[k]);
      if (gumbo_get_attribute(&av, y->name) == nullptr)
        Note(d_.attributesChanged, path, std::string("attribute ") + y->name + " appeared");
    }
  }

  void Walk(const GumboNode* a, const GumboNode* b, const std::string& path, bool exact) {
    const std::vector<Child> ac = Children(a, exact), bc = Children(b, exact);
    bool same = ac.size() == bc.size();
    for (size_t k = 0; same && k < ac.size(); ++k)
      same = (ac[k].element == nullptr) == (bc[k].element == nullptr) &&
             (ac[k].element == nullptr || Name(ac[k].element) == Name(bc[k].element));
    if (!same) {
      Note(d_.structureChanged, path, "children " + Describe(ac) + " became " + Describe(bc));
      return;
    }
    for (size_t k = 0; k < ac.size(); ++k) {
      if (ac[k].element == nullptr) {
        if (ac[k].text != bc[k].text)
          Note(d_.textChanged, path, "text \"" + ac[k].text + "\" became \"" + bc[k].text + "\"");
        continue;
      }
      const GumboNode* x = ac[k].element;
      const GumboNode* y = bc[k].element;
      const std::string name = Name(x);
      const std::string here = path + "/" + name + "[" + std::to_string(k) + "]";
      Attributes(x, y, here);
      const GumboTag tag = x->v.element.tag;
      Walk(x, y, here, exact || tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_TEXTAREA);
    }
  }

 private:
  static std::string Describe(const std::vector<Child>& c) {
    std::string s = "(";
    for (size_t k = 0; k < c.size() && k < 12; ++k) {
      if (k) s += ' ';
      s += c[k].element != nullptr ? Name(c[k].element) : "#text";
    }
    if (c.size() > 12) s += " ...";
    return s + ")";
  }

  TreeDifferences& d_;
  size_t max_;
};

// The text a reader sees, in order: every text node but those of elements
// that render nothing (scripts, styles, the title), with the edges of the
// elements whose edges show no white space (block, list and table
// structure, the document's head and body: the list the optimizer reads)
// as line ends; white-space
// runs made one space, or one line end where they hold one, and none at
// either end.
void AppendReaderText(const GumboNode* n, std::string& out) {
  if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE ||
      n->type == GUMBO_NODE_CDATA) {
    for (const char* c = n->v.text.text; *c != '\0'; ++c) out += IsSpace(*c) ? ' ' : *c;
    return;
  }
  if (!IsElement(n) && n->type != GUMBO_NODE_DOCUMENT) return;
  bool edge = false;
  if (IsElement(n)) {
    const std::string name = RawName(n);
    const uint32_t flags = LookUpElement(name.data(), name.size()).flags;
    if ((flags & kInvisible) && !(flags & kDocument)) return;  // scripts, styles, the title
    edge = (flags & (kEdge | kDocument)) != 0;
  }
  if (edge) out += '\n';
  const GumboVector& kids =
      n->type == GUMBO_NODE_DOCUMENT ? n->v.document.children : n->v.element.children;
  for (unsigned k = 0; k < kids.length; ++k)
    AppendReaderText(static_cast<const GumboNode*>(kids.data[k]), out);
  if (edge) out += '\n';
}

std::string ReaderText(const GumboNode* document) {
  std::string raw;
  AppendReaderText(document, raw);
  std::string out;
  size_t k = 0;
  while (k < raw.size()) {
    if (raw[k] != ' ' && raw[k] != '\n') {
      out += raw[k++];
      continue;
    }
    bool line = false;
    for (; k < raw.size() && (raw[k] == ' ' || raw[k] == '\n'); ++k) line = line || raw[k] == '\n';
    if (!out.empty() && k < raw.size()) out += line ? '\n' : ' ';
  }
  return out;
}

// A few words either side of where two texts part.
std::string WhereTextsPart(const std::string& a, const std::string& b) {
  size_t k = 0;
  while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
  const size_t from = k > 40 ? k - 40 : 0;
  auto show = [&](const std::string& s) {
    std::string piece = s.substr(from, 80);
    for (char& c : piece)
      if (c == '\n') c = '|';
    return "\"" + piece + "\"";
  };
  return "reader text " + show(a) + " became " + show(b);
}

}  // namespace

TreeDifferences CompareTrees(const std::string& beforeBytes, const std::string& afterBytes,
                             size_t maxExamples) {
  TreeDifferences d;
  // Kept alive while the trees point into them.
  const std::string before = AsBrowserReads(beforeBytes), after = AsBrowserReads(afterBytes);
  const Output a = Parse(before), b = Parse(after);
  const GumboDocument& x = a->document->v.document;
  const GumboDocument& y = b->document->v.document;
  if (x.has_doctype != y.has_doctype || std::string(x.name) != y.name ||
      std::string(x.public_identifier) != y.public_identifier ||
      std::string(x.system_identifier) != y.system_identifier ||
      x.doc_type_quirks_mode != y.doc_type_quirks_mode) {
    d.doctypeChanged = true;
    if (d.examples.size() < maxExamples) d.examples.push_back("doctype or quirks mode changed");
  }
  Walker(d, maxExamples).Walk(a->document, b->document, "", false);
  const std::string textBefore = ReaderText(a->document), textAfter = ReaderText(b->document);
  if (textBefore != textAfter) {
    d.readerTextChanged = true;
    if (d.examples.size() < maxExamples)
      d.examples.push_back(WhereTextsPart(textBefore, textAfter));
  }
  return d;
}
