// Reads each logged call as the record the recording layer must have written for it: the same
// words (pointers by what they point to), the same answer, the same out-value.
#include "tests/support/trace_against_log.h"

#include <algorithm>
#include <fstream>
#include <map>

#include "trace/trace_format.h"
#include "trace/trace_reader.h"

namespace trace_testing {

namespace {

// The natives by the labels the simulator logs them under.
const std::map<std::string, std::uint64_t> kNativeHashes = {
    {"playerPed", 0x096275889B8E0EE0},         {"isEntityDead", 0x7D5B1F88E7504BBA},
    {"isPedHuman", 0xB980061DA992779D},        {"doesEntityExist", 0xD42BD6EB2E0F1677},
    {"pedHasWeapon", 0x8DECB02F88F428BC},      {"pedComponentsReady", 0xA0BC8FAED8CFEB3C},
    {"pedComponentCount", 0x90403E8107B60E81}, {"pedComponentAt", 0xA9C28516A6DC9D56},
    {"pedWeaponInSlot", 0x9F67929D98E7C6E8},   {"weaponNameOf", 0x89CF5FF3D363311E},
    {"hashOfName", 0xFD340785ADF8CFB7},        {"isWeaponValid", 0x937C71165CF334B3},
    {"pedDualSwitch", 0x83B8D50EB9446BBA},     {"giveWeaponToPed", 0x5E3BDDBCB83F3D84},
    {"setPedAttribute", 0x9F7794730795E019},
};

const std::map<std::string, trace::Registration> kRegistrations = {
    {"scriptRegister", trace::Registration::scriptRegister},
    {"keyboardHandlerRegister", trace::Registration::keyboardHandlerRegister},
    {"scriptUnregister", trace::Registration::scriptUnregister},
    {"keyboardHandlerUnregister", trace::Registration::keyboardHandlerUnregister},
};

std::vector<std::int32_t> handlesOf(const std::string& text) {
  std::vector<std::int32_t> handles;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    handles.push_back(static_cast<std::int32_t>(std::stol(text.substr(at, end - at))));
    at = end + 1;
  }
  return handles;
}

bool sameNative(const trace::NativeCall& call, const sim::LoggedCall& logged) {
  const auto hash = kNativeHashes.find(logged.name);
  if (hash == kNativeHashes.end() || call.hash != hash->second) return false;
  if (call.arguments.size() != logged.words.size()) return false;
  std::size_t outs = 0;
  for (std::size_t i = 0; i < call.arguments.size(); ++i) {
    const trace::Argument& argument = call.arguments[i];
    switch (argument.kind) {
      case trace::ArgumentKind::word:
        if (argument.word != logged.words[i]) return false;
        break;
      case trace::ArgumentKind::string:
        if (argument.text != logged.text || logged.words[i] != 0) return false;
        break;
      case trace::ArgumentKind::outPointer:
        ++outs;
        if (logged.words[i] != 0) return false;
        break;
      case trace::ArgumentKind::nullString:
      case trace::ArgumentKind::nullOut:
        return false;
    }
  }
  if (outs != call.outValues.size()) return false;
  if (logged.out && (call.outValues.empty() || call.outValues.front() != *logged.out)) {
    return false;
  }
  if (!trace::answersWithText(call.hash)) {
    return call.answer == trace::AnswerKind::slot && call.slot == logged.result;
  }
  // The simulator logs whether a name came back, and the name.
  if (logged.result == 0) return call.answer == trace::AnswerKind::nullText;
  return call.answer == trace::AnswerKind::text && call.text == logged.text;
}

bool sameCall(const trace::Record& record, const sim::LoggedCall& logged) {
  if (const auto* registration = std::get_if<trace::RegistrationCall>(&record.entry)) {
    const auto call = kRegistrations.find(logged.name);
    return call != kRegistrations.end() && call->second == registration->call;
  }
  // Loading comes before the first tick and unloading after the last; everything else
  // belongs to the tick the host was in.
  if (record.tick != logged.tick) return false;
  if (const auto* listing = std::get_if<trace::PedListing>(&record.entry)) {
    // The simulator logs the handles it wrote; the trace holds those the plugin read, as many
    // as the count says: fewer when it reports less than it wrote, more (from the plugin's
    // buffer) when it reports more.
    if (logged.name != "worldGetAllPeds" || logged.words.size() != 1 ||
        static_cast<std::uint32_t>(listing->capacity) != logged.words[0] ||
        static_cast<std::uint32_t>(listing->count) != logged.result) {
      return false;
    }
    const std::vector<std::int32_t> written = handlesOf(logged.text);
    const std::size_t both = std::min(written.size(), listing->handles.size());
    return std::equal(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(both),
                      listing->handles.begin());
  }
  if (const auto* native = std::get_if<trace::NativeCall>(&record.entry)) {
    return logged.native && sameNative(*native, logged);
  }
  if (const auto* message = std::get_if<trace::KeyboardMessage>(&record.entry)) {
    const std::vector<std::uint64_t> words = {message->key,
                                              message->repeats,
                                              message->scanCode,
                                              static_cast<std::uint32_t>(message->extended),
                                              static_cast<std::uint32_t>(message->withAlt),
                                              static_cast<std::uint32_t>(message->wasDown),
                                              static_cast<std::uint32_t>(message->isUp)};
    return logged.name == "keyboardMessage" && logged.words == words;
  }
  if (const auto* end = std::get_if<trace::TickEnd>(&record.entry)) {
    return logged.name == "scriptWait" &&
           logged.words == std::vector<std::uint64_t>{end->milliseconds};
  }
  return false;
}

}  // namespace

std::vector<trace::Record> readTraceFile(const std::string& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  std::vector<trace::Record> records;
  trace::TraceReader reader;
  if (!in || trace::openTrace(in, reader) != trace::ReadStatus::record) {
    error = in ? trace::describeProblem(file, reader.problem) : file + ": cannot be read";
    return records;
  }
  trace::Record record;
  while (trace::readRecord(reader, record) == trace::ReadStatus::record) records.push_back(record);
  if (reader.status == trace::ReadStatus::malformed) {
    error = trace::describeProblem(file, reader.problem);
  }
  return records;
}

std::string firstDifference(const std::vector<trace::Record>& records,
                            const std::vector<sim::LoggedCall>& log) {
  std::size_t calls = records.size();
  if (calls > 0 && std::holds_alternative<trace::Closing>(records.back().entry)) --calls;
  for (std::size_t i = 0; i < calls || i < log.size(); ++i) {
    const std::string recorded = i < calls ? "line " + std::to_string(records[i].line) + ": " +
                                                 trace::formatEntry(records[i].entry)
                                           : "(the trace ends)";
    const std::string logged = i < log.size() ? sim::formatCall(log[i]) : "(the log ends)";
    if (i >= calls || i >= log.size() || !sameCall(records[i], log[i])) {
      return "call " + std::to_string(i + 1) + ": trace " + recorded + "; host " + logged;
    }
  }
  return {};
}

}  // namespace trace_testing
