// The library entry, the keyboard table and the script's tick loop.
#include <cstring>

#include "host/dll_main.h"
#include "host/keyboard.h"
#include "sim/game_hash.h"
#include "tests/support/expected_calls.h"
#include "tests/support/sim_fixture.h"

namespace twinholster::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class HostTest : public SimTest {};

// Both expected lists put the script before the keyboard handler, and the comparison is exact, so
// a swapped order or an extra call fails.
TEST_F(HostTest, DllMainActsOnProcessAttachAndDetachOnly) {
  struct ReasonCase {
    DWORD reason;
    Calls expected;
  };
  const ReasonCase cases[] = {
      {DLL_PROCESS_ATTACH, {expect::scriptRegister(), expect::keyboardHandlerRegister()}},
      {DLL_THREAD_ATTACH, {}},
      {DLL_THREAD_DETACH, {}},
      {4, {}},
      {0xFFFFFFFF, {}},
      {DLL_PROCESS_DETACH, {expect::scriptUnregister(), expect::keyboardHandlerUnregister()}},
  };
  // The rows run in order against one host, so the detach in the last row undoes the attach in the
  // first. Reasons 4 and 0xFFFFFFFF are not defined by Windows and must log nothing.
  for (const ReasonCase& c : cases) {
    clearLog();
    sim::asLoader(module, [&] { EXPECT_EQ(DllMain(module, c.reason, nullptr), TRUE); });
    EXPECT_THAT(calls(), ElementsAreArray(c.expected)) << "reason " << c.reason;
  }
}

TEST_F(HostTest, AttachRegistersTheScriptAndTheKeyboardHandler) {
  load();
  EXPECT_NE(host().script, nullptr);
  EXPECT_EQ(host().keyHandler, reinterpret_cast<sim::KeyHandler>(&onKeyboardMessage));
  EXPECT_EQ(host().registeredModule, static_cast<const void*>(module));
  unload();
  EXPECT_EQ(host().script, nullptr);
  EXPECT_EQ(host().keyHandler, nullptr);
}

TEST_F(HostTest, KeyboardTableHasEntriesForKeyCodesZeroTo254) {
  host().clockMs = 5000;
  // Keys 0 and 254 are the two ends of the table. The arguments 1, 2 and 3 are not looked for in
  // the entry, and the tick count must come from the host clock set above.
  onKeyboardMessage(0, 1, 2, 3, 10, 11, 12);
  onKeyboardMessage(254, 1, 2, 3, -1, -2, -3);
  EXPECT_EQ(keyStates[0].tickCount, 5000u);
  EXPECT_EQ(keyStates[0].fifthArg, 10);
  EXPECT_EQ(keyStates[0].sixthArg, 11);
  EXPECT_EQ(keyStates[0].seventhArg, 12);
  EXPECT_EQ(keyStates[254].fifthArg, -1);
  EXPECT_EQ(keyStates[254].sixthArg, -2);
  EXPECT_EQ(keyStates[254].seventhArg, -3);
}

TEST_F(HostTest, KeyCodesFrom255UpLeaveTheTableUnchanged) {
  KeyState before[kKeyStateCount];
  // Comparing with a snapshot rather than with zeros keeps the test independent of what the table
  // already holds.
  std::memcpy(before, keyStates, sizeof before);
  // 255 is the first key past the end. The others catch a narrowed index: 256 cut to 8 bits and
  // 0x10000 cut to 16 bits would both land on entry 0, and 4294967295 read as signed would be -1.
  for (DWORD key : {255u, 256u, 0x10000u, 4294967295u}) {
    onKeyboardMessage(key, 1, 2, 3, 4, 5, 6);
  }
  EXPECT_EQ(std::memcmp(before, keyStates, sizeof before), 0);
}

TEST_F(HostTest, SecondMessageOverwritesTheWholeEntry) {
  host().clockMs = 100;
  onKeyboardMessage(65, 0, 0, 0, 1, 1, 1);
  host().clockMs = 200;
  // The zeros matter: a handler that merged messages, or skipped zero arguments, would leave the
  // ones from the first message behind.
  onKeyboardMessage(65, 9, 9, 9, 0, 0, 0);
  EXPECT_EQ(keyStates[65].tickCount, 200u);
  EXPECT_EQ(keyStates[65].fifthArg, 0);
  EXPECT_EQ(keyStates[65].sixthArg, 0);
  EXPECT_EQ(keyStates[65].seventhArg, 0);
}

TEST_F(HostTest, KeyboardHandlerMakesNoHostCall) {
  load();
  clearLog();
  for (DWORD key : {0u, 65u, 254u, 255u, 4294967295u}) {
    sim::deliverKey(sim::KeyMessage{key, 1, 2, 0, 0, 0, 0});
  }
  // A delivery may log itself under this prefix; an entry with another prefix would be a host call
  // made by the handler.
  for (const std::string& call : calls())
    EXPECT_THAT(call, ::testing::StartsWith("keyboardMessage"));
}

TEST_F(HostTest, EmptyWorldStillRunsEveryTickToItsYield) {
  load();
  clearLog();
  play(3);
  const Calls tick = {expect::worldGetAllPeds(), expect::scriptWait()};
  // The start is logged once and then each tick adds a listing and a yield, so three ticks give 1
  // + 3 * 2 = 7 calls.
  EXPECT_THAT(calls(), ElementsAreArray(Calls{expect::scriptStart()} + tick + tick + tick));
}

TEST_F(HostTest, ScriptRunsDiscoveryThenArmingThenYieldsEveryTick) {
  const std::uint32_t revolver = sim::addWeapon(world(), "WEAPON_REVOLVER_CATTLEMAN");
  sim::addWeapon(world(), "WEAPON_REVOLVER_CATTLEMAN_DUALWIELD");
  addPed(101, {"belt_mr1_002_holster"}, revolver);
  load();
  clearLog();
  play(3);

  const std::uint32_t dual = sim::gameHash("WEAPON_REVOLVER_CATTLEMAN_DUALWIELD");
  const Calls listing = {expect::worldGetAllPeds()};
  const Calls yield = {expect::scriptWait()};
  const Calls seen = expect::discoveryOf(101, expect::Listed::eligible);
  const Calls firstTick =
      listing + seen + expect::dropCheck(101) + expect::holsterSearch(101, 1) +
      expect::armingAttempt({101, revolver, revolver, "WEAPON_REVOLVER_CATTLEMAN",
                             "WEAPON_REVOLVER_CATTLEMAN_DUALWIELD", true, true}) +
      yield;
  // Discovery repeats for a ped that is already tracked, but the holster search and the arming do
  // not: one check for the dual-wield weapon replaces them. Arming the ped again on each tick
  // would break this expectation.
  const Calls laterTick =
      listing + seen + expect::dropCheck(101) + Calls{expect::pedHasWeapon(101, dual)} + yield;
  EXPECT_THAT(calls(),
              ElementsAreArray(Calls{expect::scriptStart()} + firstTick + laterTick + laterTick));
}

TEST_F(HostTest, KeyPressesChangeNothingTheScriptDoes) {
  const std::uint32_t pistol = sim::addWeapon(world(), "WEAPON_PISTOL_VOLCANIC");
  addPed(7, {"mp_belt_mr1_002_full"}, pistol);
  load();
  play(4);
  // The quiet run's calls are kept in a local before startAfresh, to serve as the baseline for the
  // second run.
  const Calls quiet = natives();
  EXPECT_THAT(host().faults, IsEmpty());

  startAfresh();
  sim::addWeapon(world(), "WEAPON_PISTOL_VOLCANIC");
  // The world is set up as before, reusing the weapon value from the first run, so the key presses
  // are the only intended difference.
  addPed(7, {"mp_belt_mr1_002_full"}, pistol);
  host().changes = [](sim::World&, int tick) {
    for (DWORD key : {0u, 13u, 254u, 255u}) {
      sim::deliverKey(sim::KeyMessage{key, 1, static_cast<std::uint8_t>(tick), 0, 0, 0, 1});
    }
  };
  load();
  play(4);
  EXPECT_THAT(natives(), ElementsAreArray(quiet));
  // Shows that the presses did reach the handler; without it, equal call lists could also mean
  // that no key arrived.
  EXPECT_EQ(keyStates[13].seventhArg, 1);
}

}  // namespace
}  // namespace twinholster::testing
