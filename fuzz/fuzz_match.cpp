// Checks TMatch against a direct backtracking reference on small patterns
// and texts, in both letter-case modes, on a text and on a listed file.
//
// Input: byte 0 holds the flags (bit 0 case-sensitive, bit 1 map bytes onto
// a tiny alphabet where coincidences are frequent, bit 2 file mode) and the
// pattern's length (bits 3 to 6, 0 to 15); the pattern follows, and
// the rest is the text (or the listed file's content).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "matching/Match.h"

namespace {

constexpr size_t kMaxText = 64;
constexpr size_t kMaxFile = 256;

class Reference {
 public:
  // `steps` is the budget shared by every line of one input.
  Reference(std::string text, std::string pattern, bool caseSensitive, long* steps)
      : text_(std::move(text)),
        pat_(std::move(pattern)),
        caseSensitive_(caseSensitive),
        steps_(*steps) {
    // Both buffers end at their first NUL, as the copies the matcher makes do.
    text_.resize(text_.find('\0') == std::string::npos ? text_.size() : text_.find('\0'));
    pat_.resize(pat_.find('\0') == std::string::npos ? pat_.size() : pat_.find('\0'));
    text_.push_back('\0');
    pat_.push_back('\0');
  }
  // -1 when the backtracking ran out of its step budget.
  int Run() {
    bool r = MatchesFrom(0, 0);
    return steps_ > kBudget ? -1 : r;
  }

 private:
  // Enough for every input without pathological backtracking; the rest is
  // skipped rather than compared, or the fuzzer would crawl.
  static constexpr long kBudget = 20000;

  static char Up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

  // Whether text from `t` matches the pattern from `p`, in the plain
  // recursive form: "*" tries the empty run first, then ever
  // longer ones; case folding touches the ASCII letters only.
  bool MatchesFrom(size_t t, size_t p) {
    if (++steps_ > kBudget) return false;
    if (pat_[0] == '\0') return true;
    for (;;) {
      if (text_[t] == '\0' && pat_[p] == '\0') return true;
      char c = pat_[p];
      if (c == '\0') return false;
      if (c == '*') {
        if (pat_[p + 1] == '\0') return true;
        for (size_t k = t;; ++k) {
          if (MatchesFrom(k, p + 1)) return true;
          if (text_[k] == '\0' || steps_ > kBudget) return false;
        }
      }
      char pc = c, tc = text_[t];
      if (!caseSensitive_) pc = Up(pc), tc = Up(tc);
      if ((pc == '?' && tc != '\0') || pc == tc) {
        ++t, ++p;
        continue;
      }
      return false;
    }
  }

  std::string text_, pat_;
  bool caseSensitive_;
  long& steps_;
};

// Lines as the file mode reads them: a NUL ends the reading; CR, LF and CR LF
// end a line; a final line break adds no empty line.
std::vector<std::string> Lines(const std::string& content) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (size_t i = 0; i < content.size() && content[i] != '\0'; ++i) {
    char c = content[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
    } else {
      line.push_back(c);
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

std::string Map(const uint8_t* p, size_t n, const char* alphabet, size_t letters) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(alphabet[p[i] % letters]);
  return s;
}

// The file that file mode reads, removed again when the fuzzer exits.
struct TempFile {
  TempFile() {
    char name[] = "/tmp/fuzz_match_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    path = name;
  }
  ~TempFile() { unlink(path.c_str()); }
  std::string path;
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_match: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool caseSensitive = data[0] & 1;
  const bool tiny = data[0] & 2;
  const bool fileMode = data[0] & 4;
  size_t patLen = (data[0] >> 3) & 15;
  ++data, --size;
  if (patLen > size) patLen = size;
  const size_t textLen = size - patLen;
  if (textLen > (fileMode ? kMaxFile : kMaxText)) return 0;

  static const char kPatternBytes[] = {'a', 'B', '*', '?', '\xE4', 'c', '\0'};
  static const char kTextBytes[] = {'a', 'A', 'b', '\xC4', '\xE4', '\r', '\n', '\0', 'c'};
  std::string pattern = tiny ? Map(data, patLen, kPatternBytes, sizeof kPatternBytes)
                             : std::string(reinterpret_cast<const char*>(data), patLen);
  std::string text = tiny ? Map(data + patLen, textLen, kTextBytes, sizeof kTextBytes)
                          : std::string(reinterpret_cast<const char*>(data + patLen), textLen);

  const std::string wrapped = "*" + pattern + "*";
  int expected = 0;
  long steps = 0;
  if (fileMode) {
    for (const std::string& line : Lines(text)) {
      int r = Reference(line, wrapped, caseSensitive, &steps).Run();
      if (r < 0) return 0;
      if (r) {
        expected = 1;
        break;
      }
    }
  } else {
    expected = Reference(text, wrapped, caseSensitive, &steps).Run();
    if (expected < 0) return 0;
  }

  TMatch match(nullptr);
  match.SetCaseSensitive(caseSensitive);
  match.SetPattern(pattern);
  std::string source = text;
  if (fileMode) {
    static const TempFile file;
    const std::string& path = file.path;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f))
      std::abort();
    match.SetSourceIsFile(true);
    source = path;
  }
  match.SetSource(source);

  bool got;
  try {
    got = match.Matches();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_match: Matches threw: %s\n", e.what());
    std::abort();
  }
  if (got != static_cast<bool>(expected)) Fail("TMatch and the reference differ");
  if (match.Matches() != got) Fail("a second Matches gave another answer");
  if (match.Pattern() != pattern) Fail("Pattern changed");
  if (match.Source() != source) Fail("Source changed");
  return 0;
}
