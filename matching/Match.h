// TMatch: tells whether a source text, or any line of a list of text files,
// contains a stretch that matches a wildcard pattern.
//
// "*" stands for any run of bytes (also none) and "?" for exactly one byte;
// every other byte stands for itself, ASCII letters folded unless
// CaseSensitive is set. There is no escape character. The pattern is stored
// with a "*" on each side, so it is always sought anywhere in the source.
// A NUL byte ends the pattern and the text.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Component.h"
#include "platform/StringList.h"

class TBrkApart;

// A listed file that cannot be opened. The message names the file.
class EFOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A listed file that was opened but could not be read to its end.
class EReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TMatch : public TComponent {
 public:
  explicit TMatch(TComponent* owner);
  ~TMatch() override;

  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool value) { caseSensitive_ = value; }

  // Reads back what was assigned; "" before the first assignment. An
  // unassigned pattern matches every source, as does an empty one.
  std::string Pattern() const;
  void SetPattern(std::string_view value);

  // The text, or with SourceIsFile the file names separated by ";". Writing a
  // file list drops empty names and trims nothing; reading joins the names.
  std::string Source() const;
  void SetSource(std::string value);

  // Selects which of the two sources Source() reads and writes. Switching
  // moves nothing between them, so assign a file list after setting this.
  bool SourceIsFile() const { return sourceIsFile_; }
  void SetSourceIsFile(bool value) { sourceIsFile_ = value; }

  // Whether the source contains a match of Pattern. In file mode every
  // listed file is opened in order, also after a match has been found, and
  // its lines (ended by CR, LF or CR LF; a NUL ends the file) are tried one
  // by one; with no lines at all the answer is false. Changes no state.
  // Throws EFOpenError for a listed file that cannot be opened, EReadError
  // for one that cannot be read.
  bool Matches() const;

  // Whether `pattern` matches `text` whole, with this matcher's case rule.
  // An empty pattern matches everything. Runs in O(|pattern| * |text|) time
  // and constant stack.
  bool MatchesWhole(std::string_view text, std::string_view pattern) const;

 private:
  bool caseSensitive_ = false;
  std::string wrappedPattern_;  // "*" + pattern + "*", or "" before any assignment
  std::string sourceText_;
  bool sourceIsFile_ = false;
  TStringList fileNames_;
  TBrkApart* splitter_;  // owned as a child component
};
