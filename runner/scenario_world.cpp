// Turns a checked scenario into the simulator's world, its knobs and the changes that each tick
// brings. The changes run at the start of a tick, before the script's passes of that tick; each
// tick costs only what changes in it, however many peds and events the scenario holds.
#include <algorithm>
#include <memory>
#include <unordered_set>

#include "runner/scenario.h"
#include "sim/game_hash.h"

namespace runner {

namespace {

// Keeps the order of the carries. The middle field of each held weapon starts at 0, since a
// carried weapon gives only its weapon and group here.
std::vector<sim::HeldWeapon> heldOf(const std::vector<CarriedWeapon>& carries) {
  std::vector<sim::HeldWeapon> held;
  held.reserve(carries.size());
  for (const CarriedWeapon& carried : carries) {
    held.push_back(sim::HeldWeapon{carried.weapon, 0, carried.group});
  }
  return held;
}

// Used for peds there from the start and for those an event brings in. What is not copied, such as
// dead and exists, keeps the defaults of SimPed. A new field of DeclaredPed has to be copied here,
// and in change() too if an event may alter it.
sim::SimPed simPed(const DeclaredPed& declared) {
  sim::SimPed ped;
  ped.handle = declared.handle;
  ped.human = declared.human;
  ped.componentsReadyAt = declared.componentsReadyAt;
  ped.componentsReady = declared.componentsReady;
  ped.components = declared.components;
  ped.componentAssets = declared.componentAssets;
  ped.componentCount = declared.componentCount;
  ped.held = heldOf(declared.carries);
  ped.refusesGives = declared.refusesGives;
  return ped;
}

// Only the keys the change gives.
void change(sim::SimPed& ped, const PedChange& by) {
  // The target is a whole DeclaredPed, but a field of it counts only when its bit is set in given.
  const DeclaredPed& to = by.to;
  if ((by.given & kHuman) != 0) ped.human = to.human;
  // Components and their assets change together under one bit, while the count has a bit of its
  // own.
  if ((by.given & kComponents) != 0) {
    ped.components = to.components;
    ped.componentAssets = to.componentAssets;
  }
  if ((by.given & kComponentsReadyAt) != 0) ped.componentsReadyAt = to.componentsReadyAt;
  if ((by.given & kComponentsReady) != 0) ped.componentsReady = to.componentsReady;
  if ((by.given & kComponentCount) != 0) ped.componentCount = to.componentCount;
  // The whole held list is replaced, not merged with what the ped holds by now.
  if ((by.given & kCarries) != 0) ped.held = heldOf(to.carries);
  if ((by.given & kRefusesGives) != 0) ped.refusesGives = to.refusesGives;
}

// A press is the two messages the host forwards: the key going down, then coming up.
void pressKey(std::uint32_t key) {
  sim::deliverKey(sim::KeyMessage{key, 1, 0, 0, 0, 0, 0});
  sim::deliverKey(sim::KeyMessage{key, 1, 0, 0, 0, 1, 1});
}

void applyTick(const Scenario& scenario, sim::Simulator& sim, int tick) {
  sim::World& world = sim.world;
  sim::Knobs& knobs = sim.knobs;
  // Listing events are only noted in the loop and settled after it, once it is known who exists at
  // the end of the tick's events.
  std::vector<sim::Handle> listedAgain;
  bool listingEmpty = false;
  const std::vector<sim::Handle>* listing = nullptr;
  // What lasts one tick ends with it.
  knobs.reportListingCount = false;
  // The high half and the null weapon names are not reset here, so they hold until another event
  // sets them.
  knobs.playerPedAnswers.clear();
  sim.playerPedAnswered = 0;
  const std::vector<ScenarioEvent>& events = scenario.events;
  // The binary search needs the events in tick order. With ticks 1, 3, 3, 7 and tick 3 it stops at
  // index 1, and the loop runs indices 1 and 2.
  const auto first =
      std::lower_bound(events.begin(), events.end(), tick,
                       [](const ScenarioEvent& event, int t) { return event.tick < t; });
  for (auto it = first; it != events.end() && it->tick == tick; ++it) {
    const ScenarioEvent& event = *it;
    sim::SimPed* ped = sim::findPed(world, event.ped);
    // What value means depends on the kind: an index into one of the scenario's lists, or the
    // number itself, as for a key code or a count.
    switch (event.kind) {
      case EventKind::appears:
        sim::addPed(world, simPed(scenario.peds[event.value]));
        break;
      case EventKind::comesBack:
        // It takes the place of the ped that had the handle, which is still in the world's list.
        sim::addPed(world, simPed(scenario.comebacks[event.value]));
        break;
      case EventKind::dies:
        if (ped != nullptr) ped->dead = true;
        break;
      case EventKind::vanishes:
        // The ped is only marked, so its entry stays in the world's list and the listing built
        // below has to skip it.
        if (ped != nullptr) ped->exists = false;
        break;
      case EventKind::loses:
        if (ped != nullptr) sim::takeWeapon(*ped, scenario.losses[event.value].hash);
        break;
      case EventKind::becomesPlayer:
        world.player = event.ped;
        break;
      case EventKind::listedTwice:
        listedAgain.push_back(event.ped);
        break;
      case EventKind::keyPressed:
        pressKey(event.value);
        break;
      case EventKind::keyMessage:
        sim::deliverKey(scenario.keyMessages[event.value]);
        break;
      case EventKind::listingEmpty:
        listingEmpty = true;
        break;
      case EventKind::restartsScript:
        sim.restartScript = true;
        break;
      case EventKind::listing:
        listing = &scenario.handleLists[event.value];
        break;
      case EventKind::listingCount:
        knobs.reportListingCount = true;
        // The count is signed: 4294967295 becomes -1.
        knobs.listingCount = static_cast<std::int32_t>(event.value);
        break;
      case EventKind::playerAnswers: {
        const std::vector<sim::Handle>& answers = scenario.handleLists[event.value];
        // The last answer becomes the lasting player and those before it are queued: 5, 6, 7
        // queues 5 and 6 and makes 7 the player. The list must hold at least one handle.
        knobs.playerPedAnswers.assign(answers.begin(), answers.end() - 1);
        world.player = answers.back();
        break;
      }
      case EventKind::highHalf:
        knobs.resultHighHalf = event.value;
        break;
      case EventKind::nullWeaponNames:
        knobs.nullWeaponNames = event.value != 0;
        break;
      case EventKind::changes:
        if (ped != nullptr) change(*ped, scenario.changes[event.value]);
        break;
    }
  }

  // A changed listing lasts one tick; the world lists every ped that exists otherwise.
  world.listing.reset();
  // An empty listing wins over a given one, which wins over peds listed twice. The emplace makes a
  // listing that is present but empty, unlike the reset above, which leaves none.
  if (listingEmpty) {
    world.listing.emplace();
  } else if (listing != nullptr) {
    world.listing = *listing;
  } else if (!listedAgain.empty()) {
    // Existing peds come first, then the repeats: peds 1, 2 and 3, with 2 vanished and 3 listed
    // twice, give 1, 3, 3.
    std::vector<sim::Handle> listed;
    for (const sim::SimPed& ped : world.peds) {
      if (ped.exists) listed.push_back(ped.handle);
    }
    listed.insert(listed.end(), listedAgain.begin(), listedAgain.end());
    world.listing = std::move(listed);
  }
}

}  // namespace

// A ped with an appears event is left out of the starting world, and applyTick adds it at its
// tick. The world is built apart and then moved in whole, replacing the earlier one.
void stageScenario(std::shared_ptr<const Scenario> shared, sim::Simulator& simulator) {
  const Scenario& scenario = *shared;
  std::unordered_set<sim::Handle> appearing;
  for (const ScenarioEvent& event : scenario.events) {
    if (event.kind == EventKind::appears) appearing.insert(event.ped);
  }
  sim::World world;
  for (const DeclaredWeapon& weapon : scenario.weapons) {
    sim::addWeaponUnder(world, weapon.hash, weapon.name, weapon.valid, weapon.group);
  }
  for (const DeclaredPed& declared : scenario.peds) {
    if (appearing.count(declared.handle) == 0) sim::addPed(world, simPed(declared));
  }
  world.player = scenario.player;
  simulator.world = std::move(world);
  simulator.knobs.secondCopies = scenario.secondCopies;
  // The callback shares ownership of the scenario, so the lists that applyTick indexes live as
  // long as the callback does.
  simulator.changes = [shared = std::move(shared)](sim::World&, std::int64_t tick) {
    applyTick(*shared, sim::simulator(), static_cast<int>(tick));
  };
}

// Stages a copy, so the caller may alter or drop its own scenario afterwards.
void stageScenario(const Scenario& scenario, sim::Simulator& simulator) {
  stageScenario(std::make_shared<const Scenario>(scenario), simulator);
}

}  // namespace runner
