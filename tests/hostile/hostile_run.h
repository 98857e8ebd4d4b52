// Plays the plugin's passes tick by tick in a hostile world and checks every tick from the
// outside: the call log against the reference, the list's rules, and the host's own checks.
#pragma once

#include <string>

#include "arming/discovery.h"
#include "host/plugin_state.h"
#include "tests/hostile/choices.h"
#include "tests/hostile/reference_model.h"

namespace twinholster::hostile {

struct HostileRun {
  PluginState state;
  PedListingBuffer listing{};
  ReferenceState reference;
  std::vector<calls::KeptCall> log;  // the calls of the tick being checked
  // What the run exercised, so that a test can tell that its worlds reach every path and meet
  // every answer of the game's.
  long ticks = 0;
  long nativesChecked = 0;
  struct Met {
    long gives = 0;
    long drops = 0;
    long rearms = 0;               // attempts that gave again to a ped that had lost its weapon
    long unnamedWeapons = 0;       // weaponNameOf answered "WNS_INVALID"
    long componentsUnwritten = 0;  // pedComponentAt answered false
    long outfitsNotYetReady = 0;   // pedComponentsReady false in a ped's first ticks
    long refusedGives = 0;
    long givenAgain = 0;  // the weapon given at 2 given again at 3

    Met& operator+=(const Met& other) {
      gives += other.gives;
      drops += other.drops;
      rearms += other.rearms;
      unnamedWeapons += other.unnamedWeapons;
      componentsUnwritten += other.componentsUnwritten;
      outfitsNotYetReady += other.outfitsNotYetReady;
      refusedGives += other.refusedGives;
      givenAgain += other.givenAgain;
      return *this;
    }
  } met{};
};

// A fresh simulator and world, the plugin loaded into it; the empty string when that went by
// the rules.
std::string startHostileRun(HostileRun& run, Choices& choices);

// One tick: world changes, keyboard messages, discovery and arming, then the checks. Returns
// the first broken rule, or the empty string.
std::string playHostileTick(HostileRun& run, Choices& choices);

}  // namespace twinholster::hostile
