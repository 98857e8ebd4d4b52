// One visit per record, in list order; a dropped record's successor gets its own full visit.
#include "arming/arming_pass.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "arming/counterpart.h"
#include "arming/weapon_name.h"
#include "natives/natives.h"

namespace twinholster {

namespace {

// The game's weapon groups of revolvers and of pistols: a ped's sidearm is in one of them.
constexpr NameHash kFirstWeaponSlot = 0xBE5B8969;
constexpr NameHash kFallbackWeaponSlot = 0x18D5FA97;
constexpr const char* kAddReasonName = "ADD_REASON_DEFAULT";
// The game's attach points for the right and the left pistol holster.
constexpr std::int32_t kPrimaryAttachPoint = 2;
constexpr std::int32_t kSecondaryAttachPoint = 3;

// Combat attributes: the ped is to fight with the pair, not swap it for its best weapon or
// pick a weapon by the range to its target.
constexpr std::int32_t kPreferDualWield = 116;
constexpr std::int32_t kAlwaysEquipBestWeapon = 54;
constexpr std::int32_t kUseRangeBasedWeaponSelection = 91;

struct PedAttribute {
  std::int32_t id;
  std::int32_t value;  // 1 enables the attribute, 0 disables it
};
constexpr std::array<PedAttribute, 3> kArmedAttributes = {{
    {kPreferDualWield, 1},
    {kAlwaysEquipBestWeapon, 0},
    {kUseRangeBasedWeaponSelection, 0},
}};

bool isGone(Ped ped) {
  return isEntityDead(ped) || !doesEntityExist(ped);
}

// The first component, by index, that is a holster belt; 0 when none is (or can be) seen yet.
NameHash findHolsterBelt(Ped ped, const HolsterBeltSet& belts) {
  if (!pedComponentsReady(ped)) return 0;
  const std::int32_t count = pedComponentCount(ped);
  // Zeroed once: a host that leaves the first out-value unwritten leaves 0 or the component
  // before, which was no belt either.
  std::array<std::uint64_t, 4> out{};
  for (std::int32_t index = 0; index < count; ++index) {
    pedComponentAt(ped, index, &out[0], &out[1], &out[2], &out[3]);
    const auto component = static_cast<NameHash>(out[0]);
    if (slotHoldsMember(belts.lowBits, component)) [[unlikely]] {
      if (contains(belts, component)) return component;
    }
  }
  return 0;
}

NameHash carriedWeapon(Ped ped) {
  const NameHash weapon = pedWeaponInSlot(ped, kFirstWeaponSlot, 1, 1);
  return weapon != 0 ? weapon : pedWeaponInSlot(ped, kFallbackWeaponSlot, 1, 1);
}

// Inline: a call of its own costs every arming a frame twice over.
[[gnu::always_inline]] inline void giveWeapon(Ped ped, NameHash weapon, std::int32_t attachPoint) {
  const NameHash addReason = hashOfName(kAddReasonName);
  giveWeaponToPed(ped, weapon, 100, 0, 1, attachPoint, 0, 0.5f, 1.0f, addReason, 0, 0, 0);
}

// Kept out of the visit: inlined, its strings' registers would spill the armed peds' path.
[[gnu::noinline]] void armPed(TrackedPed& record) {
  const Ped ped = record.ped;
  const NameHash carried = carriedWeapon(ped);
  // The game's text is valid only until the next native call. A host that has no name for
  // the weapon gets the empty name, and the validity tests below decide.
  const char* text = weaponNameOf(carried);
  const WeaponName name(std::string_view(text != nullptr ? text : ""));
  const WeaponName counterpart = dualWieldCounterpart(name);

  const NameHash primary = hashOfName(name.c_str());
  const NameHash candidate = hashOfName(counterpart.c_str());
  NameHash secondary = 0;
  if (isWeaponValid(candidate)) {
    secondary = candidate;
  } else if (isWeaponValid(primary)) {
    secondary = primary;
  } else {
    record.armed = 1;  // nothing to give; the armed check will send it back to try again
    return;
  }

  pedDualSwitch(ped, 1);
  giveWeapon(ped, primary, kPrimaryAttachPoint);
  giveWeapon(ped, secondary, kSecondaryAttachPoint);
  record.primaryWeapon = primary;
  record.secondaryWeapon = secondary;
  // Unrolled: three calls with their words in the code cost less than a loop over a table.
#pragma GCC unroll 3
  for (const PedAttribute& attribute : kArmedAttributes) {
    setPedAttribute(ped, attribute.id, attribute.value);
  }
  record.armed = 1;
}

// Returns false when the record must be dropped.
bool visit(TrackedPed& record, const HolsterBeltSet& belts) {
  if (isGone(record.ped)) return false;
  if (record.armed != 0) {
    if (!pedHasWeapon(record.ped, record.secondaryWeapon, 0, 0)) record.armed = 0;
    return true;
  }
  if (record.holsterHash == 0) {
    record.holsterHash = findHolsterBelt(record.ped, belts);
    // A belt found now is a member: the gate below would only ask again.
    if (record.holsterHash != 0) {
      armPed(record);
      return true;
    }
  }
  if (contains(belts, record.holsterHash)) armPed(record);
  return true;
}

}  // namespace

void armingPass(PluginState& state) {
  const HolsterBeltSet& belts = state.holsterBelts;
  visitTracked(state.trackedPeds, [&belts](TrackedPed& record) { return visit(record, belts); });
}

}  // namespace twinholster
