/*
 * Escapes text from front to back: printable ASCII and accepted UTF-8 are copied, the rest becomes
 * backslash forms. characterAt decodes one character strictly, standingSequence in the header
 * turns its answer into a length to copy, and putPrintable falls back to a hex escape when that
 * length is 0.
 */
#include "calls/printable.h"

#include <cstdint>

namespace calls {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

// at must lie inside text: the lead byte is read unchecked.
Character characterAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t point = 0;
  if (lead < 0x80) return {1, lead};
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07u;
  } else {
    return {};
  }
  if (text.size() - at < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if (!continuation(byte)) return {};
    // Each continuation adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    point = point << 6 | (byte & 0x3Fu);
  }
  // Overlong forms, surrogates and what lies beyond Unicode.
  const bool shortest = (length == 2 && point >= 0x80) || (length == 3 && point >= 0x800) ||
                        (length == 4 && point >= 0x10000);
  if (!shortest || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return {};
  return {length, point};
}

char* putPrintable(char* out, std::string_view text, Quoting quoting) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\\' || (byte == '"' && quoting == Quoting::inQuotes)) {
      *out++ = '\\';
      *out++ = static_cast<char>(byte);
      ++i;
    } else if (byte >= 0x20 && byte < 0x7F) {
      *out++ = static_cast<char>(byte);
      ++i;
    } else if (const std::size_t length = standingSequence(text, i)) {
      for (std::size_t k = 0; k < length; ++k) *out++ = text[i + k];
      i += length;
    } else {
      *out++ = '\\';
      *out++ = 'x';
      *out++ = kHexDigits[byte >> 4];
      *out++ = kHexDigits[byte & 0xF];
      // Moves on by one byte even when a longer character was turned down: C2 85, the control
      // U+0085, comes out as \xC2\x85, its second byte escaped as a lone continuation.
      ++i;
    }
  }
  return out;
}

namespace {

void appendPrintable(std::string& out, std::string_view text, Quoting quoting) {
  const std::size_t start = out.size();
  // Room for the worst case, four bytes for each one of text; the second resize cuts to what was
  // written.
  out.resize(start + printableBound(text));
  char* end = putPrintable(out.data() + start, text, quoting);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace

std::string printable(std::string_view text, Quoting quoting) {
  std::string out;
  appendPrintable(out, text, quoting);
  return out;
}

}  // namespace calls
