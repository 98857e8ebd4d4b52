// A scenario: a world of peds and weapons and what happens to it tick by tick, as a scenario
// file describes it. Reading a file checks all of it; staging turns it into the simulator's
// world and its tick changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/simulator.h"

namespace runner {

struct DeclaredWeapon {
  std::string name;
  bool valid = true;  // what isWeaponValid answers for it
};

struct DeclaredPed {
  sim::Handle handle = 0;
  std::string name;  // for readers only; the plugin never sees it
  bool human = true;
  std::vector<std::string> components;  // clothing component names, in index order
  int componentsReadyAt = 1;            // first tick at which the components count as ready
  std::string firstSlot;                // weapon names; empty for an empty slot
  std::string fallbackSlot;
};

enum class EventKind {
  appears,
  dies,
  vanishes,
  listedTwice,
  loses,
  becomesPlayer,
  keyPressed,
  listingEmpty
};

struct ScenarioEvent {
  int tick = 1;
  EventKind kind = EventKind::appears;
  sim::Handle ped = 0;    // every kind but keyPressed and listingEmpty
  std::string weapon;     // loses
  std::uint32_t key = 0;  // keyPressed
};

struct Scenario {
  std::string file;  // as it was named, for messages
  std::string title;
  std::string about;
  int ticks = 1;  // how long a run lasts unless told otherwise
  sim::Handle player = 0;
  std::vector<DeclaredWeapon> weapons;
  std::vector<DeclaredPed> peds;      // in the world's listing order
  std::vector<ScenarioEvent> events;  // in tick order, file order within a tick
};

// Reads and checks a scenario file; on any fault, false with a message that names the file,
// the place in it and what is wrong.
bool loadScenario(const std::string& file, Scenario& scenario, std::string& error);
// Only reads the file's text; false, with a message that names the file, when it cannot.
bool readScenarioFile(const std::string& file, std::string& text, std::string& error);
// The same for text already read; file only names it in messages.
bool parseScenario(const std::string& text, const std::string& file, Scenario& scenario,
                   std::string& error);

// Sets the simulator's world and tick changes to the scenario's; the log and the rest stay.
void stageScenario(const Scenario& scenario, sim::Simulator& simulator);

// The peds a ped event can name: declared ones. Null for a handle the scenario does not declare.
const DeclaredPed* findDeclaredPed(const Scenario& scenario, sim::Handle handle);

}  // namespace runner
