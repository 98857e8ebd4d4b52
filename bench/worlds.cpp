// Builds the benchmark worlds and plays their changes. The changes run between the ticks a
// benchmark times, but cheaply enough to sit beside them: a few stores per replaced ped.
#include "bench/worlds.h"

#include <algorithm>
#include <string_view>

#include "bench/world_calls.h"
#include "sim/game_hash.h"
#include "sim/world.h"

namespace bench {

namespace {

constexpr sim::Handle kPlayer = 1;
constexpr sim::Handle kFirstHandle = 0x10000;
constexpr sim::Handle kHandleStride = 0x100;  // handles the game hands out are far apart
// Churn's fresh handles, far above the first handles of any world.
constexpr sim::Handle kFirstFreshHandle = 0x40000000;

constexpr std::string_view kClothing[kComponentsPerPed] = {
    "hat_mr1_001",   "shirt_mr1_003",  "vest_mr1_001", "pants_mr1_002",
    "boots_mr1_001", "gloves_mr1_001", "coat_mr1_004", "belt_mr1_002_holster",
};

// Discovery's questions about a listed ped, and one visit of the arming pass by outcome.
struct VisitNatives {
  std::uint64_t discovery = 0;
  std::uint64_t dead = 0;
  std::uint64_t armed = 0;
  std::uint64_t first = 0;
};

VisitNatives visitNatives(const BenchWorld& world) {
  using twinholster::plugin_calls::nativesOf;
  return {nativesOf([](auto& calls) { listedPed(calls, 1); }),
          nativesOf([](auto& calls) { deadVisit(calls, 1); }),
          nativesOf([&world](auto& calls) { armedVisit(calls, world, 1); }),
          nativesOf([&world](auto& calls) { firstVisit(calls, world, 1); })};
}

// A ped met for the first time: alive, nothing given, nothing set. The host's vectors keep
// their storage, so bringing a ped back costs no allocation once it has been armed before.
void makeNew(sim::SimPed& ped) {
  ped.exists = true;
  ped.dead = false;
  ped.held.clear();
  ped.attributes.clear();
  ped.dualSwitches = 0;
}

}  // namespace

void buildWorld(BenchWorld& world, int peds, int inWorld) {
  sim::resetSimulator();
  sim::Simulator& host = sim::simulator();
  host.context = sim::Context::script;
  host.tick = 1;
  host.world.player = kPlayer;

  world.peds = peds;
  world.carried = sim::addWeapon(host.world, kCarriedName);
  world.counterpart = sim::addWeapon(host.world, kCounterpartName);
  world.addReason = sim::gameHash(twinholster::plugin_calls::kAddReasonName);
  world.components.clear();
  for (std::string_view name : kClothing) world.components.push_back(sim::gameHash(name));

  for (int i = 0; i < inWorld; ++i) {
    sim::SimPed ped;
    ped.handle = kFirstHandle + i * kHandleStride;
    ped.components = world.components;
    ped.firstSlotWeapon = world.carried;
    sim::addPed(host.world, std::move(ped));
  }
}

void buildChurnWorld(BenchWorld& world, int peds, Handles handles) {
  world.replaced = std::max(1, peds / 10);
  const int inWorld = peds + world.replaced;
  buildWorld(world, peds, inWorld);
  world.handles = handles;
  world.nextHandle = kFirstFreshHandle;
  sim::World& game = sim::simulator().world;
  game.listing.emplace();
  for (int i = 0; i < inWorld; ++i) {
    sim::SimPed& ped = game.peds[static_cast<std::size_t>(i)];
    if (i < peds) {
      game.listing->push_back(ped.handle);
    } else {
      ped.dead = true;
    }
  }
  world.dying.assign(static_cast<std::size_t>(world.replaced), 0);
  world.oldest = 0;
}

int churnSettlingTicks(const BenchWorld& world) {
  return (world.peds + world.replaced) / world.replaced + 2;
}

void changeChurn(BenchWorld& world) {
  std::vector<sim::SimPed>& peds = sim::simulator().world.peds;
  std::vector<sim::Handle>& listing = *sim::simulator().world.listing;
  const std::size_t inWorld = peds.size();
  const auto replaced = static_cast<std::size_t>(world.replaced);
  // Positions count from the oldest ped and wrap around the end of the world's peds: the
  // oldest are followed by the others by age, then by the ones that died at the last tick.
  std::size_t at = world.oldest;
  auto step = [inWorld](std::size_t& position) {
    if (++position == inWorld) position = 0;
  };
  for (std::size_t i = 0; i < replaced; ++i, step(at)) {
    peds[at].dead = true;
    world.dying[i] = peds[at].handle;
  }
  const std::size_t survivors = at;
  at = survivors + (inWorld - 2 * replaced);
  if (at >= inWorld) at -= inWorld;
  for (std::size_t i = 0; i < replaced; ++i, step(at)) {
    makeNew(peds[at]);
    if (world.handles == Handles::fresh) {
      sim::renamePed(sim::simulator().world, peds[at].handle, world.nextHandle);
      // Past the last handle, back to the first fresh one: its ped is long gone by then.
      world.nextHandle = world.nextHandle == INT32_MAX ? kFirstFreshHandle : world.nextHandle + 1;
    }
  }
  // The listing: the survivors by age, the new ones last, as the plugin's list will run.
  auto handleOf = [](const sim::SimPed& ped) { return ped.handle; };
  const auto from = peds.begin() + static_cast<std::ptrdiff_t>(survivors);
  const auto fits = std::min(inWorld - survivors, listing.size());
  auto out =
      std::transform(from, from + static_cast<std::ptrdiff_t>(fits), listing.begin(), handleOf);
  std::transform(peds.begin(), peds.begin() + (listing.end() - out), out, handleOf);
  world.oldest = survivors;
}

void renewPeds(BenchWorld& /*world*/) {
  sim::World& game = sim::simulator().world;
  for (sim::SimPed& ped : game.peds) makeNew(ped);
  game.listing.reset();
}

void retirePeds(BenchWorld& world) {
  sim::World& game = sim::simulator().world;
  world.dying.clear();
  for (sim::SimPed& ped : game.peds) {
    ped.dead = true;
    world.dying.push_back(ped.handle);
  }
  game.listing.emplace();
}

bool everyLivingPedArmed(const BenchWorld& world) {
  const std::vector<sim::SimPed>& peds = sim::simulator().world.peds;
  return std::all_of(peds.begin(), peds.end(), [&world](const sim::SimPed& ped) {
    return ped.dead || !ped.exists || sim::holdsWeapon(ped, world.counterpart);
  });
}

std::size_t livingPeds() {
  const std::vector<sim::SimPed>& peds = sim::simulator().world.peds;
  return static_cast<std::size_t>(std::count_if(
      peds.begin(), peds.end(), [](const sim::SimPed& ped) { return ped.exists && !ped.dead; }));
}

std::uint64_t steadyStateNatives(const BenchWorld& world) {
  const VisitNatives natives = visitNatives(world);
  return static_cast<std::uint64_t>(world.peds) * (natives.discovery + natives.armed);
}

std::uint64_t churnNatives(const BenchWorld& world) {
  const VisitNatives natives = visitNatives(world);
  const auto peds = static_cast<std::uint64_t>(world.peds);
  const auto replaced = static_cast<std::uint64_t>(world.replaced);
  // The dying are no longer listed, but still in the plugin's list.
  const std::uint64_t discovery = peds * natives.discovery;
  const std::uint64_t arming =
      replaced * natives.dead + (peds - replaced) * natives.armed + replaced * natives.first;
  return discovery + arming;
}

std::uint64_t firstContactNatives(const BenchWorld& world) {
  const VisitNatives natives = visitNatives(world);
  return static_cast<std::uint64_t>(world.peds) * (natives.discovery + natives.first);
}

std::uint64_t retiredNatives(const BenchWorld& world) {
  return static_cast<std::uint64_t>(world.peds) * visitNatives(world).dead;
}

}  // namespace bench
