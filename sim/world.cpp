#include "sim/world.h"

#include <algorithm>

#include "sim/game_hash.h"

namespace sim {

SimPed& addPed(World& world, SimPed ped) {
  if (auto it = world.pedIndex.find(ped.handle); it != world.pedIndex.end()) {
    SimPed& slot = world.peds[it->second];
    slot = std::move(ped);
    return slot;
  }
  world.pedIndex.emplace(ped.handle, world.peds.size());
  world.peds.push_back(std::move(ped));
  return world.peds.back();
}

void removePed(World& world, Handle handle) {
  auto it = world.pedIndex.find(handle);
  if (it == world.pedIndex.end()) return;
  const std::size_t at = it->second;
  world.pedIndex.erase(it);
  world.peds.erase(world.peds.begin() + static_cast<std::ptrdiff_t>(at));
  // The listing order stays; only the peds behind the gap move down.
  for (std::size_t i = at; i < world.peds.size(); ++i) world.pedIndex[world.peds[i].handle] = i;
}

SimPed* findPed(World& world, Handle handle) {
  auto it = world.pedIndex.find(handle);
  return it == world.pedIndex.end() ? nullptr : &world.peds[it->second];
}

const SimPed* findPed(const World& world, Handle handle) {
  auto it = world.pedIndex.find(handle);
  return it == world.pedIndex.end() ? nullptr : &world.peds[it->second];
}

std::uint32_t addWeapon(World& world, std::string_view name, bool valid) {
  const std::uint32_t hash = gameHash(name);
  if (auto it = world.weaponIndex.find(hash); it != world.weaponIndex.end()) {
    world.weapons[it->second] = WeaponInfo{std::string(name), hash, valid};
    return hash;
  }
  world.weaponIndex.emplace(hash, world.weapons.size());
  world.weapons.push_back(WeaponInfo{std::string(name), hash, valid});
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
