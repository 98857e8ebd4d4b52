// The built-in world. Each ped is there for one road through discovery and arming; the tick
// changes are the events of the run.
#include "runner/builtin_world.h"

#include <string_view>
#include <utility>
#include <vector>

#include "sim/game_hash.h"

namespace runner {

namespace {

constexpr sim::Handle kPlayer = 1;
constexpr sim::Handle kLosesItsSecondWeapon = 101;  // armed, disarmed at tick 4, re-armed
constexpr sim::Handle kFallbackSlotDies = 102;      // armed from the fallback slot, dies at 7
constexpr sim::Handle kAnimal = 103;
constexpr sim::Handle kDeadFromTheStart = 104;
constexpr sim::Handle kDressesLate = 105;          // components ready from tick 3
constexpr sim::Handle kWithoutBelt = 106;          // watched, never armed
constexpr sim::Handle kNoValidWeapon = 107;        // nothing to give, tried every other tick
constexpr sim::Handle kVanishes = 108;             // ceases to exist at tick 9
constexpr sim::Handle kArrivesLate = -2;           // appears at tick 6; a negative handle
constexpr sim::Handle kRemovedFromTheWorld = 109;  // gone from the listing at tick 10

// Sets only the handle, the hashed component names and the two weapon slots. Callers change the
// other flags on the returned ped before it is moved into the world.
sim::SimPed ped(sim::Handle handle, std::vector<std::string_view> components,
                std::uint32_t firstSlot, std::uint32_t fallbackSlot = 0) {
  sim::SimPed made;
  made.handle = handle;
  for (std::string_view name : components) made.components.push_back(sim::gameHash(name));
  made.firstSlotWeapon = firstSlot;
  made.fallbackSlotWeapon = fallbackSlot;
  return made;
}

// Numbers the keys from 1 afresh in each call and puts that number in three fields, so messages of
// one batch differ beyond their key: the third carries 3, 3 and -3.
void pressKeys(std::vector<std::uint32_t> keys) {
  std::int32_t n = 0;
  for (std::uint32_t key : keys) {
    ++n;
    sim::deliverKey(sim::KeyMessage{key, 1, static_cast<std::uint8_t>(n), 0, n, -n, 1});
  }
}

}  // namespace

void setUpBuiltinWorld(sim::Simulator& sim) {
  sim::World& world = sim.world;
  const std::uint32_t cattleman = sim::addWeapon(world, "WEAPON_REVOLVER_CATTLEMAN");
  const std::uint32_t cattlemanDual = sim::addWeapon(world, "WEAPON_REVOLVER_CATTLEMAN_DUALWIELD");
  const std::uint32_t volcanic = sim::addWeapon(world, "WEAPON_PISTOL_VOLCANIC");  // no dual
  // The hash is not kept because no ped below starts with this weapon; only its dual-wield partner
  // is handed out.
  sim::addWeapon(world, "WEAPON_REVOLVER_SCHOFIELD");
  const std::uint32_t schofieldDual = sim::addWeapon(world, "WEAPON_REVOLVER_SCHOFIELD_DUALWIELD");
  const std::uint32_t lasso = sim::addWeapon(world, "WEAPON_LASSO", false);

  world.player = kPlayer;
  sim::addPed(world, ped(kPlayer, {"belt_mr1_002_holster"}, cattleman));
  sim::addPed(world, ped(kLosesItsSecondWeapon, {"hat_001", "belt_mr1_002_holster"}, cattleman));
  // The first slot is 0 here, so the volcanic sits in the fallback slot alone.
  sim::addPed(world, ped(kFallbackSlotDies, {"mp_belt_mr1_002_full"}, 0, volcanic));
  // Belt and weapon are the same as the player's, which leaves the human flag as what sets this
  // ped apart; the dead one below differs by its own flag in the same way.
  sim::SimPed animal = ped(kAnimal, {"belt_mr1_002_holster"}, cattleman);
  animal.human = false;
  sim::addPed(world, std::move(animal));
  sim::SimPed dead = ped(kDeadFromTheStart, {"belt_mr1_002_holster"}, cattleman);
  dead.dead = true;
  sim::addPed(world, std::move(dead));
  sim::SimPed late =
      ped(kDressesLate, {"boots_002", "belt_mr1_002_holster_overcoat"}, schofieldDual);
  late.componentsReady = false;
  sim::addPed(world, std::move(late));
  sim::addPed(world, ped(kWithoutBelt, {"hat_001", "boots_002"}, cattleman));
  sim::addPed(world, ped(kNoValidWeapon, {"belt_mr1_002_holster_undercoat"}, lasso));
  sim::addPed(world, ped(kVanishes, {"belt_mr1_002_holster_undercoatwestright"}, cattleman));
  sim::addPed(world, ped(kRemovedFromTheWorld, {"BELT_MR1_002_HOLSTER"}, volcanic));

  // Captures by value because the function runs during later ticks, when the weapon hashes, locals
  // of setUpBuiltinWorld, are gone. The world comes in as a parameter instead.
  sim.changes = [=](sim::World& w, int tick) {
    switch (tick) {
      case 2:
        // 0 and 4294967295 are the ends of the 32-bit key range, 254 and 255 the last two values
        // that fit a byte.
        pressKeys({0, 254, 255, 4294967295u});
        break;
      case 3:
        // The result of findPed is used directly here and below, which relies on the ped having
        // been added at setup and not removed by an earlier tick's change.
        sim::findPed(w, kDressesLate)->componentsReady = true;
        break;
      case 4:
        // Takes the dual-wield weapon, not the single one this ped was set up with.
        sim::takeWeapon(*sim::findPed(w, kLosesItsSecondWeapon), cattlemanDual);
        break;
      case 6:
        sim::addPed(w, ped(kArrivesLate, {"belt_mr1_002_holster"}, cattleman));
        break;
      case 7:
        sim::findPed(w, kFallbackSlotDies)->dead = true;
        break;
      case 8:
        pressKeys({65});
        break;
      case 9:
        // The ped's entry stays in the world with its flag cleared, unlike the removal at tick 10.
        sim::findPed(w, kVanishes)->exists = false;
        break;
      case 10:
        sim::removePed(w, kRemovedFromTheWorld);
        break;
      // Ticks 1 and 5 change nothing, nor do those after 10, which leaves 11 and 12 of the run's
      // 12 ticks to follow the last event.
      default:
        break;
    }
  };
}

}  // namespace runner
