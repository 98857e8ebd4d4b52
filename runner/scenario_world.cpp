// Turns a checked scenario into the simulator's world and the changes that each tick brings.
// The changes run at the start of a tick, before the script's passes of that tick; each tick
// costs only what changes in it, however many peds and events the scenario holds.
#include <algorithm>
#include <memory>
#include <set>
#include <unordered_map>

#include "runner/scenario.h"
#include "sim/game_hash.h"

namespace runner {

namespace {

std::uint32_t weaponHash(const std::string& name) {
  return name.empty() ? 0 : sim::gameHash(name);
}

sim::SimPed simPed(const DeclaredPed& declared) {
  sim::SimPed ped;
  ped.handle = declared.handle;
  ped.human = declared.human;
  ped.componentsReadyAt = declared.componentsReadyAt;
  for (const std::string& component : declared.components) {
    ped.components.push_back(sim::gameHash(component));
  }
  ped.firstSlotWeapon = weaponHash(declared.firstSlot);
  ped.fallbackSlotWeapon = weaponHash(declared.fallbackSlot);
  return ped;
}

// A press is the two messages the host forwards: the key going down, then coming up.
void pressKey(std::uint32_t key) {
  sim::deliverKey(sim::KeyMessage{key, 1, 0, 0, 0, 0, 0});
  sim::deliverKey(sim::KeyMessage{key, 1, 0, 0, 0, 1, 1});
}

// The scenario with what each tick needs found at once: its events (in tick order already)
// and the peds that appear.
struct Staged {
  std::shared_ptr<const Scenario> scenario;
  std::unordered_map<sim::Handle, const DeclaredPed*> declared;
};

void applyTick(const Staged& staged, sim::World& world, int tick) {
  std::vector<sim::Handle> listedAgain;
  bool listingEmpty = false;
  const std::vector<ScenarioEvent>& events = staged.scenario->events;
  const auto first =
      std::lower_bound(events.begin(), events.end(), tick,
                       [](const ScenarioEvent& event, int t) { return event.tick < t; });
  for (auto it = first; it != events.end() && it->tick == tick; ++it) {
    const ScenarioEvent& event = *it;
    sim::SimPed* ped = sim::findPed(world, event.ped);
    switch (event.kind) {
      case EventKind::appears:
        if (auto found = staged.declared.find(event.ped); found != staged.declared.end()) {
          sim::addPed(world, simPed(*found->second));
        }
        break;
      case EventKind::dies:
        if (ped != nullptr) ped->dead = true;
        break;
      case EventKind::vanishes:
        if (ped != nullptr) ped->exists = false;
        break;
      case EventKind::loses:
        if (ped != nullptr) sim::takeWeapon(*ped, weaponHash(event.weapon));
        break;
      case EventKind::becomesPlayer:
        world.player = event.ped;
        break;
      case EventKind::listedTwice:
        listedAgain.push_back(event.ped);
        break;
      case EventKind::keyPressed:
        pressKey(event.key);
        break;
      case EventKind::listingEmpty:
        listingEmpty = true;
        break;
      case EventKind::restartsScript:
        sim::simulator().restartScript = true;
        break;
    }
  }

  // A changed listing lasts one tick; the world lists every ped that exists otherwise.
  world.listing.reset();
  if (listingEmpty) {
    world.listing.emplace();
  } else if (!listedAgain.empty()) {
    std::vector<sim::Handle> listing;
    for (const sim::SimPed& ped : world.peds) {
      if (ped.exists) listing.push_back(ped.handle);
    }
    listing.insert(listing.end(), listedAgain.begin(), listedAgain.end());
    world.listing = std::move(listing);
  }
}

}  // namespace

void stageScenario(std::shared_ptr<const Scenario> shared, sim::Simulator& simulator) {
  const Scenario& scenario = *shared;
  std::set<sim::Handle> appearing;
  for (const ScenarioEvent& event : scenario.events) {
    if (event.kind == EventKind::appears) appearing.insert(event.ped);
  }
  sim::World world;
  for (const DeclaredWeapon& weapon : scenario.weapons)
    sim::addWeapon(world, weapon.name, weapon.valid);
  for (const DeclaredPed& declared : scenario.peds) {
    if (appearing.count(declared.handle) == 0) sim::addPed(world, simPed(declared));
  }
  world.player = scenario.player;
  simulator.world = std::move(world);

  auto staged = std::make_shared<Staged>();
  staged->scenario = std::move(shared);
  for (const DeclaredPed& declared : scenario.peds) {
    staged->declared.emplace(declared.handle, &declared);
  }
  simulator.changes = [staged](sim::World& changed, int tick) {
    applyTick(*staged, changed, tick);
  };
}

void stageScenario(const Scenario& scenario, sim::Simulator& simulator) {
  stageScenario(std::make_shared<const Scenario>(scenario), simulator);
}

}  // namespace runner
