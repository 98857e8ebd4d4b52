// The floors know their world's script (who is dead, who is new, by position in the listing)
// instead of finding it out: that knowledge is what the plugin's bookkeeping pays for.
#include "bench/floors.h"

#include <bit>
#include <cstdint>

#include "boundary/boundary.h"
#include "host/host_api.h"
#include "sim/world.h"

namespace bench {

namespace {

// The natives by their rows of the boundary, as the plugin calls them.
constexpr std::uint64_t hashOf(boundary::Native native) {
  return boundary::rowOf(native).hash;
}
constexpr std::uint64_t kPlayerPed = hashOf(boundary::Native::playerPed);
constexpr std::uint64_t kIsEntityDead = hashOf(boundary::Native::isEntityDead);
constexpr std::uint64_t kIsPedHuman = hashOf(boundary::Native::isPedHuman);
constexpr std::uint64_t kDoesEntityExist = hashOf(boundary::Native::doesEntityExist);
constexpr std::uint64_t kPedHasWeapon = hashOf(boundary::Native::pedHasWeapon);
constexpr std::uint64_t kPedComponentsReady = hashOf(boundary::Native::pedComponentsReady);
constexpr std::uint64_t kPedComponentCount = hashOf(boundary::Native::pedComponentCount);
constexpr std::uint64_t kPedComponentAt = hashOf(boundary::Native::pedComponentAt);
constexpr std::uint64_t kPedWeaponInSlot = hashOf(boundary::Native::pedWeaponInSlot);
constexpr std::uint64_t kWeaponNameOf = hashOf(boundary::Native::weaponNameOf);
constexpr std::uint64_t kHashOfName = hashOf(boundary::Native::hashOfName);
constexpr std::uint64_t kIsWeaponValid = hashOf(boundary::Native::isWeaponValid);
constexpr std::uint64_t kPedDualSwitch = hashOf(boundary::Native::pedDualSwitch);
constexpr std::uint64_t kGiveWeaponToPed = hashOf(boundary::Native::giveWeaponToPed);
constexpr std::uint64_t kSetPedAttribute = hashOf(boundary::Native::setPedAttribute);

constexpr std::uint64_t kHalf = std::bit_cast<std::uint32_t>(0.5f);
constexpr std::uint64_t kOne = std::bit_cast<std::uint32_t>(1.0f);

template <typename... Words>
inline void callNative(std::uint64_t hash, Words... words) {
  nativeInit(hash);
  (nativePush64(static_cast<std::uint64_t>(words)), ...);
  nativeCall();
}

inline std::uint64_t word(sim::Handle handle) {
  return static_cast<std::uint32_t>(handle);
}
inline std::uint64_t word(const void* pointer) {
  return reinterpret_cast<std::uintptr_t>(pointer);
}

int listPeds(BenchWorld& world) {
  return worldGetAllPeds(world.listing.data(), twinholster::kPedListingCapacity);
}

void armedVisit(const BenchWorld& world, std::uint64_t ped) {
  callNative(kIsEntityDead, ped);
  callNative(kDoesEntityExist, ped);
  callNative(kPedHasWeapon, ped, world.counterpart, 0, 0);
}

void firstVisit(const BenchWorld& world, std::uint64_t ped) {
  callNative(kIsEntityDead, ped);
  callNative(kDoesEntityExist, ped);
  callNative(kPedComponentsReady, ped);
  callNative(kPedComponentCount, ped);
  std::uint64_t out[4] = {};
  for (std::uint64_t index = 0; index < kComponentsPerPed; ++index) {
    callNative(kPedComponentAt, ped, index, word(&out[0]), word(&out[1]), word(&out[2]),
               word(&out[3]));
  }
  callNative(kPedWeaponInSlot, ped, sim::kFirstWeaponSlot, 1, 1);
  callNative(kWeaponNameOf, world.carried);
  callNative(kHashOfName, word(kCarriedName));
  callNative(kHashOfName, word(kCounterpartName));
  callNative(kIsWeaponValid, world.counterpart);
  callNative(kPedDualSwitch, ped, 1);
  callNative(kHashOfName, word(kAddReasonName));
  callNative(kGiveWeaponToPed, ped, world.carried, 100, 0, 1, 2, 0, kHalf, kOne, world.addReason, 0,
             0, 0);
  callNative(kHashOfName, word(kAddReasonName));
  callNative(kGiveWeaponToPed, ped, world.counterpart, 100, 0, 1, 3, 0, kHalf, kOne,
             world.addReason, 0, 0, 0);
  callNative(kSetPedAttribute, ped, 116, 1);
  callNative(kSetPedAttribute, ped, 54, 0);
  callNative(kSetPedAttribute, ped, 91, 0);
}

// Discovery's three questions for every listed ped; returns how many were listed.
int discoveryFloor(BenchWorld& world) {
  const int listed = listPeds(world);
  for (int i = 0; i < listed; ++i) {
    const std::uint64_t ped = word(world.listing[static_cast<std::size_t>(i)]);
    callNative(kPlayerPed);
    callNative(kIsEntityDead, ped);
    callNative(kIsPedHuman, ped);
  }
  return listed;
}

}  // namespace

void steadyStateFloor(BenchWorld& world) {
  const int listed = discoveryFloor(world);
  for (int i = 0; i < listed; ++i)
    armedVisit(world, word(world.listing[static_cast<std::size_t>(i)]));
}

// The plugin's list runs as the world's script does: the peds that died for this tick, then
// the listing's survivors by age, then the new ones at the listing's end.
void churnFloor(BenchWorld& world) {
  const int listed = discoveryFloor(world);
  for (sim::Handle dead : world.dying) callNative(kIsEntityDead, word(dead));
  const int survivors = world.peds - world.replaced;
  for (int i = 0; i < listed; ++i) {
    const std::uint64_t ped = word(world.listing[static_cast<std::size_t>(i)]);
    if (i < survivors) {
      armedVisit(world, ped);
    } else {
      firstVisit(world, ped);
    }
  }
}

void firstContactFloor(BenchWorld& world) {
  const int listed = discoveryFloor(world);
  for (int i = 0; i < listed; ++i)
    firstVisit(world, word(world.listing[static_cast<std::size_t>(i)]));
}

void retiredFloor(BenchWorld& world) {
  discoveryFloor(world);
  for (sim::Handle dead : world.dying) callNative(kIsEntityDead, word(dead));
}

}  // namespace bench
