#include "tests/support/expected_calls.h"

#include "sim/call_log.h"
#include "sim/game_hash.h"

namespace twinholster::testing {

Calls operator+(Calls first, const Calls& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace twinholster::testing

namespace twinholster::testing::expect {

std::string call(const std::string& name, const std::vector<std::uint64_t>& words,
                 const std::string& text) {
  sim::LoggedCall logged;
  logged.name = name;
  logged.words = words;
  logged.text = text;
  return sim::describeCall(logged);
}

std::string playerPed() {
  return call("playerPed");
}
std::string isEntityDead(std::int32_t ped) {
  return call("isEntityDead", {word(ped)});
}
std::string isPedHuman(std::int32_t ped) {
  return call("isPedHuman", {word(ped)});
}
std::string doesEntityExist(std::int32_t ped) {
  return call("doesEntityExist", {word(ped)});
}
std::string pedHasWeapon(std::int32_t ped, std::uint32_t weapon) {
  return call("pedHasWeapon", {word(ped), weapon, 0, 0});
}
std::string pedComponentsReady(std::int32_t ped) {
  return call("pedComponentsReady", {word(ped)});
}
std::string pedComponentCount(std::int32_t ped) {
  return call("pedComponentCount", {word(ped)});
}
std::string pedComponentAt(std::int32_t ped, std::int32_t index) {
  // The four out-pointers are logged as 0: their addresses differ from run to run.
  return call("pedComponentAt", {word(ped), word(index), 0, 0, 0, 0});
}
std::string pedWeaponInSlot(std::int32_t ped, std::uint32_t slot) {
  return call("pedWeaponInSlot", {word(ped), slot, 1, 1});
}
std::string weaponNameOf(std::uint32_t weapon, const std::string& answer) {
  return call("weaponNameOf", {weapon}, answer);
}
std::string hashOfName(const std::string& name) {
  return call("hashOfName", {0}, name);
}
std::string isWeaponValid(std::uint32_t weapon) {
  return call("isWeaponValid", {weapon});
}
std::string pedDualSwitch(std::int32_t ped) {
  return call("pedDualSwitch", {word(ped), 1});
}
std::string giveWeaponToPed(std::int32_t ped, std::uint32_t weapon, std::int32_t attachPoint) {
  const std::uint64_t addReason = sim::gameHash("ADD_REASON_DEFAULT");
  return call("giveWeaponToPed", {word(ped), weapon, 100, 0, 1, word(attachPoint), 0, 0x3F000000,
                                  0x3F800000, addReason, 0, 0, 0});
}
std::string setPedAttribute(std::int32_t ped, std::int32_t attribute, std::int32_t value) {
  return call("setPedAttribute", {word(ped), word(attribute), word(value)});
}

Calls discoveryOf(std::int32_t ped, Listed outcome) {
  Calls out{playerPed()};
  if (outcome == Listed::player) return out;
  out.push_back(isEntityDead(ped));
  if (outcome == Listed::dead) return out;
  out.push_back(isPedHuman(ped));
  return out;
}

Calls dropCheck(std::int32_t ped) {
  return {isEntityDead(ped), doesEntityExist(ped)};
}

Calls holsterSearch(std::int32_t ped, int scanned) {
  Calls out{pedComponentsReady(ped), pedComponentCount(ped)};
  for (int index = 0; index < scanned; ++index) out.push_back(pedComponentAt(ped, index));
  return out;
}

Calls armingAttempt(const Attempt& a) {
  Calls out{pedWeaponInSlot(a.ped, kFirstSlot)};
  if (a.firstSlotWeapon == 0) out.push_back(pedWeaponInSlot(a.ped, kFallbackSlot));
  const std::uint32_t primary = sim::gameHash(a.name);
  const std::uint32_t candidate = sim::gameHash(a.counterpart);
  out.push_back(weaponNameOf(a.carried, a.name));
  out.push_back(hashOfName(a.name));
  out.push_back(hashOfName(a.counterpart));
  out.push_back(isWeaponValid(candidate));
  std::uint32_t secondary = candidate;
  if (!a.counterpartValid) {
    out.push_back(isWeaponValid(primary));
    if (!a.nameValid) return out;
    secondary = primary;
  }
  return out + Calls{pedDualSwitch(a.ped),
                     hashOfName("ADD_REASON_DEFAULT"),
                     giveWeaponToPed(a.ped, primary, 2),
                     hashOfName("ADD_REASON_DEFAULT"),
                     giveWeaponToPed(a.ped, secondary, 3),
                     setPedAttribute(a.ped, 116, 1),
                     setPedAttribute(a.ped, 54, 0),
                     setPedAttribute(a.ped, 91, 0)};
}

}  // namespace twinholster::testing::expect
