// A JSON text read into a flat tree for the scenario reader: nlohmann's parser drives it, the
// nodes stand in one vector and every text in one buffer. Keys given twice, nesting deeper than
// any scenario has and numbers too large for the parser are dealt with here; the meaning of the
// values is the reader's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

enum class JsonKind : std::uint8_t { null, boolean, integer, number, string, array, object };

// One value. Its children, if any, follow it; the next sibling stands at end.
struct JsonNode {
  JsonKind kind = JsonKind::null;
  bool truth = false;       // a boolean's value
  std::uint32_t end = 0;    // one past the last node of its subtree
  std::uint32_t keyAt = 0;  // its key in texts, when it is an object's member
  std::uint32_t keyLength = 0;
  std::uint32_t textAt = 0;  // in texts: a string's value, or a number's spelling
  std::uint32_t textLength = 0;
  std::int64_t integer = 0;  // the value of an integer that fits 64 signed bits
};

struct JsonTree {
  std::vector<JsonNode> nodes;  // in document order; the first is the whole document
  std::string texts;            // keys, strings and number spellings, back to back
};

// One value of a tree.
struct JsonValue {
  const JsonTree* tree = nullptr;
  std::uint32_t index = 0;

  const JsonNode& node() const { return tree->nodes[index]; }
  JsonKind kind() const { return node().kind; }
  // A string's value, or the spelling of a number that is not an integer of 64 bits (1e3,
  // 2.5, 1e400, 18446744073709551615): numbers are judged by their exact value.
  std::string_view text() const {
    return std::string_view(tree->texts).substr(node().textAt, node().textLength);
  }
  std::string_view key() const {
    return std::string_view(tree->texts).substr(node().keyAt, node().keyLength);
  }
};

// The elements of an array or the members of an object, in order.
struct JsonChildren {
  struct Iterator {
    const JsonTree* tree;
    std::uint32_t index;
    JsonValue operator*() const { return JsonValue{tree, index}; }
    Iterator& operator++() {
      index = tree->nodes[index].end;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return index != other.index; }
  };
  JsonValue parent;
  Iterator begin() const { return Iterator{parent.tree, parent.index + 1}; }
  Iterator end() const { return Iterator{parent.tree, parent.node().end}; }
};

inline JsonChildren childrenOf(JsonValue value) {
  return JsonChildren{value};
}

// The member of an object under key, if it has one.
std::optional<JsonValue> memberOf(JsonValue object, std::string_view key);

// Where a text is not what the reader can take, and why.
struct JsonFault {
  std::string place;    // a JSON pointer, or "line:column" when the text is not JSON at all
  bool inText = false;  // place is a line and column
  std::string what;
};

// Reads text into tree; on a fault, false with where and why: a key given twice or nesting too
// deep at its pointer, anything the parser cannot read at its line and column.
bool readJson(const std::string& text, JsonTree& tree, JsonFault& fault);

// The whole numbers next below and above a number as spelled in JSON (the same number twice
// when it is whole), or nothing when it lies beyond 18 digits.
struct WholeBounds {
  std::int64_t floor = 0;
  std::int64_t ceiling = 0;
};
std::optional<WholeBounds> boundsOf(std::string_view spelling);

// Text from a file as a message shows it: control characters and bytes that are not UTF-8
// written as escapes, so that none reaches a terminal, and a text longer than longest bytes
// cut short after a character.
std::string shown(std::string_view text, std::size_t longest = 80);
// The length of the control character (U+0000-U+001F, U+007F-U+009F) that starts at text[at]
// in UTF-8, or 0 when none does; and its code point.
std::size_t controlAt(std::string_view text, std::size_t at);
std::string codePoint(std::string_view text, std::size_t at, std::size_t length);
// A key as a JSON pointer spells it ("~" and "/" escaped), shown.
std::string pointerKey(std::string_view key);

}  // namespace runner
