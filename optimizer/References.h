// Character references a browser reads as one character, written instead as
// that character where it is shorter and reads the same in text: ASCII
// punctuation that cannot join into mark-up or another reference in any
// document (& and < only before white space), and in a document known to
// be UTF-8 every character from U+00A0 on.
#pragma once

#include <cstddef>

// Whether the document starts with a UTF-8 byte order mark.
bool HasUtf8Mark(const char* text, size_t length);

// Whether a <meta> tag's bytes name a charset (*names) and that charset is
// "utf-8" (or "utf8"). DeclaresUtf8 (Rewrite.h) finds the tag.
bool MetaDeclaresUtf8(const char* tag, size_t length, bool* names);

// Whether a document may hold ASCII written for its references at all: not
// one with a UTF-16 byte order mark.
bool AsciiCompatible(const char* text, size_t length);

struct DecodedReference {
  size_t length = 0;  // bytes of the reference, '&' to ';'; 0 when none
  char bytes[4] = {};
  size_t count = 0;   // bytes of the character in UTF-8
};

// The reference that starts at the '&' at text[p], when it ends with ';',
// names a character a browser reads the same way in text between tags
// (whatever comes before it, and with text[n] on as it is), and is longer
// than that character in UTF-8. `utf8`: whether characters beyond ASCII
// may be written. Numeric references below U+00A0 to letters, digits,
// white space or controls, to surrogates or beyond U+10FFFF are left, and
// so is every named reference not in the table.
DecodedReference DecodeReference(const char* text, size_t p, size_t n, bool utf8);
