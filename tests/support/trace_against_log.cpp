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

using sim::Call;

// The natives by the calls the simulator records them as.
const std::map<Call, std::uint64_t> kNativeHashes = {
    {Call::playerPed, 0x096275889B8E0EE0},         {Call::isEntityDead, 0x7D5B1F88E7504BBA},
    {Call::isPedHuman, 0xB980061DA992779D},        {Call::doesEntityExist, 0xD42BD6EB2E0F1677},
    {Call::pedHasWeapon, 0x8DECB02F88F428BC},      {Call::pedComponentsReady, 0xA0BC8FAED8CFEB3C},
    {Call::pedComponentCount, 0x90403E8107B60E81}, {Call::pedComponentAt, 0xA9C28516A6DC9D56},
    {Call::pedWeaponInSlot, 0x9F67929D98E7C6E8},   {Call::weaponNameOf, 0x89CF5FF3D363311E},
    {Call::hashOfName, 0xFD340785ADF8CFB7},        {Call::isWeaponValid, 0x937C71165CF334B3},
    {Call::pedDualSwitch, 0x83B8D50EB9446BBA},     {Call::giveWeaponToPed, 0x5E3BDDBCB83F3D84},
    {Call::setPedAttribute, 0x9F7794730795E019},
};

// Pairs the registration calls of the two sides. A logged call that is not in this table cannot
// match a registration record, because sameCall takes a failed lookup as a difference.
const std::map<Call, trace::Registration> kRegistrations = {
    {Call::scriptRegister, trace::Registration::scriptRegister},
    {Call::keyboardHandlerRegister, trace::Registration::keyboardHandlerRegister},
    {Call::scriptUnregister, trace::Registration::scriptUnregister},
    {Call::keyboardHandlerUnregister, trace::Registration::keyboardHandlerUnregister},
};

bool sameWords(const sim::LoggedCall& logged, const std::vector<std::uint64_t>& words) {
  return std::ranges::equal(logged.argumentWords(), words);
}

// Compares the hash, the arguments, the out-values and the answer in turn. The log has a zero word
// where a string or an out-pointer was passed, so addresses take no part and a string is compared
// by its text.
bool sameNative(const trace::NativeCall& call, const sim::LoggedCall& logged) {
  const auto hash = kNativeHashes.find(logged.call);
  // A native without an entry in the table fails here, so a new one needs its hash added before a
  // record of it can match.
  if (hash == kNativeHashes.end() || call.hash != hash->second) return false;
  if (call.arguments.size() != logged.wordCount) return false;
  // Counts the out-pointers among the arguments, so that a record with more or fewer out-values
  // than pointers is refused below.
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
        // The log's zero word stands for a pointer that was passed, so a recorded null counts as a
        // difference and is not matched to it.
        return false;
    }
  }
  if (outs != call.outValues.size()) return false;
  // The values themselves are compared for pedComponentAt alone; for another native the number of
  // out-values is what counts.
  if (logged.call == Call::pedComponentAt && !std::ranges::equal(call.outValues, logged.out)) {
    return false;
  }
  // A native that does not answer with text must have a plain slot equal to the logged result
  // word.
  if (!trace::answersWithText(call.hash)) {
    return call.answer == trace::AnswerKind::slot && call.slot == logged.result;
  }
  // The simulator logs whether a name came back, and the name.
  if (logged.result == 0) return call.answer == trace::AnswerKind::nullText;
  return call.answer == trace::AnswerKind::text && call.text == logged.text;
}

// Tries the kinds of entry in turn. Registrations are settled before the ticks are compared; an
// entry of a kind not handled here, such as a Closing, falls through to the last return and counts
// as different.
bool sameCall(const trace::Record& record, const sim::LoggedCall& logged) {
  if (const auto* registration = std::get_if<trace::RegistrationCall>(&record.entry)) {
    const auto call = kRegistrations.find(logged.call);
    return call != kRegistrations.end() && call->second == registration->call;
  }
  // Loading comes before the first tick and unloading after the last; everything else
  // belongs to the tick the host was in.
  if (record.tick != logged.tick) return false;
  if (const auto* listing = std::get_if<trace::PedListing>(&record.entry)) {
    // The simulator logs the handles it wrote; the trace holds those the plugin read, as many
    // as the count says: fewer when it reports less than it wrote, more (from the plugin's
    // buffer) when it reports more.
    if (logged.call != Call::worldGetAllPeds || logged.wordCount != 1 ||
        static_cast<std::uint32_t>(listing->capacity) != logged.words[0] ||
        static_cast<std::uint32_t>(listing->count) != logged.result) {
      return false;
    }
    const std::vector<std::int32_t>& written = logged.listed;
    // Only the handles both sides hold are compared, the counts having matched already. With 3
    // handles written, a count of 2 compares the first 2, and a count of 5 compares the first 3.
    const std::size_t both = std::min(written.size(), listing->handles.size());
    return std::equal(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(both),
                      listing->handles.begin());
  }
  if (const auto* native = std::get_if<trace::NativeCall>(&record.entry)) {
    return sim::isNative(logged.call) && sameNative(*native, logged);
  }
  if (const auto* message = std::get_if<trace::KeyboardMessage>(&record.entry)) {
    // The log keeps a message as seven words in this order, so the flags are widened to 0 or 1 to
    // stand beside the numbers.
    const std::vector<std::uint64_t> words = {message->key,
                                              message->repeats,
                                              message->scanCode,
                                              static_cast<std::uint32_t>(message->extended),
                                              static_cast<std::uint32_t>(message->withAlt),
                                              static_cast<std::uint32_t>(message->wasDown),
                                              static_cast<std::uint32_t>(message->isUp)};
    return logged.call == Call::keyboardMessage && sameWords(logged, words);
  }
  if (const auto* end = std::get_if<trace::TickEnd>(&record.entry)) {
    // A tick's end is recorded where the script waits, and its one word is the wait in
    // milliseconds.
    return logged.call == Call::scriptWait && sameWords(logged, {end->milliseconds});
  }
  return false;
}

}  // namespace

// Sets `error` on a failure and otherwise leaves it alone, so a caller should pass an empty
// string. The records read before a malformed line are still returned.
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
  // An ordinary end stops the loop as well, so the status tells the two apart.
  if (reader.status == trace::ReadStatus::malformed) {
    error = trace::describeProblem(file, reader.problem);
  }
  return records;
}

std::string firstDifference(const std::vector<trace::Record>& records,
                            const std::vector<sim::LoggedCall>& log) {
  std::size_t calls = records.size();
  // The closing line is no call of the host's and has nothing in the log to match.
  if (calls > 0 && std::holds_alternative<trace::Closing>(records.back().entry)) --calls;
  // Runs to the end of the longer side, so a missing tail is reported too: 5 recorded calls
  // against 7 logged ones give "call 6" with "(the trace ends)".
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
