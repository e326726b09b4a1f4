#include "matching/Match.h"

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>

#include "matching/Brkapart.h"
#include "platform/Ascii.h"
#include "platform/FileRead.h"
#include "platform/UniqueFd.h"

namespace {

// Only the ASCII letters fold (platform/Ascii.h); the scans look the
// folded byte up in a table.
template <char (*Fold)(char)>
constexpr std::array<char, 256> FoldTable() {
  std::array<char, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = Fold(static_cast<char>(static_cast<unsigned char>(i)));
  return table;
}
constexpr std::array<char, 256> kUpper = FoldTable<AsciiUpper>();
constexpr std::array<char, 256> kLower = FoldTable<AsciiLower>();

std::string_view UpToNul(std::string_view s) {
  return s.substr(0, s.find('\0'));
}

// A pattern made ready for many texts: cut at NUL, runs of "*" collapsed to
// one (they match the same), letters folded once when case is ignored.
class CompiledPattern {
 public:
  CompiledPattern(std::string_view pattern, bool caseSensitive) : fold_(!caseSensitive) {
    pattern = UpToNul(pattern);
    pat_.reserve(pattern.size());
    for (char c : pattern) {
      if (c == '*' && !pat_.empty() && pat_.back() == '*') continue;
      pat_.push_back(fold_ ? kUpper[static_cast<unsigned char>(c)] : c);
    }
  }

  // Greedy matching that remembers only the last "*" passed. When a later
  // literal fails, letting an earlier "*" absorb more can never help, since
  // the last "*" can already absorb anything the earlier one could; so one
  // resume point suffices. Each resume advances that "*"'s start, and
  // between resumes the scan moves pattern and text together, which bounds
  // the work by (|pattern| + 1) * (|text| + 1) steps.
  bool MatchesWhole(std::string_view text) const {
    const size_t m = pat_.size();
    if (m == 0) return true;  // an empty pattern accepts any text
    text = UpToNul(text);
    const size_t n = text.size();
    constexpr size_t kNone = static_cast<size_t>(-1);
    size_t p = 0;
    size_t t = 0;
    size_t starP = kNone;
    size_t starT = 0;
    while (t < n) {
      if (p < m) {
        const char c = pat_[p];
        if (c == '*') {
          if (p + 1 == m) return true;  // a trailing "*" takes the rest
          starP = p++;
          t = starT = NextStart(text, t, pat_[p]);
          continue;
        }
        if (c == '?' || c == Fold(text[t])) {
          ++p;
          ++t;
          continue;
        }
      }
      if (starP == kNone) return false;
      p = starP + 1;
      t = starT = NextStart(text, starT + 1, pat_[p]);
    }
    while (p < m && pat_[p] == '*') ++p;
    return p == m;
  }

 private:
  // The first position from `from` on where the byte after a "*" can match;
  // starting the "*"'s run anywhere earlier fails at once. text.size() when
  // there is none.
  size_t NextStart(std::string_view text, size_t from, char next) const {
    if (next == '?' || from >= text.size()) return from;
    const char other = fold_ ? kLower[static_cast<unsigned char>(next)] : next;
    if (other == next) {
      const void* hit = std::memchr(text.data() + from, next, text.size() - from);
      return hit ? static_cast<const char*>(hit) - text.data() : text.size();
    }
    size_t i = from;
    while (i < text.size() && text[i] != next && text[i] != other) ++i;
    return i;
  }

  char Fold(char c) const { return fold_ ? kUpper[static_cast<unsigned char>(c)] : c; }

  std::string pat_;
  bool fold_;
};

UniqueFd OpenListedFile(const std::string& name) {
  // A name with a NUL in it would silently open a different file; a
  // directory opens on some systems but holds no lines; a FIFO would block
  // the open until some writer came, and a device may never end.
  std::error_code ec;
  const auto status = std::filesystem::status(name, ec);
  if (name.find('\0') != std::string::npos ||
      (!ec && status.type() != std::filesystem::file_type::regular))
    throw EFOpenError("Cannot open file " + name);
  UniqueFd file;
  struct stat info;
  if (!OpenForReading(name, &file, &info).Ok() || !S_ISREG(info.st_mode))
    throw EFOpenError("Cannot open file " + name);
  return file;
}

// The file's bytes up to its first NUL.
std::string ReadUpToNul(const UniqueFd& file, const std::string& name) {
  std::string data;
  char chunk[65536];
  for (;;) {
    size_t got = 0;
    if (!ReadFully(file.Get(), chunk, sizeof chunk, &got).Ok())
      throw EReadError("Cannot read file " + name);
    std::string_view piece(chunk, got);
    size_t nul = piece.find('\0');
    data.append(piece.substr(0, nul));
    if (nul != std::string_view::npos || got < sizeof chunk) return data;
  }
}

// Calls `onLine` for each line until it returns true; lines end at CR, LF or
// CR LF, and a break at the very end adds no empty line.
template <typename F>
bool AnyLine(std::string_view data, F onLine) {
  size_t i = 0;
  while (i < data.size()) {
    size_t end = data.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = data.size();
    if (onLine(data.substr(i, end - i))) return true;
    i = end;
    if (i < data.size() && data[i] == '\r') ++i;
    if (i < data.size() && data[i] == '\n') ++i;
  }
  return false;
}

}  // namespace

TMatch::TMatch(TComponent* owner) : TComponent(owner), splitter_(new TBrkApart(this)) {
  splitter_->SetBreakString(";");
  splitter_->SetAllowEmptyString(false);
}

TMatch::~TMatch() = default;  // the splitter goes with its owner

std::string TMatch::Pattern() const {
  if (wrappedPattern_.size() < 2) return {};
  return wrappedPattern_.substr(1, wrappedPattern_.size() - 2);
}

void TMatch::SetPattern(std::string_view value) {
  wrappedPattern_.clear();
  wrappedPattern_.reserve(value.size() + 2);
  wrappedPattern_ += '*';
  wrappedPattern_ += value;
  wrappedPattern_ += '*';
}

std::string TMatch::Source() const {
  if (!sourceIsFile_) return sourceText_;
  // The list is joined by the owned splitter, as it was split by it, so the
  // splitter's settings decide both directions.
  splitter_->SetStringList(fileNames_);
  splitter_->Join();
  return splitter_->BaseString();
}

void TMatch::SetSource(std::string value) {
  if (!sourceIsFile_) {
    sourceText_ = std::move(value);
    return;
  }
  splitter_->SetBaseString(std::move(value));
  splitter_->Split();
  fileNames_.Assign(splitter_->StringList());
}

bool TMatch::MatchesWhole(std::string_view text, std::string_view pattern) const {
  return CompiledPattern(pattern, caseSensitive_).MatchesWhole(text);
}

bool TMatch::Matches() const {
  const CompiledPattern pattern(wrappedPattern_, caseSensitive_);
  if (!sourceIsFile_) return pattern.MatchesWhole(sourceText_);

  bool found = false;
  for (const std::string& name : fileNames_) {
    const UniqueFd file = OpenListedFile(name);
    // Later files are still opened so that a missing one is reported even
    // after a match; there is nothing left to read them for.
    if (found) continue;
    const std::string data = ReadUpToNul(file, name);
    found = AnyLine(data, [&](std::string_view line) { return pattern.MatchesWhole(line); });
  }
  return found;
}
