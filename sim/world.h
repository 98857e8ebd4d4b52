// The simulated game world: its peds, the weapons they hold, and the weapon registry. Plain
// data that tests, scenarios and the native handlers change directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sim {

using Handle = std::int32_t;

inline constexpr std::uint32_t kFirstWeaponSlot = 0xBE5B8969;
inline constexpr std::uint32_t kFallbackWeaponSlot = 0x18D5FA97;
// What the game names a hash that is no weapon, 0 included; the name is no valid weapon.
inline constexpr std::string_view kNoWeaponName = "WNS_INVALID";

struct HeldWeapon {
  std::uint32_t weapon;
  std::int32_t attachPoint;
};

struct SimPed {
  Handle handle = 0;
  bool exists = true;
  bool dead = false;
  bool human = true;
  bool componentsReady = true;
  // A ped's outfit takes its first few ticks in the world to be ready to draw: before this tick
  // the game says its components are not ready, whatever componentsReady says.
  std::int64_t componentsReadyAt = 0;
  std::vector<std::uint32_t> components;  // clothing, as name hashes, in index order
  // What pedComponentCount answers instead of the number of components (negative, zero, huge);
  // pedComponentAt knows only the components there are: at an index past them it answers false
  // and writes nothing.
  std::optional<std::int32_t> componentCount;
  // The game refuses every give to this ped: the ped holds nothing more afterwards.
  bool refusesGives = false;
  std::uint32_t firstSlotWeapon = 0;
  std::uint32_t fallbackSlotWeapon = 0;
  // What the ped has been given, in order; a weapon it holds already is not added again
  // (Knobs::secondCopies adds it).
  std::vector<HeldWeapon> held;
  std::vector<std::pair<std::int32_t, std::int32_t>> attributes;  // id, value, in order set
  int dualSwitches = 0;
};

struct WeaponInfo {
  std::string name;
  std::uint32_t hash = 0;
  bool valid = true;
};

struct World {
  std::vector<SimPed> peds;  // the natural listing order
  Handle player = 0;
  std::vector<WeaponInfo> weapons;
  // When set, the listing returns exactly these handles (duplicates, strangers, none at all)
  // instead of every existing ped.
  std::optional<std::vector<Handle>> listing;

  // Where each handle's ped stands in peds. The natives look a ped up on almost every call,
  // so this is a flat table, probed linearly: each slot holds (position + 1) << 32 | handle
  // bits, 0 when empty. Its size is a power of two, at least twice the number of peds.
  std::vector<std::uint64_t> pedIndex;
  std::unordered_map<std::uint32_t, std::size_t> weaponIndex;
};

// Adds a ped, or replaces the one with the same handle (a handle the game hands out again).
SimPed& addPed(World& world, SimPed ped);
void removePed(World& world, Handle handle);
// The game hands the ped out under another handle, one that no ped of the world has.
void renamePed(World& world, Handle from, Handle to);
SimPed* findPed(World& world, Handle handle);
const SimPed* findPed(const World& world, Handle handle);

// Registers a weapon under its game hash and returns the hash.
std::uint32_t addWeapon(World& world, std::string_view name, bool valid = true);
// Registers a weapon under a hash that need not be the hash of its name.
std::uint32_t addWeaponUnder(World& world, std::uint32_t hash, std::string_view name,
                             bool valid = true);
const WeaponInfo* findWeapon(const World& world, std::uint32_t hash);

bool holdsWeapon(const SimPed& ped, std::uint32_t weapon);
// Takes every copy of that weapon from the ped.
void takeWeapon(SimPed& ped, std::uint32_t weapon);
std::optional<std::int32_t> attributeOf(const SimPed& ped, std::int32_t id);

}  // namespace sim
