// Argument words and result decoding of every native wrapper, as the host sees them.
#include <functional>

#include "natives/natives.h"
#include "sim/game_hash.h"
#include "tests/support/expected_calls.h"
#include "tests/support/sim_fixture.h"

namespace twinholster::testing {
namespace {

using ::testing::ElementsAre;

class NativesTest : public SimTest {};

// The expected value is a whole log line, so one comparison covers the call's kind, its words and
// their order.
struct EncodingCase {
  const char* what;
  std::function<void()> invoke;
  std::string expected;
};

// Handles and integers are 32 bits wide and must reach the host zero-extended: -2 has to arrive as
// 0xFFFFFFFE and -7 as 0xFFFFFFF9. Floats must arrive as their bits, 0.5f as 0x3F000000, and not
// converted to an integer.
TEST_F(NativesTest, EncodesEveryWrapperInPushOrder) {
  // Static, so the lambda below can use it without a capture.
  static char name[] = "WEAPON_X";
  const EncodingCase cases[] = {
      {"no arguments", [] { playerPed(); }, expect::call(calls::CallKind::playerPed)},
      {"negative handle, zero-extended", [] { isEntityDead(-2); },
       expect::call(calls::CallKind::isEntityDead, {0xFFFFFFFE})},
      {"most negative handle", [] { isPedHuman(INT32_MIN); },
       expect::call(calls::CallKind::isPedHuman, {0x80000000})},
      {"handle", [] { doesEntityExist(7); }, expect::call(calls::CallKind::doesEntityExist, {7})},
      {"hash with top bit", [] { pedHasWeapon(-1, 0xDEADBEEF, 0, 0); },
       expect::call(calls::CallKind::pedHasWeapon, {0xFFFFFFFF, 0xDEADBEEF, 0, 0})},
      {"components ready", [] { pedComponentsReady(3); },
       expect::call(calls::CallKind::pedComponentsReady, {3})},
      {"component count", [] { pedComponentCount(3); },
       expect::call(calls::CallKind::pedComponentCount, {3})},
      {"slot id", [] { pedWeaponInSlot(-2, 0xBE5B8969, 1, 1); },
       expect::call(calls::CallKind::pedWeaponInSlot, {0xFFFFFFFE, 0xBE5B8969, 1, 1})},
      {"weapon hash", [] { isWeaponValid(0x80000001); },
       expect::call(calls::CallKind::isWeaponValid, {0x80000001})},
      {"dual switch", [] { pedDualSwitch(-2, 1); },
       expect::call(calls::CallKind::pedDualSwitch, {0xFFFFFFFE, 1})},
      {"negative integers", [] { setPedAttribute(5, -1, -7); },
       expect::call(calls::CallKind::setPedAttribute, {5, 0xFFFFFFFF, 0xFFFFFFF9})},
      {"string pointer, logged by its text", [] { hashOfName(name); },
       expect::call(calls::CallKind::hashOfName, {1}, "WEAPON_X")},
      {"floats by bit pattern",
       [] { giveWeaponToPed(-2, 0xA, 100, 0, 1, 2, 0, 0.5f, 1.0f, 0xB, -1, 0, 0); },
       expect::call(calls::CallKind::giveWeaponToPed, {0xFFFFFFFE, 0xA, 100, 0, 1, 2, 0, 0x3F000000,
                                                       0x3F800000, 0xB, 0xFFFFFFFF, 0, 0})},
  };
  inScript([&] {
    for (const EncodingCase& c : cases) {
      // Cleared before each case so that the log holds this case's calls alone. A wrapper that
      // made a second call would fail the match too.
      clearLog();
      c.invoke();
      EXPECT_THAT(natives(), ElementsAre(c.expected)) << c.what;
    }
  });
}

TEST_F(NativesTest, ReadsTruthValuesFromTheLowHalfOnly) {
  struct TruthCase {
    std::uint64_t slot;
    bool truth;
  };
  // Each wrong way of reading the slot fails on some row: testing all 64 bits calls
  // 0x0000000100000000 true, and testing only the lowest byte calls 0x0000000000000100 false.
  const TruthCase cases[] = {
      {0x0000000000000000, false}, {0xFFFFFFFF00000000, false}, {0x0000000100000000, false},
      {0x0000000000000001, true},  {0x0000000000000100, true},  {0xFFFFFFFF80000000, true},
  };
  // Replaces the host's own answers, so the handles and hashes passed below do not matter.
  host().knobs.forceResult = true;
  inScript([&] {
    for (const TruthCase& c : cases) {
      host().knobs.forcedResult = c.slot;
      EXPECT_EQ(isEntityDead(1), c.truth) << std::hex << c.slot;
      EXPECT_EQ(isPedHuman(1), c.truth) << std::hex << c.slot;
      EXPECT_EQ(doesEntityExist(1), c.truth) << std::hex << c.slot;
      EXPECT_EQ(pedHasWeapon(1, 2, 0, 0), c.truth) << std::hex << c.slot;
      EXPECT_EQ(pedComponentsReady(1), c.truth) << std::hex << c.slot;
      EXPECT_EQ(isWeaponValid(2), c.truth) << std::hex << c.slot;
    }
  });
}

TEST_F(NativesTest, ReadsHandlesCountsAndHashesFromTheLowHalf) {
  host().knobs.forceResult = true;
  // The low half is 0xFFFFFFFE, which must read as -2 for a handle or a count and stay 0xFFFFFFFE
  // for a hash. The high half must leave no trace in either.
  host().knobs.forcedResult = 0xABCDEF01FFFFFFFE;
  inScript([&] {
    EXPECT_EQ(playerPed(), -2);
    EXPECT_EQ(pedComponentCount(1), -2);
    EXPECT_EQ(pedWeaponInSlot(1, 0xBE5B8969, 1, 1), 0xFFFFFFFEu);
    EXPECT_EQ(hashOfName("x"), 0xFFFFFFFEu);
  });
}

TEST_F(NativesTest, PlayerHandleWithJunkHighHalfStillMatches) {
  world().player = 42;
  // Here the host gives its real answer and only the upper half is junk, so the slot holds
  // 0xDEADBEEF0000002A and must still read as 42.
  host().knobs.resultHighHalf = 0xDEADBEEF;
  inScript([&] { EXPECT_EQ(playerPed(), 42); });
}

TEST_F(NativesTest, WeaponNameIsTheWholeSlotAsAnAddress) {
  const std::uint32_t hash = sim::addWeapon(world(), "WEAPON_REVOLVER_SCHOFIELD");
  host().knobs.resultHighHalf = 0xDEADBEEF;  // names are pointers: no junk may reach them
  // Compares the characters, not the address, so it holds only if the pointer came through whole.
  inScript([&] { EXPECT_STREQ(weaponNameOf(hash), "WEAPON_REVOLVER_SCHOFIELD"); });
}

// The wrapper puts no empty string in the place of null, so its callers have to deal with null
// themselves.
TEST_F(NativesTest, NullWeaponNameIsHandedOn) {
  host().knobs.nullWeaponNames = true;
  inScript([&] { EXPECT_EQ(weaponNameOf(0), nullptr); });
}

// The host writes a whole 64-bit value through each out-pointer; the component is the low
// half of the first, whatever junk sits above it.
TEST_F(NativesTest, ComponentOutValuesAreSeparate64BitSlots) {
  addPed(9, {"belt_mr1_002_holster"});
  host().knobs.resultHighHalf = 0xDEADBEEF;
  // Four full 64-bit slots, because anything narrower would be overrun when the host writes
  // through the pointers.
  std::uint64_t out[4] = {};
  inScript([&] { pedComponentAt(9, 0, &out[0], &out[1], &out[2], &out[3]); });
  // The cast drops the junk half; comparing the whole slot with the hash would fail.
  EXPECT_EQ(static_cast<std::uint32_t>(out[0]), sim::gameHash("belt_mr1_002_holster"));
  // Checks the arguments of pedComponentAt as well, which the table of encodings above does not
  // hold.
  EXPECT_THAT(natives(), ElementsAre(expect::pedComponentAt(9, 0)));
}

}  // namespace
}  // namespace twinholster::testing
