// The typed wrappers: each is one native called by its row of the boundary, and its result
// decoded as the plugin reads it. Each wrapper is named as its row's label, and its type must be
// the row's; which native its body calls and how it decodes the answer, tests/natives_test.cpp
// holds against the host.
#include "natives/natives.h"

#include "natives/invoke.h"

namespace twinholster {

using boundary::Native;

#define TWINHOLSTER_NATIVE(label, ...) \
  static_assert(fitsRow<Native::label>(&label), #label ": the wrapper differs from its row");
#include "boundary/natives.def"

Ped playerPed() {
  return signedOf(callNative<Native::playerPed>());
}

bool isEntityDead(Ped ped) {
  return truthOf(callNative<Native::isEntityDead>(ped));
}

bool isPedHuman(Ped ped) {
  return truthOf(callNative<Native::isPedHuman>(ped));
}

bool doesEntityExist(Ped ped) {
  return truthOf(callNative<Native::doesEntityExist>(ped));
}

bool pedHasWeapon(Ped ped, NameHash weapon, std::int32_t third, std::int32_t fourth) {
  return truthOf(callNative<Native::pedHasWeapon>(ped, weapon, third, fourth));
}

bool pedComponentsReady(Ped ped) {
  return truthOf(callNative<Native::pedComponentsReady>(ped));
}

std::int32_t pedComponentCount(Ped ped) {
  return signedOf(callNative<Native::pedComponentCount>(ped));
}

void pedComponentAt(Ped ped, std::int32_t index, std::uint64_t* componentHash,
                    std::uint64_t* secondOut, std::uint64_t* thirdOut, std::uint64_t* fourthOut) {
  callNative<Native::pedComponentAt>(ped, index, componentHash, secondOut, thirdOut, fourthOut);
}

NameHash pedWeaponInSlot(Ped ped, NameHash slot, std::int32_t third, std::int32_t fourth) {
  return lowHalfOf(callNative<Native::pedWeaponInSlot>(ped, slot, third, fourth));
}

const char* weaponNameOf(NameHash weapon) {
  return textOf(callNative<Native::weaponNameOf>(weapon));
}

NameHash hashOfName(const char* name) {
  return lowHalfOf(callNative<Native::hashOfName>(name));
}

bool isWeaponValid(NameHash weapon) {
  return truthOf(callNative<Native::isWeaponValid>(weapon));
}

void pedDualSwitch(Ped ped, std::int32_t second) {
  callNative<Native::pedDualSwitch>(ped, second);
}

void giveWeaponToPed(Ped ped, NameHash weapon, std::int32_t third, std::int32_t fourth,
                     std::int32_t fifth, std::int32_t attachPoint, std::int32_t seventh,
                     float eighth, float ninth, NameHash addReason, std::int32_t eleventh,
                     std::int32_t twelfth, std::int32_t thirteenth) {
  callNative<Native::giveWeaponToPed>(ped, weapon, third, fourth, fifth, attachPoint, seventh,
                                      eighth, ninth, addReason, eleventh, twelfth, thirteenth);
}

void setPedAttribute(Ped ped, std::int32_t attribute, std::int32_t value) {
  callNative<Native::setPedAttribute>(ped, attribute, value);
}

}  // namespace twinholster
