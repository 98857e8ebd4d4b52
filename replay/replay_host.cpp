#include "replay/replay_host.h"

#include <algorithm>
#include <cstring>

namespace replay {

namespace {

using calls::CallKind;

sim::Simulator& host() {
  return sim::simulator();
}

// Ends the run with the tick it is in: nothing recorded answers what comes after.
void stopHere() {
  sim::Simulator& sim = host();
  sim.lastTick = std::min(sim.lastTick, std::max<std::int64_t>(sim.tick, 0));
  sim.quiet = true;
}

bool over(const Replay& r) {
  return static_cast<bool>(r.departure) || r.malformed;
}

// The recorded call at the head of what is left, read when first needed.
const calls::Call* peek(Replay& r) {
  if (over(r)) return nullptr;
  if (!r.haveNext) {
    const trace::ReadStatus status = trace::readCall(r.reader, r.next);
    if (status == trace::ReadStatus::malformed) {
      r.malformed = true;
      stopHere();
      return nullptr;
    }
    r.haveNext = status == trace::ReadStatus::call;
  }
  return r.haveNext ? &r.next : nullptr;
}

void consume(Replay& r) {
  r.haveNext = false;
}

// Keyboard messages recorded before the plugin's next call reach its handler now.
void deliverRecordedKeys(Replay& r) {
  while (const calls::Call* head = peek(r)) {
    if (head->kind != CallKind::keyboardMessage || head->wordCount != 7) return;
    const sim::KeyMessage message{
        static_cast<std::uint32_t>(head->words[0]), static_cast<std::uint16_t>(head->words[1]),
        static_cast<std::uint8_t>(head->words[2]),  static_cast<std::int32_t>(head->words[3]),
        static_cast<std::int32_t>(head->words[4]),  static_cast<std::int32_t>(head->words[5]),
        static_cast<std::int32_t>(head->words[6])};
    consume(r);
    sim::deliverKey(message);
  }
}

void depart(Replay& r, const calls::Call& asked) {
  if (over(r)) return;
  calls::Departure& d = r.departure;
  if (r.haveNext && calls::isRegistration(r.next.kind) && !calls::isRegistration(asked.kind)) {
    // The game unloaded the plugin there: what the plugin asks is past the trace's last tick.
    d.where = calls::Departure::Where::pastTicks;
    d.line = r.reader.lineOfCall - 1;
  } else if (r.haveNext) {
    d.where = calls::Departure::Where::differs;
    d.line = r.reader.lineOfCall;
    d.recorded = calls::KeptCall(r.next);
  } else {
    d.where = calls::Departure::Where::pastEnd;
    d.line = r.reader.ending.lines;
  }
  d.tick = asked.tick;
  d.asked = calls::KeptCall(asked);
  stopHere();
}

// The recorded call the plugin's call must match, taken; null (and the replay departed, or
// over) when it does not.
const calls::Call* expect(Replay& r, const calls::Call& asked) {
  const calls::Call* head = peek(r);
  if (over(r)) return nullptr;
  if (head == nullptr || !calls::sameAsk(*head, asked)) {
    depart(r, asked);
    return nullptr;
  }
  consume(r);
  return head;
}

Replay& of(void* self) {
  return *static_cast<Replay*>(self);
}

void beforeCall(void* self) {
  // After the last tick played, what the trace holds belongs to a tick never played, keys and
  // all.
  if (host().tick > host().lastTick) return;
  deliverRecordedKeys(of(self));
}

void tickStart(void* self, std::int64_t) {
  Replay& r = of(self);
  deliverRecordedKeys(r);
  const calls::Call* head = peek(r);
  if (head != nullptr && head->kind == CallKind::scriptStart) host().restartScript = true;
}

void scriptStart(void* self, calls::Call& call) {
  expect(of(self), call);
}

// The recording ends before this call of the plugin's: the game never made it, or it was never
// written down, so it is not shown, nor anything after it, and no tick more is played.
void recordingEnded() {
  host().quiet = true;
}

void registration(void* self, calls::Call& call) {
  Replay& r = of(self);
  if (over(r)) return;
  // A trace that stops while the plugin loads has simply ended: no tick of it is played.
  if (host().tick == 0 && peek(r) == nullptr) {
    if (!over(r)) recordingEnded();
    return;
  }
  // An unload: what the trace holds after its last tick played (a tick cut short, keys, a start
  // of the script never played) is passed over to the unload's own line; a trace that stops
  // before the unload has nothing to hold it against.
  if (call.kind == CallKind::scriptUnregister || call.kind == CallKind::keyboardHandlerUnregister) {
    while (const calls::Call* head = peek(r)) {
      if (calls::isRegistration(head->kind)) break;
      consume(r);
    }
    if (peek(r) == nullptr) {
      if (!over(r)) recordingEnded();
      return;
    }
  }
  expect(r, call);
}

int listing(void* self, calls::Call& call, int* handles, int capacity) {
  Replay& r = of(self);
  const calls::Call* recorded = expect(r, call);
  if (recorded == nullptr) return 0;
  // The plugin reads the handles from the front of its own array; the count may say more than
  // the capacity, which the recording shows as it was.
  const std::size_t fit = std::min(recorded->listed.size(), static_cast<std::size_t>(capacity));
  std::copy_n(recorded->listed.begin(), fit, handles);
  call.beyond = recorded->beyond;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(recorded->result));
}

void native(void* self, calls::Call& call, const std::uint64_t* words) {
  Replay& r = of(self);
  sim::Simulator& sim = host();
  sim.resultSlot = 0;
  const calls::Call* recorded = expect(r, call);
  if (recorded == nullptr) return;
  const std::optional<boundary::Native> which = calls::nativeOf(call.kind);
  const boundary::NativeRow* row = which ? &boundary::rowOf(*which) : nullptr;
  if (row != nullptr && row->result == boundary::Kind::text) {
    // Good only until the next call, as the game's own buffer is.
    if (recorded->result != 0) {
      sim.nameBuffer.assign(recorded->text.begin(), recorded->text.end());
      sim.nameBuffer.push_back('\0');
      sim.nameHandedOut = true;
      sim.resultSlot = reinterpret_cast<std::uintptr_t>(sim.nameBuffer.data());
    }
  } else {
    sim.resultSlot = recorded->result;
  }
  if (row == nullptr || row->argumentCount != call.wordCount) return;
  std::size_t value = 0;
  for (std::size_t i = 0; i < row->argumentCount && value < recorded->out.size(); ++i) {
    if (row->arguments[i] != boundary::Kind::out || words[i] == 0) continue;
    std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(words[i])),
                &recorded->out[value++], sizeof(std::uint64_t));
  }
}

void wait(void* self, calls::Call& call) {
  expect(of(self), call);
}

}  // namespace

bool startReplay(Replay& replay, std::istream& in, sim::Simulator& simulator) {
  replay = Replay{};
  if (trace::openTrace(in, replay.reader) != trace::ReadStatus::call) return false;
  simulator.answers = sim::Answers{&replay,      tickStart, beforeCall, scriptStart,
                                   registration, listing,   native,     wait};
  return true;
}

}  // namespace replay
