// The typed records of a trace, one plain struct per kind of line, and the line each one is
// written as. The reader yields these; a replay host compares the plugin's calls with them.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace trace {

// The first line: which format, which plugin, when the recording began (local time).
struct Header {
  int formatVersion = 0;
  std::string pluginVersion;
  std::string started;  // YYYY-MM-DDTHH:MM:SS

  bool operator==(const Header&) const = default;
};

// The plugin's load (the two registrations) and unload (the two unregistrations). Addresses
// mean nothing in another process, so none is recorded.
enum class Registration {
  scriptRegister,
  keyboardHandlerRegister,
  scriptUnregister,
  keyboardHandlerUnregister,
};
struct RegistrationCall {
  Registration call = Registration::scriptRegister;

  bool operator==(const RegistrationCall&) const = default;
};

// worldGetAllPeds: the capacity the plugin passed, the count the host returned, and the handles
// at the front of the plugin's array, as many as the plugin reads (the count, at most the
// capacity, none when the count is 0 or less).
struct PedListing {
  std::int32_t capacity = 0;
  std::int32_t count = 0;
  std::vector<std::int32_t> handles;

  bool operator==(const PedListing&) const = default;
};

// One argument of a native call as the trace holds it.
enum class ArgumentKind {
  word,        // a plain argument word
  string,      // a string the plugin passed, by its content
  nullString,  // a null pointer where a string belongs
  outPointer,  // a pointer to an out-value; what the host wrote is in NativeCall::outValues
  nullOut,     // a null pointer where an out-value pointer belongs
};
struct Argument {
  ArgumentKind kind = ArgumentKind::word;
  std::uint64_t word = 0;  // for ArgumentKind::word
  std::string text;        // for ArgumentKind::string

  bool operator==(const Argument&) const = default;
};

enum class AnswerKind {
  slot,      // the whole 64-bit result slot
  text,      // the text whose address the slot held
  nullText,  // the slot held a null address where a text belongs
};

// nativeInit, the pushes and nativeCall of one native, with the host's answer.
struct NativeCall {
  std::uint64_t hash = 0;
  std::vector<Argument> arguments;  // in push order
  AnswerKind answer = AnswerKind::slot;
  std::uint64_t slot = 0;                // for AnswerKind::slot
  std::string text;                      // for AnswerKind::text
  std::vector<std::uint64_t> outValues;  // one per ArgumentKind::outPointer, in argument order

  bool operator==(const NativeCall&) const = default;
};

// A keyboard message the host handed to the plugin's handler, its seven arguments as they came.
struct KeyboardMessage {
  std::uint32_t key = 0;
  std::uint16_t repeats = 0;
  std::uint8_t scanCode = 0;
  std::int32_t extended = 0;
  std::int32_t withAlt = 0;
  std::int32_t wasDown = 0;
  std::int32_t isUp = 0;

  bool operator==(const KeyboardMessage&) const = default;
};

// scriptWait: the end of a tick.
struct TickEnd {
  std::uint32_t milliseconds = 0;

  bool operator==(const TickEnd&) const = default;
};

// The closing line: why the recording ended.
enum class EndReason {
  unloaded,      // the plugin undid its last registration
  sizeCap,       // the file reached its size cap
  unrecordable,  // the plugin made a call the format cannot hold
};
struct Closing {
  EndReason reason = EndReason::unloaded;
  std::uint64_t sizeCap = 0;  // for EndReason::sizeCap: the cap in bytes
  std::string what;           // for EndReason::unrecordable: which call, in a word

  bool operator==(const Closing&) const = default;
};

using Entry =
    std::variant<RegistrationCall, PedListing, NativeCall, KeyboardMessage, TickEnd, Closing>;

struct Record {
  int line = 0;  // its line in the trace, from 1 (the header)
  int tick = 0;  // the tick it belongs to, from 1; a TickEnd belongs to the tick it ends
  Entry entry;

  bool operator==(const Record&) const = default;
};

// The trace line of each, without its line feed, exactly as the recording layer writes it.
std::string formatHeader(const Header& header);
std::string formatEntry(const Entry& entry);
// A native call up to its answer: what the plugin asked, for messages that compare two asks.
std::string formatAsk(const NativeCall& call);

}  // namespace trace
