// The trace's grammar, read field by field: every field is checked for its form and range, the
// arguments of the three pointer-passing natives for their roles, and a listing's handles
// against its count, so that whatever a reader yields is what a recording could have written.
#include "trace/trace_reader.h"

#include <charconv>
#include <limits>
#include <string_view>

#include "trace/trace_format.h"

namespace trace {

namespace {

enum class LineRead { complete, cut, none, tooLong };

// A line without its line feed (and a carriage return before it, as a mailer may add). Stops
// reading a line once it is too long, so that no input makes it hold more than that.
LineRead readLine(std::istream& in, std::string& line) {
  line.clear();
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr) return LineRead::none;
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) return line.empty() ? LineRead::none : LineRead::cut;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line.size() > kMaxLineBytes ? LineRead::tooLong : LineRead::complete;
    }
    if (line.size() > kMaxLineBytes) return LineRead::tooLong;  // room for a carriage return
    line.push_back(static_cast<char>(c));
  }
}

// The fields of one line, taken from the front; a quoted string is one field, spaces and all.
struct Fields {
  std::string_view rest;
  std::string& error;

  bool atEnd() const { return rest.empty(); }

  bool fail(std::string what) {
    error = std::move(what);
    return false;
  }

  bool next(std::string_view& field, const char* what) {
    if (rest.empty()) return fail("no " + std::string(what));
    std::size_t end = 0;
    if (rest.front() == '"') {
      for (end = 1; end < rest.size() && rest[end] != '"'; ++end) {
        if (rest[end] == '\\') ++end;
      }
      if (end >= rest.size()) return fail(std::string(what) + ": the string has no closing quote");
      ++end;
      if (end < rest.size() && rest[end] != ' ') {
        return fail(std::string(what) + ": a space must follow the closing quote");
      }
    } else {
      end = rest.find(' ');
      if (end == std::string_view::npos) end = rest.size();
    }
    field = rest.substr(0, end);
    if (field.empty()) return fail(std::string(what) + " is empty (two spaces in a row?)");
    rest.remove_prefix(end);
    if (!rest.empty()) {
      rest.remove_prefix(1);
      if (rest.empty()) return fail("the line ends with a space");
    }
    return true;
  }

  bool expect(std::string_view word) {
    std::string_view field;
    if (!next(field, ("'" + std::string(word) + "'").c_str())) return false;
    if (field != word)
      return fail("'" + std::string(field) + "' where '" + std::string(word) + "' belongs");
    return true;
  }

  bool finish() {
    if (rest.empty()) return true;
    return fail("more fields than the line takes: '" + std::string(rest.substr(0, 40)) + "'");
  }
};

std::string shown(std::string_view field) {
  return "'" + std::string(field.substr(0, 40)) + (field.size() > 40 ? "...'" : "'");
}

template <typename Integer>
bool parseDecimal(Fields& fields, Integer& value, const char* what) {
  std::string_view field;
  if (!fields.next(field, what)) return false;
  const bool negative = field.front() == '-';
  const std::string_view digits = negative ? field.substr(1) : field;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return fields.fail(std::string(what) + " " + shown(field) + " is not a decimal number");
  }
  using Limits = std::numeric_limits<Integer>;
  std::uint64_t magnitude = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  // The most negative value has a magnitude one above the largest.
  const std::uint64_t largest =
      static_cast<std::uint64_t>(Limits::max()) + (negative && Limits::is_signed ? 1 : 0);
  if (result.ec == std::errc::result_out_of_range || magnitude > largest ||
      (negative && !Limits::is_signed && magnitude != 0)) {
    return fields.fail(std::string(what) + " " + shown(field) + " is out of range");
  }
  // Negated in unsigned arithmetic, then taken modulo the type's width, as C++20 defines it.
  value = static_cast<Integer>(negative ? std::uint64_t{0} - magnitude : magnitude);
  return true;
}

bool isHex(std::string_view field) {
  return !field.empty() && field.size() <= 16 &&
         field.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

std::uint64_t hexValue(std::string_view field) {
  std::uint64_t value = 0;
  std::from_chars(field.data(), field.data() + field.size(), value, 16);
  return value;
}

bool parseHex(Fields& fields, std::uint64_t& value, const char* what) {
  std::string_view field;
  if (!fields.next(field, what)) return false;
  if (!isHex(field)) {
    return fields.fail(std::string(what) + " " + shown(field) +
                       " is not a word of 1 to 16 hex digits");
  }
  value = hexValue(field);
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quoted field's content, its escapes undone.
bool unquote(Fields& fields, std::string_view field, std::string& text, const std::string& what) {
  text.clear();
  for (std::size_t i = 1; i + 1 < field.size(); ++i) {
    const auto byte = static_cast<unsigned char>(field[i]);
    if (byte < 0x20 || byte > 0x7E) {
      return fields.fail(what + ": byte " + std::to_string(byte) + " must be written \\xHH");
    }
    if (byte != '\\') {
      text.push_back(static_cast<char>(byte));
      continue;
    }
    const char escaped = field[++i];
    if (escaped == '"' || escaped == '\\') {
      text.push_back(escaped);
    } else if (escaped == 'x' && i + 2 < field.size() && hexDigit(field[i + 1]) >= 0 &&
               hexDigit(field[i + 2]) >= 0) {
      text.push_back(static_cast<char>(hexDigit(field[i + 1]) * 16 + hexDigit(field[i + 2])));
      i += 2;
    } else {
      return fields.fail(what + ": unknown escape in the string");
    }
  }
  return true;
}

bool parseListing(Fields& fields, PedListing& listing) {
  if (!parseDecimal(fields, listing.capacity, "capacity") || !fields.expect("->") ||
      !parseDecimal(fields, listing.count, "count")) {
    return false;
  }
  const std::int32_t expected = listing.count <= 0 || listing.capacity <= 0 ? 0
                                : listing.count < listing.capacity          ? listing.count
                                                                            : listing.capacity;
  listing.handles.clear();
  while (!fields.atEnd()) {
    if (listing.handles.size() == static_cast<std::size_t>(expected)) {
      return fields.fail("count " + std::to_string(listing.count) + " with capacity " +
                         std::to_string(listing.capacity) + " gives " + std::to_string(expected) +
                         " handles, but the line has more");
    }
    std::int32_t handle = 0;
    if (!parseDecimal(fields, handle, "handle")) return false;
    listing.handles.push_back(handle);
  }
  if (listing.handles.size() != static_cast<std::size_t>(expected)) {
    return fields.fail("count " + std::to_string(listing.count) + " with capacity " +
                       std::to_string(listing.capacity) + " gives " + std::to_string(expected) +
                       " handles, but the line has " + std::to_string(listing.handles.size()));
  }
  return true;
}

bool parseNative(Fields& fields, NativeCall& call) {
  if (!parseHex(fields, call.hash, "native hash")) return false;
  call.arguments.clear();
  call.outValues.clear();
  std::size_t outPointers = 0;
  for (;;) {
    std::string_view field;
    if (!fields.next(field, "' -> ' and the answer")) return false;
    if (field == "->") break;
    const std::size_t index = call.arguments.size();
    if (index == kMaxArguments) {
      return fields.fail("more than " + std::to_string(kMaxArguments) + " arguments");
    }
    const std::string what = "argument " + std::to_string(index + 1);
    Argument& argument = call.arguments.emplace_back();
    switch (wordRole(call.hash, index)) {
      case WordRole::value:
        if (!isHex(field)) {
          return fields.fail(what + " " + shown(field) + " is not a word of 1 to 16 hex digits");
        }
        argument.word = hexValue(field);
        break;
      case WordRole::string:
        if (field == "null") {
          argument.kind = ArgumentKind::nullString;
        } else if (field.front() == '"') {
          argument.kind = ArgumentKind::string;
          if (!unquote(fields, field, argument.text, what)) return false;
        } else {
          return fields.fail(what + " " + shown(field) + " must be a string or null");
        }
        break;
      case WordRole::outPointer:
        if (field == "out") {
          argument.kind = ArgumentKind::outPointer;
          ++outPointers;
        } else if (field == "null") {
          argument.kind = ArgumentKind::nullOut;
        } else {
          return fields.fail(what + " " + shown(field) + " must be out or null");
        }
        break;
    }
  }

  std::string_view answer;
  if (!fields.next(answer, "answer")) return false;
  call.text.clear();
  call.slot = 0;
  if (!answersWithText(call.hash)) {
    if (!isHex(answer)) {
      return fields.fail("answer " + shown(answer) + " is not a word of 1 to 16 hex digits");
    }
    call.answer = AnswerKind::slot;
    call.slot = hexValue(answer);
  } else if (answer == "null") {
    call.answer = AnswerKind::nullText;
  } else if (answer.front() == '"') {
    call.answer = AnswerKind::text;
    if (!unquote(fields, answer, call.text, "answer")) return false;
  } else {
    return fields.fail("answer " + shown(answer) + " must be a text or null");
  }

  if (outPointers == 0) return fields.finish();
  if (!fields.expect("out")) return false;
  for (std::size_t i = 0; i < outPointers; ++i) {
    std::uint64_t value = 0;
    if (!parseHex(fields, value, "out-value")) return false;
    call.outValues.push_back(value);
  }
  if (!fields.atEnd()) {
    return fields.fail("more out-values than the " + std::to_string(outPointers) +
                       " out arguments");
  }
  return true;
}

bool parseKeyboardMessage(Fields& fields, KeyboardMessage& message) {
  return parseDecimal(fields, message.key, "key code") &&
         parseDecimal(fields, message.repeats, "second argument") &&
         parseDecimal(fields, message.scanCode, "third argument") &&
         parseDecimal(fields, message.extended, "fourth argument") &&
         parseDecimal(fields, message.withAlt, "fifth argument") &&
         parseDecimal(fields, message.wasDown, "sixth argument") &&
         parseDecimal(fields, message.isUp, "seventh argument") && fields.finish();
}

bool parseClosing(Fields& fields, Closing& closing) {
  std::string_view reason;
  if (!fields.next(reason, "reason")) return false;
  closing.sizeCap = 0;
  closing.what.clear();
  if (reason == "unloaded") {
    closing.reason = EndReason::unloaded;
  } else if (reason == "size-cap") {
    closing.reason = EndReason::sizeCap;
    if (!parseDecimal(fields, closing.sizeCap, "size cap")) return false;
  } else if (reason == "unrecordable") {
    closing.reason = EndReason::unrecordable;
    std::string_view what;
    if (!fields.next(what, "unrecordable call")) return false;
    if (what.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") != std::string_view::npos) {
      return fields.fail("unrecordable call " + shown(what) + " is not a word");
    }
    closing.what.assign(what);
  } else {
    return fields.fail("unknown reason " + shown(reason) + " to end");
  }
  return fields.finish();
}

// Keeps the storage of the record's entry when it is of the kind wanted.
template <typename Kind>
Kind& entryAs(Entry& entry) {
  if (!std::holds_alternative<Kind>(entry)) entry.emplace<Kind>();
  return std::get<Kind>(entry);
}

bool parseEntry(std::string_view line, Entry& entry, std::string& error) {
  Fields fields{line, error};
  std::string_view keyword;
  if (line.empty()) return fields.fail("an empty line");
  if (!fields.next(keyword, "line kind")) return false;
  static constexpr std::pair<std::string_view, Registration> kRegistrations[] = {
      {"scriptRegister", Registration::scriptRegister},
      {"keyboardHandlerRegister", Registration::keyboardHandlerRegister},
      {"scriptUnregister", Registration::scriptUnregister},
      {"keyboardHandlerUnregister", Registration::keyboardHandlerUnregister},
  };
  for (const auto& [name, call] : kRegistrations) {
    if (keyword == name) {
      entryAs<RegistrationCall>(entry).call = call;
      return fields.finish();
    }
  }
  bool parsed = false;
  if (keyword == "worldGetAllPeds") {
    parsed = parseListing(fields, entryAs<PedListing>(entry));
  } else if (keyword == "native") {
    parsed = parseNative(fields, entryAs<NativeCall>(entry));
  } else if (keyword == "keyboardMessage") {
    parsed = parseKeyboardMessage(fields, entryAs<KeyboardMessage>(entry));
  } else if (keyword == "scriptWait") {
    parsed = parseDecimal(fields, entryAs<TickEnd>(entry).milliseconds, "milliseconds") &&
             fields.finish();
  } else if (keyword == "end") {
    parsed = parseClosing(fields, entryAs<Closing>(entry));
  } else if (keyword == kMagic) {
    return fields.fail("a second header");
  } else {
    return fields.fail("unknown line kind " + shown(keyword));
  }
  if (!parsed) error = std::string(keyword) + ": " + error;
  return parsed;
}

bool parseHeader(std::string_view line, Header& header, std::string& error) {
  Fields fields{line, error};
  std::string_view magic;
  if (!fields.next(magic, "header") || magic != kMagic) {
    error = "not a trace: it does not begin with a twinholster-trace header";
    return false;
  }
  if (!parseDecimal(fields, header.formatVersion, "format version")) return false;
  if (header.formatVersion != kFormatVersion) {
    return fields.fail("unknown format version " + std::to_string(header.formatVersion) +
                       "; this reader knows version " + std::to_string(kFormatVersion));
  }
  std::string_view version;
  std::string_view started;
  if (!fields.expect("plugin") || !fields.next(version, "plugin version") ||
      !fields.expect("started") || !fields.next(started, "start time")) {
    return false;
  }
  static constexpr std::string_view kTimeShape = "dddd-dd-ddTdd:dd:dd";
  bool timeFits = started.size() == kTimeShape.size();
  for (std::size_t i = 0; timeFits && i < started.size(); ++i) {
    timeFits =
        kTimeShape[i] == 'd' ? started[i] >= '0' && started[i] <= '9' : started[i] == kTimeShape[i];
  }
  if (!timeFits) return fields.fail("start time " + shown(started) + " is not YYYY-MM-DDTHH:MM:SS");
  header.pluginVersion.assign(version);
  header.started.assign(started);
  return fields.finish();
}

ReadStatus malformed(TraceReader& reader, int line, std::string what) {
  reader.problem = TraceProblem{line, std::move(what)};
  reader.status = ReadStatus::malformed;
  return reader.status;
}

ReadStatus ended(TraceReader& reader) {
  reader.status = ReadStatus::end;
  return reader.status;
}

std::string tooLong() {
  return "a line longer than " + std::to_string(kMaxLineBytes) + " bytes";
}

}  // namespace

std::string describeProblem(const std::string& file, const TraceProblem& problem) {
  return file + ":" + std::to_string(problem.line) + ": " + problem.what;
}

ReadStatus openTrace(std::istream& in, TraceReader& reader) {
  reader.in = &in;
  reader.header = Header{};
  reader.ending = TraceEnding{};
  reader.problem = TraceProblem{};
  reader.scriptCallsInTick = false;
  switch (readLine(in, reader.line)) {
    case LineRead::none:
      return malformed(reader, 1, "not a trace: the file is empty");
    case LineRead::tooLong:
      return malformed(reader, 1, "not a trace: " + tooLong());
    case LineRead::cut:
      if (reader.line.rfind(kMagic, 0) == 0) {
        return malformed(reader, 1, "the header line is cut short");
      }
      break;
    case LineRead::complete:
      break;
  }
  std::string error;
  if (!parseHeader(reader.line, reader.header, error)) return malformed(reader, 1, error);
  reader.ending.lines = 1;
  reader.status = ReadStatus::record;
  return reader.status;
}

ReadStatus readRecord(TraceReader& reader, Record& record) {
  if (reader.status != ReadStatus::record || reader.in == nullptr) return reader.status;
  TraceEnding& ending = reader.ending;
  const int number = ending.lines + 1;
  switch (readLine(*reader.in, reader.line)) {
    case LineRead::none:
      if (!ending.closed) ending.insideTick = reader.scriptCallsInTick;
      return ended(reader);
    case LineRead::cut:
      if (ending.closed) return malformed(reader, number, "a line after the closing line");
      ending.insideTick = true;
      return ended(reader);
    case LineRead::tooLong:
      return malformed(reader, number, tooLong());
    case LineRead::complete:
      break;
  }
  if (ending.closed) return malformed(reader, number, "a line after the closing line");
  std::string error;
  if (!parseEntry(reader.line, record.entry, error)) return malformed(reader, number, error);
  ending.lines = number;
  record.line = number;
  record.tick = ending.completeTicks + 1;
  if (std::holds_alternative<TickEnd>(record.entry)) {
    ++ending.completeTicks;
    reader.scriptCallsInTick = false;
  } else if (std::holds_alternative<NativeCall>(record.entry) ||
             std::holds_alternative<PedListing>(record.entry)) {
    reader.scriptCallsInTick = true;
  } else if (const auto* closing = std::get_if<Closing>(&record.entry)) {
    ending.closed = true;
    ending.closing = *closing;
    ending.insideTick = reader.scriptCallsInTick;
  }
  return ReadStatus::record;
}

ReadStatus readTick(TraceReader& reader, TraceTick& tick) {
  std::size_t count = 0;
  tick.complete = false;
  for (;;) {
    // Records already in the vector are overwritten in place, so their storage is reused.
    if (count == tick.records.size()) tick.records.emplace_back();
    const ReadStatus status = readRecord(reader, tick.records[count]);
    if (status == ReadStatus::malformed) {
      tick.records.resize(count);
      return status;
    }
    if (status == ReadStatus::end) {
      tick.records.resize(count);
      return count == 0 ? ReadStatus::end : ReadStatus::record;
    }
    ++count;
    if (std::holds_alternative<TickEnd>(tick.records[count - 1].entry)) {
      tick.records.resize(count);
      tick.complete = true;
      return ReadStatus::record;
    }
  }
}

TraceCheck checkTrace(std::istream& in) {
  TraceReader reader;
  TraceCheck check;
  if (openTrace(in, reader) == ReadStatus::record) {
    Record record;
    while (readRecord(reader, record) == ReadStatus::record) {
    }
  }
  check.status = reader.status;
  check.header = reader.header;
  check.ending = reader.ending;
  check.problem = reader.problem;
  return check;
}

}  // namespace trace
