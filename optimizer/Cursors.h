// The read and write cursors of an in-place pass.
//
// Invariant: the write cursor never passes the read cursor, and nothing
// moves before the first edit. A pass's text is always its finished output
// followed by the input it has not looked at yet; kept bytes are moved only
// when an edit makes a gap, so a pass that changes nothing writes nothing.
// Debug builds assert the invariant at every write.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// memmove(to, from, count) for to < from. Most moves are of the few bytes
// between two edits, where a call to memmove costs more than the copy: up
// to 32 bytes are loaded whole (the two ends, possibly overlapping) before
// anything is stored, so overlap does no harm.
inline void MoveLeft(char* to, const char* from, size_t count) {
  if (count >= 8 && count <= 16) {
    uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + count - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + count - 8, &b, 8);
#if defined(__SSE2__)
  } else if (count > 16 && count <= 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + count - 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + count - 16), b);
#endif
  } else if (count >= 4 && count < 8) {
    uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + count - 4, 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + count - 4, &b, 4);
  } else if (count < 4) {
    for (size_t k = 0; k < count; ++k) to[k] = from[k];
  } else {
    std::memmove(to, from, count);
  }
}

// The two cursors of an in-place pass. Kept bytes are not moved one stop
// at a time: they wait in place, from keptFrom_ up to the read cursor, and
// move as one block to the write cursor when the next edit comes (or never,
// until the first edit, when both cursors coincide).
class Cursors {
 public:
  Cursors(char* text, size_t length) : text_(text), length_(length) {}

  size_t r() const { return r_; }
  // The output length so far.
  size_t out() const { return w_ + (r_ - keptFrom_); }
  bool AtEnd() const { return r_ >= length_; }

  // Passes `count` input bytes to the output unchanged.
  void Keep(size_t count) {
    assert(r_ + count <= length_);
    r_ += count;
  }
  void KeepUntil(size_t position) { Keep(position - r_); }
  // Drops `count` input bytes.
  void Drop(size_t count) {
    assert(r_ + count <= length_);
    Flush();
    r_ += count;
    keptFrom_ = r_;
  }
  // Passes the rest of the input through and returns the output length.
  size_t Finish() {
    r_ = length_;
    Flush();
    return w_;
  }
  // The last output byte, or -1 when there is none yet.
  int LastOut() const {
    if (r_ > keptFrom_) return static_cast<unsigned char>(text_[r_ - 1]);
    return w_ == 0 ? -1 : static_cast<unsigned char>(text_[w_ - 1]);
  }

  // Replaces the next `count` input bytes by `replacement` (shorter) so that
  // the replacement becomes the start of the unread input: it is examined
  // again, together with what follows, exactly as if the text had been
  // shifted left over the removed bytes. The bytes written lie inside the
  // consumed match, after all output, so no output is touched.
  void Rewrite(size_t count, std::string_view replacement) {
    assert(replacement.size() < count);
    Drop(count - replacement.size());
    std::memcpy(text_ + r_, replacement.data(), replacement.size());
  }

  // Takes back the output from `position` on, so that a piece already
  // written can be written again in another form (a shorter one: the
  // caller's Emit still checks the cursors' order).
  void Truncate(size_t position) {
    Flush();
    assert(position <= w_);
    w_ = position;
  }

  // The output so far, `from` on, as bytes in place.
  std::string_view OutputFrom(size_t from) {
    Flush();
    assert(from <= w_);
    return std::string_view(text_ + from, w_ - from);
  }

  // Consumes the next `count` input bytes, passing to the output only those
  // at which `keep(position)` is true. `keep` may look at unread bytes: the
  // output written meanwhile stays behind every byte it has not consumed.
  template <class KeepByte>
  void Select(size_t count, KeepByte&& keep) {
    assert(r_ + count <= length_);
    Flush();
    const size_t end = r_ + count;
    for (size_t k = r_; k < end; ++k) {
      const char c = text_[k];
      if (keep(k)) text_[w_++] = c;
    }
    r_ = end;
    keptFrom_ = r_;
  }

  // Writes bytes to the output in place of `consumed` input bytes; the
  // caller guarantees that the output stays behind the input.
  void Emit(std::string_view bytes, size_t consumed) {
    Flush();
    assert(w_ + bytes.size() <= r_ + consumed);
    std::memcpy(text_ + w_, bytes.data(), bytes.size());
    w_ += bytes.size();
    r_ += consumed;
    keptFrom_ = r_;
  }

 private:
  void Flush() {
    assert(w_ <= keptFrom_ && keptFrom_ <= r_);
    const size_t kept = r_ - keptFrom_;
    if (w_ != keptFrom_ && kept != 0) MoveLeft(text_ + w_, text_ + keptFrom_, kept);
    w_ += kept;
    keptFrom_ = r_;
  }

  char* text_;
  size_t length_;
  size_t r_ = 0;
  size_t w_ = 0;
  size_t keptFrom_ = 0;
};
