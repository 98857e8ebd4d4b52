// A JSON text read part by part with nlohmann's parser: each member of the top object is handed
// over as nlohmann's own value once it is parsed, and the elements of the arrays named as lists
// one at a time, so that one part is held at once, never the whole document. Keys given twice,
// nesting and parts larger than any scenario has are refused here; what parts mean is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// nlohmann's value with members in file order, and a float type that holds numbers up to about
// 1e4932: with double the parser would give up on 1e400 without saying where it stood.
using Json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool,
                                  std::int64_t, std::uint64_t, long double>;

// Where a part stands in the text.
struct JsonPart {
  bool whole = false;     // the text is no object, and the part is all of it
  std::string_view key;   // the top object's member
  bool listed = false;    // an element of the list under key
  std::size_t index = 0;  // its index in that list
};

// Where a text is not what the reader can take, and why.
struct JsonFault {
  std::string place;    // a JSON pointer, or "line:column" when the text is not JSON at all
  bool inText = false;  // place is a line and column
  std::string what;
};

// Reads one part, and may take what it keeps out of it; a fault ends the reading.
using JsonPartReader = std::function<std::optional<JsonFault>(const JsonPart&, Json&)>;

constexpr std::size_t kDeepest = 32;             // no scenario nests more than 4
constexpr std::size_t kMostValuesInPart = 1024;  // a ped with all its components has under 100

// Reads text part by part. A text that is not JSON is refused as such, at its line and column,
// whatever else is wrong with it; otherwise the first fault in text order, the reader's or this
// layer's, or nothing when every part was read. A number beyond long double is the one fault
// after which the parser reads no further: it is refused where it stands, whatever follows.
std::optional<JsonFault> readJsonParts(const std::string& text,
                                       std::initializer_list<std::string_view> lists,
                                       const JsonPartReader& read);

// A number comes as an integer when the parser reads it as one of 64 signed bits, and otherwise
// (a fraction, an exponent, beyond 64 bits) as its spelling, kept in a binary value, which no
// JSON text makes: numbers are judged by their exact value as spelled.
bool isSpelledNumber(const Json& value);
std::string_view spellingOf(const Json& value);

// The whole numbers next below and above a number as spelled in JSON (the same number twice
// when it is whole), or nothing when it lies beyond 18 digits.
struct WholeBounds {
  std::int64_t floor = 0;
  std::int64_t ceiling = 0;
};
std::optional<WholeBounds> boundsOf(std::string_view spelling);

}  // namespace runner
