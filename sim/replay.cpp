#include "sim/replay.h"

#include <cstring>
#include <variant>

#include "sim/simulator.h"
#include "trace/trace_format.h"

namespace sim {

namespace {

using trace::Record;

Record* nextRecord(Replay& r) {
  return r.next < r.tick.records.size() ? &r.tick.records[r.next] : nullptr;
}

// The records of the tick the plugin is in, read when its first call comes.
void ensureTick(Replay& r) {
  if (r.loaded) return;
  r.tick.records.clear();
  r.tick.complete = false;
  trace::readTick(r.reader, r.tick);
  r.next = 0;
  r.calls = 0;
  r.loaded = true;
}

// Keyboard messages recorded before the plugin's next call reach its handler now.
void deliverRecordedKeys(Replay& r) {
  if (!r.departure.empty()) return;
  ensureTick(r);
  while (Record* record = nextRecord(r)) {
    const auto* key = std::get_if<trace::KeyboardMessage>(&record->entry);
    if (key == nullptr) return;
    ++r.next;
    deliverKey(KeyMessage{key->key, key->repeats, key->scanCode, key->extended, key->withAlt,
                          key->wasDown, key->isUp});
  }
}

std::string recordedAsk(const Record* record) {
  if (record == nullptr) return "nothing (the trace ends)";
  return std::visit(
      [](const auto& entry) -> std::string {
        using Entry = std::decay_t<decltype(entry)>;
        if constexpr (std::is_same_v<Entry, trace::NativeCall>) {
          return trace::formatAsk(entry);
        } else if constexpr (std::is_same_v<Entry, trace::PedListing>) {
          return "worldGetAllPeds " + std::to_string(entry.capacity);
        } else {
          return trace::formatEntry(entry);
        }
      },
      record->entry);
}

// The plugin asked something else than the trace holds: said once, and the run ends with the
// tick, since nothing recorded can answer what comes after.
void depart(Replay& r, const Record* recorded, const std::string& asked,
            bool registration = false) {
  if (!r.departure.empty()) return;
  Simulator& sim = simulator();
  const std::string where =
      !registration   ? "at tick " + std::to_string(sim.tick) + ", call " + std::to_string(r.calls)
      : sim.tick == 0 ? std::string("while loading")
                      : std::string("while unloading");
  r.departure = "the plugin departs from the trace " + where + ": recorded " +
                recordedAsk(recorded) + ", asked " + asked;
  sim.lastTick = sim.tick;
}

// The record the plugin's next call must match, and that record as the entry it must be (null
// when it is something else); the call is counted, and the record taken when it is the right
// kind. Both null once the replay has departed.
template <typename Entry>
struct Expected {
  const Record* record = nullptr;
  const Entry* entry = nullptr;
};

template <typename Entry>
Expected<Entry> expect(Replay& r) {
  deliverRecordedKeys(r);
  if (!r.departure.empty()) return {};
  ++r.calls;
  Expected<Entry> expected{nextRecord(r), nullptr};
  if (expected.record != nullptr) expected.entry = std::get_if<Entry>(&expected.record->entry);
  if (expected.entry != nullptr) ++r.next;
  return expected;
}

const char* registrationName(trace::Registration call) {
  switch (call) {
    case trace::Registration::scriptRegister:
      return "scriptRegister";
    case trace::Registration::keyboardHandlerRegister:
      return "keyboardHandlerRegister";
    case trace::Registration::scriptUnregister:
      return "scriptUnregister";
    case trace::Registration::keyboardHandlerUnregister:
      return "keyboardHandlerUnregister";
  }
  return "?";
}

// What the plugin asked of a native, as the trace would hold it.
trace::NativeCall askedNative(std::uint64_t hash, const std::uint64_t* words, std::size_t count) {
  trace::NativeCall call;
  call.hash = hash;
  for (std::size_t i = 0; i < count; ++i) {
    trace::Argument& argument = call.arguments.emplace_back();
    switch (trace::wordRole(hash, i)) {
      case trace::WordRole::value:
        argument.word = words[i];
        break;
      case trace::WordRole::string:
        if (words[i] == 0) {
          argument.kind = trace::ArgumentKind::nullString;
        } else {
          argument.kind = trace::ArgumentKind::string;
          argument.text = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(words[i]));
        }
        break;
      case trace::WordRole::outPointer:
        argument.kind =
            words[i] == 0 ? trace::ArgumentKind::nullOut : trace::ArgumentKind::outPointer;
        break;
    }
  }
  return call;
}

bool sameAsk(const trace::NativeCall& recorded, const trace::NativeCall& asked) {
  return recorded.hash == asked.hash && recorded.arguments == asked.arguments;
}

}  // namespace

bool openReplay(Replay& replay, std::istream& in) {
  replay = Replay{};
  return trace::openTrace(in, replay.reader) == trace::ReadStatus::record;
}

void replayRegistration(Replay& r, trace::Registration call) {
  if (!r.departure.empty()) return;
  ensureTick(r);
  // A trace that stops before the unload (the game crashed, the cap was reached) has nothing to
  // hold it against: what follows its last complete tick is a tick never played, keys and all.
  std::size_t first = r.next;
  while (first < r.tick.records.size() &&
         std::holds_alternative<trace::KeyboardMessage>(r.tick.records[first].entry)) {
    ++first;
  }
  const bool recorded =
      first < r.tick.records.size() &&
      std::holds_alternative<trace::RegistrationCall>(r.tick.records[first].entry);
  if (!recorded && !r.tick.complete) return;
  deliverRecordedKeys(r);
  Record* record = nextRecord(r);
  const auto* registration =
      record == nullptr ? nullptr : std::get_if<trace::RegistrationCall>(&record->entry);
  if (registration != nullptr && registration->call == call) {
    ++r.next;
    return;
  }
  depart(r, record, registrationName(call), true);
}

void replayKeysBefore(Replay& r) {
  deliverRecordedKeys(r);
}

int replayListing(Replay& r, int* handles, int capacity, int& written) {
  written = 0;
  const Expected<trace::PedListing> expected = expect<trace::PedListing>(r);
  if (!r.departure.empty()) return 0;
  const trace::PedListing* listing = expected.entry;
  if (listing == nullptr || listing->capacity != capacity) {
    depart(r, expected.record, "worldGetAllPeds " + std::to_string(capacity));
    return 0;
  }
  // The plugin reads the handles from the front of its own array; the count may say more
  // than the capacity, which the recording shows as it was.
  for (std::int32_t handle : listing->handles) {
    if (written == capacity) break;
    handles[written++] = handle;
  }
  return listing->count;
}

void replayNative(Replay& r, std::uint64_t hash, const std::uint64_t* words, std::size_t count,
                  LoggedCall* logged) {
  Simulator& sim = simulator();
  sim.resultSlot = 0;
  const trace::NativeCall asked = askedNative(hash, words, count);
  if (logged != nullptr && !asked.arguments.empty() &&
      asked.arguments[0].kind == trace::ArgumentKind::string) {
    logged->text = asked.arguments[0].text;
  }
  const Expected<trace::NativeCall> expected = expect<trace::NativeCall>(r);
  if (!r.departure.empty()) return;
  const trace::NativeCall* recorded = expected.entry;
  if (recorded == nullptr || !sameAsk(*recorded, asked)) {
    depart(r, expected.record, trace::formatAsk(asked));
    return;
  }
  switch (recorded->answer) {
    case trace::AnswerKind::slot:
      sim.resultSlot = recorded->slot;
      break;
    case trace::AnswerKind::text:
      // Good only until the next call, as the game's own buffer is.
      sim.nameBuffer.assign(recorded->text.begin(), recorded->text.end());
      sim.nameBuffer.push_back('\0');
      sim.nameHandedOut = true;
      sim.resultSlot = reinterpret_cast<std::uintptr_t>(sim.nameBuffer.data());
      if (logged != nullptr) logged->text = recorded->text;
      break;
    case trace::AnswerKind::nullText:
      break;
  }
  std::size_t value = 0;
  for (std::size_t i = 0; i < count && value < recorded->outValues.size(); ++i) {
    if (asked.arguments[i].kind != trace::ArgumentKind::outPointer) continue;
    auto* out = reinterpret_cast<std::uint64_t*>(static_cast<std::uintptr_t>(words[i]));
    *out = recorded->outValues[value];
    if (logged != nullptr && value < logged->out.size()) logged->out[value] = *out;
    ++value;
  }
}

void replayWait(Replay& r, std::uint32_t milliseconds) {
  const Expected<trace::TickEnd> expected = expect<trace::TickEnd>(r);
  if (!r.departure.empty()) return;
  if (expected.entry == nullptr || expected.entry->milliseconds != milliseconds) {
    depart(r, expected.record, "scriptWait " + std::to_string(milliseconds));
    return;
  }
  r.loaded = false;
}

void replayTickStart(Replay& r) {
  deliverRecordedKeys(r);
}

}  // namespace sim
