// The mark-up optimizer: holds one document as raw bytes, runs the rewriting
// passes its eight options select, in one fixed order, and writes the result.
//
// The file operations never throw; they report failure as false and keep a
// short reason in LastError() for the window to show.
// OptimizeBytes() is the same pipeline on a caller's buffer, for
// marklean-cli, benchmarks and fuzzers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Component.h"
#include "platform/Status.h"

// The eight options, in the component's order. Defaults are the component's.
struct TCompressOptions {
  bool SimpleTags = true;
  bool Center = true;
  bool InvCommas = true;
  bool Spaces = true;
  bool Returns = true;
  bool AllReturns = true;
  bool Webbots = true;
  bool BlockquoteToUl = false;
  // Beyond the eight, for the command line's thorough level (off unless
  // asked): white space a browser does not show goes, and the rest becomes
  // one byte; comments go (not conditional comments or server-side
  // includes); the '/' closing a start tag goes (and, with InvCommas,
  // single quotes go like double ones); character references become their
  // characters (References.h).
  bool CollapseText = false;
  bool Comments = false;
  bool VoidSlash = false;
  bool References = false;
  // End tags a browser implies where the next tag is (</li> before <li>,
  // </p> before a block, </td> before <td> ...): the tree stays the same.
  bool EndTags = false;
};

// The command line's thorough level: every rewrite beyond the eight turned
// on, over whatever the eight are.
inline void AddThorough(TCompressOptions* o) {
  o->CollapseText = o->Comments = o->VoidSlash = o->References = o->EndTags = true;
}

// The defaults with the thorough level.
inline TCompressOptions ThoroughOptions() {
  TCompressOptions o;
  AddThorough(&o);
  return o;
}

// Largest document the component accepts: sizes are signed 32-bit.
inline constexpr int64_t kMaxDocumentSize = INT32_MAX;

// Runs the whole pipeline in place over data[0, length) and returns the new
// length. Never writes past `length` bytes; allocates nothing.
// REQUIRES: length <= kMaxDocumentSize.
size_t OptimizeBytes(char* data, size_t length, const TCompressOptions& options);

// How LastError() words a document that could not be read
// (ReadDocumentFile in platform/FileRead.h): "file too large ..." for one
// over kMaxDocumentSize, "cannot read: REASON" for anything else (missing,
// a folder, a pipe or device, changed while it was read).
std::string RefusalText(const Status& refused);

class THTMLCompressor : public TComponent {
 public:
  explicit THTMLCompressor(TComponent* owner);
  ~THTMLCompressor() override;

  // Reads the whole file. On failure the previous document is discarded too
  // (no buffer, LoadedSize 0), so nothing earlier can ever be saved instead.
  bool LoadFromFile(const std::string& fileName);
  // Runs the pipeline once per load; a second call does nothing.
  virtual void Optimize();
  // Writes the optimized document through ReplaceFileContents
  // (platform/FileReplace.h), so that a failed write leaves the target's
  // previous content. False, with the reason in LastError(), when there is
  // no document to write (none loaded, an empty one, or a result of no
  // bytes), when the write fails, and when the document was loaded but not
  // optimized: the target is then still created or emptied.
  bool SaveToFile(const std::string& fileName);

  bool SimpleTags() const { return options_.SimpleTags; }
  void SetSimpleTags(bool v) { options_.SimpleTags = v; }
  bool Center() const { return options_.Center; }
  void SetCenter(bool v) { options_.Center = v; }
  bool InvCommas() const { return options_.InvCommas; }
  void SetInvCommas(bool v) { options_.InvCommas = v; }
  bool Spaces() const { return options_.Spaces; }
  void SetSpaces(bool v) { options_.Spaces = v; }
  bool Returns() const { return options_.Returns; }
  void SetReturns(bool v) { options_.Returns = v; }
  bool AllReturns() const { return options_.AllReturns; }
  void SetAllReturns(bool v) { options_.AllReturns = v; }
  bool Webbots() const { return options_.Webbots; }
  void SetWebbots(bool v) { options_.Webbots = v; }
  bool BlockquoteToUl() const { return options_.BlockquoteToUl; }
  void SetBlockquoteToUl(bool v) { options_.BlockquoteToUl = v; }
  const TCompressOptions& Options() const { return options_; }
  void SetOptions(const TCompressOptions& o) { options_ = o; }

  // The document: LoadedSize bytes after a load, ResultSize bytes after
  // Optimize; null when that size is 0.
  const char* Buffer() const { return buffer_; }
  int32_t LoadedSize() const { return loadedSize_; }
  int32_t ResultSize() const { return resultSize_; }
  bool Optimized() const { return optimized_; }
  // Why the last LoadFromFile or SaveToFile returned false ("" after success).
  const std::string& LastError() const { return lastError_; }

 private:
  void FreeBuffer();

  char* buffer_ = nullptr;
  int32_t loadedSize_ = 0;
  int32_t resultSize_ = 0;
  TCompressOptions options_;
  bool optimized_ = false;
  std::string lastError_;
};
