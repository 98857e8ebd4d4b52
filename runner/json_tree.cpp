// Reads JSON text into a flat tree with nlohmann's SAX parser. nlohmann's own document costs a
// heap block per key, string and container; here the nodes stand in one vector and the texts in
// one buffer, which halves the time and the memory a large scenario takes to check.
#include "runner/json_tree.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_set>

namespace runner {

namespace {

using Json = nlohmann::json;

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

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The length of the JSON number that starts at text[at], as the parser reads it; 0 for none.
std::size_t numberLength(std::string_view text, std::size_t at) {
  std::size_t end = at;
  auto digits = [&] {
    const std::size_t from = end;
    while (end < text.size() && isDigit(text[end])) ++end;
    return end - from;
  };
  if (end < text.size() && text[end] == '-') ++end;
  if (end < text.size() && text[end] == '0') {
    ++end;
  } else if (digits() == 0) {
    return 0;
  }
  if (end + 1 < text.size() && text[end] == '.' && isDigit(text[end + 1])) {
    ++end;
    digits();
  }
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    const std::size_t mark = end++;
    if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
    if (digits() == 0) end = mark;
  }
  return end - at;
}

// A number's value as significant digits times a power of ten.
struct Decimal {
  bool negative = false;
  std::string digits;         // no leading or trailing zeros; empty for zero
  std::int64_t exponent = 0;  // the value is digits times ten to this power
};

// Reads a number as JSON spells it, but takes any character for the decimal point: the parser
// writes its locale's into the spellings it hands over.
Decimal readDecimal(std::string_view spelling) {
  constexpr std::int64_t kFarthest = std::int64_t{1} << 40;  // beyond any digit count held
  Decimal out;
  std::size_t at = 0;
  if (at < spelling.size() && spelling[at] == '-') {
    out.negative = true;
    ++at;
  }
  std::int64_t fractionDigits = 0;
  bool inFraction = false;
  for (; at < spelling.size() && spelling[at] != 'e' && spelling[at] != 'E'; ++at) {
    if (!isDigit(spelling[at])) {
      inFraction = true;
    } else {
      if (!(out.digits.empty() && spelling[at] == '0')) out.digits += spelling[at];
      if (inFraction) ++fractionDigits;
    }
  }
  std::int64_t power = 0;
  bool negativePower = false;
  if (at < spelling.size()) {
    ++at;
    if (at < spelling.size() && (spelling[at] == '+' || spelling[at] == '-')) {
      negativePower = spelling[at++] == '-';
    }
    for (; at < spelling.size(); ++at)
      power = std::min(kFarthest, power * 10 + (spelling[at] - '0'));
  }
  out.exponent = (negativePower ? -power : power) - fractionDigits;
  while (!out.digits.empty() && out.digits.back() == '0') {
    out.digits.pop_back();
    ++out.exponent;
  }
  return out;
}

std::optional<WholeBounds> boundsOfDecimal(const Decimal& number) {
  if (number.digits.empty()) return WholeBounds{};
  const std::int64_t wholeDigits =
      static_cast<std::int64_t>(number.digits.size()) + number.exponent;
  if (wholeDigits > 18) return std::nullopt;
  std::int64_t truncated = 0;
  for (std::int64_t i = 0; i < wholeDigits; ++i) {
    const auto index = static_cast<std::size_t>(i);
    truncated = truncated * 10 + (index < number.digits.size() ? number.digits[index] - '0' : 0);
  }
  const bool whole = number.exponent >= 0;
  if (number.negative) return WholeBounds{-truncated - (whole ? 0 : 1), -truncated};
  return WholeBounds{truncated, truncated + (whole ? 0 : 1)};
}

// nlohmann's parser gives up on a number too large for a double (1e400) and does not say where
// it stood. Each such number, and each spelled as the marker that stands in for them, is
// swapped for the marker before parsing, padded to the same length so that lines and columns
// stay; their spellings are kept in text order for the document builder.
constexpr std::string_view kHeldNumber = "0e999";

struct HeldNumber {
  std::size_t at;  // byte where it starts
  std::string spelling;
};

std::string swappedForm(const HeldNumber& number) {
  return std::string(kHeldNumber) + std::string(number.spelling.size() - kHeldNumber.size(), ' ');
}

bool holdHugeNumbers(std::string_view text, std::string& swapped, std::vector<HeldNumber>& held) {
  bool inString = false;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
      continue;
    }
    if (c != '-' && !isDigit(c)) continue;
    const std::size_t length = numberLength(text, i);
    if (length == 0) continue;
    const std::string_view number = text.substr(i, length);
    // From 1e308 on: the parser's own limit lies just above it.
    auto huge = [&] {
      if (number.find_first_of("eE") == std::string_view::npos && length < 308) return false;
      const Decimal value = readDecimal(number);
      return !value.digits.empty() &&
             static_cast<std::int64_t>(value.digits.size()) + value.exponent > 308;
    };
    if (number == kHeldNumber || huge()) {
      if (swapped.empty()) swapped = std::string(text);
      held.push_back(HeldNumber{i, std::string(number)});
      swapped.replace(i, length, swappedForm(held.back()));
    }
    i += length - 1;
  }
  return !held.empty();
}

// The parser quotes what it read last, which may be the whole of a long text: the quote is cut
// short, and where a marker stands in it, the file's own spelling shows.
std::string tidied(std::string message, const std::string& lastRead, std::size_t byte,
                   const std::vector<HeldNumber>& held) {
  const std::string quote = "last read: '" + lastRead + "'";
  const std::size_t quoted = message.find(quote);
  if (quoted == std::string::npos) return message;
  std::string fixed = lastRead;
  std::size_t cursor = 0;
  for (const HeldNumber& number : held) {
    if (number.at >= byte || number.at + lastRead.size() < byte) continue;
    const std::size_t found = fixed.find(swappedForm(number), cursor);
    if (found == std::string::npos) continue;
    fixed.replace(found, number.spelling.size(), number.spelling);
    cursor = found + number.spelling.size();
  }
  return message.replace(quoted, quote.size(), "last read: '" + shown(fixed) + "'");
}

// Builds the tree from the parser's events. nlohmann's own builder settles a key given twice
// silently (the last wins), and its way with a parse callback costs the square of an array's
// length; this one refuses the key, keeps numbers that are not 64-bit integers as spelled, and
// refuses nesting deeper than any scenario has.
struct TreeBuilder {
  static constexpr std::size_t kDeepest = 32;
  static constexpr std::uint32_t kKeysScanned = 8;  // beyond these, an object's keys go in a set
  struct Open {
    std::uint32_t node;
    std::uint32_t count = 0;                    // its elements or members so far
    std::unordered_set<std::string> keys = {};  // once it has more than kKeysScanned
  };
  JsonTree& tree;
  std::vector<Open> open;
  std::uint32_t keyAt = 0;  // of the object member whose value comes next
  std::uint32_t keyLength = 0;
  const std::vector<HeldNumber>& held;
  std::size_t nextHeld = 0;
  std::optional<JsonFault> refusal;  // found while parsing
  struct ParseError {
    std::size_t byte;      // where the parser stopped
    std::string lastRead;  // as its message quotes it
    std::string message;
  };
  std::optional<ParseError> parseError;

  std::string_view keyText(std::uint32_t at, std::uint32_t length) const {
    return std::string_view(tree.texts).substr(at, length);
  }
  // The pointer to where the next value goes, or to the key given.
  std::string placeOf(const std::string* key) const {
    std::string place;
    for (std::size_t i = 1; i < open.size(); ++i) {
      const Open& parent = open[i - 1];
      const JsonNode& node = tree.nodes[open[i].node];
      place += "/" + (tree.nodes[parent.node].kind == JsonKind::array
                          ? std::to_string(parent.count - 1)
                          : pointerKey(keyText(node.keyAt, node.keyLength)));
    }
    if (open.empty()) return place;
    const Open& parent = open.back();
    return place + "/" +
           (key != nullptr ? pointerKey(*key)
            : tree.nodes[parent.node].kind == JsonKind::array
                ? std::to_string(parent.count)
                : pointerKey(keyText(keyAt, keyLength)));
  }
  std::uint32_t append(std::string_view text) {
    const auto at = static_cast<std::uint32_t>(tree.texts.size());
    tree.texts.append(text);
    return at;
  }
  JsonNode& add(JsonKind kind) {
    JsonNode node;
    node.kind = kind;
    node.end = static_cast<std::uint32_t>(tree.nodes.size() + 1);
    if (!open.empty()) {
      Open& parent = open.back();
      ++parent.count;
      if (tree.nodes[parent.node].kind == JsonKind::object) {
        node.keyAt = keyAt;
        node.keyLength = keyLength;
      }
    }
    tree.nodes.push_back(node);
    return tree.nodes.back();
  }
  JsonNode& addText(JsonKind kind, std::string_view text) {
    const std::uint32_t at = append(text);
    JsonNode& node = add(kind);
    node.textAt = at;
    node.textLength = static_cast<std::uint32_t>(text.size());
    return node;
  }
  bool begin(JsonKind kind) {
    if (open.size() >= kDeepest) {
      refusal = JsonFault{placeOf(nullptr), false,
                          "nested more than " + std::to_string(kDeepest) +
                              " deep; no part of a scenario nests more than 4"};
      return false;
    }
    add(kind);
    open.push_back(Open{static_cast<std::uint32_t>(tree.nodes.size() - 1)});
    return true;
  }
  bool finish() {
    tree.nodes[open.back().node].end = static_cast<std::uint32_t>(tree.nodes.size());
    open.pop_back();
    return true;
  }

  bool null() {
    add(JsonKind::null);
    return true;
  }
  bool boolean(bool value) {
    add(JsonKind::boolean).truth = value;
    return true;
  }
  bool number_integer(Json::number_integer_t value) {
    add(JsonKind::integer).integer = value;
    return true;
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      addText(JsonKind::number, std::to_string(value));
    } else {
      add(JsonKind::integer).integer = static_cast<std::int64_t>(value);
    }
    return true;
  }
  bool number_float(Json::number_float_t, const std::string& spelling) {
    const bool swapped = spelling == kHeldNumber && nextHeld < held.size();
    addText(JsonKind::number, swapped ? held[nextHeld++].spelling : spelling);
    return true;
  }
  bool string(std::string& value) {
    addText(JsonKind::string, value);
    return true;
  }
  bool binary(Json::binary_t&) { return false; }  // JSON text has none
  bool start_object(std::size_t) { return begin(JsonKind::object); }
  bool key(std::string& name) {
    Open& object = open.back();
    bool repeated = false;
    if (object.count < kKeysScanned) {
      for (std::uint32_t member = object.node + 1; member < tree.nodes.size();
           member = tree.nodes[member].end) {
        const JsonNode& node = tree.nodes[member];
        repeated = repeated || keyText(node.keyAt, node.keyLength) == name;
      }
    } else {
      if (object.keys.empty()) {
        for (std::uint32_t member = object.node + 1; member < tree.nodes.size();
             member = tree.nodes[member].end) {
          const JsonNode& node = tree.nodes[member];
          object.keys.emplace(keyText(node.keyAt, node.keyLength));
        }
      }
      repeated = !object.keys.insert(name).second;
    }
    if (repeated) {
      refusal = JsonFault{placeOf(&name), false, "key given twice"};
      return false;
    }
    keyLength = static_cast<std::uint32_t>(name.size());
    keyAt = append(name);
    return true;
  }
  bool end_object() { return finish(); }
  bool start_array(std::size_t) { return begin(JsonKind::array); }
  bool end_array() { return finish(); }
  bool parse_error(std::size_t byte, const std::string& lastRead,
                   const nlohmann::detail::exception& e) {
    parseError = ParseError{byte, lastRead, e.what()};
    return false;
  }
};

// Where the parser stopped, as line and column counted the way its own messages count them,
// and its words without their "[json.exception...] parse error at ...:" prefix.
JsonFault describeParseError(const std::string& text, std::size_t byte,
                             const std::string& message) {
  const std::size_t counted = std::min(byte, text.size());
  const auto lines =
      std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(counted), '\n');
  const std::size_t lastLine = counted == 0 ? std::string::npos : text.rfind('\n', counted - 1);
  const std::size_t column = lastLine == std::string::npos ? byte : byte - lastLine - 1;
  std::string what = message;
  if (const std::size_t tag = what.find("] "); tag != std::string::npos) what.erase(0, tag + 2);
  if (what.rfind("parse error", 0) == 0) {
    if (const std::size_t colon = what.find(": "); colon != std::string::npos) {
      what.erase(0, colon + 2);
    }
  }
  return JsonFault{std::to_string(lines + 1) + ":" + std::to_string(column), true,
                   "not valid JSON: " + shown(what, what.size())};
}

}  // namespace

// The length of the control character (U+0000-U+001F, U+007F-U+009F) that starts at text[at]
// in UTF-8, or 0 when none does.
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

// Text from the file as a message shows it: control characters and stray bytes written as
// escapes, so that none reaches a terminal, and a long text cut short after a character.
std::string shown(std::string_view text, std::size_t longest) {
  if (text.size() <= longest &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    return std::string(text);
  }
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (at >= longest) return out + "...";
    if (const std::size_t length = controlAt(text, at)) {
      out += "\\u" + codePoint(text, at, length).substr(2);
      at += length;
    } else if (const std::size_t character = characterAt(text, at)) {
      out.append(text.substr(at, character));
      at += character;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[at++]));
      out += escape;
    }
  }
  return out;
}

// A key inside a JSON pointer: "~" and "/" are escaped as the pointer syntax requires.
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

std::optional<WholeBounds> boundsOf(std::string_view spelling) {
  return boundsOfDecimal(readDecimal(spelling));
}

std::optional<JsonValue> memberOf(JsonValue object, std::string_view key) {
  for (JsonValue member : childrenOf(object)) {
    if (member.key() == key) return member;
  }
  return std::nullopt;
}

bool readJson(const std::string& text, JsonTree& tree, JsonFault& fault) {
  // Offsets in the tree are 32 bits; a scenario is far smaller.
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    fault = JsonFault{"/", false, "too large to read"};
    return false;
  }
  std::string swapped;
  std::vector<HeldNumber> held;
  const std::string& parsed = holdHugeNumbers(text, swapped, held) ? swapped : text;
  tree = JsonTree{};
  TreeBuilder builder{tree, {}, 0, 0, held, 0, std::nullopt, std::nullopt};
  const bool parsedWhole = Json::sax_parse(parsed, &builder);
  // The parser takes a NUL byte for the end of the text and would not see what follows it.
  const std::size_t nul = text.find('\0');
  const bool stoppedBefore =
      builder.refusal || (builder.parseError && builder.parseError->byte <= nul);
  if (nul != std::string::npos && !stoppedBefore) {
    fault =
        describeParseError(text, nul + 1, "a NUL byte, which JSON allows only escaped in a string");
    return false;
  }
  if (parsedWhole) return true;
  if (builder.refusal) {
    fault = *builder.refusal;
    if (fault.place.empty()) fault.place = "/";
  } else if (builder.parseError) {
    const TreeBuilder::ParseError& error = *builder.parseError;
    fault = describeParseError(text, error.byte,
                               tidied(error.message, error.lastRead, error.byte, held));
  } else {
    fault = JsonFault{"/", false, "not valid JSON"};
  }
  return false;
}

}  // namespace runner
