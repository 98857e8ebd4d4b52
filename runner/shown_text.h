// Text from a file as a message shows it: control characters and bytes that are not UTF-8
// written as escapes, so that none reaches a terminal, and a long text cut short.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "calls/printable.h"

namespace runner {

// A file's name as every message shows it: escaped like any text from outside, so that a name's
// control bytes never reach a terminal, and never cut.
std::string shownPath(std::string_view path);

// The text escaped, and cut short after a character once it is longer than longest bytes.
std::string shown(std::string_view text, std::size_t longest = 80,
                  calls::Quoting quoting = calls::Quoting::inQuotes);
// The length of the control character (U+0000-U+001F, U+007F-U+009F) that starts at text[at]
// in UTF-8, or 0 when none does; and its code point, as "U+001B".
std::size_t controlAt(std::string_view text, std::size_t at);
std::string codePoint(std::string_view text, std::size_t at, std::size_t length);
// A key as a JSON pointer spells it ("~" and "/" escaped), shown.
std::string pointerKey(std::string_view key);

}  // namespace runner
