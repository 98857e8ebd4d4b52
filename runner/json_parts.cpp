// Drives nlohmann's SAX parser and builds nlohmann's own values one part at a time. Above and
// between the parts only the path is kept (the open containers, their counts and keys), so that
// a place can be named; the parts themselves go to the reader as soon as they are complete.
// Built here from the SAX events, since nlohmann's own builder with a callback drops a number's
// spelling, which the exact judging of whole numbers below needs.
#include "runner/json_parts.h"

#include <algorithm>
#include <unordered_set>

#include "runner/shown_text.h"

namespace runner {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A number's value as significant digits times a power of ten. By hand, since nlohmann reads a
// fraction as a long double, which takes 100000.0000000000000001 for the whole 100000.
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

Json spelled(std::string_view spelling) {
  return Json::binary(std::vector<std::uint8_t>(spelling.begin(), spelling.end()));
}

// One array or object the parser is inside.
// An object in a part may hold up to kMostValuesInPart keys, each as long as the file allows: a
// scan of them all for each new one would take seconds for a hostile 64 MiB file.
struct Open {
  static constexpr std::size_t kKeysScanned = 8;  // beyond these, an object's keys go in a set
  bool array = false;
  Json* built = nullptr;               // the value it is, when it lies in a part
  std::size_t count = 0;               // its elements or members so far
  std::string key = {};                // the member being read
  std::vector<std::string> keys = {};  // an object's keys, when it is not built
  std::unordered_set<std::string> manyKeys = {};

  // False for a key the object already has.
  bool isNewKey(const std::string& name) {
    if (count < kKeysScanned) {
      if (built != nullptr) {
        const auto& members = built->get_ref<const Json::object_t&>();
        return std::none_of(members.begin(), members.end(),
                            [&](const auto& member) { return member.first == name; });
      }
      if (std::find(keys.begin(), keys.end(), name) != keys.end()) return false;
      keys.push_back(name);
      return true;
    }
    if (manyKeys.empty()) {
      if (built != nullptr) {
        for (const auto& member : built->get_ref<const Json::object_t&>()) {
          manyKeys.insert(member.first);
        }
      } else {
        manyKeys.insert(keys.begin(), keys.end());
      }
    }
    return manyKeys.insert(name).second;
  }
};

// The parser's events, turned into parts. After the first fault nothing more is built or read,
// but the parser goes on to the end, since a text that is not JSON is refused as such.
struct PartBuilder {
  std::initializer_list<std::string_view> lists;
  const JsonPartReader& read;
  std::vector<Open> open;
  bool inPart = false;
  std::string partKey;  // what place.key views: the path's own keys move as it grows
  JsonPart place;
  Json part;
  std::vector<Json*> building;  // the part's open containers, innermost last
  std::size_t values = 0;       // in the part so far
  std::optional<JsonFault> fault;
  struct ParseError {
    std::size_t byte;      // where the parser stopped
    std::string lastRead;  // as its message quotes it
    std::string message;
  };
  std::optional<ParseError> parseError;

  // The steps to the innermost open container.
  std::string pathToLast() const {
    std::string path;
    for (std::size_t i = 0; i + 1 < open.size(); ++i) {
      path += "/" + (open[i].array ? std::to_string(open[i].count - 1) : pointerKey(open[i].key));
    }
    return path;
  }
  // Where the next value goes.
  std::string placeOfNext() const {
    if (open.empty()) return "";
    return pathToLast() + "/" +
           (open.back().array ? std::to_string(open.back().count) : pointerKey(open.back().key));
  }
  std::string placeOfPart() const {
    if (place.whole) return "";
    const std::string member = "/" + pointerKey(place.key);
    return place.listed ? member + "/" + std::to_string(place.index) : member;
  }
  void fail(std::string where, std::string what) {
    fault = JsonFault{where.empty() ? "/" : std::move(where), false, std::move(what)};
  }
  bool isList(std::string_view key) const {
    return std::find(lists.begin(), lists.end(), key) != lists.end();
  }

  // Where the next value goes: into the part being built, or as a new part.
  Json* slotForNext() {
    if (inPart) {
      if (++values > kMostValuesInPart) {
        fail(placeOfPart(), "holds more than " + std::to_string(kMostValuesInPart) +
                                " values, more than any part of a scenario");
        return nullptr;
      }
      Json& container = *building.back();
      ++open.back().count;
      if (container.is_array()) {
        auto& elements = container.get_ref<Json::array_t&>();
        elements.emplace_back();
        return &elements.back();
      }
      // The key is known to be new: the map's own insertion would search it all again.
      auto& members = container.get_ref<Json::object_t&>();
      members.Container::emplace_back(open.back().key, Json());
      return &members.back().second;
    }
    place = JsonPart{};
    if (open.empty()) {
      place.whole = true;
    } else {
      partKey = open.front().key;
      place.key = partKey;
      place.listed = open.size() == 2;
      place.index = open.back().count;
      ++open.back().count;
    }
    inPart = true;
    values = 1;
    return &part;
  }
  void finishPart() {
    inPart = false;
    building.clear();
    if (auto refusal = read(place, part)) fault = std::move(refusal);
  }
  bool scalar(Json value) {
    if (fault) return true;
    Json* slot = slotForNext();
    if (slot == nullptr) return true;
    *slot = std::move(value);
    if (building.empty()) finishPart();
    return true;
  }
  bool begin(bool array) {
    if (fault) return true;
    if (open.size() >= kDeepest) {
      fail(placeOfNext(), "nested more than " + std::to_string(kDeepest) +
                              " deep; no part of a scenario nests more than 4");
      return true;
    }
    // The top object and the lists in it are never built: only their parts are.
    const bool above = !inPart && ((open.empty() && !array) ||
                                   (open.size() == 1 && array && isList(open.front().key)));
    if (above) {
      if (!open.empty()) ++open.back().count;
      open.push_back(Open{array});
      return true;
    }
    Json* slot = slotForNext();
    if (slot == nullptr) return true;
    // A part like the last (the next ped, the next event) takes over its emptied container,
    // and with it the room it has; any other has room for what a ped or an event holds.
    if (slot == &part && array && part.is_array()) {
      part.get_ref<Json::array_t&>().clear();
    } else if (slot == &part && !array && part.is_object()) {
      part.get_ref<Json::object_t&>().clear();
    } else if (array) {
      *slot = Json::array();
      slot->get_ref<Json::array_t&>().reserve(4);
    } else {
      *slot = Json::object();
      slot->get_ref<Json::object_t&>().reserve(8);
    }
    building.push_back(slot);
    open.push_back(Open{array, slot});
    return true;
  }
  bool end() {
    if (fault) return true;
    open.pop_back();
    if (inPart) {
      building.pop_back();
      if (building.empty()) finishPart();
    }
    return true;
  }

  bool null() { return scalar(Json()); }
  bool boolean(bool value) { return scalar(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return scalar(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) {
    if (value > static_cast<Json::number_unsigned_t>(INT64_MAX)) {
      return scalar(spelled(std::to_string(value)));
    }
    return scalar(Json(static_cast<Json::number_integer_t>(value)));
  }
  bool number_float(Json::number_float_t, const std::string& spelling) {
    return scalar(spelled(spelling));
  }
  // Copied, not moved: the text is the parser's own buffer, which would have to grow again.
  bool string(std::string& value) { return scalar(Json(value)); }
  bool binary(Json::binary_t&) { return false; }  // JSON text has none
  bool start_object(std::size_t) { return begin(false); }
  bool key(std::string& name) {
    if (fault) return true;
    if (!open.back().isNewKey(name)) {
      fail(pathToLast() + "/" + pointerKey(name), "key given twice");
      return true;
    }
    open.back().key = name;
    return true;
  }
  bool end_object() { return end(); }
  bool start_array(std::size_t) { return begin(true); }
  bool end_array() { return end(); }
  bool parse_error(std::size_t byte, const std::string& lastRead,
                   const nlohmann::detail::exception& e) {
    constexpr int kNumberOverflow = 406;
    if (e.id != kNumberOverflow) {
      parseError = ParseError{byte, lastRead, e.what()};
    } else if (!fault) {
      // Beyond even long double, and the parser reads no further: refused where it stands. The
      // part around it is not whole, so its reader never sees it.
      fail(placeOfNext(), "the number " + shown(lastRead) + " is beyond any a scenario holds");
    }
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
                   "not valid JSON: " + what};
}

// The parser quotes what it read last, which may be the whole of a long text: the quote is cut
// short and escaped. The rest of its words are its own; should the quote not be found, the whole
// message is shown escaped instead.
std::string tidied(std::string message, const std::string& lastRead) {
  const std::string quote = "last read: '" + lastRead + "'";
  const std::size_t quoted = message.find(quote);
  if (quoted == std::string::npos) return shown(message, message.size());
  return message.replace(quoted, quote.size(),
                         "last read: '" + shown(lastRead, 80, calls::Quoting::bare) + "'");
}

}  // namespace

std::optional<JsonFault> readJsonParts(const std::string& text,
                                       std::initializer_list<std::string_view> lists,
                                       const JsonPartReader& read) {
  PartBuilder builder{lists, read, {}, false, {}, {}, {}, {}, 0, std::nullopt, std::nullopt};
  builder.open.reserve(kDeepest + 1);
  Json::sax_parse(text, &builder);
  // The parser takes a NUL byte for the end of the text and would not see what follows it.
  const std::size_t nul = text.find('\0');
  const bool stoppedBefore = builder.parseError && builder.parseError->byte <= nul;
  if (nul != std::string::npos && !stoppedBefore) {
    return describeParseError(text, nul + 1,
                              "a NUL byte, which JSON allows only escaped in a string");
  }
  if (builder.parseError) {
    const PartBuilder::ParseError& error = *builder.parseError;
    return describeParseError(text, error.byte, tidied(error.message, error.lastRead));
  }
  return builder.fault;
}

bool isSpelledNumber(const Json& value) {
  return value.is_binary();
}

std::string_view spellingOf(const Json& value) {
  const auto& bytes = value.get_binary();
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::optional<WholeBounds> boundsOf(std::string_view spelling) {
  const Decimal number = readDecimal(spelling);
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

}  // namespace runner
