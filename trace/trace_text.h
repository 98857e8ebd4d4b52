// The characters of a trace's fields, written straight into a caller's buffer so that the
// recording layer neither allocates nor formats through the C library: numbers in hex and
// decimal, and strings in quotes with their escapes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trace {

// Enough room for any one number these write.
inline constexpr std::size_t kMaxNumberChars = 20;

// Lower-case hex without leading zeros ("0" for zero). It stores sixteen bytes at out whatever
// the number of digits, so out must have room for them.
char* putHex(char* out, std::uint64_t value);
// All sixteen hex digits, as native hashes are written.
char* putHex16(char* out, std::uint64_t value);
char* putDecimal(char* out, std::uint64_t value);
char* putSigned(char* out, std::int64_t value);

// A string's bytes between double quotes: printable ASCII stands for itself but for '"' and '\',
// which are escaped with '\'; every other byte is written as \xHH.
inline constexpr std::size_t kMaxEscapedByteChars = 4;
char* putEscapedByte(char* out, unsigned char byte);
// The length of the escaped form of a NUL-terminated string, quotes included.
std::size_t quotedLength(const char* text);

}  // namespace trace
