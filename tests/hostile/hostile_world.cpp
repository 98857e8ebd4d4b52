/*
 * Every detail of these worlds is drawn from a Choices, so the order of the draws is part of the
 * result: one draw added or moved can change everything after it. The weapons, a first crowd and
 * the player are set up once. After that each tick changes some peds, then the listing, then the
 * knobs, and last delivers key messages. All of it goes straight into the host, and later draws
 * find earlier peds again because handles come from one small pool.
 */
#include "tests/hostile/hostile_world.h"

#include <string>
#include <vector>

#include "sim/game_hash.h"

namespace twinholster::hostile {

namespace {

// Handles run from -4 to 43, so zero and negative ones turn up as ordinary peds.
constexpr int kLowestHandle = -4;
constexpr int kHandleCount = 48;  // a small pool, so handles come back and collide
constexpr std::uint32_t kEmptyNamed = 0x80000000;

// Several entries meet under the marker rule: WEAPON_X_DUALWIELD_DUALWIELD loses both markers and
// becomes WEAPON_X, which is listed too, while the lower-case bow name gains a marker and becomes
// the entry after it.
const std::vector<std::string>& weaponNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list = {
        "WEAPON_REVOLVER_CATTLEMAN",
        "WEAPON_REVOLVER_CATTLEMAN_DUALWIELD",
        "WEAPON_PISTOL_MAUSER_DUALWIELD",
        "WEAPON_PISTOL_MAUSER",
        "WEAPON_X_DUALWIELD_DUALWIELD",  // the marker twice
        "WEAPON_X",
        "weapon_bow_dualwield",  // the marker in lower case is no marker
        "weapon_bow_dualwield_DUALWIELD",
        "_DUALWIELD",
        "X_DUAL_DUALWIELDWIELD",
        "X_DUALWIELD",
        "WEAPON_LASSO",
    };
    std::string longName = "WEAPON_" + std::string(4096 - 7, 'L');
    list.push_back(longName);
    list.push_back(longName + "_DUALWIELD");
    return list;
  }();
  return names;
}

const std::vector<std::string>& componentNames() {
  static const std::vector<std::string> names = {
      "belt_mr1_002_holster",
      "BELT_MR1_002_HOLSTER_UNDERCOAT",
      "belt_mr1_002_holster_overcoat",
      "belt_mr1_002_holster_undercoatwestright",
      "Mp_Belt_Mr1_002_Full",
      "belt_mr1_002",
      "hat_mr1_001",
      "coat_mr1_004",
  };
  return names;
}

// Picks past the names are the special answers. With the 14 names above, the draw runs from 0 to
// 16: 14 gives no weapon, 15 an unregistered hash and 16 the hash with the empty name.
std::uint32_t anyWeapon(Choices& choices) {
  const std::uint32_t pick = choices.below(static_cast<std::uint32_t>(weaponNames().size() + 3));
  if (pick == weaponNames().size()) return 0;
  if (pick == weaponNames().size() + 1) return 0xDEADBEEF;  // a hash that is no weapon
  if (pick == weaponNames().size() + 2) return kEmptyNamed;
  return sim::gameHash(weaponNames()[pick]);
}

sim::Handle anyHandle(Choices& choices) {
  return kLowestHandle + static_cast<sim::Handle>(choices.below(kHandleCount));
}

// A ped that enters the world at this tick.
sim::SimPed newPed(Choices& choices, sim::Handle handle, std::int64_t tick) {
  sim::SimPed ped;
  ped.handle = handle;
  ped.human = !choices.oneIn(6);
  ped.dead = choices.oneIn(8);
  ped.componentsReady = !choices.oneIn(3);
  // As in the game, an outfit often takes its first few ticks to be ready.
  if (choices.oneIn(2)) ped.componentsReadyAt = tick + choices.below(4);
  const std::uint32_t count = choices.below(5);
  for (std::uint32_t i = 0; i < count; ++i) {
    ped.components.push_back(sim::gameHash(
        componentNames()[choices.below(static_cast<std::uint32_t>(componentNames().size()))]));
  }
  // A count the components do not bear out: past them the game answers false, writing nothing.
  if (choices.oneIn(4)) {
    // With two components, an offset of 5 reports 7, and one of -1 reports 1 and hides the last.
    // With no components, -1 makes the count negative.
    static constexpr std::int32_t kBeyond[] = {-1, 0, 1, 2, 5};
    ped.componentCount = static_cast<std::int32_t>(count) + kBeyond[choices.below(5)];
  }
  ped.firstSlotWeapon = choices.oneIn(3) ? 0 : anyWeapon(choices);
  ped.fallbackSlotWeapon = anyWeapon(choices);
  ped.refusesGives = choices.oneIn(16);
  return ped;
}

void changeKnobs(sim::Simulator& host, Choices& choices) {
  sim::Knobs& knobs = host.knobs;
  // The junk half stays from tick to tick until it is drawn again; the other knobs are drawn
  // afresh every time.
  if (choices.oneIn(4)) {
    static constexpr std::uint32_t kJunk[] = {0, 0xFFFFFFFF, 0x80000000, 1, 0xDEADBEEF};
    knobs.resultHighHalf = kJunk[choices.below(5)];
  }
  knobs.nullWeaponNames = choices.oneIn(10);
  knobs.secondCopies = choices.oneIn(4);
  knobs.reportListingCount = choices.oneIn(8);
  static constexpr int kCounts[] = {0, -1, -1024, 1, 1025, 5000, 2147483647};
  // Drawn even when it is not going to be reported, so both cases use up the same number of draws.
  knobs.listingCount = kCounts[choices.below(7)];
}

void changeListing(sim::Simulator& host, Choices& choices) {
  sim::World& world = host.world;
  if (!choices.oneIn(5)) {
    world.listing.reset();
    return;
  }
  // A listing of the host's own making: duplicates, strangers, negatives, or nothing.
  std::vector<sim::Handle> listing;
  const std::uint32_t count = choices.oneIn(4) ? 0 : choices.below(40);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The draw comes before the test for an empty list, so the first entry uses one up too. The
    // test keeps the index inside the vector.
    if (choices.oneIn(3) && !listing.empty()) {
      listing.push_back(listing[choices.below(static_cast<std::uint32_t>(listing.size()))]);
    } else if (choices.oneIn(10)) {
      listing.push_back(choices.oneIn(2) ? INT32_MIN : INT32_MAX);
    } else {
      listing.push_back(anyHandle(choices));
    }
  }
  world.listing = std::move(listing);
}

// The changes of one tick: deaths, vanishings, returns under the same handle, a new player,
// lost weapons, clothes, refused gives, listings and knobs.
void changeHostileWorld(sim::Simulator& host, Choices& choices) {
  sim::World& world = host.world;
  const std::uint32_t changes = choices.below(6);
  for (std::uint32_t i = 0; i < changes; ++i) {
    const sim::Handle handle = anyHandle(choices);
    // Looked up again for each change, since the one before may have added a ped. When it is null,
    // only cases 0 and 3 do anything.
    sim::SimPed* ped = sim::findPed(world, handle);
    switch (choices.below(10)) {
      case 0:  // appears, or comes back under the same handle as someone new
        sim::addPed(world, newPed(choices, handle, host.tick));
        break;
      case 1:
        if (ped != nullptr) ped->dead = true;
        break;
      case 2:
        if (ped != nullptr) ped->exists = false;
        break;
      case 3:
        world.player = handle;
        break;
      case 4:
        // A ped that loses its second weapon here is what the armed check looks for, and so what
        // leads to a re-arming.
        if (ped != nullptr && !ped->held.empty()) {
          sim::takeWeapon(
              *ped, ped->held[choices.below(static_cast<std::uint32_t>(ped->held.size()))].weapon);
        }
        break;
      case 5:
        if (ped != nullptr) ped->componentsReady = !ped->componentsReady;
        break;
      case 6:
        if (ped != nullptr) {
          ped->firstSlotWeapon = anyWeapon(choices);
          ped->fallbackSlotWeapon = anyWeapon(choices);
        }
        break;
      case 7:
        // A component count set in newPed is left alone, and may now promise components that are
        // gone.
        if (ped != nullptr) ped->components.clear();
        break;
      case 8:
        if (ped != nullptr) ped->refusesGives = choices.oneIn(4);
        break;
      // Only 9 lands here. A ped already recorded stays recorded, since arming does not ask
      // whether it is human.
      default:
        if (ped != nullptr) ped->human = !ped->human;
        break;
    }
  }
  changeListing(host, choices);
  changeKnobs(host, choices);
}

}  // namespace

void buildHostileWorld(sim::Simulator& host, Choices& choices) {
  for (const std::string& name : weaponNames()) {
    // About one weapon in four is registered as not valid, which drives arming to the primary
    // weapon twice, or to giving nothing.
    sim::addWeapon(host.world, name, !choices.oneIn(4));
  }
  // Hashes that are no weapon are named "WNS_INVALID"; this one names the empty name.
  sim::addWeaponUnder(host.world, kEmptyNamed, "", !choices.oneIn(4));
  const std::uint32_t crowd = choices.below(24);
  for (std::uint32_t i = 0; i < crowd; ++i) {
    sim::addPed(host.world, newPed(choices, anyHandle(choices), host.tick));
  }
  host.world.player = anyHandle(choices);
}

void changeHostileTick(sim::Simulator& host, Choices& choices) {
  changeHostileWorld(host, choices);
  for (std::uint32_t i = choices.below(3); i > 0; --i) {
    static constexpr std::uint32_t kKeys[] = {0, 1, 65, 254, 255, 256, 0xFFFFFFFF};
    // Inside braces the draws are made from left to right, an order that the arguments of an
    // ordinary function call do not have.
    sim::deliverKey(sim::KeyMessage{
        kKeys[choices.below(7)], static_cast<std::uint16_t>(choices.below(0x10000)), 0xFF, -1,
        static_cast<std::int32_t>(choices.below(1000)), INT32_MIN, INT32_MAX});
  }
}

// The callback keeps a reference to choices, so they must outlive the host's ticks. It changes
// sim::simulator(), not the host passed in, so the two must be the same object.
void stageHostileWorld(sim::Simulator& host, Choices& choices) {
  buildHostileWorld(host, choices);
  host.changes = [&choices](sim::World&, std::int64_t) {
    changeHostileTick(sim::simulator(), choices);
  };
}

}  // namespace twinholster::hostile
