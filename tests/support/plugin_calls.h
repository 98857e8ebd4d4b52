// The plugin's calls, written out once from its rules: the natives of each step of a tick, in
// order, with every word the host must see. A step hands its calls to `Calls`, whose make<native>
// takes each with its arguments as the plugin passes them: the tests describe them as the log
// does (expected_calls.h), the benchmarks' floors make them on the host (bench/floors.cpp), and
// CountedCalls counts them. The reference model of tests/hostile stays a reading of its own.
// Depends on the boundary alone, so that the floor's Windows DLL can build it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "boundary/boundary.h"

namespace twinholster::plugin_calls {

using Ped = std::int32_t;
using NameHash = std::uint32_t;

// The revolvers' weapon group, asked first, and the pistols', asked when it gives none.
inline constexpr NameHash kFirstSlot = 0xBE5B8969;
inline constexpr NameHash kFallbackSlot = 0x18D5FA97;
inline constexpr const char* kAddReasonName = "ADD_REASON_DEFAULT";

namespace detail {

template <boundary::Kind>
struct Passed;
template <>
struct Passed<boundary::Kind::handle> {
  using type = std::int32_t;
};
template <>
struct Passed<boundary::Kind::integer> {
  using type = std::int32_t;
};
template <>
struct Passed<boundary::Kind::hash> {
  using type = std::uint32_t;
};
template <>
struct Passed<boundary::Kind::float32> {
  using type = float;
};
template <>
struct Passed<boundary::Kind::text> {
  using type = const char*;
};
template <>
struct Passed<boundary::Kind::out> {
  using type = std::uint64_t*;
};

template <boundary::Native native, typename... Args, std::size_t... at>
constexpr bool passedAsRow(std::index_sequence<at...>) {
  return (std::is_same_v<Args, typename Passed<boundary::rowOf(native).arguments[at]>::type> &&
          ...);
}

}  // namespace detail

// One call, checked as it compiles to have its row's argument count and kinds.
template <boundary::Native native, typename Calls, typename... Args>
constexpr void call(Calls& calls, Args... args) {
  static_assert(sizeof...(Args) == boundary::rowOf(native).argumentCount,
                "the row names another argument count");
  if constexpr (sizeof...(Args) == boundary::rowOf(native).argumentCount) {
    static_assert(detail::passedAsRow<native, Args...>(std::index_sequence_for<Args...>{}),
                  "an argument of another kind than the row names");
  }
  calls.template make<native>(args...);
}

// Counts the calls of a step.
struct CountedCalls {
  std::uint64_t natives = 0;
  template <boundary::Native, typename... Args>
  constexpr void make(Args...) {
    ++natives;
  }
};

template <typename Steps>
constexpr std::uint64_t nativesOf(Steps steps) {
  CountedCalls counted;
  steps(counted);
  return counted.natives;
}

// Discovery's questions about one listed handle, up to the one that settles it.
enum class Listed { player, dead, notHuman, eligible };

template <typename Calls>
constexpr void discoveryOf(Calls& calls, Ped ped, Listed outcome) {
  using enum boundary::Native;
  call<playerPed>(calls);
  if (outcome == Listed::player) return;
  call<isEntityDead>(calls, ped);
  if (outcome == Listed::dead) return;
  call<isPedHuman>(calls, ped);
}

// The start of every visit, up to the question that drops a dead or vanished ped.
enum class Fate { dead, gone, there };

template <typename Calls>
constexpr void dropCheck(Calls& calls, Ped ped, Fate fate = Fate::there) {
  call<boundary::Native::isEntityDead>(calls, ped);
  if (fate == Fate::dead) return;
  call<boundary::Native::doesEntityExist>(calls, ped);
}

// An armed ped's visit after the drop check: whether it still has its second weapon.
template <typename Calls>
constexpr void armedCheck(Calls& calls, Ped ped, NameHash secondWeapon) {
  call<boundary::Native::pedHasWeapon>(calls, ped, secondWeapon, 0, 0);
}

// The holster search over components 0 .. scanned-1, of a ped whose clothing is ready (a ped's
// that is not is its first call alone).
template <typename Calls>
constexpr void holsterSearch(Calls& calls, Ped ped, int scanned) {
  using enum boundary::Native;
  call<pedComponentsReady>(calls, ped);
  call<pedComponentCount>(calls, ped);
  std::uint64_t out[4] = {};
  for (std::int32_t index = 0; index < scanned; ++index) {
    call<pedComponentAt>(calls, ped, index, &out[0], &out[1], &out[2], &out[3]);
  }
}

template <typename Calls>
constexpr void slotQuery(Calls& calls, Ped ped, NameHash slot) {
  call<boundary::Native::pedWeaponInSlot>(calls, ped, slot, 1, 1);
}

template <typename Calls>
constexpr void dualSwitch(Calls& calls, Ped ped) {
  call<boundary::Native::pedDualSwitch>(calls, ped, 1);
}

// The give itself; an attempt asks the add reason's hash right before each.
template <typename Calls>
constexpr void giveWeapon(Calls& calls, Ped ped, NameHash weapon, std::int32_t attachPoint,
                          NameHash addReason) {
  call<boundary::Native::giveWeaponToPed>(calls, ped, weapon, 100, 0, 1, attachPoint, 0, 0.5f, 1.0f,
                                          addReason, 0, 0, 0);
}

// The combat attributes set once both weapons are given, in this order.
template <typename Calls>
constexpr void armedAttributes(Calls& calls, Ped ped) {
  using enum boundary::Native;
  call<setPedAttribute>(calls, ped, 116, 1);
  call<setPedAttribute>(calls, ped, 54, 0);
  call<setPedAttribute>(calls, ped, 91, 0);
}

// One arming attempt, from the slot queries to the attributes, as the game answers it.
struct Attempt {
  Ped ped = 0;
  bool firstSlotEmpty = false;  // the attempt asks the fallback slot too
  NameHash carried = 0;         // what weaponNameOf is asked about
  const char* name = "";        // what it answers, and its hash
  NameHash nameHash = 0;
  const char* counterpart = "";  // the name's counterpart, and its hash
  NameHash counterpartHash = 0;
  bool counterpartValid = true;
  bool nameValid = true;   // asked only when the counterpart is not valid
  NameHash addReason = 0;  // the hash of kAddReasonName
};

template <typename Calls>
constexpr void armingAttempt(Calls& calls, const Attempt& a) {
  using enum boundary::Native;
  slotQuery(calls, a.ped, kFirstSlot);
  if (a.firstSlotEmpty) slotQuery(calls, a.ped, kFallbackSlot);
  call<weaponNameOf>(calls, a.carried);
  call<hashOfName>(calls, a.name);
  call<hashOfName>(calls, a.counterpart);
  call<isWeaponValid>(calls, a.counterpartHash);
  NameHash secondary = a.counterpartHash;
  if (!a.counterpartValid) {
    call<isWeaponValid>(calls, a.nameHash);
    if (!a.nameValid) return;
    secondary = a.nameHash;
  }
  dualSwitch(calls, a.ped);
  call<hashOfName>(calls, kAddReasonName);
  giveWeapon(calls, a.ped, a.nameHash, 2, a.addReason);
  call<hashOfName>(calls, kAddReasonName);
  giveWeapon(calls, a.ped, secondary, 3, a.addReason);
  armedAttributes(calls, a.ped);
}

}  // namespace twinholster::plugin_calls
