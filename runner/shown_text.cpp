// What a message quotes from a file, through the one escaper, so that no text of a file can
// reach a terminal as anything but printable characters; and the control characters a scenario's
// texts are refused for.
#include "runner/shown_text.h"

#include "calls/printable.h"

#include <algorithm>
#include <cstdio>

namespace runner {

namespace {

// The length of the UTF-8 character that starts at text[at], or 0 for a byte that starts none.
std::size_t characterAt(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  const std::size_t length = byte < 0x80                    ? 1
                             : byte >= 0xC2 && byte <= 0xDF ? 2
                             : byte >= 0xE0 && byte <= 0xEF ? 3
                             : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::size_t controlAt(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x20 || byte == 0x7F) return 1;
  if (byte == 0xC2 && at + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[at + 1]);
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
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
  while (at < text.size() && at < longest) at += std::max<std::size_t>(characterAt(text, at), 1);
  const std::string out = calls::printable(text.substr(0, at), quoting);
  return at < text.size() ? out + "..." : out;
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
