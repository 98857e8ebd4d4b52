// The one escaper: how text that came from outside (the plugin, the game, a trace, a scenario)
// is written wherever a person or a terminal reads it, and how a trace writes its strings. No
// control byte (C0, DEL, C1) survives it, and its form reads back exactly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace calls {

// Printable ASCII and well-formed UTF-8 above U+009F stand for themselves, but for '\', written
// \\, and, where the text stands between quotes, '"', written \"; every other byte is written
// \xHH.
enum class Quoting : bool { inQuotes, bare };
std::string printable(std::string_view text, Quoting quoting = Quoting::inQuotes);
// The same into a buffer with room for printableBound(text) bytes; returns the end.
char* putPrintable(char* out, std::string_view text, Quoting quoting = Quoting::inQuotes);
constexpr std::size_t printableBound(std::string_view text) {
  return 4 * text.size();
}

// The well-formed UTF-8 character at text[at], ASCII included: its length and code point. Length
// 0 for a byte that starts none (a continuation, a cut, overlong or surrogate form, or a code
// point past U+10FFFF).
struct Character {
  std::size_t length = 0;
  char32_t point = 0;
};
Character characterAt(std::string_view text, std::size_t at);

// The length of the character at text[at] when it stands for itself (U+00A0 and above), else 0.
inline std::size_t standingSequence(std::string_view text, std::size_t at) {
  const Character character = characterAt(text, at);
  return character.point >= 0xA0 ? character.length : 0;
}

}  // namespace calls
