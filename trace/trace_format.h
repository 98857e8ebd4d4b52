// What every trace line rests on, shared by the recording layer that writes traces and the
// reader that reads them: the format version, the limits, and which natives pass strings,
// out-values and text instead of plain words (docs/trace-format.md).
#pragma once

#include <cstddef>
#include <cstdint>

namespace trace {

inline constexpr int kFormatVersion = 1;
inline constexpr char kMagic[] = "twinholster-trace";

// No line is longer than this, its line feed excluded: the recording ends rather than write one,
// and the reader refuses one, so that reading never holds more than a line of a tick.
inline constexpr std::size_t kMaxLineBytes = 1 << 20;
// The most argument words one native call can carry in a trace.
inline constexpr std::size_t kMaxArguments = 32;
// The recording's default size cap, the closing line included.
inline constexpr std::uint64_t kDefaultSizeCap = std::uint64_t{256} << 20;

// The three natives whose pointers are recorded by what they point to.
inline constexpr std::uint64_t kHashOfName = 0xFD340785ADF8CFB7;      // argument 1: a string
inline constexpr std::uint64_t kPedComponentAt = 0xA9C28516A6DC9D56;  // arguments 3-6: out-values
inline constexpr std::uint64_t kWeaponNameOf = 0x89CF5FF3D363311E;    // answer: a text

// What an argument word of a native is to the trace.
enum class WordRole {
  value,       // recorded as the word
  string,      // a pointer to a NUL-terminated string, recorded by its content
  outPointer,  // a pointer to a 64-bit out-value, recorded by what the host wrote there
};

constexpr WordRole wordRole(std::uint64_t nativeHash, std::size_t index) {
  if (nativeHash == kHashOfName && index == 0) return WordRole::string;
  if (nativeHash == kPedComponentAt && index >= 2 && index <= 5) return WordRole::outPointer;
  return WordRole::value;
}

// Whether the result slot holds the address of a text, recorded as the text (or null).
constexpr bool answersWithText(std::uint64_t nativeHash) {
  return nativeHash == kWeaponNameOf;
}

}  // namespace trace
