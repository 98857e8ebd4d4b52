// Number and string encoding of trace fields: a few stores per character, no allocation.
#include "trace/trace_text.h"

#include <bit>
#include <cstring>

namespace trace {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool standsForItself(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\';
}

}  // namespace

namespace {

// Eight hex digits of a 32-bit value as eight bytes, most significant first in memory: each
// nibble spread into a byte of its own, then turned into its digit, all eight at once. The
// trace writes a word or two per host call, so this is the layer's hottest path.
std::uint64_t hexDigitsOf(std::uint32_t value) {
  std::uint64_t x = value;
  x = ((x & 0xFFFF0000) << 16) | (x & 0xFFFF);
  x = ((x & 0x0000FF000000FF00) << 8) | (x & 0x000000FF000000FF);
  x = ((x & 0x00F000F000F000F0) << 4) | (x & 0x000F000F000F000F);
  const std::uint64_t aboveNine = ((x + 0x0606060606060606) >> 4) & 0x0101010101010101;
  x += 0x3030303030303030 + aboveNine * ('a' - '0' - 10);
  if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
  return x;
}

}  // namespace

// All sixteen digits of the value shifted up by its leading zero digits, of which only the
// first `digits` count: no loop and no copy of a varying length.
char* putHex(char* out, std::uint64_t value) {
  const int digits = value == 0 ? 1 : (67 - std::countl_zero(value)) / 4;
  putHex16(out, value << (4 * (16 - digits)));
  return out + digits;
}

char* putHex16(char* out, std::uint64_t value) {
  const std::uint64_t high = hexDigitsOf(static_cast<std::uint32_t>(value >> 32));
  const std::uint64_t low = hexDigitsOf(static_cast<std::uint32_t>(value));
  std::memcpy(out, &high, 8);
  std::memcpy(out + 8, &low, 8);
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
