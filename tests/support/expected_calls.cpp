#include "tests/support/expected_calls.h"

#include "calls/call_line.h"
#include "sim/game_hash.h"

namespace twinholster::testing {

Calls operator+(Calls first, const Calls& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace twinholster::testing

namespace twinholster::testing::expect {

std::string call(calls::CallKind which, const std::vector<std::uint64_t>& words,
                 const std::string& text) {
  calls::Call logged;
  logged.kind = which;
  logged.from = calls::homeOf(which);
  logged.setWords(words);
  logged.text = text;
  return calls::describeCall(logged);
}

namespace {

std::string registration(calls::CallKind which) {
  calls::Call logged;
  logged.kind = which;
  logged.from = calls::Context::loader;
  logged.module = calls::Identity::own;
  logged.handler = calls::Identity::own;
  return calls::describeCall(logged);
}

}  // namespace

std::string scriptRegister() {
  return registration(calls::CallKind::scriptRegister);
}
std::string scriptUnregister() {
  return registration(calls::CallKind::scriptUnregister);
}
std::string keyboardHandlerRegister() {
  return registration(calls::CallKind::keyboardHandlerRegister);
}
std::string keyboardHandlerUnregister() {
  return registration(calls::CallKind::keyboardHandlerUnregister);
}
std::string scriptWait() {
  return call(calls::CallKind::scriptWait, {0});
}
std::string scriptStart() {
  return call(calls::CallKind::scriptStart);
}
std::string worldGetAllPeds() {
  return call(calls::CallKind::worldGetAllPeds, {1024});
}

std::string playerPed() {
  return call(calls::CallKind::playerPed);
}
std::string isEntityDead(std::int32_t ped) {
  return call(calls::CallKind::isEntityDead, {word(ped)});
}
std::string isPedHuman(std::int32_t ped) {
  return call(calls::CallKind::isPedHuman, {word(ped)});
}
std::string doesEntityExist(std::int32_t ped) {
  return call(calls::CallKind::doesEntityExist, {word(ped)});
}
std::string pedHasWeapon(std::int32_t ped, std::uint32_t weapon) {
  return call(calls::CallKind::pedHasWeapon, {word(ped), weapon, 0, 0});
}
std::string pedComponentsReady(std::int32_t ped) {
  return call(calls::CallKind::pedComponentsReady, {word(ped)});
}
std::string pedComponentCount(std::int32_t ped) {
  return call(calls::CallKind::pedComponentCount, {word(ped)});
}
std::string pedComponentAt(std::int32_t ped, std::int32_t index) {
  // The four out-pointers are logged as given, not by their addresses, which differ by run.
  return call(calls::CallKind::pedComponentAt, {word(ped), word(index), 1, 1, 1, 1});
}
std::string pedWeaponInSlot(std::int32_t ped, std::uint32_t slot) {
  return call(calls::CallKind::pedWeaponInSlot, {word(ped), slot, 1, 1});
}
std::string weaponNameOf(std::uint32_t weapon, const std::string& answer) {
  return call(calls::CallKind::weaponNameOf, {weapon}, answer);
}
std::string hashOfName(const std::string& name) {
  return call(calls::CallKind::hashOfName, {1}, name);
}
std::string isWeaponValid(std::uint32_t weapon) {
  return call(calls::CallKind::isWeaponValid, {weapon});
}
std::string pedDualSwitch(std::int32_t ped) {
  return call(calls::CallKind::pedDualSwitch, {word(ped), 1});
}
std::string giveWeaponToPed(std::int32_t ped, std::uint32_t weapon, std::int32_t attachPoint) {
  const std::uint64_t addReason = sim::gameHash("ADD_REASON_DEFAULT");
  return call(calls::CallKind::giveWeaponToPed, {word(ped), weapon, 100, 0, 1, word(attachPoint), 0,
                                                 0x3F000000, 0x3F800000, addReason, 0, 0, 0});
}
std::string setPedAttribute(std::int32_t ped, std::int32_t attribute, std::int32_t value) {
  return call(calls::CallKind::setPedAttribute, {word(ped), word(attribute), word(value)});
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
