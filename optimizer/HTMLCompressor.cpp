#include "optimizer/HTMLCompressor.h"

#include <cstdlib>

#include "optimizer/Rewrite.h"
#include "optimizer/ScanWidth.h"
#include "platform/FileRead.h"
#include "platform/FileReplace.h"

size_t OptimizeBytes(char* data, size_t length, const TCompressOptions& o, ScanWidth width) {
  // Every option in one walk that reads the document as a browser does
  // (Rewrite.h); it only ever shrinks the text behind its read cursor.
  return RewriteDocument(data, length, o, width);
}

size_t OptimizeBytes(char* data, size_t length, const TCompressOptions& o) {
  return OptimizeBytes(data, length, o, BestScanWidth());
}

// ---------------------------------------------------------------------------

std::string RefusalText(const Status& refused) {
  if (refused.IsTooLarge()) return "file " + refused.Reason();
  return "cannot read: " + refused.Reason();
}

THTMLCompressor::THTMLCompressor(TComponent* owner) : TComponent(owner) {}

THTMLCompressor::~THTMLCompressor() {
  FreeBuffer();
}

void THTMLCompressor::FreeBuffer() {
  std::free(buffer_);
  buffer_ = nullptr;
}

bool THTMLCompressor::LoadFromFile(const std::string& fileName) {
  resultSize_ = 0;
  optimized_ = false;
  // A failed load must leave nothing behind that could be optimized or saved
  // in place of the file asked for; dropping the old document first also
  // keeps only one document in memory.
  FreeBuffer();
  loadedSize_ = 0;
  lastError_.clear();

  // Read-only: an input we may not write to can still be optimized into
  // another file. Only regular files are read: a pipe or a device has no
  // size to take and may never end (/dev/zero), and sizes are 32-bit, so a
  // larger file is refused rather than truncated, before a byte is read.
  ByteBlock document;
  const Status read = ReadDocumentFile(fileName, kMaxDocumentSize, &document);
  if (!read.Ok()) {
    lastError_ = RefusalText(read);
    return false;
  }
  // The block from malloc becomes the component's buffer, freed with free.
  loadedSize_ = static_cast<int32_t>(document.size);
  buffer_ = document.data.release();
  return true;
}

void THTMLCompressor::Optimize() {
  if (loadedSize_ == 0 || optimized_) return;
  // The passes only ever shrink the text behind their read cursor, so the
  // loaded block is its own working copy; only the unused tail is given back.
  size_t length = OptimizeBytes(buffer_, static_cast<size_t>(loadedSize_), options_);
  resultSize_ = static_cast<int32_t>(length);
  optimized_ = true;
  if (length == 0) {
    FreeBuffer();
  } else if (length < static_cast<size_t>(loadedSize_)) {
    char* exact = static_cast<char*>(std::realloc(buffer_, length));
    if (exact != nullptr) buffer_ = exact;
  }
}

bool THTMLCompressor::SaveToFile(const std::string& fileName) {
  lastError_.clear();
  if (buffer_ == nullptr) {
    lastError_ = "nothing to save";
    return false;
  }
  // Loaded but not optimized: the file is still created or emptied, and the
  // result says that no document was written.
  const bool notOptimized = resultSize_ == 0;
  const size_t size = static_cast<size_t>(resultSize_);

  // Written beside the target and renamed over it, so that a failure
  // leaves the previous content; links, permission bits, read-only files
  // and devices are handled there.
  const Status written = ReplaceFileContents(fileName, buffer_, size);
  if (!written.Ok()) {
    lastError_ = "cannot write: " + written.Reason();
    return false;
  }
  if (notOptimized) {
    lastError_ = "the document has not been optimized";
    return false;
  }
  return true;
}
