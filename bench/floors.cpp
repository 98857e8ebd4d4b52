// The floors know their world's script (who is dead, who is new, by position in the listing)
// instead of finding it out: that knowledge is what the plugin's bookkeeping pays for.
#include "bench/floors.h"

#include <bit>
#include <cstdint>

#include "host/host_api.h"
#include "sim/world.h"

namespace bench {

namespace {

// The game's native hashes, written out again on purpose: the benchmark's check that floor and
// plugin make the same calls would catch a floor that disagrees with the plugin's catalogue.
constexpr std::uint64_t kPlayerPed = 0x096275889B8E0EE0;
constexpr std::uint64_t kIsEntityDead = 0x7D5B1F88E7504BBA;
constexpr std::uint64_t kIsPedHuman = 0xB980061DA992779D;
constexpr std::uint64_t kDoesEntityExist = 0xD42BD6EB2E0F1677;
constexpr std::uint64_t kPedHasWeapon = 0x8DECB02F88F428BC;
constexpr std::uint64_t kPedComponentsReady = 0xA0BC8FAED8CFEB3C;
constexpr std::uint64_t kPedComponentCount = 0x90403E8107B60E81;
constexpr std::uint64_t kPedComponentAt = 0xA9C28516A6DC9D56;
constexpr std::uint64_t kPedWeaponInSlot = 0x9F67929D98E7C6E8;
constexpr std::uint64_t kWeaponNameOf = 0x89CF5FF3D363311E;
constexpr std::uint64_t kHashOfName = 0xFD340785ADF8CFB7;
constexpr std::uint64_t kIsWeaponValid = 0x937C71165CF334B3;
constexpr std::uint64_t kPedDualSwitch = 0x83B8D50EB9446BBA;
constexpr std::uint64_t kGiveWeaponToPed = 0x5E3BDDBCB83F3D84;
constexpr std::uint64_t kSetPedAttribute = 0x9F7794730795E019;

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
