// The native catalogue: each wrapper's hash, argument encoding and result decoding.
#include "natives/natives.h"

#include "natives/invoke.h"

namespace twinholster {

namespace {

constexpr NativeHash kPlayerPed = 0x096275889B8E0EE0;
constexpr NativeHash kIsEntityDead = 0x7D5B1F88E7504BBA;
constexpr NativeHash kIsPedHuman = 0xB980061DA992779D;
constexpr NativeHash kDoesEntityExist = 0xD42BD6EB2E0F1677;
constexpr NativeHash kPedHasWeapon = 0x8DECB02F88F428BC;
constexpr NativeHash kPedComponentsReady = 0xA0BC8FAED8CFEB3C;
constexpr NativeHash kPedComponentCount = 0x90403E8107B60E81;
constexpr NativeHash kPedComponentAt = 0xA9C28516A6DC9D56;
constexpr NativeHash kPedWeaponInSlot = 0x9F67929D98E7C6E8;
constexpr NativeHash kWeaponNameOf = 0x89CF5FF3D363311E;
constexpr NativeHash kHashOfName = 0xFD340785ADF8CFB7;
constexpr NativeHash kIsWeaponValid = 0x937C71165CF334B3;
constexpr NativeHash kPedDualSwitch = 0x83B8D50EB9446BBA;
constexpr NativeHash kGiveWeaponToPed = 0x5E3BDDBCB83F3D84;
constexpr NativeHash kSetPedAttribute = 0x9F7794730795E019;

}  // namespace

Ped playerPed() {
  return signedOf(invokeNative(kPlayerPed));
}

bool isEntityDead(Ped ped) {
  return truthOf(invokeNative(kIsEntityDead, argWord(ped)));
}

bool isPedHuman(Ped ped) {
  return truthOf(invokeNative(kIsPedHuman, argWord(ped)));
}

bool doesEntityExist(Ped ped) {
  return truthOf(invokeNative(kDoesEntityExist, argWord(ped)));
}

bool pedHasWeapon(Ped ped, NameHash weapon, std::int32_t third, std::int32_t fourth) {
  return truthOf(
      invokeNative(kPedHasWeapon, argWord(ped), argWord(weapon), argWord(third), argWord(fourth)));
}

bool pedComponentsReady(Ped ped) {
  return truthOf(invokeNative(kPedComponentsReady, argWord(ped)));
}

std::int32_t pedComponentCount(Ped ped) {
  return signedOf(invokeNative(kPedComponentCount, argWord(ped)));
}

void pedComponentAt(Ped ped, std::int32_t index, std::uint64_t* componentHash,
                    std::uint64_t* secondOut, std::uint64_t* thirdOut, std::uint64_t* fourthOut) {
  invokeNative(kPedComponentAt, argWord(ped), argWord(index), argWord(componentHash),
               argWord(secondOut), argWord(thirdOut), argWord(fourthOut));
}

NameHash pedWeaponInSlot(Ped ped, NameHash slot, std::int32_t third, std::int32_t fourth) {
  return lowHalfOf(
      invokeNative(kPedWeaponInSlot, argWord(ped), argWord(slot), argWord(third), argWord(fourth)));
}

const char* weaponNameOf(NameHash weapon) {
  return textOf(invokeNative(kWeaponNameOf, argWord(weapon)));
}

NameHash hashOfName(const char* name) {
  return lowHalfOf(invokeNative(kHashOfName, argWord(static_cast<const void*>(name))));
}

bool isWeaponValid(NameHash weapon) {
  return truthOf(invokeNative(kIsWeaponValid, argWord(weapon)));
}

void pedDualSwitch(Ped ped, std::int32_t second) {
  invokeNative(kPedDualSwitch, argWord(ped), argWord(second));
}

void giveWeaponToPed(Ped ped, NameHash weapon, std::int32_t third, std::int32_t fourth,
                     std::int32_t fifth, std::int32_t attachPoint, std::int32_t seventh,
                     float eighth, float ninth, NameHash addReason, std::int32_t eleventh,
                     std::int32_t twelfth, std::int32_t thirteenth) {
  invokeNative(kGiveWeaponToPed, argWord(ped), argWord(weapon), argWord(third), argWord(fourth),
               argWord(fifth), argWord(attachPoint), argWord(seventh), argWord(eighth),
               argWord(ninth), argWord(addReason), argWord(eleventh), argWord(twelfth),
               argWord(thirteenth));
}

void setPedAttribute(Ped ped, std::int32_t attribute, std::int32_t value) {
  invokeNative(kSetPedAttribute, argWord(ped), argWord(attribute), argWord(value));
}

}  // namespace twinholster
