#include "optimizer/ScanKit.h"

// Whether a webbot comment starts anywhere. A '!' is far rarer than a '<'
// in mark-up, so this jumps from one '!' to the next.
bool ContainsWebbot(const char* text, size_t length) {
  size_t from = 1;
  while (from < length) {
    const void* hit = std::memchr(text + from, '!', length - from);
    if (hit == nullptr) return false;
    const size_t p = static_cast<const char*>(hit) - text;
    if (text[p - 1] == '<' && MatchAt(text, length, p - 1, "<!--webbot")) return true;
    from = p + 1;
  }
  return false;
}
