// The calls the plugin is expected to make, as the log describes them: the plugin's calls as
// plugin_calls.h writes them out from the rules, so a test compares them with the log word for
// word.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calls/call.h"
#include "tests/support/plugin_calls.h"

namespace twinholster::testing {

using Calls = std::vector<std::string>;

Calls operator+(Calls first, const Calls& second);

}  // namespace twinholster::testing

namespace twinholster::testing::expect {

// One call, described as the log describes it.
std::string call(calls::CallKind which, const std::vector<std::uint64_t>& words = {},
                 const std::string& text = {});

// The plugin's registrations, with its own module and handler.
std::string scriptRegister();
std::string scriptUnregister();
std::string keyboardHandlerRegister();
std::string keyboardHandlerUnregister();
std::string scriptWait();
// The host calling the plugin's script.
std::string scriptStart();
// The listing, into the plugin's buffer of 1024.
std::string worldGetAllPeds();

// A handle travels as its 32 bits, zero-extended.
constexpr std::uint64_t word(std::int32_t handle) {
  return static_cast<std::uint32_t>(handle);
}

std::string playerPed();
std::string isEntityDead(std::int32_t ped);
std::string isPedHuman(std::int32_t ped);
std::string doesEntityExist(std::int32_t ped);
std::string pedHasWeapon(std::int32_t ped, std::uint32_t weapon);
std::string pedComponentsReady(std::int32_t ped);
std::string pedComponentCount(std::int32_t ped);
std::string pedComponentAt(std::int32_t ped, std::int32_t index);
std::string pedWeaponInSlot(std::int32_t ped, std::uint32_t slot);
std::string weaponNameOf(std::uint32_t weapon, const std::string& answer);
std::string hashOfName(const std::string& name);
std::string isWeaponValid(std::uint32_t weapon);
std::string pedDualSwitch(std::int32_t ped);
std::string giveWeaponToPed(std::int32_t ped, std::uint32_t weapon, std::int32_t attachPoint);
std::string setPedAttribute(std::int32_t ped, std::int32_t attribute, std::int32_t value);

using plugin_calls::kFallbackSlot;
using plugin_calls::kFirstSlot;

// Discovery's questions about one listed handle, up to the one that settles it.
using plugin_calls::Listed;
Calls discoveryOf(std::int32_t ped, Listed outcome);

// The start of every visit, for a ped alive and there or gone (a dead one's is its first call).
Calls dropCheck(std::int32_t ped);
// The holster search over components 0 .. scanned-1.
Calls holsterSearch(std::int32_t ped, int scanned);

// One arming attempt, from the slot queries to the attributes.
struct Attempt {
  std::int32_t ped;
  std::uint32_t firstSlotWeapon;  // 0 sends the attempt to the fallback slot
  std::uint32_t carried;          // what weaponNameOf is asked about
  std::string name;               // what it answers
  std::string counterpart;
  bool counterpartValid;
  bool nameValid;  // asked only when the counterpart is not valid
};
Calls armingAttempt(const Attempt& attempt);

}  // namespace twinholster::testing::expect
