/*
 * Keeps a crowd of constant size turning over. A ped marked dead in one churnTick stays in the
 * world until the next call, which removes it by its handle in `dying` and adds a newcomer.
 * Handles come from one rising counter, so none is given out twice.
 */
#include "tests/soak/churn_world.h"

#include "sim/game_hash.h"

namespace twinholster::soak {

namespace {

constexpr std::size_t kChurnEvery = 10;

sim::SimPed newcomer(ChurnWorld& churn) {
  sim::SimPed ped;
  ped.handle = churn.nextHandle++;
  ped.components = {sim::gameHash("hat_mr1_001"), sim::gameHash("belt_mr1_002_holster")};
  ped.firstSlotWeapon = churn.weapon;
  return ped;
}

}  // namespace

void setUpChurnWorld(ChurnWorld& churn, sim::World& world) {
  churn.weapon = sim::addWeapon(world, "WEAPON_REVOLVER_SCHOFIELD");
  sim::addWeapon(world, "WEAPON_REVOLVER_SCHOFIELD_DUALWIELD");
  for (int i = 0; i < churn.crowd; ++i) sim::addPed(world, newcomer(churn));
}

void churnTick(ChurnWorld& churn, sim::World& world, int tick) {
  for (sim::Handle handle : churn.dying) {
    sim::removePed(world, handle);
    sim::addPed(world, newcomer(churn));
  }
  churn.dying.clear();
  const std::size_t count = world.peds.size();
  // With 64 peds and tick 5 this marks indices 5, 15 .. 55 and 65 % 64 = 1, seven in all; the tick
  // shifts the start so that deaths move through the crowd.
  for (std::size_t i = 0; i < count; i += kChurnEvery) {
    sim::SimPed& ped = world.peds[(i + static_cast<std::size_t>(tick)) % count];
    if (ped.dead) continue;
    ped.dead = true;
    churn.dying.push_back(ped.handle);
  }
}

std::size_t livePeds(const sim::World& world) {
  std::size_t live = 0;
  for (const sim::SimPed& ped : world.peds) live += ped.exists && !ped.dead ? 1 : 0;
  return live;
}

}  // namespace twinholster::soak
