// What a message quotes from a file, through the one escaper, so that no text of a file can
// reach a terminal as anything but printable characters; and the control characters a scenario's
// texts are refused for.
#include "runner/shown_text.h"

#include "calls/printable.h"

#include <algorithm>
#include <cstdio>

namespace runner {

std::size_t controlAt(std::string_view text, std::size_t at) {
  const calls::Character character = calls::characterAt(text, at);
  const char32_t point = character.point;
  return point < 0x20 || (point >= 0x7F && point <= 0x9F) ? character.length : 0;
}

std::string codePoint(std::string_view text, std::size_t at, std::size_t length) {
  const unsigned code =
      length == 1 ? static_cast<unsigned char>(text[at]) : static_cast<unsigned char>(text[at + 1]);
  char out[8];
  std::snprintf(out, sizeof out, "U+%04X", code);
  return out;
}

std::string shown(std::string_view text, std::size_t longest, calls::Quoting quoting) {
  // Cut after a whole character, then written as every text of ours is shown.
  std::size_t at = 0;
  while (at < text.size() && at < longest) {
    at += std::max<std::size_t>(calls::characterAt(text, at).length, 1);
  }
  const std::string out = calls::printable(text.substr(0, at), quoting);
  return at < text.size() ? out + "..." : out;
}

std::string shownPath(std::string_view path) {
  return calls::printable(path, calls::Quoting::bare);
}

std::string pointerKey(std::string_view key) {
  if (key.find_first_of("~/") == std::string_view::npos) return shown(key);
  std::string out;
  for (char c : key) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return shown(out);
}

}  // namespace runner
