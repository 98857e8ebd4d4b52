// What the plugin did, as typed events: the one reader (event_reader.h) makes them from the
// stream of calls, and the timeline, the chart and the summary are made from them alone.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "sim/call_log.h"

namespace runner {

// The plugin registered its script or its keyboard handler (while loading), or unregistered it
// (while unloading).
struct Registration {
  enum class What : std::uint8_t { script, handler };
  int tick = 0;
  What what = What::script;
  bool registering = true;
  sim::Identity identity = sim::Identity::own;  // its own module or handler, or another
  std::uint64_t moduleAddress = 0;              // another module's
};

// The host handed a keyboard message to the plugin's handler.
struct KeyMessage {
  int tick = 0;
  std::array<std::uint64_t, 7> words{};  // key code, the two small values, the four flags
  int hostCalls = 0;                     // calls the handler made while it ran
  std::uint32_t key() const { return static_cast<std::uint32_t>(words[0]); }
  bool isUp() const { return words[6] != 0; }
};

struct TickStarted {
  int tick = 0;
  std::int32_t reported = 0;  // the count worldGetAllPeds returned
  int written = 0;            // the handles it wrote
  int examined = 0;           // the handles discovery reads: the count, within the buffer
  int beyondCapacity = 0;     // peds the world holds that the listing had no room for
};

// A ped the world holds that the listing had no room for, in the tick it started.
struct Unlisted {
  int tick = 0;
  sim::Handle ped = 0;
  bool everListed = false;  // listed at some earlier tick
};

// Discovery's answer to who the player's ped is, whenever it differs from the last one.
struct PlayerPed {
  int tick = 0;
  sim::Handle ped = 0;
  bool first = true;  // the first answer of the run
};

// hashOfName answered a weapon's name, or its counterpart's, with this hash: from now on the
// events name that weapon by its hash alone.
struct WeaponNamed {
  int tick = 0;
  std::uint32_t weapon = 0;
  std::string name;
};

// A listed handle, and what discovery made of it.
struct Listed {
  enum class As : std::uint8_t {
    playersPed,
    dead,
    notHuman,
    startedWatching,  // a new record
    watched,          // already on the list
    listedTwice,      // already listed earlier in this tick
  };
  int tick = 0;
  sim::Handle ped = 0;
  As as = As::watched;
  bool firstTime = false;  // the first listing of this handle in the run
};

struct Dropped {
  enum class Why : std::uint8_t { dead, gone };
  int tick = 0;
  sim::Handle ped = 0;
  Why why = Why::dead;
};

// An armed ped asked for the weapon it was given second.
struct ArmedCheck {
  int tick = 0;
  sim::Handle ped = 0;
  std::uint32_t weapon = 0;
  bool held = true;
};

struct BeltSearch {
  enum class Outcome : std::uint8_t { notReady, noComponents, noBelt, found };
  int tick = 0;
  sim::Handle ped = 0;
  Outcome outcome = Outcome::notReady;
  std::int32_t components = 0;  // what pedComponentCount answered
  std::int32_t index = 0;       // found: the belt's component index
  std::uint32_t hash = 0;       // found: its name hash
};

struct GivenWeapon {
  std::uint32_t weapon = 0;
  std::int32_t attachPoint = 0;
};

struct Attribute {
  std::int32_t id = 0;
  std::int32_t value = 0;
};

// An arming attempt that gave both weapons.
struct WeaponsGiven {
  int tick = 0;
  sim::Handle ped = 0;
  bool fromFallbackSlot = false;  // the first slot was empty
  std::string carried;            // the name weaponNameOf gave
  std::string counterpart;        // the counterpart's name, as hashed
  bool counterpartValid = true;   // false: the carried weapon went to both attach points
  std::array<GivenWeapon, 2> given;
  std::array<Attribute, 3> attributes;
};

// An arming attempt that found neither name a valid weapon: nothing given, marked armed.
struct NothingValid {
  int tick = 0;
  sim::Handle ped = 0;
  std::uint32_t carriedWeapon = 0;
  bool nullName = false;  // weaponNameOf answered with no name at all
  std::string carried;
  std::string counterpart;
};

// A call that fits nowhere in what the plugin is doing at that point.
struct Unplaced {
  int tick = 0;
  sim::LoggedCall call;
};

// A pass that ended before a call it had to make: the tick ended, or another call came.
struct Missing {
  int tick = 0;
  sim::Handle ped = 0;  // whose visit or listing it was; 0 for the tick itself
  sim::Call expected = sim::Call::scriptWait;
};

struct TickEnded {
  int tick = 0;
  std::uint64_t natives = 0;  // native calls during the tick
};

using PluginEvent = std::variant<Registration, KeyMessage, TickStarted, Unlisted, PlayerPed,
                                 WeaponNamed, Listed, Dropped, ArmedCheck, BeltSearch, WeaponsGiven,
                                 NothingValid, Unplaced, Missing, TickEnded>;

}  // namespace runner
