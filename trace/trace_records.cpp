// Records back to their trace lines, through the same field encoding the recording layer uses.
#include "trace/trace_records.h"

#include "trace/trace_format.h"
#include "trace/trace_text.h"

namespace trace {

namespace {

// `put` writes the digits at the start of the buffer and returns their count, so no terminator is
// needed. kMaxNumberChars has to cover the longest output of each `put` passed here.
template <typename Put, typename Value>
void append(std::string& out, Put put, Value value) {
  char digits[kMaxNumberChars];
  out.append(digits, put(digits, value));
}

void appendQuoted(std::string& out, const std::string& text) {
  out += '"';
  for (char c : text) {
    char escaped[kMaxEscapedByteChars];
    // Where char is signed, byte 0xE9 reads as -23; the cast hands on 233.
    out.append(escaped, putEscapedByte(escaped, static_cast<unsigned char>(c)));
  }
  out += '"';
}

// The visitor for std::visit: one overload per alternative of Entry, so a new record type needs
// its own here. Each appends to the caller's string and adds no line feed.
struct EntryFormatter {
  std::string& out;

  void operator()(const RegistrationCall& call) const {
    // Indexed by the enum's value, so the names must keep Registration's order: scriptUnregister
    // is 2, the third name.
    static constexpr const char* kNames[] = {"scriptRegister", "keyboardHandlerRegister",
                                             "scriptUnregister", "keyboardHandlerUnregister"};
    out += kNames[static_cast<int>(call.call)];
  }

  void operator()(const PedListing& listing) const {
    out += "worldGetAllPeds ";
    append(out, putSigned, listing.capacity);
    out += " -> ";
    append(out, putSigned, listing.count);
    // Goes by the handles held, not by the count: capacity 2, count 5 and handles 7 and 9 give
    // "worldGetAllPeds 2 -> 5 7 9".
    for (std::int32_t handle : listing.handles) {
      out += ' ';
      append(out, putSigned, handle);
    }
  }

  void operator()(const NativeCall& call) const {
    out += formatAsk(call);
    out += " -> ";
    switch (call.answer) {
      case AnswerKind::slot:
        append(out, putHex, call.slot);
        break;
      case AnswerKind::text:
        appendQuoted(out, call.text);
        break;
      case AnswerKind::nullText:
        out += "null";
        break;
    }
    // Without out-values the line stops at the answer, with no trailing "out".
    if (call.outValues.empty()) return;
    out += " out";
    for (std::uint64_t value : call.outValues) {
      out += ' ';
      append(out, putHex, value);
    }
  }

  void operator()(const KeyboardMessage& message) const {
    out += "keyboardMessage ";
    append(out, putDecimal, message.key);
    // Widening to one signed type lets fields of different widths share a list, and makes the
    // 8-bit scan code a number rather than a character.
    for (std::int64_t value : {std::int64_t{message.repeats}, std::int64_t{message.scanCode},
                               std::int64_t{message.extended}, std::int64_t{message.withAlt},
                               std::int64_t{message.wasDown}, std::int64_t{message.isUp}}) {
      out += ' ';
      append(out, putSigned, value);
    }
  }

  void operator()(const TickEnd& end) const {
    out += "scriptWait ";
    append(out, putDecimal, end.milliseconds);
  }

  void operator()(const Closing& closing) const {
    out += "end ";
    switch (closing.reason) {
      case EndReason::unloaded:
        out += "unloaded";
        break;
      case EndReason::sizeCap:
        out += "size-cap ";
        append(out, putDecimal, closing.sizeCap);
        break;
      case EndReason::unrecordable:
        out += "unrecordable ";
        // Appended as it is, neither quoted nor escaped, so a line feed in it would split the
        // record.
        out += closing.what;
        break;
    }
  }
};

}  // namespace

std::string formatHeader(const Header& header) {
  std::string out = kMagic;
  out += ' ';
  append(out, putSigned, header.formatVersion);
  out += " plugin ";
  out += header.pluginVersion;
  out += " started ";
  out += header.started;
  return out;
}

std::string formatEntry(const Entry& entry) {
  std::string out;
  std::visit(EntryFormatter{out}, entry);
  return out;
}

std::string formatAsk(const NativeCall& call) {
  std::string out = "native ";
  // A 64-bit hash takes at most 16 hex digits, and the returned length replaces a terminator.
  char digits[16];
  out.append(digits, putHex16(digits, call.hash));
  for (const Argument& argument : call.arguments) {
    out += ' ';
    switch (argument.kind) {
      case ArgumentKind::word:
        append(out, putHex, argument.word);
        break;
      case ArgumentKind::string:
        appendQuoted(out, argument.text);
        break;
      case ArgumentKind::nullString:
      // Both null kinds give the same word, so the line alone does not tell them apart.
      case ArgumentKind::nullOut:
        out += "null";
        break;
      case ArgumentKind::outPointer:
        // Marks only the argument's place; the value the host wrote follows the answer, in
        // formatEntry's line.
        out += "out";
        break;
    }
  }
  return out;
}

}  // namespace trace
