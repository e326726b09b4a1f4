// Character references a browser reads as one character, written instead as
// that character where it is shorter and reads the same in text: ASCII
// punctuation that cannot join into mark-up or another reference in any
// document (& and < only before white space), and in a document known to
// be UTF-8 every character from U+00A0 on.
#pragma once

#include <cstddef>

// The charset a browser reads a document in, as far as it matters here.
enum class Charset {
  kUnknown,      // none declared
  kUtf8,
  kWindows1252,  // also when declared as ISO-8859-1, Latin-1 or US-ASCII
  kOther,        // any other: references stay as written
};

// The charset a byte order mark sets: kUtf8, kOther for UTF-16, or
// kUnknown when there is none.
Charset CharsetOfMark(const char* text, size_t length);

// The charset a <meta> tag's bytes (after its name) declare, by a
// "charset=" in them (the attribute, or within http-equiv's content);
// kUnknown when they declare none. DeclaredCharset (Rewrite.h) finds the
// tag.
Charset CharsetOfMeta(const char* tag, size_t length);

struct DecodedReference {
  size_t length = 0;  // bytes of the reference, '&' to ';'; 0 when none
  char bytes[4] = {};
  size_t count = 0;   // bytes of the character in the document's charset
};

// The reference that starts at the '&' at text[p], when it ends with ';',
// names a character a browser reads the same way in text between tags
// (whatever comes before it, and with text[n] on as it is), and is longer
// than that character written in `charset`: ASCII punctuation that neither
// starts mark-up after a '<' nor joins into another reference, '&' and '<'
// only before white space, and from U+00A0 on what the charset can write
// (UTF-8 all, windows-1252 its 123 characters). Numeric references below
// U+00A0 to letters, digits, white space or controls, to surrogates or
// beyond U+10FFFF are left, and so is every named reference not in the
// table. REQUIRES: charset is not kOther.
DecodedReference DecodeReference(const char* text, size_t p, size_t n, Charset charset);
