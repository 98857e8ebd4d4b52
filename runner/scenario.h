// A scenario: a world of peds and weapons and what happens to it tick by tick, as a scenario
// file describes it (docs/scenario-format.md). Reading a file checks all of it; staging turns it
// into the simulator's world and its tick changes; writing one (runner/scenario_writer.h) gives
// the text a reader takes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/simulator.h"

namespace runner {

// A weapon where a file names one: by a name the registry holds, or by its hash.
struct WeaponRef {
  std::string name;        // empty when named by hash
  std::uint32_t hash = 0;  // the registry's hash for the name, once the file is read
};

struct DeclaredWeapon {
  std::string name;         // what the game answers weaponNameOf with
  std::uint32_t hash = 0;   // the game's hash of the name, unless the file gives another
  bool valid = true;        // what isWeaponValid answers for it
  std::uint32_t group = 0;  // the hash of its group's name; 0: no group
};

// A weapon a ped carries, and the group the game files this ped's copy under where that is not
// the registry's (0). Kept small: a ped may carry many, each a few bytes of a file.
struct CarriedWeapon {
  std::uint32_t weapon = 0;  // its hash, once the file is read
  std::uint32_t group = 0;
  std::uint32_t named = 0;  // while reading: 1 + where its name stands among the names read
};

struct DeclaredPed {
  sim::Handle handle = 0;
  std::string name;  // for readers only; the plugin never sees it
  bool human = true;
  std::vector<std::uint32_t> components;              // clothing, as name hashes, in index order
  std::vector<sim::ComponentAssets> componentAssets;  // given for some components: by index
  int componentsReadyAt = 1;                   // first tick at which the components count as ready
  bool componentsReady = true;                 // false: never ready, whatever the tick
  std::optional<std::int32_t> componentCount;  // what the game answers for the count instead
  std::vector<CarriedWeapon> carries;          // in the order the ped prefers them
  bool refusesGives = false;
};

// The keys of a ped a `changes` event may give, as bits of PedChange::given.
enum PedKey : std::uint32_t {
  kHuman = 1u << 0,
  kComponents = 1u << 1,
  kComponentsReadyAt = 1u << 2,
  kComponentsReady = 1u << 3,
  kComponentCount = 1u << 4,
  kCarries = 1u << 5,
  kRefusesGives = 1u << 6,
};

// From its tick, the ped is as the keys given say; the rest of it stays.
struct PedChange {
  DeclaredPed to;  // to.handle is the ped changed
  std::uint32_t given = 0;
};

enum class EventKind : std::uint8_t {
  appears,
  dies,
  vanishes,
  listedTwice,
  loses,
  becomesPlayer,
  keyPressed,
  listingEmpty,
  restartsScript,
  keyMessage,
  listing,
  listingCount,
  playerAnswers,
  highHalf,
  nullWeaponNames,
  changes,
  comesBack,  // an `appears` that declares its ped
};

// An event is small, since a scenario may hold a million: what only some kinds carry lies in
// the scenario's tables, found by `value`.
struct ScenarioEvent {
  int tick = 1;
  EventKind kind = EventKind::appears;
  sim::Handle ped = 0;  // every kind that names a ped
  // keyPressed: the key; listingCount: the count; highHalf: the bits; nullWeaponNames: 1 or 0;
  // appears: the ped's index in Scenario::peds; comesBack: in Scenario::comebacks; loses,
  // keyMessage, listing, playerAnswers, changes: the index in their table.
  std::uint32_t value = 0;
};

struct Scenario {
  std::string file;  // as it was named, for messages
  std::string title;
  std::string about;
  int ticks = 1;              // how long a run lasts unless told otherwise
  int fileTicks = 0;          // the file's own "ticks"; 0 when it gives none
  sim::Handle player = 0;     // 0, the game's "no entity", when no ped is the player's
  bool secondCopies = false;  // a weapon given again is held twice
  bool zeroHandle = false;    // the host hands out handle 0, the game's "no entity", as a ped's
  std::vector<DeclaredWeapon> weapons;
  std::vector<DeclaredPed> peds;  // in the world's listing order
  // Peds that come into the world under a handle another ped had, each declared in its own
  // `appears` event.
  std::vector<DeclaredPed> comebacks;
  std::vector<ScenarioEvent> events;  // in tick order, file order within a tick
  std::vector<WeaponRef> losses;
  std::vector<sim::KeyMessage> keyMessages;
  std::vector<std::vector<sim::Handle>> handleLists;  // listing, playerAnswers
  std::vector<PedChange> changes;
  // The names the file gives components, for whoever shows them: by hash, the first spelling,
  // and by ped (handle << 32 | hash) each other spelling of the same hash.
  std::unordered_map<std::uint32_t, std::string> componentNames;
  std::unordered_map<std::uint64_t, std::string> componentSpellings;
};

// The name the scenario gives the component with that hash on that ped, or null.
const std::string* componentNameOf(const Scenario& scenario, sim::Handle ped, std::uint32_t hash);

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

// Sets the simulator's world, knobs and tick changes to the scenario's; the log and the rest
// stay. The changes share the scenario with whoever else holds it, so a caller that reads it
// during the run (its timeline, say) costs no second copy.
void stageScenario(std::shared_ptr<const Scenario> scenario, sim::Simulator& simulator);
// The same for a scenario the caller keeps to itself: the changes hold a copy.
void stageScenario(const Scenario& scenario, sim::Simulator& simulator);

}  // namespace runner
