#include "sim/world.h"

#include <algorithm>
#include <bit>

#include "sim/game_hash.h"

namespace sim {

namespace {

constexpr std::uint64_t kHandleBits = 0xFFFFFFFFu;

// The slot where the handle's entry is, or the empty slot where it would go.
std::size_t slotOf(const std::vector<std::uint64_t>& index, Handle handle) {
  const auto bits = static_cast<std::uint32_t>(handle);
  const std::size_t mask = index.size() - 1;
  // Fibonacci hashing, the slot taken from the product's top bits: one multiply on the path of
  // almost every native, and handles handed out in regular steps still spread evenly.
  const int tableBits = std::countr_zero(index.size());
  std::size_t at = static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> (64 - tableBits));
  while (index[at] != 0 && (index[at] & kHandleBits) != bits) at = (at + 1) & mask;
  return at;
}

// Rebuilds the table for the peds as they stand, growing it when they need more room.
void reindex(World& world) {
  std::size_t size = 16;
  while (size < world.peds.size() * 2 + 2) size *= 2;
  world.pedIndex.assign(size, 0);
  for (std::size_t i = 0; i < world.peds.size(); ++i) {
    const auto bits = static_cast<std::uint32_t>(world.peds[i].handle);
    world.pedIndex[slotOf(world.pedIndex, world.peds[i].handle)] = (i + 1) << 32 | bits;
  }
}

// The ped's position in peds, or peds.size() when there is none.
std::size_t positionOf(const World& world, Handle handle) {
  if (world.pedIndex.empty()) return world.peds.size();
  const std::uint64_t entry = world.pedIndex[slotOf(world.pedIndex, handle)];
  return entry == 0 ? world.peds.size() : static_cast<std::size_t>(entry >> 32) - 1;
}

}  // namespace

SimPed& addPed(World& world, SimPed ped) {
  if (std::size_t at = positionOf(world, ped.handle); at != world.peds.size()) {
    SimPed& slot = world.peds[at];
    slot = std::move(ped);
    return slot;
  }
  const Handle handle = ped.handle;
  world.peds.push_back(std::move(ped));
  if (world.pedIndex.size() < world.peds.size() * 2 + 2) {
    reindex(world);
  } else {
    world.pedIndex[slotOf(world.pedIndex, handle)] =
        world.peds.size() << 32 | static_cast<std::uint32_t>(handle);
  }
  return world.peds.back();
}

void removePed(World& world, Handle handle) {
  const std::size_t at = positionOf(world, handle);
  if (at == world.peds.size()) return;
  // The listing order stays; the peds behind the gap move down, and the table follows them.
  world.peds.erase(world.peds.begin() + static_cast<std::ptrdiff_t>(at));
  reindex(world);
}

void renamePed(World& world, Handle from, Handle to) {
  const std::size_t at = positionOf(world, from);
  if (at == world.peds.size()) return;
  world.peds[at].handle = to;
  reindex(world);  // the same size: the table keeps its storage
}

SimPed* findPed(World& world, Handle handle) {
  const std::size_t at = positionOf(world, handle);
  return at == world.peds.size() ? nullptr : &world.peds[at];
}

const SimPed* findPed(const World& world, Handle handle) {
  const std::size_t at = positionOf(world, handle);
  return at == world.peds.size() ? nullptr : &world.peds[at];
}

std::uint32_t addWeapon(World& world, std::string_view name, bool valid, std::uint32_t group) {
  return addWeaponUnder(world, gameHash(name), name, valid, group);
}

std::uint32_t addWeaponUnder(World& world, std::uint32_t hash, std::string_view name, bool valid,
                             std::uint32_t group) {
  WeaponInfo info{std::string(name), hash, valid, group};
  if (auto it = world.weaponIndex.find(hash); it != world.weaponIndex.end()) {
    world.weapons[it->second] = std::move(info);
    return hash;
  }
  world.weaponIndex.emplace(hash, world.weapons.size());
  world.weapons.push_back(std::move(info));
  return hash;
}

const WeaponInfo* findWeapon(const World& world, std::uint32_t hash) {
  auto it = world.weaponIndex.find(hash);
  return it == world.weaponIndex.end() ? nullptr : &world.weapons[it->second];
}

bool holdsWeapon(const SimPed& ped, std::uint32_t weapon) {
  return std::any_of(ped.held.begin(), ped.held.end(),
                     [weapon](const HeldWeapon& held) { return held.weapon == weapon; });
}

std::uint32_t bestInGroup(const World& world, const SimPed& ped, std::uint32_t group) {
  for (const HeldWeapon& held : ped.held) {
    std::uint32_t filed = held.group;
    if (filed == 0) {
      const WeaponInfo* info = findWeapon(world, held.weapon);
      filed = info != nullptr ? info->group : 0;
    }
    if (filed == group && group != 0) return held.weapon;
  }
  return 0;
}

void takeWeapon(SimPed& ped, std::uint32_t weapon) {
  std::erase_if(ped.held, [weapon](const HeldWeapon& held) { return held.weapon == weapon; });
}

std::optional<std::int32_t> attributeOf(const SimPed& ped, std::int32_t id) {
  for (auto it = ped.attributes.rbegin(); it != ped.attributes.rend(); ++it) {
    if (it->first == id) return it->second;
  }
  return std::nullopt;
}

}  // namespace sim
