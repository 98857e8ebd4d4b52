// The simulated game world: its peds, the weapons they hold, and the weapon registry, which
// files each weapon under its group. Plain data that tests, scenarios and the native handlers
// change directly.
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

// The weapon groups the plugin asks for, first and fallback: the game's hashes of GROUP_REVOLVER
// and GROUP_PISTOL.
inline constexpr std::uint32_t kFirstWeaponSlot = 0xBE5B8969;
inline constexpr std::uint32_t kFallbackWeaponSlot = 0x18D5FA97;
// What the game names a hash that is no weapon, 0 included; the name is no valid weapon.
inline constexpr std::string_view kNoWeaponName = "WNS_INVALID";

// A weapon a ped holds: one it carries (attach point 0), or one it was given, at the give's
// attach point.
struct HeldWeapon {
  std::uint32_t weapon;
  std::int32_t attachPoint;
  // The group the game files this ped's weapon under where it is not the registry's (a trace
  // can show one weapon answered for two groups); 0: the registry's.
  std::uint32_t group = 0;
};

// What pedComponentAt writes beside a component's hash: its albedo, normal and material.
struct ComponentAssets {
  std::uint32_t albedo = 0x11111111;
  std::uint32_t normal = 0x22222222;
  std::uint32_t material = 0x33333333;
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
  // The other three hashes of each component, by index; past its end, the defaults above.
  std::vector<ComponentAssets> componentAssets;
  // What pedComponentCount answers instead of the number of components (negative, zero, huge);
  // pedComponentAt knows only the components there are: at an index past them it answers false
  // and writes nothing.
  std::optional<std::int32_t> componentCount;
  // The game refuses every give to this ped: the ped holds nothing more afterwards.
  bool refusesGives = false;
  // What the game answers for the plugin's first and fallback group whatever the ped holds, a
  // world that lies as tests make it; unset, the best weapon the ped holds in that group
  // (bestInGroup).
  std::optional<std::uint32_t> firstSlotWeapon;
  std::optional<std::uint32_t> fallbackSlotWeapon;
  // Every weapon the ped holds: what it carries, in its order of preference, then what it was
  // given, in order. A weapon it holds already is not added again (Knobs::secondCopies adds it).
  std::vector<HeldWeapon> held;
  std::vector<std::pair<std::int32_t, std::int32_t>> attributes;  // id, value, in order set
  int dualSwitches = 0;
};

struct WeaponInfo {
  std::string name;  // what weaponNameOf answers for the hash
  std::uint32_t hash = 0;
  bool valid = true;
  std::uint32_t group = 0;  // the hash of its group's name (GROUP_REVOLVER ...); 0: none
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
std::uint32_t addWeapon(World& world, std::string_view name, bool valid = true,
                        std::uint32_t group = 0);
// Registers a weapon under a hash that need not be the hash of its name.
std::uint32_t addWeaponUnder(World& world, std::uint32_t hash, std::string_view name,
                             bool valid = true, std::uint32_t group = 0);
const WeaponInfo* findWeapon(const World& world, std::uint32_t hash);

// Carried or given, any copy.
bool holdsWeapon(const SimPed& ped, std::uint32_t weapon);
// The best weapon the ped holds in the group, 0 for none. The game's documentation does not say
// how it ranks a group's weapons: here the first the ped holds, in the order of `held`.
std::uint32_t bestInGroup(const World& world, const SimPed& ped, std::uint32_t group);
// Takes every copy of that weapon from the ped.
void takeWeapon(SimPed& ped, std::uint32_t weapon);
std::optional<std::int32_t> attributeOf(const SimPed& ped, std::int32_t id);

}  // namespace sim
