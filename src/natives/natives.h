// One typed wrapper per game native the plugin calls. Each is one complete native call with
// its arguments in push order; none caches or checks anything.
#pragma once

#include <cstdint>

namespace twinholster {

using Ped = std::int32_t;        // ped handle as the host hands it out
using NameHash = std::uint32_t;  // weapons, components, add reasons, slot ids

Ped playerPed();
bool isEntityDead(Ped ped);
bool isPedHuman(Ped ped);
bool doesEntityExist(Ped ped);
bool pedHasWeapon(Ped ped, NameHash weapon, std::int32_t third, std::int32_t fourth);
bool pedComponentsReady(Ped ped);
std::int32_t pedComponentCount(Ped ped);
// The host may write a whole 64-bit script value through each pointer, so each out-value is a
// 64-bit slot of its own; only the low 32 bits mean anything.
void pedComponentAt(Ped ped, std::int32_t index, std::uint64_t* componentHash,
                    std::uint64_t* secondOut, std::uint64_t* thirdOut, std::uint64_t* fourthOut);
NameHash pedWeaponInSlot(Ped ped, NameHash slot, std::int32_t third, std::int32_t fourth);
// The game's text, valid only until the next native call: copy it at once. May be null.
const char* weaponNameOf(NameHash weapon);
NameHash hashOfName(const char* name);
bool isWeaponValid(NameHash weapon);
void pedDualSwitch(Ped ped, std::int32_t second);
void giveWeaponToPed(Ped ped, NameHash weapon, std::int32_t third, std::int32_t fourth,
                     std::int32_t fifth, std::int32_t attachPoint, std::int32_t seventh,
                     float eighth, float ninth, NameHash addReason, std::int32_t eleventh,
                     std::int32_t twelfth, std::int32_t thirteenth);
void setPedAttribute(Ped ped, std::int32_t attribute, std::int32_t value);

}  // namespace twinholster
