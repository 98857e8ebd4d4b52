// A scenario: a world of peds and weapons and what happens to it tick by tick, as a scenario
// file describes it. Reading a file checks all of it; staging turns it into the simulator's
// world and its tick changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
  listingEmpty,
  restartsScript
};

struct ScenarioEvent {
  int tick = 1;
  EventKind kind = EventKind::appears;
  sim::Handle ped = 0;    // every kind but keyPressed, listingEmpty and restartsScript
  std::string weapon;     // loses
  std::uint32_t key = 0;  // keyPressed
};

struct Scenario {
  std::string file;  // as it was named, for messages
  std::string title;
  std::string about;
  int ticks = 1;           // how long a run lasts unless told otherwise
  sim::Handle player = 0;  // 0, the game's "no entity", when no ped is the player's
  std::vector<DeclaredWeapon> weapons;
  std::vector<DeclaredPed> peds;      // in the world's listing order
  std::vector<ScenarioEvent> events;  // in tick order, file order within a tick
};

// The largest scenario text read: far beyond any world worth playing, and small enough that
// the text and the records checked from it fit in memory.
constexpr std::size_t kMaxScenarioBytes = std::size_t{64} << 20;
// The most a scenario holds of each: far beyond any world worth playing, and what keeps the
// memory that checking it takes within a small multiple of the largest file.
constexpr std::size_t kMostWeapons = 10000;
constexpr std::size_t kMostPeds = 100000;
constexpr std::size_t kMostComponents = 64;  // of one ped
constexpr std::size_t kMostEvents = 1000000;
// The longest run, and the last tick a file may name.
constexpr int kLastTick = 100000;

// Reads and checks a scenario file, or standard input when file is "-"; anything but a regular
// file (a directory, a device, a FIFO) and a file larger than kMaxScenarioBytes are refused
// before they are read. On any fault, false with a message that names the file as given
// ("standard input" for "-"), the place in it and what is wrong.
bool loadScenario(const std::string& file, Scenario& scenario, std::string& error);
// Only reads the text, by the same rules; false, with a message that names the file, when it
// may not or cannot.
bool readScenarioFile(const std::string& file, std::string& text, std::string& error);
// The same for text already read, for a program that has it from elsewhere (a pipe); file only
// names it in messages.
bool parseScenario(const std::string& text, const std::string& file, Scenario& scenario,
                   std::string& error);

// Sets the simulator's world and tick changes to the scenario's; the log and the rest stay. The
// changes share the scenario with whoever else holds it, so a caller that reads it during the
// run (its timeline, say) costs no second copy.
void stageScenario(std::shared_ptr<const Scenario> scenario, sim::Simulator& simulator);
// The same for a scenario the caller keeps to itself: the changes hold a copy.
void stageScenario(const Scenario& scenario, sim::Simulator& simulator);

}  // namespace runner
