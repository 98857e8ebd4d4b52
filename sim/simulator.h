// The simulated host: one instance that plays ScriptHookRDR2.dll. Bindings (in-process, or a
// stand-in DLL under Wine) route the boundary's host functions here; the simulator checks every
// call against the host's rules, asks its answers of the simulated world (or of a recorded
// game, through the same seam), hands every call to the caller's consumer as it happens and
// reports every misuse as a fault. Nothing in it grows with the length of a run.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "boundary/host_types.h"
#include "calls/call.h"
#include "sim/world.h"

namespace sim {

using calls::Context;
using calls::Identity;
using ScriptFunction = ::ScriptFunction;
using KeyHandler = ::KeyboardHandler;

// Ways to make the host misbehave, or answer as the game might where its documentation is
// silent; each reset with the simulator.
struct Knobs {
  std::uint32_t resultHighHalf = 0;  // junk in the high half of every 32-bit result
  bool nullWeaponNames = false;      // weaponNameOf answers with a null pointer
  // A give of a weapon the ped holds already adds a second copy of it, where by default the ped
  // goes on holding the one it has.
  bool secondCopies = false;
  bool reportListingCount = false;  // worldGetAllPeds returns listingCount ...
  int listingCount = 0;             // ... whatever it wrote (above capacity, negative)
  bool forceResult = false;         // every native answers with forcedResult, whole
  std::uint64_t forcedResult = 0;
  // playerPed answers these, one per call, then world.player: the player can switch peds
  // between two handles of one listing.
  std::vector<Handle> playerPedAnswers;
};

struct KeyMessage {
  std::uint32_t key = 0;
  std::uint16_t repeats = 0;
  std::uint8_t scanCode = 0;
  std::int32_t extended = 0;
  std::int32_t withAlt = 0;
  std::int32_t wasDown = 0;
  std::int32_t isUp = 0;
};

// Applied at the start of each tick, before the script runs it.
using TickChanges = std::function<void(World&, std::int64_t tick)>;
// Takes each call as it happens; the record and its views are only good until it returns.
using CallConsumer = std::function<void(const calls::Call&)>;

// The faults kept word for word; any beyond are only counted.
inline constexpr std::size_t kFaultsKept = 32;

// Who answers the plugin: by default the simulated world (sim/natives.cpp); a replay puts a
// recorded game in its place. Each is handed the record of the call with what the plugin asked
// filled in, and fills in the answer, writing through the plugin's pointers where the call has
// them (the listing's array, out-values, a name handed out in Simulator::nameBuffer).
struct Answers {
  void* self = nullptr;
  void (*tickStart)(void* self, std::int64_t tick) = nullptr;  // before the script runs the tick
  // Before each call of the plugin's is recorded: what the host does first on its own.
  void (*beforeCall)(void* self) = nullptr;
  void (*scriptStart)(void* self, calls::Call& call) = nullptr;
  void (*registration)(void* self, calls::Call& call) = nullptr;
  // The count to return; call.listed is set by the caller from the array afterwards.
  int (*listing)(void* self, calls::Call& call, int* handles, int capacity) = nullptr;
  // Sets Simulator::resultSlot; words are the words as pushed, pointers whole.
  void (*native)(void* self, calls::Call& call, const std::uint64_t* words) = nullptr;
  void (*wait)(void* self, calls::Call& call) = nullptr;
};

struct Simulator {
  World world;
  Knobs knobs;
  Answers answers;      // empty: the world's
  CallConsumer onCall;  // empty: calls are checked and answered, not recorded
  // The call being recorded, reused so that recording allocates nothing; beyond holds the
  // handles a listing had no room for.
  calls::Call current;
  std::vector<Handle> beyond;
  std::vector<std::string> faults;  // the first kFaultsKept
  std::uint64_t faultCount = 0;     // all of them
  // Set by a replay that departed or met a malformed line: nothing more is recorded, and no
  // tick more is played.
  bool quiet = false;

  // What the binding that carries the host functions here does where bindings differ.
  void (*yield)() = nullptr;  // once scriptWait is recorded: play on until the next tick
  // The module a registered script lies in, for a binding that loads the plugin itself and
  // learns its handle only after DllMain has run.
  const void* (*moduleOfScript)(ScriptFunction script) = nullptr;

  Context context = Context::outside;
  const void* expectedModule = nullptr;  // the plugin's module handle, as its loader got it
  const void* registeredModule = nullptr;
  ScriptFunction script = nullptr;
  KeyHandler keyHandler = nullptr;

  // The tick being played: 0 while loading, then from 1; after the run's last scriptWait, one
  // past the last tick (see calls/call_line.h).
  std::int64_t tick = 0;
  std::int64_t lastTick = 0;  // the run ends when the script yields at the end of this tick
  TickChanges changes;
  std::uint32_t clockMs = 1000;  // what GetTickCount answers; advances with each tick
  // Set by a tick's changes: at this tick the host starts the script function afresh, on a new
  // call, instead of resuming the one suspended in scriptWait (a game that reloads does so).
  bool restartScript = false;

  // The native call being assembled between nativeInit and nativeCall.
  bool pending = false;
  std::uint64_t pendingHash = 0;
  std::array<std::uint64_t, calls::kMostWords> pushed{};
  std::size_t pushCount = 0;
  std::uint64_t resultSlot = 0;
  // A weapon name handed out lives here and is overwritten at the next native call, as the
  // game's own buffer would be.
  std::vector<char> nameBuffer;
  bool nameHandedOut = false;  // the buffer holds a name that the next call must spoil

  std::uint64_t nativeCalls = 0;  // natives run since the reset, logged or not

  std::size_t playerPedAnswered = 0;  // how many of knobs.playerPedAnswers have been given
};

Simulator& simulator();
// A fresh simulator: empty world, no knobs, empty log, no faults.
void resetSimulator();

// The host functions, whatever binding carries them here: the boundary's nine, under their own
// names. scriptWait records the yield and hands control to the binding's yield.
#define TWINHOLSTER_HOST_FUNCTION(name, decorated, result, parameters, arguments, record) \
  result name parameters;
#include "boundary/host_functions.def"

std::uint32_t hostTickCount();

// Starts the next tick and applies its changes; false when the run is over.
bool advanceTick();
// Records that the host starts the registered script, for a binding about to call it.
void noteScriptStart();
// Hands a keyboard message to the registered handler, as the host would between ticks.
void deliverKey(const KeyMessage& message);

// Records misuse of the host; tests fail on any fault.
void fault(std::string what);

// The record of a call being answered, null when nobody records calls; endRecord hands it to
// the consumer once the answer is in.
calls::Call* beginRecord(calls::CallKind kind);
void endRecord(calls::Call* call);

}  // namespace sim
