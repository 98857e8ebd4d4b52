// Number and string encoding of trace fields: a few stores per character, no allocation.
#include "trace/trace_text.h"

#include <bit>

namespace trace {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool standsForItself(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\';
}

}  // namespace

char* putHex(char* out, std::uint64_t value) {
  const int digits = value == 0 ? 1 : (67 - std::countl_zero(value)) / 4;
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = kHexDigits[value & 0xF];
    value >>= 4;
  }
  return out + digits;
}

char* putHex16(char* out, std::uint64_t value) {
  for (int i = 15; i >= 0; --i) {
    out[i] = kHexDigits[value & 0xF];
    value >>= 4;
  }
  return out + 16;
}

char* putDecimal(char* out, std::uint64_t value) {
  char reversed[kMaxNumberChars];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) *out++ = reversed[--count];
  return out;
}

char* putSigned(char* out, std::int64_t value) {
  if (value >= 0) return putDecimal(out, static_cast<std::uint64_t>(value));
  *out++ = '-';
  // Negated in unsigned arithmetic, so that the most negative value survives.
  return putDecimal(out, std::uint64_t{0} - static_cast<std::uint64_t>(value));
}

char* putEscapedByte(char* out, unsigned char byte) {
  if (standsForItself(byte)) {
    *out++ = static_cast<char>(byte);
  } else if (byte == '"' || byte == '\\') {
    *out++ = '\\';
    *out++ = static_cast<char>(byte);
  } else {
    *out++ = '\\';
    *out++ = 'x';
    *out++ = kHexDigits[byte >> 4];
    *out++ = kHexDigits[byte & 0xF];
  }
  return out;
}

std::size_t quotedLength(const char* text) {
  std::size_t length = 2;
  for (const char* at = text; *at != '\0'; ++at) {
    const auto byte = static_cast<unsigned char>(*at);
    length += standsForItself(byte) ? 1u : (byte == '"' || byte == '\\') ? 2u : 4u;
  }
  return length;
}

}  // namespace trace
