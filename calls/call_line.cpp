// The line's fields, each written by the kind its place has in the boundary's rows, and read
// back by the same rules. A line is accepted only in the one form a writer gives it.
#include "calls/call_line.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "boundary/host_types.h"
#include "calls/printable.h"

namespace calls {

namespace {

using boundary::Kind;

// How a 32-bit field reads best; any word with a nonzero high half is written whole, in hex.
enum class Shape : std::uint8_t { word, signed32, unsigned32, hash, float32, text, out };

// Turns the kind a native's row gives an argument or result into the way it is written and read.
// Kind::none ends up as a plain word.
Shape shapeOf(Kind kind) {
  switch (kind) {
    case Kind::handle:
    case Kind::integer:
      return Shape::signed32;
    case Kind::hash:
      return Shape::hash;
    case Kind::float32:
      return Shape::float32;
    case Kind::truth:
      return Shape::unsigned32;
    case Kind::text:
      return Shape::text;
    case Kind::out:
      return Shape::out;
    case Kind::none:
      break;
  }
  return Shape::word;
}

// The shapes of a host record's words: its row's parameters that are not addresses (those the
// record holds by what they point to), signed or unsigned as their types are, and how many bits
// each word can have: an unsigned type's own, 32 for a signed one, whose word is its 32 bits.
struct WordShapes {
  std::array<Shape, kMostWords> shapes{};
  std::array<std::uint8_t, kMostWords> bits{};
  std::size_t count = 0;
};

template <typename Parameter>
constexpr void addShape(WordShapes& out) {
  // Addresses take no slot, so positions here match call.words and not the parameter list: for
  // (int*, int) the int is at index 0.
  if constexpr (!std::is_pointer_v<Parameter>) {
    static_assert(std::is_integral_v<Parameter> && sizeof(Parameter) <= 4,
                  "a host parameter the log cannot write as a 32-bit number");
    out.shapes[out.count] = std::is_signed_v<Parameter> ? Shape::signed32 : Shape::unsigned32;
    // A uint8_t gets 8 bits, so parseArguments refuses 256 for it. An int8_t gets 32, because its
    // -1 is the word 0xFFFFFFFF.
    out.bits[out.count] = std::is_signed_v<Parameter> ? 32 : sizeof(Parameter) * 8;
    ++out.count;
  }
}

template <typename... Parameters>
constexpr WordShapes wordShapes(void (*)(Parameters...)) {
  // Only the type of the pointer matters: makeHostShapes passes null, and the parameter list is
  // deduced from it. The fold adds the shapes in declaration order.
  WordShapes out;
  (addShape<Parameters>(out), ...);
  return out;
}

constexpr std::array<WordShapes, kCallKinds> makeHostShapes() {
  // Each row of the included file expands to one assignment at its CallKind's index. A kind with
  // no row keeps a count of 0.
  std::array<WordShapes, kCallKinds> shapes{};
  // The parameters are the row's own parentheses, so they cannot stand in more.
  // NOLINTBEGIN(bugprone-macro-parentheses)
#define TWINHOLSTER_CALL_RECORD(name, parameters)    \
  shapes[static_cast<std::size_t>(CallKind::name)] = \
      wordShapes(static_cast<void(*) parameters>(nullptr));
#include "calls/call_records.def"
  // NOLINTEND(bugprone-macro-parentheses)
  return shapes;
}

// Built at compile time, so a row with a parameter type addShape can't take stops the build.
constexpr auto kHostShapes = makeHostShapes();

// The writer and the parser both choose an argument's shape here, so a field is read by the rule
// that wrote it. Changing a shape changes which lines parseLine accepts.
Shape argumentShape(const Call& call, std::size_t i) {
  if (!isNative(call.kind)) {
    const WordShapes& host = kHostShapes[static_cast<std::size_t>(call.kind)];
    return i < host.count ? host.shapes[i] : Shape::word;
  }
  // The index isn't checked against the row, so a row that fittingRow returns must have an entry
  // for each of the call's words.
  if (const boundary::NativeRow* row = fittingRow(call)) return shapeOf(row->arguments[i]);
  return Shape::word;
}

Shape resultShape(const Call& call) {
  if (const std::optional<boundary::Native> native = nativeOf(call.kind)) {
    return shapeOf(boundary::rowOf(*native).result);
  }
  return Shape::word;
}

// Other host calls get no " -> " part: putLine leaves their result out, and parseAnswer takes
// nothing for them.
bool hasAnswer(CallKind kind) {
  return isNative(kind) || kind == CallKind::worldGetAllPeds;
}

// --- writing -------------------------------------------------------------------------------

template <std::size_t N>
char* put(char* out, const char (&literal)[N]) {
  // N counts the literal's terminating zero, which is left out. None of these writers checks for
  // room: the buffer must hold at least lineBound bytes.
  std::memcpy(out, literal, N - 1);
  return out + N - 1;
}

char* put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* putUnsigned(char* out, std::uint64_t value) {
  // Twenty characters hold the largest 64-bit value, and in putSigned the smallest one with its
  // minus sign.
  return std::to_chars(out, out + 20, value).ptr;
}

char* putSigned(char* out, std::int64_t value) {
  return std::to_chars(out, out + 20, value).ptr;
}

char* putHex(char* out, std::uint64_t value, int digits = 0) {
  out = put(out, "0x");
  char* end = std::to_chars(out, out + 16, value, 16).ptr;
  const auto written = static_cast<int>(end - out);
  // With digits at 4, 0xAB is first written as two characters; they move right by two and zeros
  // fill the gap, giving 0x00AB. The default of 0 never pads.
  if (written < digits) {
    const auto pad = static_cast<std::size_t>(digits - written);
    std::memmove(out + pad, out, static_cast<std::size_t>(written));
    std::memset(out, '0', pad);
    end += pad;
  }
  // std::to_chars writes lower-case digits. The log's form is upper case, and since parseLine
  // compares whole lines, this decides which spelling is accepted.
  for (char* c = out; c != end; ++c) {
    if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
  }
  return end;
}

// A word as such: small ones read better in decimal.
char* putWord(char* out, std::uint64_t word) {
  // 65535 is written in decimal and 65536 as 0x10000.
  return word < 0x10000 ? putUnsigned(out, word) : putHex(out, word);
}

// Whether a float is n / 2^s with |n| below 2^24 and s at most 10, whose decimal form is short
// and exact; writes it when it is.
bool putShortFloat(char*& out, std::uint32_t bits) {
  const float value = std::bit_cast<float>(bits);
  // Negative zero is turned away because the integer steps below would lose its sign; putShaped
  // then writes it as 0x80000000.
  if (!std::isfinite(value) || (value == 0.0f && std::signbit(value))) return false;
  double scaled = static_cast<double>(value);
  int shift = 0;
  // Doubling a double here is exact, so the loop finds the smallest shift that makes the value
  // whole: 0.0625 becomes 1 after four steps. 0.1f is still not whole after ten and is refused.
  while (scaled != std::floor(scaled) && shift < 10) {
    scaled *= 2;
    ++shift;
  }
  // Nothing has been written yet when this returns false, so putShaped can start the hex form at
  // the same place.
  if (scaled != std::floor(scaled) || std::fabs(scaled) >= 16777216.0) return false;
  auto whole = static_cast<std::int64_t>(scaled);
  if (whole < 0) *out++ = '-';
  const std::uint64_t magnitude = static_cast<std::uint64_t>(whole < 0 ? -whole : whole);
  out = putUnsigned(out, magnitude >> shift);
  // For -2.5 the scaled value is -5 with shift 1: the magnitude 5 gives the whole part 5 >> 1 = 2
  // and the fraction 5 & 1 = 1, which times 5 is the digit 5.
  std::uint64_t fraction = magnitude & ((std::uint64_t{1} << shift) - 1);
  if (fraction == 0) return true;
  // fraction / 2^shift = fraction * 5^shift / 10^shift: exactly `shift` decimal digits.
  for (int i = 0; i < shift; ++i) fraction *= 5;
  char digits[12];
  // Filled from the right over exactly shift places, so leading zeros survive: 1/16 gives 1 * 625
  // over four places, hence 0625 and not 625.
  for (int i = shift - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  int used = shift;
  while (used > 0 && digits[used - 1] == '0') --used;
  *out++ = '.';
  out = put(out, std::string_view(digits, static_cast<std::size_t>(used)));
  return true;
}

char* putShaped(char* out, Shape shape, std::uint64_t word) {
  // A word with high bits is written whole whatever its shape, because the cast to 32 bits below
  // would silently drop them.
  if (shape == Shape::word || (word >> 32) != 0) return putWord(out, word);
  const auto low = static_cast<std::uint32_t>(word);
  switch (shape) {
    case Shape::signed32:
      return putSigned(out, static_cast<std::int32_t>(low));
    case Shape::unsigned32:
      return putUnsigned(out, low);
    case Shape::hash:
      // Zero has one spelling: 0x0 would parse to the same word but fail parseLine's comparison.
      return low == 0 ? put(out, "0") : putHex(out, low);
    case Shape::float32:
      // A float without a short exact form is written as its bit pattern in hex, so that no value
      // is rounded in the log.
      if (putShortFloat(out, low)) return out;
      return putHex(out, low);
    default:
      return putWord(out, word);
  }
}

char* putQuoted(char* out, std::string_view text) {
  *out++ = '"';
  out = putPrintable(out, text);
  *out++ = '"';
  return out;
}

char* putHandles(char* out, std::span<const std::int32_t> handles) {
  *out++ = '[';
  for (std::size_t i = 0; i < handles.size(); ++i) {
    if (i != 0) *out++ = ' ';
    out = putSigned(out, handles[i]);
  }
  *out++ = ']';
  return out;
}

char* putModule(char* out, const Call& call) {
  // The plugin's own module is written without its address, so a parsed line doesn't bring that
  // address back.
  if (call.module == Identity::own) return put(out, "own module");
  return putWord(put(out, "module "), call.moduleAddress);
}

char* putHandler(char* out, const Call& call) {
  switch (call.handler) {
    case Identity::own:
      return put(out, "own handler");
    case Identity::other:
      return put(out, "other handler");
    case Identity::none:
      break;
  }
  return put(out, "no handler");
}

char* putDescription(char* out, const Call& call) {
  if (call.kind == CallKind::unknownNative) {
    // All 16 digits are written, leading zeros included, because parseName demands exactly that
    // many.
    out = putHex(put(out, "native "), call.hash, 16);
  } else {
    out = put(out, callName(call.kind));
  }
  *out++ = '(';
  // A registration shows whose module or handler it names here, where other calls show their
  // arguments.
  if (call.kind == CallKind::scriptRegister || call.kind == CallKind::scriptUnregister) {
    out = putModule(out, call);
  } else if (call.kind == CallKind::keyboardHandlerRegister ||
             call.kind == CallKind::keyboardHandlerUnregister) {
    out = putHandler(out, call);
  }
  for (std::size_t i = 0; i < call.wordCount; ++i) {
    if (i != 0) out = put(out, ", ");
    const Shape shape = argumentShape(call, i);
    // Only whether the address was null is logged, not its value: a string argument shows
    // call.text and an out-argument just the word out. Reading such a line back gives the word 1.
    if (shape == Shape::text) {
      out = call.words[i] == 0 ? put(out, "null") : putQuoted(out, call.text);
    } else if (shape == Shape::out) {
      out = put(out, call.words[i] == 0 ? std::string_view("null") : "out");
    } else {
      out = putShaped(out, shape, call.words[i]);
    }
  }
  *out++ = ')';
  return out;
}

char* putContext(char* out, const Call& call) {
  // The usual context is left out, and parseContext puts it back when it finds no " from ".
  if (call.from == homeOf(call.kind)) return out;
  return put(put(out, " from "), contextName(call.from));
}

}  // namespace

std::size_t lineBound(const Call& call) {
  // The tick, the name, sixteen words written whole, the answer, four out-values, the context.
  constexpr std::size_t kFixed = 32 + 48 + kMostWords * 20 + 48 + 4 * 20 + 40;
  // The longest handle, -2147483648, takes eleven characters, and the twelfth is for the space
  // between handles. Any field added to putLine must be counted in this bound, since the writers
  // don't check for room.
  return kFixed + 2 + printableBound(call.text) + 12 * (call.listed.size() + call.beyond.size());
}

// Writes the parts in the order parseLine takes them: tick, call, answer, out-values, context. It
// returns the end of what it wrote and adds neither a newline nor a terminating zero.
char* putLine(char* out, const Call& call) {
  out = putSigned(put(out, "tick "), call.tick);
  out = putDescription(put(out, "  "), call);
  if (hasAnswer(call.kind)) {
    out = put(out, " -> ");
    if (call.kind == CallKind::worldGetAllPeds) {
      out = putShaped(out, Shape::signed32, call.result);
      out = putHandles(put(out, " "), call.listed);
      // An empty second list is left out altogether, so a line that spells out " beyond []" parses
      // but is refused as not canonical.
      if (!call.beyond.empty()) out = putHandles(put(out, " beyond "), call.beyond);
    } else if (resultShape(call) == Shape::text) {
      out = call.result == 0 ? put(out, "null") : putQuoted(out, call.text);
    } else {
      out = putShaped(out, resultShape(call), call.result);
    }
  }
  const std::size_t outs = outsGiven(call).count;
  if (outs > 0) out = put(out, " out");
  for (std::size_t i = 0; i < outs; ++i) out = putWord(put(out, " "), call.out[i]);
  return putContext(out, call);
}

void appendLine(std::string& out, const Call& call) {
  const std::size_t start = out.size();
  // Grown to the upper bound first so that putLine can write straight into the buffer, then cut to
  // what was written. Text already in out stays in front.
  out.resize(start + lineBound(call));
  char* end = putLine(out.data() + start, call);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string formatLine(const Call& call) {
  std::string out;
  appendLine(out, call);
  return out;
}

std::string describeCall(const Call& call) {
  // The tick, answer and out-values are left out of a description, so the bound for a whole line
  // is more than enough.
  std::string out(lineBound(call), '\0');
  char* end = putContext(putDescription(out.data(), call), call);
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

// --- reading -------------------------------------------------------------------------------

namespace {

struct Reader {
  std::string_view rest;
  std::string& error;

  // The first message stays, so the one from the place closest to the trouble isn't replaced by a
  // caller's. Returning false lets callers fail and return in one statement.
  bool fail(std::string what) {
    if (error.empty()) error = std::move(what);
    return false;
  }
  bool take(std::string_view literal) {
    // A mismatch leaves rest as it was, so callers can try one literal after another. substr
    // shortens itself when less text is left.
    if (rest.substr(0, literal.size()) != literal) return false;
    rest.remove_prefix(literal.size());
    return true;
  }
  bool expect(std::string_view literal, const char* where) {
    if (take(literal)) return true;
    return fail("'" + std::string(literal) + "' expected " + where + ", found " + excerpt());
  }
  std::string excerpt() const {
    if (rest.empty()) return "the end of the line";
    std::string shown = "'" + printable(rest.substr(0, 24));
    return shown + (rest.size() > 24 ? "...'" : "'");
  }
  // The characters up to the next of the stops (or the end of the line).
  std::string_view token(std::string_view stops) {
    // With no stop ahead, find_first_of gives npos and min turns it into the rest of the line. The
    // stop itself isn't consumed.
    const std::size_t end = std::min(rest.find_first_of(stops), rest.size());
    const std::string_view out = rest.substr(0, end);
    rest.remove_prefix(end);
    return out;
  }
};

bool decimalDigits(std::string_view field) {
  return !field.empty() && field.find_first_not_of("0123456789") == std::string_view::npos;
}

bool parseUnsigned(std::string_view digits, std::uint64_t& value, int base = 10) {
  if (digits.empty()) return false;
  const auto [end, fault] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // The end must be reached as well, so 12a is refused. std::from_chars takes no sign into an
  // unsigned value, no 0x prefix, and reports overflow as a fault.
  return fault == std::errc() && end == digits.data() + digits.size();
}

// A number as one of the shapes writes it; the canonical check at the end refuses any other
// spelling of the same value.
bool parseShaped(Reader& in, Shape shape, std::uint64_t& word, const std::string& what) {
  // The stops are what can follow a number: a comma or parenthesis among arguments, a bracket in a
  // handle list, a space elsewhere.
  const std::string_view field = in.token(",) ]");
  // Hex is taken for every shape, since a word with high bits is written that way whatever its
  // shape. 18 characters are 0x and 16 digits. A signed 0x5 passes here and is refused by
  // parseLine, because it would be written 5.
  if (field.substr(0, 2) == "0x") {
    if (field.size() > 18 || !parseUnsigned(field.substr(2), word, 16)) {
      return in.fail(what + " '" + printable(field) + "' is not a word of 1 to 16 hex digits");
    }
    return true;
  }
  const bool negative = !field.empty() && field.front() == '-';
  const std::string_view digits = negative ? field.substr(1) : field;
  if (shape == Shape::float32) {
    const std::size_t point = digits.find('.');
    std::uint64_t whole = 0;
    std::uint64_t fraction = 0;
    const std::string_view fractionDigits =
        point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
    // The limits follow putShortFloat, which writes at most ten decimals and a whole part below
    // 2^24. A point with no digits after it fails too.
    if (!parseUnsigned(digits.substr(0, point), whole) ||
        (point != std::string_view::npos &&
         (fractionDigits.size() > 10 || !parseUnsigned(fractionDigits, fraction))) ||
        whole >= (std::uint64_t{1} << 24)) {
      return in.fail(what + " '" + printable(field) + "' is not a number as the log writes it");
    }
    // 2.5 is read as 2 and 5; one division makes 0.5 and the sum 2.5. The divisions may round, but
    // a value the writer puts in this form is exactly a float, and the cast lands back on it.
    double value = static_cast<double>(fraction);
    for (std::size_t i = 0; i < fractionDigits.size(); ++i) value /= 10;
    value += static_cast<double>(whole);
    word = std::bit_cast<std::uint32_t>(static_cast<float>(negative ? -value : value));
    return true;
  }
  std::uint64_t magnitude = 0;
  if (!parseUnsigned(digits, magnitude)) {
    // A field of digits alone can fail to parse only by exceeding 64 bits, so the message can tell
    // that from text that isn't a number.
    const char* wrong = decimalDigits(digits) ? "' is out of range" : "' is not a number";
    return in.fail(what + " '" + printable(field) + wrong);
  }
  if (shape == Shape::signed32) {
    // The negative side reaches one further: -2147483648 is accepted and 2147483648 isn't.
    const std::uint64_t most = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
    if (magnitude > most) return in.fail(what + " '" + printable(field) + "' is out of range");
    const auto value = static_cast<std::int32_t>(negative ? 0 - magnitude : magnitude);
    // Going through uint32_t keeps the high half zero: -1 is stored as 0xFFFFFFFF. With a
    // sign-extended word putShaped would write hex, and the line would no longer match itself.
    word = static_cast<std::uint32_t>(value);
    return true;
  }
  // Only a plain word may use all 64 bits in decimal, and a minus sign is out of range for each
  // shape that gets here.
  if (negative || (shape != Shape::word && magnitude > std::numeric_limits<std::uint32_t>::max())) {
    return in.fail(what + " '" + printable(field) + "' is out of range");
  }
  word = magnitude;
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool parseQuoted(Reader& in, std::string& text, const std::string& what) {
  text.clear();
  if (!in.take("\"")) return in.fail(what + " must be a string in quotes or null");
  std::string_view& rest = in.rest;
  while (!rest.empty() && rest.front() != '"') {
    const auto byte = static_cast<unsigned char>(rest.front());
    if (byte == '\\') {
      // The size checks come before each look ahead, so a backslash at the very end of the line is
      // an unknown escape and not a read past it.
      if (rest.size() >= 2 && (rest[1] == '"' || rest[1] == '\\')) {
        text.push_back(rest[1]);
        rest.remove_prefix(2);
      } else if (rest.size() >= 4 && rest[1] == 'x' && hexDigit(rest[2]) >= 0 &&
                 hexDigit(rest[3]) >= 0) {
        // \x41 gives 4 * 16 + 1 = 65, the letter A. Both cases of hex digit are taken here;
        // parseLine's comparison settles the spelling.
        text.push_back(static_cast<char>(hexDigit(rest[2]) * 16 + hexDigit(rest[3])));
        rest.remove_prefix(4);
      } else {
        return in.fail(what + ": an unknown escape in the string");
      }
    } else if (byte >= 0x20 && byte < 0x7F) {
      text.push_back(static_cast<char>(byte));
      rest.remove_prefix(1);
    } else if (const std::size_t length = standingSequence(rest, 0)) {
      text.append(rest.substr(0, length));
      rest.remove_prefix(length);
    } else {
      return in.fail(what + ": byte " + std::to_string(byte) + " must be written \\xHH");
    }
  }
  if (!in.take("\"")) return in.fail(what + ": the string has no closing quote");
  return true;
}

bool parseHandles(Reader& in, std::vector<std::int32_t>& handles, const char* what) {
  handles.clear();
  if (!in.expect("[", what)) return false;
  // Every pass takes a handle or fails, so the loop ends even on a cut-off line. In "[1 ]" the
  // space promises another handle, the field is empty, and the list is refused.
  while (!in.take("]")) {
    if (!handles.empty() && !in.expect(" ", "between handles")) return false;
    std::uint64_t word = 0;
    if (!parseShaped(in, Shape::signed32, word, "a handle")) return false;
    handles.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(word)));
  }
  return true;
}

bool parseName(Reader& in, Call& call) {
  // Tried before the general name, which would stop at the space and see only "native".
  if (in.take("native 0x")) {
    const std::string_view digits = in.token("(");
    if (digits.size() != 16 || !parseUnsigned(digits, call.hash, 16)) {
      return in.fail("an unknown native's hash must be 0x and 16 hex digits");
    }
    // A native the boundary holds is written by its name only.
    if (const std::optional<boundary::Native> known = boundary::nativeWithHash(call.hash)) {
      const std::string label(boundary::rowOf(*known).label);
      return in.fail("native 0x" + std::string(digits) + " is " + label + ", written " + label +
                     "(...)");
    }
    call.kind = CallKind::unknownNative;
    return true;
  }
  const std::string_view name = in.token("( ");
  // Caught before kindNamed, so that an unknown native can't be accepted without its hash.
  if (name == callName(CallKind::unknownNative)) {
    return in.fail("an unknown native is written 'native 0x' and the 16 hex digits of its hash");
  }
  const std::optional<CallKind> kind = kindNamed(name);
  if (!kind) return in.fail("unknown call '" + printable(name.substr(0, 40)) + "'");
  call.kind = *kind;
  return true;
}

bool parseIdentity(Reader& in, Call& call) {
  if (call.kind == CallKind::scriptRegister || call.kind == CallKind::scriptUnregister) {
    if (in.take("own module")) {
      call.module = Identity::own;
      return true;
    }
    // A module given by address is one other than the plugin's own. For kinds that aren't
    // registrations this method takes nothing and succeeds.
    call.module = Identity::other;
    return in.expect("module ", "for the module") &&
           parseShaped(in, Shape::word, call.moduleAddress, "the module");
  }
  if (call.kind == CallKind::keyboardHandlerRegister ||
      call.kind == CallKind::keyboardHandlerUnregister) {
    for (const auto& [word, identity] :
         {std::pair{"own handler", Identity::own}, std::pair{"other handler", Identity::other},
          std::pair{"no handler", Identity::none}}) {
      if (in.take(word)) {
        call.handler = identity;
        return true;
      }
    }
    return in.fail("'own handler', 'other handler' or 'no handler' expected");
  }
  return true;
}

// How many arguments stand between the parentheses: commas outside quoted strings count.
bool countArguments(Reader& in, std::size_t& count) {
  count = 0;
  // Works on a copy of the view, so nothing is consumed: parseArguments needs the count before it
  // can choose the shape of the first argument.
  const std::string_view scan = in.rest;
  if (!scan.empty() && scan.front() == ')') return true;
  bool quoted = false;
  for (std::size_t i = 0; i < scan.size(); ++i) {
    const char c = scan[i];
    if (quoted) {
      if (c == '\\') {
        // Skips the escaped character, so that \" doesn't end the string and a comma after it
        // isn't counted.
        ++i;
      } else if (c == '"') {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',' || c == ')') {
      // Each argument is counted at the comma or parenthesis that ends it: "1, 2)" gives 1, then
      // 2. The bound keeps parseArguments within call.words and the count within its byte.
      if (++count > kMostWords) return in.fail("more arguments than any call takes");
      if (c == ')') return true;
    }
  }
  return in.fail("the arguments have no closing parenthesis");
}

bool parseArguments(Reader& in, Call& call, LineStore& store) {
  std::size_t count = 0;
  if (!in.expect("(", "after the name") || !parseIdentity(in, call) || !countArguments(in, count)) {
    return false;
  }
  // A host function has one signature, whatever the plugin does; a native may be called with any
  // number of arguments. A registration's identity stands in for its words.
  const WordShapes* host = nullptr;
  if (!isNative(call.kind) && !isRegistration(call.kind)) {
    host = &kHostShapes[static_cast<std::size_t>(call.kind)];
    const std::size_t takes = host->count;
    if (count != takes) {
      return in.fail(std::string(callName(call.kind)) + " is written with " +
                     std::to_string(takes) + (takes == 1 ? " argument" : " arguments") + ", not " +
                     std::to_string(count));
    }
  }
  // argumentShape is given the whole call, so the kind and the word count must be in place before
  // the first field is read.
  call.wordCount = static_cast<std::uint8_t>(count);
  for (std::size_t k = 0; k < count; ++k) {
    if (k != 0 && !in.expect(", ", "between arguments")) return false;
    const Shape shape = argumentShape(call, k);
    const std::string what = "argument " + std::to_string(k + 1);
    if (shape == Shape::text || shape == Shape::out) {
      if (in.take("null")) {
        call.words[k] = 0;
      } else if (shape == Shape::out) {
        if (!in.expect("out", "for an out-value")) return false;
        call.words[k] = 1;
      } else {
        if (!parseQuoted(in, store.text, what)) return false;
        call.words[k] = 1;
      }
    } else {
      const std::string_view field = in.rest;
      if (!parseShaped(in, shape, call.words[k], what)) return false;
      // A host function's or the plugin's parameter has its type's width: the host can pass
      // nothing wider, so no writer writes it.
      if (host != nullptr && (call.words[k] >> host->bits[k]) != 0) {
        // The field's own text is the view saved before parsing, less what is still unread.
        return in.fail(what + " '" + printable(field.substr(0, field.size() - in.rest.size())) +
                       "' is out of range: its type holds " + std::to_string(host->bits[k]) +
                       " bits");
      }
    }
  }
  return in.expect(")", "after the arguments");
}

bool parseAnswer(Reader& in, Call& call, LineStore& store) {
  if (!hasAnswer(call.kind)) return true;
  if (!in.expect(" -> ", "before the answer")) return false;
  if (call.kind == CallKind::worldGetAllPeds) {
    if (!parseShaped(in, Shape::signed32, call.result, "the count") ||
        !in.expect(" ", "after the count") || !parseHandles(in, store.listed, "for the handles")) {
      return false;
    }
    // The handles the plugin reads: as many as the count says, within its array.
    const auto count = static_cast<std::int32_t>(static_cast<std::uint32_t>(call.result));
    // The capacity is the first logged word, so the arguments must have been parsed before the
    // answer.
    const auto capacity = static_cast<std::int32_t>(static_cast<std::uint32_t>(call.words[0]));
    // A count of 5 within a capacity of 3 reads 3 handles, and a negative count or capacity reads
    // none. The first list must have exactly that length; the one beyond isn't checked against the
    // count.
    const std::int32_t reads = std::max(0, std::min(count, capacity));
    if (store.listed.size() != static_cast<std::size_t>(reads)) {
      return in.fail("a listing of " + std::to_string(store.listed.size()) +
                     (store.listed.size() == 1 ? " handle" : " handles") + " where the count " +
                     std::to_string(count) + " within the capacity " + std::to_string(capacity) +
                     " reads " + std::to_string(reads));
    }
    if (in.take(" beyond ") && !parseHandles(in, store.beyond, "for the handles beyond")) {
      return false;
    }
    return true;
  }
  if (resultShape(call) == Shape::text) {
    if (in.take("null")) {
      call.result = 0;
      return true;
    }
    // As with a string argument, 1 only marks the answer as not null; the text itself goes to the
    // store.
    call.result = 1;
    return parseQuoted(in, store.text, "the answer");
  }
  return parseShaped(in, resultShape(call), call.result, "the answer");
}

bool parseOuts(Reader& in, Call& call) {
  // Asked of the call as parsed so far, so this must stay after the arguments and the answer.
  const std::size_t outs = outsGiven(call).count;
  if (outs == 0) return true;
  if (!in.expect(" out", "before the out-values")) return false;
  for (std::size_t i = 0; i < outs; ++i) {
    if (!in.expect(" ", "before an out-value") ||
        !parseShaped(in, Shape::word, call.out[i], "out-value " + std::to_string(i + 1))) {
      return false;
    }
  }
  return true;
}

bool parseContext(Reader& in, Call& call) {
  // The usual context stands unless the line names another. Naming the usual one is taken here,
  // but parseLine refuses it because the writer leaves it out.
  call.from = homeOf(call.kind);
  if (!in.take(" from ")) return true;
  for (std::size_t i = 0; i < kContexts; ++i) {
    if (in.take(contextName(static_cast<Context>(i)))) {
      call.from = static_cast<Context>(i);
      return true;
    }
  }
  return in.fail("an unknown caller " + in.excerpt());
}

}  // namespace

bool parseLine(std::string_view line, Call& call, LineStore& store, std::string& error) {
  error.clear();
  // Everything is emptied first, so nothing from the line before shows in this one. After a
  // failure call and store may hold a partly read line.
  call = Call{};
  store.text.clear();
  store.listed.clear();
  store.beyond.clear();
  Reader in{line, error};
  std::uint64_t tick = 0;
  if (!in.expect("tick ", "at the start of the line")) return false;
  const std::string_view tickDigits = in.token(" ");
  // Tested apart from the range, so that a minus sign or a letter is reported as not a number and
  // a long run of digits as out of range.
  if (!decimalDigits(tickDigits)) return in.fail("the tick is not a number");
  if (!parseUnsigned(tickDigits, tick) || tick > std::uint64_t{INT64_MAX}) {
    const std::string shown(tickDigits.substr(0, 24));
    return in.fail("the tick " + shown + (tickDigits.size() > 24 ? "..." : "") +
                   " is out of range (at most " + std::to_string(INT64_MAX) + ")");
  }
  call.tick = static_cast<std::int64_t>(tick);
  // The order is fixed by what each step needs: the name gives the kind that chooses the argument
  // shapes, and the arguments give the capacity that the answer is checked against.
  if (!in.expect("  ", "after the tick") || !parseName(in, call) ||
      !parseArguments(in, call, store) || !parseAnswer(in, call, store) || !parseOuts(in, call) ||
      !parseContext(in, call)) {
    return false;
  }
  if (!in.rest.empty()) return in.fail("more than the line takes: " + in.excerpt());
  // Must come before formatLine, which writes the string and handles from the call and not from
  // the store.
  store.bind(call);
  // One form only: what reads as this call must be what a writer writes for it.
  if (formatLine(call) != line) {
    return in.fail("not written as the log writes it; it would read " +
                   printable(formatLine(call)));
  }
  return true;
}

}  // namespace calls
