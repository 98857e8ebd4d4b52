#include "runner/event_reader.h"

#include <algorithm>
#include <utility>

#include "sim/game_hash.h"

namespace runner {

namespace {

using sim::Call;
using sim::LoggedCall;

constexpr int kListingCapacity = 1024;
constexpr std::size_t kAttributesPerArming = 3;
constexpr std::uint32_t kFirstWeaponSlot = 0xBE5B8969;
constexpr std::uint32_t kFallbackWeaponSlot = 0x18D5FA97;

bool isHolsterBelt(std::uint32_t hash) {
  for (const char* belt : kHolsterBeltNames) {
    if (sim::gameHash(belt) == hash) return true;
  }
  return false;
}

std::uint32_t low32(std::uint64_t word) {
  return static_cast<std::uint32_t>(word);
}
std::int32_t signed32(std::uint64_t word) {
  return static_cast<std::int32_t>(low32(word));
}
bool truth(const LoggedCall& call) {
  return low32(call.result) != 0;
}

void emit(EventReader& r, const PluginEvent& event) {
  if (r.sink) r.sink(event);
}

void settleKey(EventReader& r) {
  if (!r.pendingKey) return;
  const KeyMessage key = *r.pendingKey;
  r.pendingKey.reset();
  emit(r, key);
}

bool inDiscovery(ReadStep step) {
  return step == ReadStep::playerPed || step == ReadStep::isDead || step == ReadStep::isHuman;
}

bool inVisit(ReadStep step) {
  return step >= ReadStep::visitDead && step <= ReadStep::attribute;
}

Call expectedCall(ReadStep step) {
  switch (step) {
    case ReadStep::playerPed:
      return Call::playerPed;
    case ReadStep::isDead:
    case ReadStep::visitDead:
      return Call::isEntityDead;
    case ReadStep::isHuman:
      return Call::isPedHuman;
    case ReadStep::visitExists:
      return Call::doesEntityExist;
    case ReadStep::armedCheck:
      return Call::pedHasWeapon;
    case ReadStep::componentsReady:
      return Call::pedComponentsReady;
    case ReadStep::componentCount:
      return Call::pedComponentCount;
    case ReadStep::component:
      return Call::pedComponentAt;
    case ReadStep::firstSlot:
    case ReadStep::fallbackSlot:
      return Call::pedWeaponInSlot;
    case ReadStep::weaponName:
      return Call::weaponNameOf;
    case ReadStep::primaryHash:
    case ReadStep::candidateHash:
    case ReadStep::firstReason:
    case ReadStep::secondReason:
      return Call::hashOfName;
    case ReadStep::candidateValid:
    case ReadStep::primaryValid:
      return Call::isWeaponValid;
    case ReadStep::dualSwitch:
      return Call::pedDualSwitch;
    case ReadStep::firstGive:
    case ReadStep::secondGive:
      return Call::giveWeaponToPed;
    case ReadStep::attribute:
      return Call::setPedAttribute;
    case ReadStep::betweenTicks:
    case ReadStep::yield:
      break;
  }
  return Call::scriptWait;
}

// The natives whose first argument is the ped they are about.
bool takesPed(Call call) {
  return call != Call::playerPed && call != Call::weaponNameOf && call != Call::hashOfName &&
         call != Call::isWeaponValid;
}

// Whose listing or visit the next call belongs to.
sim::Handle expectedPed(const EventReader& r) {
  if (inDiscovery(r.step)) return r.listing[static_cast<std::size_t>(r.position)];
  if (inVisit(r.step)) return r.records[r.visit].ped;
  return 0;
}

// The argument words a native takes; a record with fewer cannot be read.
std::size_t wordsOf(Call call) {
  switch (call) {
    case Call::playerPed:
      return 0;
    case Call::pedHasWeapon:
    case Call::pedWeaponInSlot:
      return 4;
    case Call::pedComponentAt:
      return 6;
    case Call::pedDualSwitch:
      return 2;
    case Call::giveWeaponToPed:
      return 13;
    case Call::setPedAttribute:
      return 3;
    default:
      return 1;
  }
}

bool fits(const EventReader& r, const LoggedCall& call) {
  if (call.call != expectedCall(r.step) || call.wordCount < wordsOf(call.call)) return false;
  if (takesPed(call.call) && signed32(call.words[0]) != expectedPed(r)) return false;
  if (call.call == Call::pedComponentAt) {
    return r.scanned < r.components && signed32(call.words[1]) == r.scanned;
  }
  if (r.step == ReadStep::firstSlot) return low32(call.words[1]) == kFirstWeaponSlot;
  if (r.step == ReadStep::fallbackSlot) return low32(call.words[1]) == kFallbackWeaponSlot;
  return true;
}

// The events name weapons by hash; each new name for a hash is said once.
void nameWeapon(EventReader& r, std::uint32_t weapon, const std::string& name) {
  auto [it, added] = r.weaponNames.try_emplace(weapon, name);
  if (!added && it->second == name) return;
  it->second = name;
  emit(r, WeaponNamed{r.tick, weapon, name});
}

// Marks the handle listed in this tick; false when it was already.
bool listedNow(EventReader& r, EventReader::Handled& handled) {
  if (handled.listedAt == r.tick) return false;
  handled.listedAt = r.tick;
  return true;
}

void startArming(EventReader& r) {
  r.visit = 0;
  r.step = r.records.empty() ? ReadStep::yield : ReadStep::visitDead;
}

void nextListed(EventReader& r) {
  ++r.position;
  if (r.position < r.examined) {
    r.step = ReadStep::playerPed;
  } else {
    startArming(r);
  }
}

void nextVisit(EventReader& r) {
  ++r.visit;
  r.step = r.visit < r.records.size() ? ReadStep::visitDead : ReadStep::yield;
}

void startTick(EventReader& r, const LoggedCall& call) {
  r.tick = call.tick;
  r.natives = 0;
  const std::size_t written = std::min(call.listed.size(), r.listing.size());
  std::copy_n(call.listed.begin(), written, r.listing.begin());
  const std::int32_t reported = signed32(call.result);
  r.examined = std::clamp(reported, 0, kListingCapacity);
  r.position = 0;
  emit(r, TickStarted{r.tick, reported, static_cast<int>(call.listed.size()), r.examined,
                      static_cast<int>(call.beyondCapacity.size())});
  for (const sim::Handle ped : call.beyondCapacity) {
    emit(r, Unlisted{r.tick, ped, r.handles.count(ped) != 0});
  }
  if (r.examined > 0) {
    r.step = ReadStep::playerPed;
  } else {
    startArming(r);
  }
}

void endTick(EventReader& r) {
  std::erase_if(r.records, [](const WatchedRecord& record) { return record.dropped; });
  emit(r, TickEnded{r.tick, r.natives});
  r.step = ReadStep::betweenTicks;
}

void missing(EventReader& r) {
  emit(r, Missing{r.tick, expectedPed(r), expectedCall(r.step)});
}

void drop(EventReader& r, Dropped::Why why) {
  WatchedRecord& record = r.records[r.visit];
  record.dropped = true;
  r.handles[record.ped].watched = false;
  emit(r, Dropped{r.tick, record.ped, why});
  nextVisit(r);
}

void startAttempt(EventReader& r) {
  r.attempt = WeaponsGiven{};
  r.attempt.tick = r.tick;
  r.attempt.ped = r.records[r.visit].ped;
  r.nullName = false;
  r.step = ReadStep::firstSlot;
}

// What discovery made of the listed handle; a human ped the list does not hold yet gets a
// record.
void listed(EventReader& r, sim::Handle ped, Listed::As as) {
  auto [it, firstTime] = r.handles.try_emplace(ped);
  EventReader::Handled& handled = it->second;
  const bool again = !listedNow(r, handled);
  if (as == Listed::As::watched) {
    if (!handled.watched) {
      handled.watched = true;
      r.records.push_back(WatchedRecord{ped});
      as = Listed::As::startedWatching;
    } else if (again) {
      as = Listed::As::listedTwice;
    }
  }
  emit(r, Listed{r.tick, ped, as, firstTime});
  nextListed(r);
}

// Places a call that fits the step it comes at, and moves on.
void place(EventReader& r, const LoggedCall& call) {
  const sim::Handle ped = expectedPed(r);
  switch (r.step) {
    case ReadStep::playerPed: {
      const auto answer = static_cast<sim::Handle>(low32(call.result));
      if (!r.player || *r.player != answer) {
        emit(r, PlayerPed{r.tick, answer, !r.player.has_value()});
        r.player = answer;
      }
      if (answer == ped) {
        listed(r, ped, Listed::As::playersPed);
      } else {
        r.step = ReadStep::isDead;
      }
      return;
    }
    case ReadStep::isDead:
      if (truth(call)) {
        listed(r, ped, Listed::As::dead);
      } else {
        r.step = ReadStep::isHuman;
      }
      return;
    case ReadStep::isHuman:
      listed(r, ped, truth(call) ? Listed::As::watched : Listed::As::notHuman);
      return;
    case ReadStep::visitDead:
      if (truth(call)) {
        drop(r, Dropped::Why::dead);
      } else {
        r.step = ReadStep::visitExists;
      }
      return;
    case ReadStep::visitExists: {
      const WatchedRecord& record = r.records[r.visit];
      if (!truth(call)) {
        drop(r, Dropped::Why::gone);
      } else if (record.armed) {
        r.step = ReadStep::armedCheck;
      } else if (!record.beltKnown) {
        r.step = ReadStep::componentsReady;
      } else {
        startAttempt(r);
      }
      return;
    }
    case ReadStep::armedCheck: {
      const std::uint32_t weapon = low32(call.words[1]);
      const bool held = truth(call);
      if (!held) r.records[r.visit].armed = false;
      emit(r, ArmedCheck{r.tick, ped, weapon, held});
      nextVisit(r);
      return;
    }
    case ReadStep::componentsReady:
      if (truth(call)) {
        r.step = ReadStep::componentCount;
      } else {
        emit(r, BeltSearch{r.tick, ped, BeltSearch::Outcome::notReady, 0, 0, 0});
        nextVisit(r);
      }
      return;
    case ReadStep::componentCount:
      r.components = signed32(call.result);
      r.scanned = 0;
      if (r.components > 0) {
        r.step = ReadStep::component;
      } else {
        emit(r, BeltSearch{r.tick, ped, BeltSearch::Outcome::noComponents, r.components, 0, 0});
        nextVisit(r);
      }
      return;
    case ReadStep::component:
      r.lastComponent = low32(call.out[0]);
      ++r.scanned;
      return;
    case ReadStep::firstSlot:
      r.carriedWeapon = low32(call.result);
      if (r.carriedWeapon == 0) {
        r.attempt.fromFallbackSlot = true;
        r.step = ReadStep::fallbackSlot;
      } else {
        r.step = ReadStep::weaponName;
      }
      return;
    case ReadStep::fallbackSlot:
      r.carriedWeapon = low32(call.result);
      r.step = ReadStep::weaponName;
      return;
    case ReadStep::weaponName:
      r.nullName = call.result == 0;
      r.attempt.carried = call.text;
      r.step = ReadStep::primaryHash;
      return;
    case ReadStep::primaryHash:
      nameWeapon(r, low32(call.result), call.text);
      r.step = ReadStep::candidateHash;
      return;
    case ReadStep::candidateHash:
      nameWeapon(r, low32(call.result), call.text);
      r.attempt.counterpart = call.text;
      r.step = ReadStep::candidateValid;
      return;
    case ReadStep::candidateValid:
      r.attempt.counterpartValid = truth(call);
      r.step = truth(call) ? ReadStep::dualSwitch : ReadStep::primaryValid;
      return;
    case ReadStep::primaryValid:
      if (truth(call)) {
        r.step = ReadStep::dualSwitch;
        return;
      }
      r.records[r.visit].armed = true;
      emit(r, NothingValid{r.tick, ped, r.carriedWeapon, r.nullName, r.attempt.carried,
                           r.attempt.counterpart});
      nextVisit(r);
      return;
    case ReadStep::dualSwitch:
      r.step = ReadStep::firstReason;
      return;
    case ReadStep::firstReason:
      r.step = ReadStep::firstGive;
      return;
    case ReadStep::secondReason:
      r.step = ReadStep::secondGive;
      return;
    case ReadStep::firstGive:
    case ReadStep::secondGive: {
      const bool first = r.step == ReadStep::firstGive;
      const std::uint32_t weapon = low32(call.words[1]);
      r.attempt.given[first ? 0 : 1] = GivenWeapon{weapon, signed32(call.words[5])};
      r.step = first ? ReadStep::secondReason : ReadStep::attribute;
      r.attributes = 0;
      return;
    }
    case ReadStep::attribute:
      r.attempt.attributes[r.attributes] =
          Attribute{signed32(call.words[1]), signed32(call.words[2])};
      if (++r.attributes < kAttributesPerArming) return;
      r.records[r.visit].armed = true;
      emit(r, r.attempt);
      nextVisit(r);
      return;
    case ReadStep::betweenTicks:
    case ReadStep::yield:
      return;
  }
}

void readNative(EventReader& r, const LoggedCall& call);

// The belt search ends when the calls stop asking for components: a slot query means the last
// component asked for was the belt, which it must be.
bool endSearch(EventReader& r, const LoggedCall& call) {
  if (r.step != ReadStep::component) return false;
  const sim::Handle ped = expectedPed(r);
  const bool slotQuery =
      call.call == Call::pedWeaponInSlot && call.wordCount > 0 && signed32(call.words[0]) == ped;
  if (slotQuery && r.scanned > 0 && isHolsterBelt(r.lastComponent)) {
    r.records[r.visit].beltKnown = true;
    emit(r, BeltSearch{r.tick, ped, BeltSearch::Outcome::found, r.components, r.scanned - 1,
                       r.lastComponent});
    startAttempt(r);
  } else if (r.scanned == r.components) {
    emit(r, BeltSearch{r.tick, ped, BeltSearch::Outcome::noBelt, r.components, 0, 0});
    nextVisit(r);
  } else if (slotQuery) {
    return false;  // an arming without a belt: the slot query fits nowhere
  } else {
    missing(r);
    nextVisit(r);
  }
  readNative(r, call);
  return true;
}

// A call that comes where another was due. When it is where a later listed handle or a later
// record would begin, the pass skipped ahead: what it left out is missing, and reading goes on
// from there. Anything else fits nowhere.
bool skipAhead(EventReader& r, const LoggedCall& call) {
  if (inDiscovery(r.step) && r.step != ReadStep::playerPed && call.call == Call::playerPed) {
    missing(r);
    nextListed(r);
    readNative(r, call);
    return true;
  }
  // A question about a listed handle, at its own position or a later one: what discovery left
  // out before it is missing, position by position.
  if (inDiscovery(r.step) && (call.call == Call::isEntityDead || call.call == Call::isPedHuman) &&
      call.wordCount > 0) {
    const sim::Handle ped = signed32(call.words[0]);
    const ReadStep at = call.call == Call::isEntityDead ? ReadStep::isDead : ReadStep::isHuman;
    for (int later = r.position; later < r.examined; ++later) {
      if (r.listing[static_cast<std::size_t>(later)] != ped) continue;
      if (later == r.position && r.step >= at) continue;  // asked again: that fits nowhere
      while (r.position < later) {
        missing(r);
        ++r.position;
        r.step = ReadStep::playerPed;
      }
      while (r.step < at) {
        missing(r);
        r.step = static_cast<ReadStep>(static_cast<int>(r.step) + 1);
      }
      readNative(r, call);
      return true;
    }
  }
  // The start of a later record's visit: each visit left out on the way is missing.
  if (inVisit(r.step) && call.call == Call::isEntityDead && call.wordCount > 0) {
    const sim::Handle ped = signed32(call.words[0]);
    for (std::size_t later = r.visit + 1; later < r.records.size(); ++later) {
      if (r.records[later].ped != ped) continue;
      missing(r);
      for (std::size_t skipped = r.visit + 1; skipped < later; ++skipped) {
        emit(r, Missing{r.tick, r.records[skipped].ped, Call::isEntityDead});
      }
      r.visit = later;
      r.step = ReadStep::visitDead;
      readNative(r, call);
      return true;
    }
  }
  return false;
}

void readNative(EventReader& r, const LoggedCall& call) {
  if (fits(r, call)) {
    place(r, call);
  } else if (!endSearch(r, call) && !skipAhead(r, call)) {
    emit(r, Unplaced{r.tick, call});
  }
}

// The tick ends: a search that ran to its last component ends with its visit, and every call the
// passes still owed is missing, one for each listed handle and each visit left.
void closeTick(EventReader& r, bool yieldMissing) {
  if (r.step == ReadStep::component && r.scanned == r.components) {
    emit(r, BeltSearch{r.tick, expectedPed(r), BeltSearch::Outcome::noBelt, r.components, 0, 0});
    nextVisit(r);
  }
  while (r.step != ReadStep::yield) {
    missing(r);
    if (inDiscovery(r.step)) {
      nextListed(r);
    } else {
      nextVisit(r);
    }
  }
  if (yieldMissing) missing(r);
  endTick(r);
}

void readRegistration(EventReader& r, const LoggedCall& call) {
  Registration event;
  event.tick = call.tick;
  const bool script = call.call == Call::scriptRegister || call.call == Call::scriptUnregister;
  event.what = script ? Registration::What::script : Registration::What::handler;
  event.registering =
      call.call == Call::scriptRegister || call.call == Call::keyboardHandlerRegister;
  event.identity = script ? call.module : call.handler;
  event.moduleAddress = call.moduleAddress;
  emit(r, event);
}

}  // namespace

EventReader makeEventReader(EventSink sink) {
  EventReader reader;
  reader.sink = std::move(sink);
  return reader;
}

void readCall(EventReader& r, const LoggedCall& call) {
  if (call.call == Call::keyboardMessage) {
    settleKey(r);
    KeyMessage key;
    key.tick = call.tick;
    std::copy_n(call.words.begin(), std::min<std::size_t>(call.wordCount, key.words.size()),
                key.words.begin());
    r.pendingKey = key;
    return;
  }
  // The handler is to record the message and nothing else: whatever it asks is out of place.
  if (call.from == sim::Context::keyboard && r.pendingKey) {
    ++r.pendingKey->hostCalls;
    emit(r, Unplaced{call.tick, call});
    return;
  }
  settleKey(r);
  if (sim::isNative(call.call)) ++r.natives;

  switch (call.call) {
    case Call::scriptRegister:
    case Call::scriptUnregister:
    case Call::keyboardHandlerRegister:
    case Call::keyboardHandlerUnregister:
      readRegistration(r, call);
      return;
    case Call::worldGetAllPeds:
      // A tick that did not yield first: its yield is missing too.
      if (r.step != ReadStep::betweenTicks) closeTick(r, true);
      startTick(r, call);
      return;
    case Call::scriptWait:
      if (r.step == ReadStep::betweenTicks) {
        emit(r, Unplaced{call.tick, call});
        return;
      }
      closeTick(r, false);
      return;
    default:
      readNative(r, call);
      return;
  }
}

void finishReading(EventReader& r) {
  settleKey(r);
  // A stream that stops inside a tick (a replay that departed) ends that tick where it stopped.
  if (r.step != ReadStep::betweenTicks) endTick(r);
}

}  // namespace runner
