/*
 * Walks through one tick's log as the plugin should have made it: each step demands the next call,
 * and that call's logged answer decides the step after it. Discovery runs first and adds records,
 * then arming goes through all of them, the new ones included. The first call that differs throws
 * out of both passes, and replayTick turns it into text. After such a difference the state is only
 * partly brought forward, so it is no base for another tick.
 */
#include "tests/hostile/reference_model.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "calls/call_line.h"

namespace twinholster::hostile {

namespace {

constexpr std::uint32_t kBelts[] = {0x9E6BDFDF, 0xB749B020, 0x4E883FF2, 0x726DF0D7, 0xBDE382E4};

bool isBelt(std::uint32_t hash) {
  return std::find(std::begin(kBelts), std::end(kBelts), hash) != std::end(kBelts);
}

std::uint32_t low(std::uint64_t word) {
  return static_cast<std::uint32_t>(word);
}
// The cast to unsigned comes first so that the upper half is zero: -2 becomes 0xFFFFFFFE, where
// widening it directly would fill the upper half with ones.
std::uint64_t word(std::int32_t value) {
  return static_cast<std::uint32_t>(value);
}

// Every "_DUALWIELD" goes, each search resuming where the last cut was made; without one, it
// is added at the end.
std::string counterpartOf(const std::string& name) {
  static const std::string marker = "_DUALWIELD";
  if (name.find(marker) == std::string::npos) return name + marker;
  std::string text = name;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(marker, from);
    if (at == std::string::npos) return text;
    text = text.substr(0, at) + text.substr(at + marker.size());
    // Resuming at the cut, not before it, matters when the cut joins a new marker.
    // X_DUAL_DUALWIELDWIELD is cut at 6 and leaves X_DUALWIELD, whose marker starts at 1 and so
    // stays.
    from = at;
  }
}

struct Mismatch : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The position is a reference to the caller's, so after a mismatch it still points at the call
// that did not fit.
struct Replay {
  const std::vector<calls::KeptCall>& log;
  std::size_t& at;

  // Moves on only when kind, words and any given text all match. Without a text the logged one is
  // not compared, as for weaponNameOf, where it is the answer. The returned reference points into
  // the log.
  const calls::Call& next(calls::CallKind which, const std::vector<std::uint64_t>& words,
                          const std::string* text = nullptr) {
    const bool ended = at >= log.size();
    if (!ended) {
      const calls::Call& call = log[at].call;
      if (call.kind == which && std::ranges::equal(call.argumentWords(), words) &&
          (text == nullptr || call.text == *text)) {
        ++at;
        return call;
      }
    }
    calls::Call expected;
    expected.kind = which;
    expected.setWords(words);
    if (text != nullptr) expected.text = *text;
    if (ended) throw Mismatch("expected " + calls::describeCall(expected) + ", but the tick ended");
    throw Mismatch("call " + std::to_string(at) + ": expected " + calls::describeCall(expected) +
                   ", got " + calls::describeCall(log[at].call));
  }
  bool truth(calls::CallKind which, const std::vector<std::uint64_t>& words) {
    return low(next(which, words).result) != 0;
  }
};

void discovery(Replay& replay, ReferenceState& state) {
  const calls::Call& listing = replay.next(calls::CallKind::worldGetAllPeds, {1024});
  // Entries beyond what the host listed keep their values from earlier ticks, and the loop below
  // reads them if the host reports more than it listed: three listed and five reported means two
  // old handles.
  std::copy_n(listing.listed.begin(), std::min(listing.listed.size(), state.listing.size()),
              state.listing.begin());
  // Signed, so that a reported -1 gives no peds; read as unsigned it would be cut to 1024.
  const auto reported = static_cast<std::int32_t>(low(listing.result));
  const std::int32_t count = std::min<std::int32_t>(reported, 1024);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t ped = state.listing[static_cast<std::size_t>(i)];
    if (static_cast<std::int32_t>(low(replay.next(calls::CallKind::playerPed, {}).result)) == ped)
      continue;
    if (replay.truth(calls::CallKind::isEntityDead, {word(ped)})) continue;
    if (!replay.truth(calls::CallKind::isPedHuman, {word(ped)})) continue;
    // Asked last, so a known or repeated ped still costs its calls but gets no second record.
    const bool known = std::any_of(state.records.begin(), state.records.end(),
                                   [ped](const ReferenceRecord& r) { return r.ped == ped; });
    if (!known) state.records.push_back(ReferenceRecord{ped});
  }
}

void give(Replay& replay, std::int32_t ped, std::uint32_t weapon, std::uint64_t attachPoint) {
  static const std::string addReason = "ADD_REASON_DEFAULT";
  const std::uint32_t reason =
      low(replay.next(calls::CallKind::hashOfName, {1}, &addReason).result);
  replay.next(calls::CallKind::giveWeaponToPed, {word(ped), weapon, 100, 0, 1, attachPoint, 0,
                                                 0x3F000000, 0x3F800000, reason, 0, 0, 0});
}

// True when both weapons were given.
bool attempt(Replay& replay, ReferenceRecord& r) {
  const std::int32_t ped = r.ped;
  std::uint32_t carried =
      low(replay.next(calls::CallKind::pedWeaponInSlot, {word(ped), 0xBE5B8969, 1, 1}).result);
  if (carried == 0) {
    carried =
        low(replay.next(calls::CallKind::pedWeaponInSlot, {word(ped), 0x18D5FA97, 1, 1}).result);
  }
  const calls::Call& named = replay.next(calls::CallKind::weaponNameOf, {carried});
  // A null name counts as an empty one and still goes through both hashings below.
  const std::string name = named.result != 0 ? std::string(named.text) : std::string();
  const std::string counterpart = counterpartOf(name);
  const std::uint32_t primary = low(replay.next(calls::CallKind::hashOfName, {1}, &name).result);
  const std::uint32_t candidate =
      low(replay.next(calls::CallKind::hashOfName, {1}, &counterpart).result);
  std::uint32_t secondary = 0;
  // The primary is asked about only when its counterpart is not valid. In that case the same
  // weapon is given at both attach points.
  if (replay.truth(calls::CallKind::isWeaponValid, {candidate})) {
    secondary = candidate;
  } else if (replay.truth(calls::CallKind::isWeaponValid, {primary})) {
    secondary = primary;
  } else {
    // Counts as armed although nothing was given. The recorded second weapon stays as it was, so
    // the next tick's check on it decides whether there is another attempt.
    r.armed = true;
    return false;
  }
  replay.next(calls::CallKind::pedDualSwitch, {word(ped), 1});
  give(replay, ped, primary, 2);
  give(replay, ped, secondary, 3);
  r.primary = primary;
  r.secondary = secondary;
  replay.next(calls::CallKind::setPedAttribute, {word(ped), 116, 1});
  replay.next(calls::CallKind::setPedAttribute, {word(ped), 54, 0});
  replay.next(calls::CallKind::setPedAttribute, {word(ped), 91, 0});
  // Set whatever the gives answered: a refused one shows only in the next tick's armed check.
  r.armed = true;
  return true;
}

void arming(Replay& replay, ReferenceState& state) {
  std::vector<ReferenceRecord> kept;
  state.dropped.clear();
  for (ReferenceRecord r : state.records) {
    const std::int32_t ped = r.ped;
    // A dead ped is dropped without the second question, so the log must not hold one for it.
    if (replay.truth(calls::CallKind::isEntityDead, {word(ped)}) ||
        !replay.truth(calls::CallKind::doesEntityExist, {word(ped)})) {
      state.dropped.push_back(ped);
      continue;
    }
    if (r.armed) {
      // A lost weapon only clears the flag here. If it is found gone in tick 5, the new attempt
      // comes in tick 6.
      if (!replay.truth(calls::CallKind::pedHasWeapon, {word(ped), r.secondary, 0, 0}))
        r.armed = false;
      kept.push_back(r);
      continue;
    }
    // Unarmed with a belt known: an armed check found the second weapon gone.
    const bool rearming = isBelt(r.holster);
    // An outfit that is not ready, or that shows no belt, is asked about again next tick. Once a
    // belt is found it is kept, and the components are not read again.
    if (r.holster == 0 && replay.truth(calls::CallKind::pedComponentsReady, {word(ped)})) {
      const auto count = static_cast<std::int32_t>(
          low(replay.next(calls::CallKind::pedComponentCount, {word(ped)}).result));
      for (std::int32_t k = 0; k < count; ++k) {
        const calls::Call& component =
            replay.next(calls::CallKind::pedComponentAt, {word(ped), word(k), 1, 1, 1, 1});
        // Answered false, the game wrote nothing: what the out-value held is never a belt.
        const std::uint32_t hash = low(component.result) != 0 ? low(component.out[0]) : 0;
        if (isBelt(hash)) {
          r.holster = hash;
          break;
        }
      }
    }
    if (isBelt(r.holster) && attempt(replay, r) && rearming) ++state.rearms;
    kept.push_back(r);
  }
  state.records = std::move(kept);
}

}  // namespace

std::string replayTick(ReferenceState& state, const std::vector<calls::KeptCall>& log,
                       std::size_t& from) {
  Replay replay{log, from};
  try {
    discovery(replay, state);
    arming(replay, state);
  } catch (const Mismatch& mismatch) {
    return mismatch.what();
  }
  // Both passes are over, so a call left in the log is one the rules did not ask for.
  if (from != log.size()) {
    return "call " + std::to_string(from) + ": unexpected " + calls::describeCall(log[from].call);
  }
  return {};
}

}  // namespace twinholster::hostile
