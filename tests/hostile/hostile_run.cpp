/*
 * Plays the plugin's passes against a generated world and checks each tick against a reference.
 * Starting a run resets the shared simulator, hooks the run's log into it, builds the world and
 * attaches the library; this has to happen before the first tick. A tick then changes the world,
 * runs discovery and arming on the run's own state, replays the logged calls through the reference
 * and compares the records. Both entry points return an empty string on success, otherwise a
 * description of the first problem met.
 */
#include "tests/hostile/hostile_run.h"

#include <algorithm>
#include <set>

#include "arming/arming_pass.h"
#include "host/dll_main.h"
#include "sim/inprocess.h"
#include "tests/hostile/hostile_world.h"

namespace twinholster::hostile {

namespace {

const void* const kModule = reinterpret_cast<const void*>(sim::kInProcessModule);

std::string firstFault() {
  const sim::Simulator& host = sim::simulator();
  return host.faults.empty() ? std::string() : "host fault: " + host.faults.front();
}

// Duplicates are looked for first, so that a ped tracked twice is reported as such and not as a
// wrong count.
std::string checkRecords(const HostileRun& run) {
  const std::vector<TrackedPed>& records = run.state.trackedPeds.records;
  const std::vector<ReferenceRecord>& expected = run.reference.records;
  std::set<Ped> seen;
  for (const TrackedPed& record : records) {
    if (!seen.insert(record.ped).second) return "two records for ped " + std::to_string(record.ped);
  }
  // The loop below indexes both lists with the same i, so their sizes must match before it runs.
  if (records.size() != expected.size()) {
    return "the list holds " + std::to_string(records.size()) + " records, not " +
           std::to_string(expected.size());
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TrackedPed& r = records[i];
    const ReferenceRecord actual{r.ped, r.armed != 0, r.holsterHash, r.primaryWeapon,
                                 r.secondaryWeapon};
    if (!(actual == expected[i])) {
      return "record " + std::to_string(i) + " (ped " + std::to_string(r.ped) +
             ") differs from the reference";
    }
    // The comparison above folds armed into a bool, so a value of 2 would pass there as true; this
    // catches it.
    if (r.armed > 1) return "armed is neither 0 nor 1";
  }
  // A drop is accepted when the ped is not found, no longer exists or is dead.
  for (std::int32_t ped : run.reference.dropped) {
    const sim::SimPed* gone = sim::findPed(sim::simulator().world, ped);
    if (gone != nullptr && gone->exists && !gone->dead) {
      return "ped " + std::to_string(ped) + " was dropped alive";
    }
  }
  return {};
}

// What the tick's calls met of the game's answers and the passes' paths.
void countWhatWasMet(HostileRun& run) {
  const sim::Simulator& host = sim::simulator();
  HostileRun::Met& met = run.met;
  std::uint32_t firstGiven = 0;
  for (const calls::KeptCall& kept : run.log) {
    const calls::Call& call = kept.call;
    const auto low = static_cast<std::uint32_t>(call.result);
    switch (call.kind) {
      case calls::CallKind::weaponNameOf:
        met.unnamedWeapons += call.result != 0 && call.text == sim::kNoWeaponName;
        break;
      case calls::CallKind::pedComponentsReady:
        if (const sim::SimPed* ped =
                sim::findPed(host.world, static_cast<sim::Handle>(call.words[0]));
            low == 0 && ped != nullptr && ped->componentsReadyAt > host.tick) {
          ++met.outfitsNotYetReady;
        }
        break;
      case calls::CallKind::pedComponentAt:
        met.componentsUnwritten += low == 0;
        break;
      case calls::CallKind::giveWeaponToPed:
        ++met.gives;
        met.refusedGives += low == 0 && static_cast<std::uint32_t>(call.words[1]) != 0;
        // Remembers the weapon given with a 2 in this word, so that a later give in the same tick
        // with a 3 counts only if it names the same weapon.
        if (call.words[5] == 2) firstGiven = static_cast<std::uint32_t>(call.words[1]);
        met.givenAgain += call.words[5] == 3 && call.words[1] == firstGiven;
        break;
      default:
        break;
    }
  }
  // Drops are summed tick by tick, while rearms is overwritten with the reference's own counter.
  met.drops += static_cast<long>(run.reference.dropped.size());
  met.rearms = run.reference.rearms;
}

}  // namespace

std::string startHostileRun(HostileRun& run, Choices& choices) {
  sim::resetSimulator();
  run = HostileRun{PluginState{buildHolsterBeltSet(holsterBeltNames), {}}, {}, {}, {}};
  sim::Simulator& host = sim::simulator();
  // The hook holds a reference to run, so run must stay in place for as long as the simulator may
  // log calls.
  host.onCall = [&run](const calls::Call& call) { run.log.emplace_back(call); };
  buildHostileWorld(host, choices);
  sim::asLoader(kModule, [] {
    DllMain(static_cast<HINSTANCE>(const_cast<void*>(kModule)), DLL_PROCESS_ATTACH, nullptr);
  });
  // The size test comes first and short-circuits, so the two entries are read only when they
  // exist.
  const bool onlyRegistrations = run.log.size() == 2 &&
                                 run.log[0].call.kind == calls::CallKind::scriptRegister &&
                                 run.log[1].call.kind == calls::CallKind::keyboardHandlerRegister;
  if (!onlyRegistrations) return "loading did more than register the script and the handler";
  return firstFault();
}

std::string playHostileTick(HostileRun& run, Choices& choices) {
  sim::Simulator& host = sim::simulator();
  ++host.tick;
  ++run.ticks;
  changeHostileTick(host, choices);
  // Cleared after the world has changed, so the replay sees only calls made by the two passes.
  run.log.clear();

  // The passes are called directly, not through the registered script, so the context is set by
  // hand around them.
  host.context = sim::Context::script;
  discoveryPass(run.state.trackedPeds, run.listing);
  armingPass(run.state);
  host.context = sim::Context::outside;

  // A host fault is reported ahead of any difference from the reference or wrong record in the
  // same tick.
  if (std::string fault = firstFault(); !fault.empty()) return fault;
  std::size_t from = 0;
  if (std::string difference = replayTick(run.reference, run.log, from); !difference.empty()) {
    return difference;
  }
  // A log of 12 calls adds 11.
  run.nativesChecked += static_cast<long>(run.log.size()) - 1;  // all but the listing
  countWhatWasMet(run);
  return checkRecords(run);
}

}  // namespace twinholster::hostile
