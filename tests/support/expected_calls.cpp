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

std::string call(sim::Call which, const std::vector<std::uint64_t>& words,
                 const std::string& text) {
  sim::LoggedCall logged;
  logged.call = which;
  logged.setWords(words);
  logged.text = text;
  logged.result = 1;  // weaponNameOf: a name came back
  return sim::describeCall(logged);
}

namespace {

std::string registration(sim::Call which) {
  sim::LoggedCall logged;
  logged.call = which;
  logged.module = sim::Identity::own;
  logged.handler = sim::Identity::own;
  return sim::describeCall(logged);
}

}  // namespace

std::string scriptRegister() {
  return registration(sim::Call::scriptRegister);
}
std::string scriptUnregister() {
  return registration(sim::Call::scriptUnregister);
}
std::string keyboardHandlerRegister() {
  return registration(sim::Call::keyboardHandlerRegister);
}
std::string keyboardHandlerUnregister() {
  return registration(sim::Call::keyboardHandlerUnregister);
}
std::string scriptWait() {
  return call(sim::Call::scriptWait, {0});
}
std::string worldGetAllPeds(const std::vector<std::int32_t>& listed) {
  sim::LoggedCall logged;
  logged.call = sim::Call::worldGetAllPeds;
  logged.setWords(std::vector<std::uint64_t>{1024});
  logged.listed = listed;
  return sim::describeCall(logged);
}

std::string playerPed() {
  return call(sim::Call::playerPed);
}
std::string isEntityDead(std::int32_t ped) {
  return call(sim::Call::isEntityDead, {word(ped)});
}
std::string isPedHuman(std::int32_t ped) {
  return call(sim::Call::isPedHuman, {word(ped)});
}
std::string doesEntityExist(std::int32_t ped) {
  return call(sim::Call::doesEntityExist, {word(ped)});
}
std::string pedHasWeapon(std::int32_t ped, std::uint32_t weapon) {
  return call(sim::Call::pedHasWeapon, {word(ped), weapon, 0, 0});
}
std::string pedComponentsReady(std::int32_t ped) {
  return call(sim::Call::pedComponentsReady, {word(ped)});
}
std::string pedComponentCount(std::int32_t ped) {
  return call(sim::Call::pedComponentCount, {word(ped)});
}
std::string pedComponentAt(std::int32_t ped, std::int32_t index) {
  // The four out-pointers are logged as 0: their addresses differ from run to run.
  return call(sim::Call::pedComponentAt, {word(ped), word(index), 0, 0, 0, 0});
}
std::string pedWeaponInSlot(std::int32_t ped, std::uint32_t slot) {
  return call(sim::Call::pedWeaponInSlot, {word(ped), slot, 1, 1});
}
std::string weaponNameOf(std::uint32_t weapon, const std::string& answer) {
  return call(sim::Call::weaponNameOf, {weapon}, answer);
}
std::string hashOfName(const std::string& name) {
  return call(sim::Call::hashOfName, {0}, name);
}
std::string isWeaponValid(std::uint32_t weapon) {
  return call(sim::Call::isWeaponValid, {weapon});
}
std::string pedDualSwitch(std::int32_t ped) {
  return call(sim::Call::pedDualSwitch, {word(ped), 1});
}
std::string giveWeaponToPed(std::int32_t ped, std::uint32_t weapon, std::int32_t attachPoint) {
  const std::uint64_t addReason = sim::gameHash("ADD_REASON_DEFAULT");
  return call(sim::Call::giveWeaponToPed, {word(ped), weapon, 100, 0, 1, word(attachPoint), 0,
                                           0x3F000000, 0x3F800000, addReason, 0, 0, 0});
}
std::string setPedAttribute(std::int32_t ped, std::int32_t attribute, std::int32_t value) {
  return call(sim::Call::setPedAttribute, {word(ped), word(attribute), word(value)});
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
