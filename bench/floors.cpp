// The floors know their world's script (who is dead, who is new, by position in the listing)
// instead of finding it out: that knowledge is what the plugin's bookkeeping pays for. Their
// calls are the plugin's as the tests write them out, made here one by one on the host.
#include "bench/floors.h"

#include <bit>
#include <cstdint>

#include "bench/world_calls.h"
#include "boundary/boundary.h"
#include "host/host_api.h"

namespace bench {

namespace {

// Each call straight to the host: nativeInit with its row's hash, a push per word, nativeCall.
struct HostCalls {
  static std::uint64_t word(std::int32_t value) { return static_cast<std::uint32_t>(value); }
  static std::uint64_t word(std::uint32_t value) { return value; }
  static std::uint64_t word(float value) { return std::bit_cast<std::uint32_t>(value); }
  static std::uint64_t word(const void* pointer) {
    return reinterpret_cast<std::uintptr_t>(pointer);
  }

  template <boundary::Native native, typename... Args>
  void make(Args... args) {
    nativeInit(boundary::rowOf(native).hash);
    (nativePush64(word(args)), ...);
    nativeCall();
  }
};

sim::Handle listedAt(const BenchWorld& world, int at) {
  return world.listing[static_cast<std::size_t>(at)];
}

// Discovery's questions for every listed ped; returns how many were listed.
int discoveryFloor(BenchWorld& world, HostCalls& calls) {
  const int listed = worldGetAllPeds(world.listing.data(), twinholster::kPedListingCapacity);
  for (int i = 0; i < listed; ++i) listedPed(calls, listedAt(world, i));
  return listed;
}

}  // namespace

void steadyStateFloor(BenchWorld& world) {
  HostCalls calls;
  const int listed = discoveryFloor(world, calls);
  for (int i = 0; i < listed; ++i) armedVisit(calls, world, listedAt(world, i));
}

// The plugin's list runs as the world's script does: the peds that died for this tick, then
// the listing's survivors by age, then the new ones at the listing's end.
void churnFloor(BenchWorld& world) {
  HostCalls calls;
  const int listed = discoveryFloor(world, calls);
  for (sim::Handle dead : world.dying) deadVisit(calls, dead);
  const int survivors = world.peds - world.replaced;
  for (int i = 0; i < listed; ++i) {
    if (i < survivors) {
      armedVisit(calls, world, listedAt(world, i));
    } else {
      firstVisit(calls, world, listedAt(world, i));
    }
  }
}

void firstContactFloor(BenchWorld& world) {
  HostCalls calls;
  const int listed = discoveryFloor(world, calls);
  for (int i = 0; i < listed; ++i) firstVisit(calls, world, listedAt(world, i));
}

void retiredFloor(BenchWorld& world) {
  HostCalls calls;
  discoveryFloor(world, calls);
  for (sim::Handle dead : world.dying) deadVisit(calls, dead);
}

}  // namespace bench
