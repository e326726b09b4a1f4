#include "tests/optimizer/Oracle.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "optimizer/Elements.h"
#include "optimizer/Omission.h"
#include "optimizer/OpenElements.h"
#include "optimizer/References.h"
#include "optimizer/Rewrite.h"
#include "platform/Ascii.h"

namespace {

// --- Reading the document as a tokenizer does, one byte at a time ----------

bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
bool IsRun(char c) {
  return c == ' ' || c == '\n' || c == '\r';
}
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool At(const std::string& s, size_t p, std::string_view lower) {
  return p <= s.size() && StartsWithIgnoringAsciiCase(std::string_view(s).substr(p), lower);
}

enum class Kind { kText, kStart, kEnd, kComment, kBogus, kCdata, kNothing, kRaw, kCutOff };

struct Token {
  Token(Kind k, size_t f, size_t t) : kind(k), from(f), to(t) {}
  Kind kind;
  size_t from, to;       // the token's bytes
  std::string name;      // tags: the name in lower case
  size_t nameFrom = 0;   // tags: where the name starts
  size_t attrsFrom = 0;  // tags: where the name ends
  uint32_t flags = 0;    // tags: the element's flags
  bool closed = false;   // comments: ended before the end of the text
  bool endTag = false;   // an end tag, also one the document ends inside
};

struct IgnoreSlash {
  void operator()(size_t) const {}
};

// Reads the tag whose name ends at q as a tokenizer does, telling each run
// of white space between its parts, each quoted value and each '/' read
// outside a value. The position after its '>', or npos when the text ends
// inside it.
template <class OnRun, class OnQuoted, class OnSlash = IgnoreSlash>
size_t WalkTag(const std::string& s, size_t q, OnRun&& onRun, OnQuoted&& onQuoted,
               OnSlash&& onSlash = OnSlash{}) {
  enum { kBefore, kName, kAfterName, kBeforeValue, kUnquoted, kAfterQuoted, kSelf } st = kBefore;
  while (q < s.size()) {
    const char c = s[q];
    if (c == '>') return q + 1;
    if (IsWhite(c)) {
      const size_t from = q;
      while (q < s.size() && IsWhite(s[q])) ++q;
      onRun(from, q);
      if (st == kName) st = kAfterName;
      if (st == kUnquoted || st == kAfterQuoted || st == kSelf) st = kBefore;
      continue;
    }
    switch (st) {
      case kBefore:
        if (c == '/') onSlash(q);
        st = c == '/' ? kSelf : kName;
        ++q;
        break;
      case kName:
      case kAfterName:
        if (c == '/') onSlash(q);
        st = c == '/' ? kSelf : c == '=' ? kBeforeValue : kName;
        ++q;
        break;
      case kBeforeValue:
        if (c == '"' || c == '\'') {
          const size_t close = s.find(c, q + 1);
          if (close == std::string::npos) return std::string::npos;
          onQuoted(q, close);
          q = close + 1;
          st = kAfterQuoted;
        } else {
          st = kUnquoted;
          ++q;
        }
        break;
      case kUnquoted:
        ++q;
        break;
      case kAfterQuoted:
      case kSelf:
        st = kBefore;
        break;
    }
  }
  return std::string::npos;
}

size_t TagEnd(const std::string& s, size_t q) {
  return WalkTag(
      s, q, [](size_t, size_t) {}, [](size_t, size_t) {});
}

bool EndTagOf(const std::string& s, size_t q, std::string_view name) {
  const size_t after = q + 2 + name.size();
  return after < s.size() && s[q] == '<' && s[q + 1] == '/' && At(s, q + 2, name) &&
         (IsWhite(s[after]) || s[after] == '/' || s[after] == '>');
}

size_t RawEnd(const std::string& s, size_t q, const std::string& name) {
  for (; q < s.size(); ++q)
    if (EndTagOf(s, q, name)) return q;
  return s.size();
}

// A script's text, with its "<!--" escapes and a "<script" nested in one.
size_t ScriptTextEnd(const std::string& s, size_t q) {
  int state = 0;  // 0 data, 1 escaped, 2 double escaped
  int dashes = 0;
  auto nameAt = [&](size_t p) {
    return At(s, p, "script") && p + 6 < s.size() &&
           (IsWhite(s[p + 6]) || s[p + 6] == '/' || s[p + 6] == '>');
  };
  while (q < s.size()) {
    const char c = s[q];
    if (state == 0) {
      if (EndTagOf(s, q, "script")) return q;
      if (At(s, q, "<!--")) {
        state = 1;
        dashes = 2;
        q += 4;
        continue;
      }
      ++q;
      continue;
    }
    if (c == '-') {
      ++dashes;
      ++q;
      continue;
    }
    if (c == '>' && dashes >= 2) {
      state = 0;
      dashes = 0;
      ++q;
      continue;
    }
    dashes = 0;
    if (c == '<' && state == 1) {
      if (EndTagOf(s, q, "script")) return q;
      if (nameAt(q + 1)) {
        state = 2;
        q += 7;
        continue;
      }
    } else if (c == '<' && state == 2 && q + 1 < s.size() && s[q + 1] == '/' && nameAt(q + 2)) {
      state = 1;
      q += 8;
      continue;
    }
    ++q;
  }
  return s.size();
}

std::vector<Token> Tokenize(const std::string& s) {
  std::vector<Token> out;
  size_t p = 0, text = 0;
  auto flushText = [&](size_t to) {
    if (to > text) out.push_back({Kind::kText, text, to});
  };
  while (p < s.size()) {
    if (s[p] != '<') {
      ++p;
      continue;
    }
    const size_t n = s.size();
    const char c = p + 1 < n ? s[p + 1] : '\0';
    Token t{Kind::kText, p, p};
    if (p + 1 < n && IsLetter(c)) {
      t.kind = Kind::kStart;
    } else if (c == '/' && p + 2 < n && IsLetter(s[p + 2])) {
      t.kind = Kind::kEnd;
    } else if (c == '/' && p + 2 < n && s[p + 2] == '>') {
      t.kind = Kind::kNothing;
      t.to = p + 3;
    } else if (c == '/' && p + 2 < n) {
      t.kind = Kind::kBogus;
    } else if (At(s, p, "<!--")) {
      t.kind = Kind::kComment;
      size_t q = p + 4;
      bool closed = true;
      if (q < n && s[q] == '>') {
        t.to = q + 1;
      } else if (q + 1 < n && s[q] == '-' && s[q + 1] == '>') {
        t.to = q + 2;
      } else {
        t.to = n;
        closed = false;
        for (; q + 2 < n && !closed; ++q) {
          if (s.compare(q, 3, "-->") == 0) {
            t.to = q + 3;
            closed = true;
          } else if (q + 3 < n && s.compare(q, 4, "--!>") == 0) {
            t.to = q + 4;
            closed = true;
          }
        }
      }
      t.closed = closed;
    } else if (s.compare(p, 9, "<![CDATA[") == 0) {
      t.kind = Kind::kCdata;
      const size_t close = s.find("]]>", p + 9);
      t.to = close == std::string::npos ? n : close + 3;
    } else if (c == '!' || c == '?') {
      t.kind = Kind::kBogus;
    } else {
      ++p;  // a '<' that opens nothing
      continue;
    }
    if (t.kind == Kind::kBogus) {
      const size_t gt = s.find('>', p + 1);
      t.to = gt == std::string::npos ? n : gt + 1;
    }
    flushText(p);
    if (t.kind == Kind::kStart || t.kind == Kind::kEnd) {
      t.endTag = t.kind == Kind::kEnd;
      t.nameFrom = p + (t.kind == Kind::kEnd ? 2 : 1);
      size_t q = t.nameFrom;
      while (q < n && !IsWhite(s[q]) && s[q] != '/' && s[q] != '>') ++q;
      t.attrsFrom = q;
      t.name = AsciiLowered(s.substr(t.nameFrom, q - t.nameFrom));
      t.flags = LookUpElement(t.name.data(), t.name.size()).flags;
      const size_t end = TagEnd(s, q);
      if (end == std::string::npos) {
        t.kind = Kind::kCutOff;  // a browser drops it, and all after it
        t.to = n;
        out.push_back(t);
        return out;
      }
      t.to = end;
      out.push_back(t);
      p = text = end;
      if (t.kind == Kind::kStart) {
        size_t rawEnd = p;
        if (t.flags & kPlaintext) {
          rawEnd = n;
        } else if (t.flags & kScript) {
          rawEnd = ScriptTextEnd(s, p);
        } else if (t.flags & (kRawText | kRcdata)) {
          rawEnd = RawEnd(s, p, t.name);
        } else {
          continue;
        }
        Token raw{Kind::kRaw, p, rawEnd};
        raw.flags = t.flags;
        out.push_back(raw);
        p = text = rawEnd;
      }
      continue;
    }
    out.push_back(t);
    p = text = t.to;
  }
  flushText(s.size());
  return out;
}

// --- The rules ---------------------------------------------------------------

// The name an element has in the result.
std::string ResultName(const std::string& name, const TCompressOptions& o) {
  const ElementInfo info = LookUpElement(name.data(), name.size());
  if (((info.flags & kRenamedSimple) && o.SimpleTags) ||
      ((info.flags & kRenamedBlockquote) && o.BlockquoteToUl))
    return std::string(info.rename);
  return name;
}

// Follows the document token by token: the model of open elements, the
// depth of preformatted elements and what last showed.
class Walk {
 public:
  explicit Walk(const TCompressOptions& o) : o_(o) {}

  // Before the token: whether white space here is inside pre or listing.
  bool InPre() const { return preDepth_ > 0; }
  bool Hazard() const { return elements_.Hazard(); }
  bool LastShownIsEdge() const { return lastEdge_; }
  const OpenElements& Elements() const { return elements_; }

  // Whether white space next to this tag token never shows.
  // `after`: the tag follows the white space (a table's start is then no
  // edge: text moved out of the table lands right before it).
  // A byte of text that is not white space, met inside a text token.
  void Text() { elements_.Text(); }

  bool IsEdge(const Token& t, bool after = false) const {
    const std::string name = ResultName(t.name, o_);
    const ElementInfo info = LookUpElement(name.data(), name.size());
    if (!(info.flags & kEdge)) return false;
    if (t.endTag) return elements_.EndActs(ElementKey(info, name.data(), name.size()), info.flags);
    if (after && name == "table") return false;
    const bool part = (info.flags & kTablePart) && !(info.flags & kClosesParagraph);
    return !part || elements_.InTable();
  }

  void After(const Token& t, const std::string& s) {
    switch (t.kind) {
      case Kind::kText:
        for (size_t k = t.from; k < t.to; ++k) {
          if (!IsRun(s[k])) lastEdge_ = false;
          if (!IsWhite(s[k])) elements_.Text();
        }
        break;
      case Kind::kCdata:
        lastEdge_ = false;
        break;
      case Kind::kRaw:
        if (!(t.flags & kInvisible)) lastEdge_ = false;
        break;
      case Kind::kStart:
      case Kind::kEnd: {
        const std::string name = ResultName(t.name, o_);
        const ElementInfo info = LookUpElement(name.data(), name.size());
        const bool edge = IsEdge(t);
        const uint32_t key = ElementKey(info, name.data(), name.size());
        if (t.kind == Kind::kEnd) {
          elements_.End(key, info.flags);
        } else {
          elements_.Start(key, info.flags);
        }
        if (!(info.flags & kInvisible)) lastEdge_ = edge;
        if (t.kind == Kind::kEnd && (info.flags & kPreformatted) && preDepth_ > 0) --preDepth_;
        if (t.kind == Kind::kStart && (info.flags & kPreformatted)) ++preDepth_;
        break;
      }
      default:
        break;
    }
  }

 private:
  const TCompressOptions& o_;
  OpenElements elements_;
  size_t preDepth_ = 0;
  bool lastEdge_ = true;  // the start of the document
};

// Whether what follows position `e` (the end of a run of white space inside
// token `k`, or the end of that token) shows no white space: the document's
// end, or the edge of a block, looking past what renders nothing.
bool EdgeAfter(const std::string& s, const std::vector<Token>& tokens, size_t k, size_t e,
               const Walk& walk) {
  if (e < tokens[k].to) return false;  // a word follows in the same text
  for (size_t j = k + 1; j < tokens.size(); ++j) {
    const Token& t = tokens[j];
    switch (t.kind) {
      case Kind::kText:
        for (size_t b = t.from; b < t.to; ++b)
          if (!IsRun(s[b])) return false;
        continue;
      case Kind::kComment:
      case Kind::kBogus:
      case Kind::kNothing:
        continue;
      case Kind::kCdata:
        return false;
      case Kind::kRaw:
        continue;          // only ever after an invisible tag here
      case Kind::kCutOff:  // one tag to the end: its kind is judged as written
        return (t.flags & kInvisible) || walk.IsEdge(t, true);
      case Kind::kStart:
      case Kind::kEnd:
        if (t.flags & kInvisible) continue;
        return walk.IsEdge(t, true);
    }
  }
  return true;
}

// Whether the tag token right after a run is one of the t, l, p tags the
// space option takes the space before.
bool FamilyTag(const std::vector<Token>& tokens, size_t k, size_t e) {
  if (e < tokens[k].to || k + 1 >= tokens.size()) return false;
  const Token& t = tokens[k + 1];
  if (t.kind != Kind::kStart && t.kind != Kind::kEnd && t.kind != Kind::kCutOff) return false;
  if (t.name.empty()) return false;
  const char initial = t.name.empty() ? '\0' : t.name[0];
  return (t.flags & (kEdge | kInvisible)) && (initial == 't' || initial == 'l' || initial == 'p');
}

// Visits each run of spaces, CR and LF in the text token k, in order, with
// whether a browser shows it nowhere: next to an edge (both sides among a
// table's own parts), with no formatting element to reopen. Text met on the
// way is told to the walk.
template <class Visit>
void TextRuns(const std::string& s, const std::vector<Token>& tokens, size_t k, Walk& walk,
              Visit&& visit) {
  const Token& t = tokens[k];
  size_t q = t.from;
  bool startOfText = true;
  while (q < t.to) {
    if (!IsRun(s[q])) {
      if (!IsWhite(s[q])) walk.Text();
      ++q;
      startOfText = false;
      continue;
    }
    const size_t from = q;
    while (q < t.to && IsRun(s[q])) ++q;
    const bool leftEdge = startOfText && walk.LastShownIsEdge();
    const bool rightEdge = EdgeAfter(s, tokens, k, q, walk);
    const bool edge = walk.Elements().InTableText() ? leftEdge && rightEdge : leftEdge || rightEdge;
    // A run that starts the document stays where a byte order mark
    // follows it: a browser would take the mark as one once it is first.
    const bool beforeMark = from == 0 && s.compare(q, 3, "\xEF\xBB\xBF") == 0;
    visit(from, q, edge && !walk.Hazard() && !beforeMark);
    startOfText = false;
  }
}

// Whether the tag at token k has its white space left as it is.
bool TagSpaceKept(const Token& t, const Walk& walk) {
  return walk.InPre() ||
         (t.kind == Kind::kStart && (t.flags & (kPreformatted | kRcdata | kScript)));
}

// The white-space runs inside tag token t (after its name): [from, to) each.
std::vector<std::pair<size_t, size_t>> TagRuns(const std::string& s, const Token& t) {
  std::vector<std::pair<size_t, size_t>> runs;
  WalkTag(
      s, t.attrsFrom,
      [&](size_t from, size_t to) {
        runs.push_back({from, to});
      },
      [](size_t, size_t) {});
  return runs;
}

// --- The passes, in the order the options run ----------------------------------

bool PlainValue(const std::string& s, size_t from, size_t to) {
  if (from == to) return false;
  for (size_t k = from; k < to; ++k) {
    const char b = s[k];
    if (static_cast<unsigned char>(b) <= 0x20 || b == '"' || b == '\'' || b == '=' || b == '<' ||
        b == '>' || b == '`')
      return false;
  }
  return true;
}

// The '/'s right before a start tag's '>', read where a tokenizer reads
// them (not inside a value), but for those of svg and math tags and of all
// tags inside them: svg and math start tags not closed by their own '/',
// less their end tags, say how deep.
void RemoveVoidSlashes(std::string& s) {
  const std::vector<Token> tokens = Tokenize(s);
  std::vector<size_t> erase;
  int foreign = 0;
  for (const Token& t : tokens) {
    const bool svgOrMath = t.name == "svg" || t.name == "math";
    if (t.kind == Kind::kEnd && svgOrMath && foreign > 0) --foreign;
    if (t.kind != Kind::kStart) continue;
    bool selfClosing = false;
    WalkTag(
        s, t.attrsFrom, [](size_t, size_t) {}, [](size_t, size_t) {},
        [&](size_t q) {
          size_t e = q;
          while (s[e] == '/') ++e;
          if (s[q + 1] == '>') selfClosing = true;
          if (s[e] == '>' && foreign == 0 && !svgOrMath) erase.push_back(q);
        });
    if (svgOrMath && !selfClosing) ++foreign;
  }
  for (size_t k = erase.size(); k-- > 0;) s.erase(erase[k], 1);
}

void RemoveQuotes(std::string& s, bool singleQuotes) {
  const std::vector<Token> tokens = Tokenize(s);
  std::vector<size_t> erase;
  for (const Token& t : tokens) {
    if (t.kind != Kind::kStart && t.kind != Kind::kEnd) continue;
    if (t.kind == Kind::kStart && (t.flags & kScript)) continue;
    WalkTag(
        s, t.attrsFrom, [](size_t, size_t) {},
        [&](size_t open, size_t close) {
          if ((s[open] == '"' || (singleQuotes && s[open] == '\'')) && s[open - 1] == '=' &&
              PlainValue(s, open + 1, close) &&
              (IsWhite(s[close + 1]) || s[close + 1] == '>')) {
            erase.push_back(open);
            erase.push_back(close);
          }
        });
  }
  for (size_t k = erase.size(); k-- > 0;) s.erase(erase[k], 1);
}

// One edit of the white-space passes: bytes [from, to) become `with`.
struct Edit {
  size_t from, to;
  std::string with;
};

void Apply(std::string& s, std::vector<Edit>& edits) {
  for (size_t k = edits.size(); k-- > 0;)
    s.replace(edits[k].from, edits[k].to - edits[k].from, edits[k].with);
  edits.clear();
}

// Comments that go: webbot comments with a line-break option, any comment
// but conditional comments and server-side includes with the comment
// option; never in pre or listing, right after '<' or after '&' and the
// start of a reference's name, or among a table's own parts.
void RemoveComments(std::string& s, const TCompressOptions& o) {
  const bool webbots = o.Webbots && (o.AllReturns || o.Returns);
  if (!webbots && !o.Comments) return;
  std::vector<Edit> edits;
  const std::vector<Token> tokens = Tokenize(s);
  Walk walk(o);
  for (const Token& t : tokens) {
    // Text would join across it: a '<' before it, or a '&' and letters,
    // digits and '#'.
    size_t k = t.from;
    while (k > 0 && (IsLetter(s[k - 1]) || (s[k - 1] >= '0' && s[k - 1] <= '9') || s[k - 1] == '#'))
      --k;
    const bool joins = (t.from > 0 && s[t.from - 1] == '<') || (k > 0 && s[k - 1] == '&');
    if (t.kind == Kind::kComment && t.closed && !walk.InPre() && !walk.Elements().InTableText() &&
        !joins) {
      const bool webbot = At(s, t.from, "<!--webbot");
      const std::string body = s.substr(t.from + 4, t.to - t.from - 4);
      const bool kept = (!body.empty() && (body[0] == '#' || body[0] == '[')) ||
                        body.find("[if") != std::string::npos ||
                        body.find("[endif") != std::string::npos;
      if ((webbot && webbots) || (o.Comments && !kept)) edits.push_back({t.from, t.to, ""});
    }
    walk.After(t, s);
  }
  Apply(s, edits);
}

// The line-break options: each run of white space between tags is made
// what "Remove excessive returns" and "Remove all returns" make of it, and
// so is each run inside a tag.
void LineBreaks(std::string& s, const TCompressOptions& o) {
  std::vector<Edit> edits;
  const std::vector<Token> tokens = Tokenize(s);
  Walk walk(o);
  for (size_t k = 0; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    auto collapse = [&](size_t from, size_t to, bool deletable, bool inTag) {
      const std::string run = s.substr(from, to - from);
      std::string out;  // doubled CR and LF made one
      for (char c : run)
        if (!((c == '\r' || c == '\n') && !out.empty() && out.back() == c)) out += c;
      const bool hasSpace = run.find(' ') != std::string::npos;
      if (o.AllReturns && (hasSpace || (deletable && !inTag))) {
        std::string noBreaks;
        for (char c : out)
          if (c != '\r' && c != '\n') noBreaks += c;
        out = noBreaks;
      } else if (o.AllReturns && !inTag && !out.empty()) {
        out = std::string(1, out.back());  // one line break keeps the words apart
      }
      if (out != run) edits.push_back({from, to, out});
    };
    if ((t.kind == Kind::kStart || t.kind == Kind::kEnd) && !TagSpaceKept(t, walk)) {
      for (const auto& [from, to] : TagRuns(s, t)) collapse(from, to, false, true);
    }
    if (t.kind == Kind::kText && !walk.InPre()) {
      TextRuns(s, tokens, k, walk,
               [&](size_t from, size_t q, bool deletable) { collapse(from, q, deletable, false); });
    }
    walk.After(t, s);
  }
  Apply(s, edits);
}

// The space option: runs of spaces made one; the one space between '>' and
// a tag of t, l or p at an edge dropped (that tag's first letter written in
// lower case); inside a tag, runs made one and those before '>' dropped.
void Spaces(std::string& s, const TCompressOptions& o) {
  const std::vector<Token> tokens = Tokenize(s);
  Walk walk(o);
  std::vector<Edit> edits;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    if ((t.kind == Kind::kStart || t.kind == Kind::kEnd) && !TagSpaceKept(t, walk)) {
      for (const auto& [from, to] : TagRuns(s, t)) {
        std::string out;
        for (size_t b = from; b < to; ++b)
          if (!(s[b] == ' ' && !out.empty() && out.back() == ' ')) out += s[b];
        if (s[to] == '>') {
          const bool slash = s[from - 1] == '/';
          size_t keep = out.size();
          while (keep > 0 && out[keep - 1] == ' ') --keep;
          const bool slashBefore = keep == 0 ? slash : out[keep - 1] == '/';
          if (keep < out.size()) out.resize(slashBefore ? keep + 1 : keep);
        }
        if (out != s.substr(from, to - from)) edits.push_back({from, to, out});
      }
    }
    if (t.kind == Kind::kText && !walk.InPre()) {
      TextRuns(s, tokens, k, walk, [&](size_t from, size_t q, bool deletable) {
        std::string out;
        for (size_t b = from; b < q; ++b)
          if (!(s[b] == ' ' && !out.empty() && out.back() == ' ')) out += s[b];
        if (out == " " && from > 0 && s[from - 1] == '>' && deletable && FamilyTag(tokens, k, q)) {
          // The tag's first letter in lower case, as the space option writes
          // it; a tag the document ends inside stays as written.
          if (tokens[k + 1].kind == Kind::kCutOff) {
            edits.push_back({from, q, ""});
          } else {
            const size_t initial = tokens[k + 1].nameFrom;
            edits.push_back({from, initial + 1, s.substr(q, initial - q) + AsciiLower(s[initial])});
          }
        } else if (out != s.substr(from, q - from)) {
          edits.push_back({from, q, out});
        }
      });
    }
    walk.After(t, s);
  }
  Apply(s, edits);
}

// The thorough collapse: each run of white space between tags goes where it
// does not show and is one byte elsewhere: a space, or the line break of a
// run without one.
void CollapseText(std::string& s, const TCompressOptions& o) {
  const std::vector<Token> tokens = Tokenize(s);
  Walk walk(o);
  std::vector<Edit> edits;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    if (t.kind == Kind::kText && !walk.InPre()) {
      TextRuns(s, tokens, k, walk, [&](size_t from, size_t q, bool deletable) {
        const std::string run = s.substr(from, q - from);
        std::string out;
        if (!deletable) out = run.find(' ') != std::string::npos ? " " : run.substr(run.size() - 1);
        if (out != run) edits.push_back({from, q, out});
      });
    }
    walk.After(t, s);
  }
  Apply(s, edits);
}

void Rename(std::string& s, const TCompressOptions& o) {
  const std::vector<Token> tokens = Tokenize(s);
  std::vector<Edit> edits;
  for (const Token& t : tokens) {
    if (t.kind != Kind::kStart && t.kind != Kind::kEnd) continue;
    const std::string name = ResultName(t.name, o);
    if (name != t.name) edits.push_back({t.nameFrom, t.attrsFrom, name});
  }
  Apply(s, edits);
}

// A centred paragraph opener, as written.
bool Opener(const std::string& s, const Token& t) {
  const std::string_view bytes = std::string_view(s).substr(t.from, t.to - t.from);
  return EqualIgnoringAsciiCase(bytes, "<p align=center>") ||
         EqualIgnoringAsciiCase(bytes, "<p align=\"center\">");
}

void Centre(std::string& s, const TCompressOptions& o) {
  size_t from = 0;
  while (true) {
    const std::vector<Token> tokens = Tokenize(s);
    size_t open = tokens.size();
    for (size_t k = 0; k < tokens.size(); ++k)
      if (tokens[k].kind == Kind::kStart && tokens[k].from >= from && Opener(s, tokens[k])) {
        open = k;
        break;
      }
    if (open == tokens.size()) return;
    from = tokens[open].to;
    // The paragraph must end at the next "</p>": nothing that closes it, or
    // the element around it, comes first.
    size_t close = tokens.size();
    for (size_t k = open + 1; k < tokens.size(); ++k) {
      const Token& t = tokens[k];
      if (t.kind == Kind::kCutOff) break;
      if (t.kind == Kind::kEnd && (t.flags & kParagraph)) {
        if (EqualIgnoringAsciiCase(std::string_view(s).substr(t.from, t.to - t.from), "</p>"))
          close = k;
        break;
      }
      if (t.kind == Kind::kEnd && (t.flags & kSpecial) &&
          !(t.flags & (kRawText | kRcdata | kVoid | kScript | kDocument)))
        break;
      if (t.kind == Kind::kStart && (t.flags & (kClosesParagraph | kTablePart))) break;
    }
    if (close == tokens.size()) continue;
    s.replace(tokens[close].from, tokens[close].to - tokens[close].from, "</center>");
    s.replace(tokens[open].from, tokens[open].to - tokens[open].from, "<center>");
    from = tokens[open].from + 8;
  }
  (void)o;
}

// Character references in text between tags written as their characters,
// where DecodeReference allows.
void WriteReferences(std::string& s, Charset charset) {
  const std::vector<Token> tokens = Tokenize(s);
  std::string out;
  size_t copied = 0;
  for (const Token& t : tokens) {
    if (t.kind != Kind::kText) continue;
    for (size_t k = t.from; k < t.to; ++k) {
      if (s[k] != '&') continue;
      const DecodedReference r = DecodeReference(s.data(), k, s.size(), charset);
      if (r.length == 0) continue;
      out.append(s, copied, k - copied);
      out.append(r.bytes, r.count);
      copied = k + r.length;
      k += r.length - 1;
    }
  }
  out.append(s, copied);
  s = out;
}

// Tags the next tag implies, right after them (or the document's end),
// the last first; end tags only where the model knows the element is the
// current node, a paragraph's not after a table opened inside it.
void DropImpliedTags(std::string& s, const TCompressOptions& o) {
  const std::vector<Token> tokens = Tokenize(s);
  Walk walk(o);
  std::vector<std::pair<size_t, size_t>> erase;
  size_t tableStarts = 0, paragraphTables = 0;
  auto keyOf = [](const Token& t) {
    return ElementKey(LookUpElement(t.name.data(), t.name.size()), t.name.data(), t.name.size());
  };
  // The tags waiting in a row, and where the row ends in the text.
  std::vector<std::pair<const Token*, OmissibleTag>> waiting;
  size_t rowEnd = std::string::npos;
  for (const Token& t : tokens) {
    if (t.kind == Kind::kStart && (t.flags & kTable)) ++tableStarts;
    if (t.kind == Kind::kStart && (t.flags & kParagraph)) paragraphTables = tableStarts;
    const bool tag = t.kind == Kind::kStart || t.kind == Kind::kEnd;
    if (!tag || t.from != rowEnd) waiting.clear();
    while (tag && !waiting.empty() &&
           ImpliedBy(waiting.back().second, t.kind == Kind::kEnd, keyOf(t), t.flags)) {
      erase.push_back({waiting.back().first->from, waiting.back().first->to});
      waiting.pop_back();
    }
    OmissibleTag omissible;
    if (tag && waiting.size() < kMaxWaitingTags &&
        MayBeImplied(std::string_view(s).substr(t.from, t.to - t.from),
                     t.from > 0 ? s[t.from - 1] : '\0', t.kind == Kind::kEnd,
                     keyOf(t), t.flags, walk.Elements(), paragraphTables != tableStarts,
                     &omissible)) {
      waiting.push_back({&t, omissible});
      rowEnd = t.to;
    } else {
      waiting.clear();
    }
    walk.After(t, s);
  }
  if (rowEnd == s.size())
    for (const auto& w : waiting) erase.push_back({w.first->from, w.first->to});
  std::sort(erase.begin(), erase.end());
  for (size_t k = erase.size(); k-- > 0;) s.erase(erase[k].first, erase[k].second - erase[k].first);
}

}  // namespace

std::string OracleOptimize(std::string doc, const TCompressOptions& o) {
  const Charset charset =
      o.References ? DeclaredCharset(doc.data(), doc.size()) : Charset::kOther;
  if (charset != Charset::kOther) WriteReferences(doc, charset);
  if (o.VoidSlash) RemoveVoidSlashes(doc);
  if (o.InvCommas) RemoveQuotes(doc, o.VoidSlash);
  RemoveComments(doc, o);
  if (o.AllReturns || o.Returns) LineBreaks(doc, o);
  if (o.Spaces) Spaces(doc, o);
  if (o.CollapseText) CollapseText(doc, o);
  if (o.SimpleTags || o.BlockquoteToUl) Rename(doc, o);
  if (o.Center) Centre(doc, o);
  if (o.EndTags) DropImpliedTags(doc, o);
  return doc;
}

TCompressOptions OptionsFromBits(uint64_t bits) {
  TCompressOptions o;
  o.SimpleTags = bits & 0x01;
  o.Center = bits & 0x02;
  o.InvCommas = bits & 0x04;
  o.Spaces = bits & 0x08;
  o.Returns = bits & 0x10;
  o.AllReturns = bits & 0x20;
  o.Webbots = bits & 0x40;
  o.BlockquoteToUl = bits & 0x80;
  o.CollapseText = bits & 0x100;
  o.Comments = bits & 0x200;
  o.VoidSlash = bits & 0x400;
  o.References = bits & 0x800;
  o.EndTags = bits & 0x1000;
  return o;
}

std::string DescribeOptions(const TCompressOptions& o) {
  std::string s;
  auto add = [&](bool on, const char* name) { s += std::string(on ? "+" : "-") + name + " "; };
  add(o.SimpleTags, "SimpleTags");
  add(o.Center, "Center");
  add(o.InvCommas, "InvCommas");
  add(o.Spaces, "Spaces");
  add(o.Returns, "Returns");
  add(o.AllReturns, "AllReturns");
  add(o.Webbots, "Webbots");
  add(o.BlockquoteToUl, "BlockquoteToUl");
  add(o.CollapseText, "CollapseText");
  add(o.Comments, "Comments");
  add(o.VoidSlash, "VoidSlash");
  add(o.References, "References");
  add(o.EndTags, "EndTags");
  return s;
}
