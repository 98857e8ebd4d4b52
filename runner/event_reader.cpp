/*
 * Turns the stream of calls into typed events, gathering what was asked about each ped in a tick
 * and emitting it when the tick closes. readCall drives it all on one shared EventReader: a
 * listing of the peds, or failing that another call of the script, opens a tick, and readNative
 * then fills the PedTick of the ped asked about last. A wait, a new listing, a script start or a
 * script call with another tick number closes it through finishTick, which compares the peds with
 * what earlier ticks left in known. Calls must come in order, with finishReading last, or a
 * waiting key and an open tick stay unsaid.
 */
#include "runner/event_reader.h"

#include <algorithm>

#include "calls/call_line.h"
#include "catalogue/holster_belts.h"
#include "catalogue/name_hash.h"

namespace runner {

namespace {

using boundary::Fact;
using boundary::Kind;
using boundary::Role;
using calls::CallKind;

std::uint32_t low32(std::uint64_t word) {
  return static_cast<std::uint32_t>(word);
}
// The upper half of the word is ignored and the lower read as two's complement: 0xFFFFFFFF gives
// -1.
std::int32_t signed32(std::uint64_t word) {
  return static_cast<std::int32_t>(low32(word));
}
// Only the low half decides: a result of 0x100000000 counts as false.
bool truth(const calls::Call& call) {
  return low32(call.result) != 0;
}

// An empty std::function would throw when called, so a reader without a sink reads on in silence.
void emit(EventReader& r, const PluginEvent& event) {
  if (r.sink) r.sink(event);
}

// Named from the plugin's own catalogue, so that a belt added there is a belt here.
bool isHolsterBelt(std::uint32_t hash) {
  static const twinholster::HolsterBeltSet belts =
      twinholster::buildHolsterBeltSet(twinholster::holsterBeltNames);
  return twinholster::contains(belts, hash);
}

void settleKey(EventReader& r) {
  if (!r.pendingKey) return;
  const KeyMessage key = *r.pendingKey;
  // Emptied before the sink runs, so that a sink that throws cannot leave the message to be
  // emitted twice.
  r.pendingKey.reset();
  emit(r, key);
}

// What a call does against the host's rules, whatever the plugin's rules are; empty when none.
std::string brokenRule(const calls::Call& call) {
  const std::string name(calls::callName(call.kind));
  if (call.kind == CallKind::unknownNative) return "a native the game does not have";
  if (call.from != calls::homeOf(call.kind)) {
    return name + " called from " + std::string(calls::contextName(call.from));
  }
  const std::optional<boundary::Native> native = calls::nativeOf(call.kind);
  // A call that is no native has no row, so only the place it was called from is judged.
  if (!native) return {};
  const boundary::NativeRow& row = boundary::rowOf(*native);
  // Must come before the loop, which indexes the call's words by the row's count.
  if (row.argumentCount != call.wordCount) {
    return name + " takes " + std::to_string(row.argumentCount) + " arguments, not " +
           std::to_string(call.wordCount);
  }
  for (std::size_t i = 0; i < row.argumentCount; ++i) {
    if (boundary::isPointer(row.arguments[i]) && call.words[i] == 0) {
      return name + " with a null pointer for argument " + std::to_string(i + 1);
    }
  }
  return {};
}

// Finds the ped's record in this tick or adds one. pedAt holds indexes, since peds may move its
// elements as it grows; for the same reason the returned reference is good only until another ped
// is added.
PedTick& pedTick(EventReader& r, sim::Handle ped) {
  auto [it, added] = r.pedAt.try_emplace(ped, r.peds.size());
  if (added) {
    PedTick& fresh = r.peds.emplace_back();
    fresh.tick = r.tick;
    fresh.ped = ped;
  }
  return r.peds[it->second];
}

// Emits at a weapon's first naming and again whenever the name differs from the one kept; the same
// name again says nothing.
void nameWeapon(EventReader& r, std::uint32_t weapon, std::string_view name) {
  auto [it, added] = r.weaponNames.try_emplace(weapon, name);
  if (!added && it->second == name) return;
  it->second.assign(name);
  emit(r, WeaponNamed{weapon, std::string(name)});
}

// Clears only what belongs to one tick: known, player and weaponNames carry over. The run restarts
// at 1, so a call repeated from the tick before does not count as a repeat here.
void openTick(EventReader& r, std::int64_t tick) {
  r.inTick = true;
  r.tick = tick;
  r.natives = 0;
  r.peds.clear();
  r.pedAt.clear();
  r.subject.reset();
  r.run = 1;
}

void startTick(EventReader& r, const calls::Call& listing) {
  openTick(r, listing.tick);
  emit(r, TickStarted{r.tick, signed32(listing.result), static_cast<int>(listing.listed.size()),
                      static_cast<int>(listing.beyond.size())});
  for (const sim::Handle ped : listing.beyond) {
    emit(r, Unlisted{ped, r.known[ped].everListed});
  }
  // A handle standing twice in the listing gets one record with listed at 2.
  for (const sim::Handle ped : listing.listed) ++pedTick(r, ped).listed;
}

// Does nothing when no tick is open, so callers need not check first.
void finishTick(EventReader& r) {
  if (!r.inTick) return;
  r.inTick = false;
  if (r.playerChanged) {
    const auto at = r.pedAt.find(r.playerChanged->ped);
    r.playerChanged->stillVisited = at != r.pedAt.end() && r.peds[at->second].tracked;
    emit(r, *r.playerChanged);
    r.playerChanged.reset();
  }
  for (PedTick& ped : r.peds) {
    EventReader::Known& known = r.known[ped.ped];
    ped.playersPed = r.player && *r.player == ped.ped;
    ped.tracked = ped.tracked && !ped.ended;
    // Each "first" or "before" is worked out before known is updated, or it would see this tick's
    // own doing. A ped listed at ticks 5 and 6 is firstListed at 5 alone.
    ped.firstListed = ped.listed > 0 && !known.everListed;
    known.everListed = known.everListed || ped.listed > 0;
    if (known.tracked && ped.ended) {
      ped.dropped = true;
      known.tracked = false;
      // A ped tracked under the handle later is another, armed afresh.
      known.armed = false;
    }
    ped.firstTracked = ped.tracked && !known.tracked;
    known.tracked = known.tracked || ped.tracked;
    ped.armedBefore = known.armed;
    known.armed = known.armed || !ped.given.empty();
    known.seenAt = r.tick;
    emit(r, ped);
  }
  // What is left are tracked peds this tick never touched. Clearing tracked makes the event come
  // once, not at every later tick; everListed and armed stay. The map has no fixed order, so
  // neither have these events.
  for (auto& [handle, known] : r.known) {
    if (!known.tracked || known.seenAt == r.tick) continue;
    known.tracked = false;
    emit(r, NoLongerVisited{r.tick, handle});
  }
  emit(r, TickEnded{r.tick, r.natives});
}

// The first by row of the natives whose answers settled a ped so.
void settle(std::optional<boundary::Native>& by, boundary::Native native) {
  if (!by || native < *by) by = native;
}

// What the host wrote through the out-pointer given as argument `at` (from 1); 0 when none was.
std::uint64_t outValue(const calls::Call& call, std::uint8_t at) {
  const calls::OutArguments outs = calls::outsGiven(call);
  for (std::size_t k = 0; k < outs.count; ++k) {
    // `at` counts from 1 and outs.at from 0, while call.out is indexed by the out-pointer's rank
    // among those given: if the only one is the third argument, outs.at[0] is 2, and `at` 3 yields
    // out[0].
    if (outs.at[k] + 1u == at) return call.out[k];
  }
  return 0;
}

// A native about a ped (its first argument a handle), or about the weapon of the ped asked
// about last, read by its row's meaning.
void readNative(EventReader& r, const calls::Call& call) {
  const boundary::NativeRow* row = calls::fittingRow(call);
  if (row == nullptr) return;
  const boundary::Native native = *calls::nativeOf(call.kind);
  const boundary::Meaning& meaning = boundary::meaningOf(native);
  if (meaning.role == Role::playerQuery) {
    const auto answer = static_cast<sim::Handle>(low32(call.result));
    if (!r.player || *r.player != answer) {
      // Several changes within a tick make one event: with no player known, answers 5 and then 9
      // give ped 9, still marked as the first known.
      if (!r.playerChanged) r.playerChanged = PlayerPed{r.tick, answer, !r.player.has_value()};
      r.playerChanged->ped = answer;
      r.player = answer;
    }
    return;
  }
  // A native that does not start with a handle leaves the subject alone and is credited to the ped
  // named last; before any is named in the tick, it is dropped.
  if (row->argumentCount > 0 && row->arguments[0] == Kind::handle) {
    r.subject = signed32(call.words[0]);
  }
  if (!r.subject) return;
  PedTick& ped = pedTick(r, *r.subject);
  // Keeps the longest run only: after a run of 3, a later run of 2 changes nothing.
  if (r.run > 1 && r.run > ped.repeats) {
    ped.repeated = calls::describeCall(call);
    ped.repeats = r.run;
  }
  const bool answer = truth(call);
  ped.tracked = ped.tracked || meaning.role != Role::screening;
  if (meaning.passOver.settles(answer)) settle(ped.passedOver, native);
  if (meaning.end.settles(answer)) settle(ped.ended, native);
  // Positions in a meaning count from 1; a 0 would wrap to a huge index, so ask only for arguments
  // the fact has.
  const auto argument = [&call](std::uint8_t at) { return call.words[at - 1u]; };
  switch (meaning.fact) {
    case Fact::none:
    case Fact::dualWieldSwitch:
      break;
    case Fact::weaponCheck:
      ped.checkAsked = true;
      ped.checked = low32(argument(meaning.weapon));
      ped.lost = !answer;
      break;
    case Fact::clothingReady:
      ++ped.readyAsked;
      ped.ready = answer;
      break;
    case Fact::componentCount:
      ped.countAsked = true;
      ped.components = signed32(call.result);
      break;
    case Fact::component:
      ++ped.looked;
      ped.lastAt = signed32(argument(meaning.index));
      ped.lastComponent = low32(outValue(call, meaning.found));
      // The first belt found stays, a negative beltAt meaning none yet: with belts at 3 and 5,
      // beltAt remains 3 while lastAt moves on.
      if (ped.beltAt < 0 && isHolsterBelt(ped.lastComponent)) {
        ped.beltAt = ped.lastAt;
        ped.belt = ped.lastComponent;
      }
      break;
    case Fact::carriedWeapon:
      // The first nonzero answer wins. Answers 0 and then 27 leave carried at 27 with
      // fromFallbackSlot true; 27 at once leaves it false, and later answers are ignored.
      if (!ped.slotAsked || ped.carried == 0) {
        ped.fromFallbackSlot = ped.slotAsked && low32(call.result) != 0;
        ped.carried = low32(call.result);
      }
      ped.slotAsked = true;
      break;
    case Fact::weaponName:
      if (call.result != 0) nameWeapon(r, low32(argument(meaning.weapon)), call.text);
      break;
    case Fact::nameHash:
      nameWeapon(r, low32(call.result), call.text);
      break;
    case Fact::weaponValidity: {
      const std::uint32_t weapon = low32(argument(meaning.weapon));
      ped.validAsked = true;
      // Each weapon is kept once, and those past kMostKept are not counted, unlike gifts and
      // attributes, whose overflow adds to the shared `more`.
      if (!answer && ped.invalid.size() < kMostKept &&
          std::ranges::find(ped.invalid, weapon) == ped.invalid.end()) {
        ped.invalid.push_back(weapon);
      }
      break;
    }
    case Fact::give:
      if (ped.given.size() == kMostKept) {
        ++ped.more;
      } else {
        ped.given.push_back(GivenWeapon{low32(argument(meaning.weapon)),
                                        signed32(argument(meaning.attachPoint)), native});
      }
      break;
    case Fact::attribute:
      if (ped.attributes.size() == kMostKept) {
        ++ped.more;
      } else {
        ped.attributes.push_back(Attribute{signed32(argument(meaning.attribute)),
                                           signed32(argument(meaning.value)), native});
      }
      break;
  }
}

// Meant for the four registration kinds alone: any other would come out as a handler being
// unregistered.
Registration registrationOf(const calls::Call& call) {
  const bool script =
      call.kind == CallKind::scriptRegister || call.kind == CallKind::scriptUnregister;
  Registration event;
  event.what = script ? Registration::What::script : Registration::What::handler;
  event.registering =
      call.kind == CallKind::scriptRegister || call.kind == CallKind::keyboardHandlerRegister;
  event.identity = script ? call.module : call.handler;
  event.moduleAddress = call.moduleAddress;
  return event;
}

}  // namespace

EventReader makeEventReader(EventSink sink) {
  EventReader reader;
  reader.sink = std::move(sink);
  return reader;
}

void readCall(EventReader& r, const calls::Call& call) {
  if (call.kind == CallKind::keyboardMessage) {
    settleKey(r);
    KeyMessage key;
    key.tick = call.tick;
    std::copy_n(call.words.begin(), std::min<std::size_t>(call.wordCount, key.words.size()),
                key.words.begin());
    r.pendingKey = key;
    // Leaves r.last untouched, so a keyboard message between two equal calls does not break their
    // run.
    return;
  }
  // Compared before r.last is replaced at the end.
  r.run = calls::sameAsk(r.last, call) ? r.run + 1 : 1;
  if (call.from == calls::Context::keyboard && r.pendingKey) ++r.pendingKey->hostCalls;
  settleKey(r);
  // A call that breaks a rule is reported and still read below.
  if (const std::string why = brokenRule(call); !why.empty()) {
    emit(r, OutOfPlace{call.tick, calls::KeptCall(call), why});
  }
  // Only the script's own calls make a tick: the loader's, the host's and the handler's fall
  // between ticks, and a call of a later tick ends the one left open.
  const bool script = call.from == calls::Context::script;
  if (script && r.inTick && call.tick != r.tick) finishTick(r);
  switch (call.kind) {
    case CallKind::scriptRegister:
    case CallKind::scriptUnregister:
    case CallKind::keyboardHandlerRegister:
    case CallKind::keyboardHandlerUnregister:
      emit(r, registrationOf(call));
      break;
    case CallKind::scriptStart:
      finishTick(r);
      // Carries the old value of started, so it is false for the first start only.
      emit(r, ScriptStarted{call.tick, r.started});
      // A fresh call of the script knows no ped: whatever it visits it tracks anew.
      if (r.started) {
        for (auto& entry : r.known) entry.second.tracked = false;
      }
      r.started = true;
      break;
    case CallKind::worldGetAllPeds:
      if (!script) break;
      // Closes the open tick even when the number is the same, so a second listing begins a new
      // one.
      finishTick(r);
      startTick(r, call);
      break;
    case CallKind::scriptWait:
      if (script) finishTick(r);
      break;
    default:
      if (!script) break;
      // A tick opened without a listing gets no TickStarted, though it ends like any other.
      if (!r.inTick) openTick(r, call.tick);
      if (calls::isNative(call.kind)) ++r.natives;
      readNative(r, call);
      break;
  }
  // The call is kept past this return, so its text is pointed at the reader's own copy and its
  // lists are emptied.
  r.lastText.assign(call.text);
  r.last = call;
  r.last.text = r.lastText;
  r.last.listed = {};
  r.last.beyond = {};
}

void finishReading(EventReader& r) {
  settleKey(r);
  finishTick(r);
}

}  // namespace runner
