// Turns a checked scenario into the simulator's world and the changes that each tick brings.
// The changes run at the start of a tick, before the script's passes of that tick.
#include <set>

#include "runner/scenario.h"
#include "sim/game_hash.h"

namespace runner {

namespace {

std::uint32_t weaponHash(const std::string& name) {
  return name.empty() ? 0 : sim::gameHash(name);
}

sim::SimPed simPed(const DeclaredPed& declared, int tick) {
  sim::SimPed ped;
  ped.handle = declared.handle;
  ped.human = declared.human;
  ped.componentsReady = declared.componentsReadyAt <= tick;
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

void applyTick(const Scenario& scenario, sim::World& world, int tick) {
  for (const DeclaredPed& declared : scenario.peds) {
    if (sim::SimPed* ped = sim::findPed(world, declared.handle)) {
      ped->componentsReady = declared.componentsReadyAt <= tick;
    }
  }

  std::vector<sim::Handle> listedAgain;
  bool listingEmpty = false;
  for (const ScenarioEvent& event : scenario.events) {
    if (event.tick != tick) continue;
    sim::SimPed* ped = sim::findPed(world, event.ped);
    switch (event.kind) {
      case EventKind::appears:
        if (const DeclaredPed* declared = findDeclaredPed(scenario, event.ped)) {
          sim::addPed(world, simPed(*declared, tick));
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

void stageScenario(const Scenario& scenario, sim::Simulator& simulator) {
  std::set<sim::Handle> appearing;
  for (const ScenarioEvent& event : scenario.events) {
    if (event.kind == EventKind::appears) appearing.insert(event.ped);
  }
  sim::World world;
  for (const DeclaredWeapon& weapon : scenario.weapons)
    sim::addWeapon(world, weapon.name, weapon.valid);
  for (const DeclaredPed& declared : scenario.peds) {
    if (appearing.count(declared.handle) == 0) sim::addPed(world, simPed(declared, 1));
  }
  world.player = scenario.player;
  simulator.world = std::move(world);
  simulator.changes = [scenario](sim::World& changed, int tick) {
    applyTick(scenario, changed, tick);
  };
}

}  // namespace runner
