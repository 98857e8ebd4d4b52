// Reads a scenario file and checks every part of it before anything is staged: a file that
// is refused leaves nothing half-read behind. Each part is checked as the parser hands it over,
// and what parts say of one another (weapon and ped names, the run's length) once all are read.
// Places in messages are JSON pointers, or a line and column when the text is not JSON at all.
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <new>
#include <numeric>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "runner/file_kind.h"
#include "runner/json_parts.h"
#include "runner/scenario.h"
#include "runner/shown_text.h"
#include "sim/game_hash.h"

namespace runner {

namespace {

// Thrown at the first fault found; caught where the reading of a part or of the whole started.
struct Refusal {
  std::string place;
  std::string what;
};

[[noreturn]] void refuse(std::string place, std::string what) {
  throw Refusal{place.empty() ? std::string("/") : std::move(place), std::move(what)};
}

std::string inQuotes(std::string_view text) {
  return "\"" + shown(text) + "\"";
}

// A place in the document. Its JSON pointer is spelled out only when a message needs it.
struct Place {
  static constexpr std::size_t kNoIndex = std::string_view::npos;
  const Place* parent = nullptr;  // null at the top
  std::string_view key;           // a member's key, unless it is an element
  std::size_t index = kNoIndex;   // an element's index

  std::string pointer() const {
    if (parent == nullptr) return "";
    return parent->pointer() + "/" + (index != kNoIndex ? std::to_string(index) : pointerKey(key));
  }
};

Place at(const Place& parent, std::string_view key) {
  return Place{&parent, key, Place::kNoIndex};
}

Place at(const Place& parent, std::size_t index) {
  return Place{&parent, {}, index};
}

[[noreturn]] void refuse(const Place& place, std::string what) {
  refuse(place.pointer(), std::move(what));
}

using Keys = std::span<const std::string_view>;

std::string kindOf(const Json& value) {
  if (value.is_number() || isSpelledNumber(value)) return "a number";
  if (value.is_string()) return "a string";
  if (value.is_boolean()) return "true or false";
  if (value.is_null()) return "null";
  if (value.is_array()) return "an array";
  return "an object";
}

std::string listOf(Keys keys) {
  std::string out;
  for (std::string_view key : keys) {
    if (!out.empty()) out += ", ";
    out += key;
  }
  return out;
}

bool isKnown(std::string_view key, Keys known) {
  return std::find(known.begin(), known.end(), key) != known.end();
}

void refuseUnknownKey(const Place& place, std::string_view key, Keys known) {
  refuse(at(place, key), "unknown key " + inQuotes(key) + " (known here: " + listOf(known) + ")");
}

// An object whose keys are all among the known ones.
Json& object(Json& value, const Place& place, Keys known) {
  if (!value.is_object()) refuse(place, "expected an object, found " + kindOf(value));
  for (const auto& [key, member] : value.get_ref<Json::object_t&>()) {
    if (!isKnown(key, known)) refuseUnknownKey(place, key, known);
  }
  return value;
}

Json::array_t& array(Json& value, const Place& place) {
  if (!value.is_array()) refuse(place, "expected an array, found " + kindOf(value));
  return value.get_ref<Json::array_t&>();
}

// Every text of a scenario is shown to people somewhere, on a terminal or in the chart, so
// none may hold a control character. The text is taken out of the part, which is dropped next.
std::string text(Json& value, const Place& place) {
  if (!value.is_string()) refuse(place, "expected a string, found " + kindOf(value));
  std::string& out = value.get_ref<std::string&>();
  // Every control character's encoding starts with one of these bytes.
  auto mayStartControl = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || byte == 0xC2;
  };
  for (auto it = std::find_if(out.begin(), out.end(), mayStartControl); it != out.end();
       it = std::find_if(it + 1, out.end(), mayStartControl)) {
    const auto i = static_cast<std::size_t>(it - out.begin());
    if (const std::size_t length = controlAt(out, i)) {
      refuse(place, inQuotes(out) + " holds the control character " + codePoint(out, i, length) +
                        ", and no text of a scenario may hold one");
    }
  }
  return std::move(out);
}

bool flag(const Json& value, const Place& place) {
  if (!value.is_boolean()) refuse(place, "expected true or false, found " + kindOf(value));
  return value.get<bool>();
}

// What a number in one place means, and the whole numbers it may be.
struct NumberRule {
  const char* meaning;
  std::int64_t least;
  std::int64_t most;
};

constexpr NumberRule kTickCount{"the number of ticks", 1, kLastTick};
constexpr NumberRule kTick{"a tick", 1, kLastTick};
constexpr NumberRule kPedHandle{"a ped handle", std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max()};
constexpr NumberRule kKeyCode{"a key code", 0, std::numeric_limits<std::uint32_t>::max()};

std::int64_t wholeNumber(const Json& value, const Place& place, const NumberRule& rule) {
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number >= rule.least && number <= rule.most) return number;
  }
  const std::string expected =
      std::string("expected ") + rule.meaning + " (a whole number), found ";
  std::string spelling;
  std::optional<WholeBounds> bounds;
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    spelling = std::to_string(number);
    bounds = WholeBounds{number, number};
  } else if (isSpelledNumber(value)) {
    spelling = spellingOf(value);
    bounds = boundsOf(spelling);
  } else {
    refuse(place, expected + kindOf(value));
  }
  if (!bounds || bounds->floor < rule.least || bounds->ceiling > rule.most) {
    refuse(place, std::string("out of range: ") + rule.meaning + " must be from " +
                      std::to_string(rule.least) + " to " + std::to_string(rule.most) + ", not " +
                      shown(spelling));
  }
  if (bounds->floor != bounds->ceiling) refuse(place, expected + shown(spelling));
  return bounds->floor;
}

int tickNumber(const Json& value, const Place& place) {
  return static_cast<int>(wholeNumber(value, place, kTick));
}

// A handle that may name a ped: whether the scenario declares it is asked once all is read.
sim::Handle pedHandle(const Json& value, const Place& place) {
  const auto handle = static_cast<sim::Handle>(wholeNumber(value, place, kPedHandle));
  if (handle == 0) refuse(place, "ped 0 is the game's \"no entity\", never a declared ped");
  return handle;
}

Json* member(Json& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A weapon's name where the file uses one: whether it is registered is asked once all is read,
// but an empty name is never a weapon's.
std::string weaponName(Json& value, const Place& place) {
  std::string name = text(value, place);
  if (name.empty()) refuse(place, "unknown weapon \"\" (not registered under /weapons)");
  return name;
}

constexpr std::string_view kTopKeys[] = {"title",   "about", "ticks", "player",
                                         "weapons", "peds",  "events"};
constexpr std::string_view kWeaponKeys[] = {"name", "valid"};
constexpr std::string_view kPedKeys[] = {
    "handle", "name", "human", "components", "componentsReadyAt", "firstSlot", "fallbackSlot"};
constexpr std::string_view kLossKeys[] = {"ped", "weapon"};

// What an event does, and whether the value under its key names a ped.
struct Verb {
  std::string_view key;
  EventKind kind;
  bool namesPed;
};

// In the order of EventKind, and in the order messages list them.
constexpr Verb kVerbs[] = {
    {"appears", EventKind::appears, true},
    {"dies", EventKind::dies, true},
    {"vanishes", EventKind::vanishes, true},
    {"listedTwice", EventKind::listedTwice, true},
    {"loses", EventKind::loses, true},
    {"becomesPlayer", EventKind::becomesPlayer, true},
    {"keyPressed", EventKind::keyPressed, false},
    {"listingEmpty", EventKind::listingEmpty, false},
    {"restartsScript", EventKind::restartsScript, false},
};

constexpr bool inKindOrder() {
  for (std::size_t i = 0; i < std::size(kVerbs); ++i) {
    if (static_cast<std::size_t>(kVerbs[i].kind) != i) return false;
  }
  return true;
}
static_assert(inKindOrder(), "kVerbs is indexed by EventKind");

// An event's keys: its tick, then the verbs.
constexpr auto kEventKeys = [] {
  std::array<std::string_view, std::size(kVerbs) + 1> keys{"tick"};
  for (std::size_t i = 0; i < std::size(kVerbs); ++i) keys[i + 1] = kVerbs[i].key;
  return keys;
}();

const Verb& verbOf(EventKind kind) {
  return kVerbs[static_cast<std::size_t>(kind)];
}

bool namesPed(EventKind kind) {
  return verbOf(kind).namesPed;
}

// Everything read so far, and where each name was declared.
struct Reading {
  Scenario& scenario;
  std::unordered_map<std::uint32_t, std::size_t> weaponPlaces;  // index under /weapons, by hash
  std::set<std::string, std::less<>> weaponNames;               // exact names known
  std::unordered_map<sim::Handle, std::size_t> pedPlaces;       // index under /peds
  int lastTick = 0;  // the file's own "ticks"; 0 when it gives none
  // Peds and events that name what the file had not given when they were read: checked again
  // once all is read. What was given already stays so, so the rest need no second look.
  std::vector<std::uint32_t> pedsToCheck;
  std::vector<std::uint32_t> eventsToCheck;
};

bool isRegistered(const Reading& reading, const std::string& name) {
  return reading.weaponNames.find(name) != reading.weaponNames.end();
}

bool isDeclared(const Reading& reading, sim::Handle handle) {
  return reading.pedPlaces.count(handle) != 0;
}

void refuseBeyond(const Place& place, std::size_t most, const char* what) {
  refuse(place, "beyond the " + std::to_string(most) + " " + what);
}

void readWeapon(Reading& reading, Json& value, const Place& place) {
  if (reading.scenario.weapons.size() == kMostWeapons) {
    refuseBeyond(place, kMostWeapons, "weapons a scenario may register");
  }
  DeclaredWeapon weapon;
  if (value.is_string()) {
    weapon.name = text(value, place);
  } else {
    if (!value.is_object()) {
      refuse(place, "expected a weapon name or an object with \"name\" and \"valid\", found " +
                        kindOf(value));
    }
    object(value, place, kWeaponKeys);
    Json* name = member(value, "name");
    if (name == nullptr) refuse(place, "a weapon needs a \"name\"");
    weapon.name = text(*name, at(place, "name"));
    if (const Json* valid = member(value, "valid")) {
      weapon.valid = flag(*valid, at(place, "valid"));
    }
  }
  if (weapon.name.empty()) refuse(place, "a weapon name cannot be empty");
  // The game tells weapons apart by a case-folding hash, so two spellings are one weapon.
  const std::uint32_t hash = sim::gameHash(weapon.name);
  if (auto it = reading.weaponPlaces.find(hash); it != reading.weaponPlaces.end()) {
    const std::string& other = reading.scenario.weapons[it->second].name;
    const bool sameLetters = std::equal(other.begin(), other.end(), weapon.name.begin(),
                                        weapon.name.end(), [](char a, char b) {
                                          return std::tolower(static_cast<unsigned char>(a)) ==
                                                 std::tolower(static_cast<unsigned char>(b));
                                        });
    refuse(place, "weapon " + inQuotes(weapon.name) + " is already registered at /weapons/" +
                      std::to_string(it->second) +
                      (sameLetters ? " (names differing only in letter case are one weapon)"
                                   : " as " + inQuotes(other) +
                                         ", whose name the game hashes alike, so they are one "
                                         "weapon"));
  }
  reading.weaponPlaces.emplace(hash, reading.scenario.weapons.size());
  reading.weaponNames.insert(weapon.name);
  reading.scenario.weapons.push_back(std::move(weapon));
}

void readPed(Reading& reading, Json& value, const Place& place) {
  if (reading.scenario.peds.size() == kMostPeds) {
    refuseBeyond(place, kMostPeds, "peds a scenario may declare");
  }
  object(value, place, kPedKeys);
  DeclaredPed ped;
  const Json* handle = member(value, "handle");
  if (handle == nullptr) refuse(place, "a ped needs a \"handle\"");
  ped.handle = static_cast<sim::Handle>(wholeNumber(*handle, at(place, "handle"), kPedHandle));
  if (ped.handle == 0) {
    refuse(at(place, "handle"), "handle 0 is the game's \"no entity\" and cannot be a ped's");
  }
  if (auto it = reading.pedPlaces.find(ped.handle); it != reading.pedPlaces.end()) {
    refuse(at(place, "handle"), "ped " + std::to_string(ped.handle) +
                                    " is already declared at /peds/" + std::to_string(it->second));
  }
  if (Json* name = member(value, "name")) ped.name = text(*name, at(place, "name"));
  if (const Json* human = member(value, "human")) ped.human = flag(*human, at(place, "human"));
  if (Json* components = member(value, "components")) {
    const Place list = at(place, "components");
    std::size_t index = 0;
    Json::array_t& given = array(*components, list);
    ped.components.reserve(std::min(given.size(), kMostComponents));
    for (Json& component : given) {
      if (index == kMostComponents) {
        refuseBeyond(at(list, index), kMostComponents, "components a ped may wear");
      }
      ped.components.push_back(text(component, at(list, index++)));
    }
  }
  if (const Json* ready = member(value, "componentsReadyAt")) {
    ped.componentsReadyAt = tickNumber(*ready, at(place, "componentsReadyAt"));
  }
  if (Json* first = member(value, "firstSlot")) {
    ped.firstSlot = weaponName(*first, at(place, "firstSlot"));
  }
  if (Json* fallback = member(value, "fallbackSlot")) {
    ped.fallbackSlot = weaponName(*fallback, at(place, "fallbackSlot"));
  }
  const auto index = static_cast<std::uint32_t>(reading.scenario.peds.size());
  if ((!ped.firstSlot.empty() && !isRegistered(reading, ped.firstSlot)) ||
      (!ped.fallbackSlot.empty() && !isRegistered(reading, ped.fallbackSlot))) {
    reading.pedsToCheck.push_back(index);
  }
  reading.pedPlaces.emplace(ped.handle, index);
  reading.scenario.peds.push_back(std::move(ped));
}

void readEvent(Reading& reading, Json& value, const Place& place) {
  if (reading.scenario.events.size() == kMostEvents) {
    refuseBeyond(place, kMostEvents, "events a scenario may hold");
  }
  object(value, place, kEventKeys);
  ScenarioEvent event;
  const Json* tick = member(value, "tick");
  if (tick == nullptr) refuse(place, "an event needs a \"tick\"");
  event.tick = tickNumber(*tick, at(place, "tick"));

  const Verb* verb = nullptr;
  for (const Verb& candidate : kVerbs) {
    if (member(value, candidate.key) == nullptr) continue;
    if (verb != nullptr) {
      refuse(at(place, candidate.key),
             "an event does one thing, but this one also says \"" + std::string(verb->key) + "\"");
    }
    verb = &candidate;
  }
  if (verb == nullptr) {
    refuse(place, "an event needs one of " + listOf(Keys(kEventKeys).subspan(1)));
  }
  event.kind = verb->kind;
  Json& argument = *member(value, verb->key);
  const Place where = at(place, verb->key);
  switch (event.kind) {
    case EventKind::loses: {
      object(argument, where, kLossKeys);
      const Json* ped = member(argument, "ped");
      Json* weapon = member(argument, "weapon");
      if (ped == nullptr || weapon == nullptr) {
        refuse(where, "\"loses\" needs a \"ped\" and a \"weapon\"");
      }
      event.ped = pedHandle(*ped, at(where, "ped"));
      event.weapon = weaponName(*weapon, at(where, "weapon"));
      break;
    }
    case EventKind::keyPressed:
      event.key = static_cast<std::uint32_t>(wholeNumber(argument, where, kKeyCode));
      break;
    case EventKind::listingEmpty:
    case EventKind::restartsScript:
      if (!flag(argument, where))
        refuse(where, "\"" + std::string(verb->key) + "\" takes only true");
      // The host starts the script at the first tick whatever is asked.
      if (event.kind == EventKind::restartsScript && event.tick == 1) {
        refuse(at(place, "tick"),
               "the script starts at tick 1 anyway: a restart is for a later tick");
      }
      break;
    default:
      event.ped = pedHandle(argument, where);
      break;
  }
  const bool settled = reading.lastTick != 0 && event.tick <= reading.lastTick &&
                       (!namesPed(event.kind) || isDeclared(reading, event.ped)) &&
                       (event.kind != EventKind::loses || isRegistered(reading, event.weapon));
  if (!settled) {
    reading.eventsToCheck.push_back(static_cast<std::uint32_t>(reading.scenario.events.size()));
  }
  reading.scenario.events.push_back(std::move(event));
}

// One part of the file as the parser hands it over: a member of the top object, or an element
// of one of its lists.
void readPart(Reading& reading, const JsonPart& part, Json& value) {
  const Place top;
  if (part.whole) refuse(top, "expected an object, found " + kindOf(value));
  // The lists are known keys.
  if (!part.listed && !isKnown(part.key, kTopKeys)) refuseUnknownKey(top, part.key, kTopKeys);
  const Place where = at(top, part.key);
  Scenario& scenario = reading.scenario;
  if (part.listed) {
    const Place element = at(where, part.index);
    if (part.key == "weapons") {
      readWeapon(reading, value, element);
    } else if (part.key == "peds") {
      readPed(reading, value, element);
    } else {
      readEvent(reading, value, element);
    }
  } else if (part.key == "title") {
    scenario.title = text(value, where);
  } else if (part.key == "about") {
    scenario.about = text(value, where);
  } else if (part.key == "ticks") {
    reading.lastTick = static_cast<int>(wholeNumber(value, where, kTickCount));
  } else if (part.key == "player") {
    scenario.player = pedHandle(value, where);
  } else {
    array(value, where);  // a list given as anything but an array
  }
}

void refuseUndeclared(const Place& place, sim::Handle handle) {
  refuse(place, "ped " + std::to_string(handle) + " is not declared under /peds");
}

void needRegistered(const Reading& reading, const std::string& name, const Place& place) {
  if (!isRegistered(reading, name)) {
    refuse(place, "unknown weapon " + inQuotes(name) + " (not registered under /weapons)");
  }
}

// What the parts say of one another, in the order of the parts: weapons in the peds' slots, the
// player, then each event's tick against the file's own length and the peds and weapons it names.
void checkNames(const Reading& reading) {
  const Scenario& scenario = reading.scenario;
  const Place top;
  const Place peds = at(top, "peds");
  for (const std::uint32_t i : reading.pedsToCheck) {
    const DeclaredPed& ped = scenario.peds[i];
    const Place place = at(peds, i);
    if (!ped.firstSlot.empty()) needRegistered(reading, ped.firstSlot, at(place, "firstSlot"));
    if (!ped.fallbackSlot.empty()) {
      needRegistered(reading, ped.fallbackSlot, at(place, "fallbackSlot"));
    }
  }
  if (scenario.player != 0 && !isDeclared(reading, scenario.player)) {
    refuseUndeclared(at(top, "player"), scenario.player);
  }
  const Place events = at(top, "events");
  for (const std::uint32_t i : reading.eventsToCheck) {
    const ScenarioEvent& event = scenario.events[i];
    const Place place = at(events, i);
    // A run of the file's own length would never reach it.
    if (reading.lastTick != 0 && event.tick > reading.lastTick) {
      refuse(at(place, "tick"), "tick " + std::to_string(event.tick) +
                                    " is past the end of the run: /ticks is " +
                                    std::to_string(reading.lastTick));
    }
    if (!namesPed(event.kind)) continue;
    const Place verb = at(place, verbOf(event.kind).key);
    const Place ped = event.kind == EventKind::loses ? at(verb, "ped") : verb;
    if (!isDeclared(reading, event.ped)) refuseUndeclared(ped, event.ped);
    if (event.kind == EventKind::loses) needRegistered(reading, event.weapon, at(verb, "weapon"));
  }
}

std::string elementOf(std::string_view list, std::size_t index) {
  return std::string(list) + "/" + std::to_string(index);
}

// Plays the events against who is in the world, so that an event about a ped that is not
// there (not yet appeared, vanished, already dead) is refused rather than quietly ignored.
void checkEventOrder(const Scenario& scenario, const std::vector<std::uint32_t>& indices) {
  // Every ped named is declared: one is in the world unless it waits for its appearance or
  // has vanished, which spares a set of every ped.
  std::unordered_set<sim::Handle> appearing;
  for (const ScenarioEvent& event : scenario.events) {
    if (event.kind == EventKind::appears) appearing.insert(event.ped);
  }
  std::unordered_set<sim::Handle> appeared;
  std::unordered_set<sim::Handle> vanished;
  std::unordered_set<sim::Handle> dead;
  auto isPresent = [&](sim::Handle ped) {
    return (appearing.count(ped) == 0 || appeared.count(ped) != 0) && vanished.count(ped) == 0;
  };
  std::unordered_set<int> emptyListings;
  std::unordered_set<int> restarts;
  std::map<int, std::size_t> duplicateListings;  // the first such event of each tick
  for (std::size_t i = 0; i < scenario.events.size(); ++i) {
    const ScenarioEvent& event = scenario.events[i];
    // Words are made only for a refusal.
    auto place = [&] { return elementOf("/events", indices[i]); };
    auto who = [&] { return "ped " + std::to_string(event.ped); };
    auto when = [&] { return " at tick " + std::to_string(event.tick); };
    if (event.kind == EventKind::listingEmpty) emptyListings.insert(event.tick);
    // A second restart in a tick would start nothing more.
    if (event.kind == EventKind::restartsScript && !restarts.insert(event.tick).second) {
      refuse(place(), "the script already starts afresh" + when());
    }
    if (!namesPed(event.kind)) continue;
    if (event.kind == EventKind::appears) {
      if (!appeared.insert(event.ped).second) refuse(place(), who() + " appears a second time");
      continue;
    }
    if (!isPresent(event.ped)) {
      refuse(place(), who() + " is not in the world" + when() +
                          (appearing.count(event.ped) != 0 && appeared.count(event.ped) == 0
                               ? " (it has not appeared yet)"
                               : " (it has vanished)"));
    }
    switch (event.kind) {
      case EventKind::dies:
        if (!dead.insert(event.ped).second) refuse(place(), who() + " is already dead" + when());
        break;
      case EventKind::vanishes:
        vanished.insert(event.ped);
        break;
      case EventKind::listedTwice:
        duplicateListings.emplace(event.tick, indices[i]);
        break;
      default:
        break;
    }
  }
  for (const auto& [tick, index] : duplicateListings) {
    if (emptyListings.count(tick) != 0) {
      refuse(elementOf("/events", index), "tick " + std::to_string(tick) +
                                              " also has an empty listing, which lists "
                                              "nobody twice");
    }
  }
}

// Events into tick order, file order within a tick; the file index of each, in the same order.
std::vector<std::uint32_t> sortEvents(Scenario& scenario) {
  std::vector<ScenarioEvent>& events = scenario.events;
  std::vector<std::uint32_t> order(events.size());
  std::iota(order.begin(), order.end(), 0u);
  const auto byTick = [](const ScenarioEvent& a, const ScenarioEvent& b) {
    return a.tick < b.tick;
  };
  if (std::is_sorted(events.begin(), events.end(), byTick)) return order;
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return events[a].tick < events[b].tick;
  });
  std::vector<ScenarioEvent> sorted;
  sorted.reserve(events.size());
  for (std::uint32_t index : order) sorted.push_back(std::move(events[index]));
  events = std::move(sorted);
  return order;
}

// Once every part is read.
void finishReading(Reading& reading) {
  Scenario& scenario = reading.scenario;
  checkNames(reading);
  checkEventOrder(scenario, sortEvents(scenario));

  // By default a run lasts until the tick after the last change is answered, and never past the
  // longest run.
  int lastNamed = 0;
  for (const ScenarioEvent& event : scenario.events) lastNamed = std::max(lastNamed, event.tick);
  for (const DeclaredPed& ped : scenario.peds) {
    lastNamed = std::max(lastNamed, ped.componentsReadyAt);
  }
  scenario.ticks = reading.lastTick != 0 ? reading.lastTick : std::min(kLastTick, lastNamed + 2);
}

// Standard input is named as a person would name it, a file as every message shows its name.
std::string nameOf(const std::string& file) {
  return file == "-" ? "standard input" : shownPath(file);
}

std::string bytes(std::uintmax_t count) {
  return std::to_string(count) + " bytes";
}

std::string sizeLimit() {
  return bytes(kMaxScenarioBytes) + " (" + std::to_string(kMaxScenarioBytes >> 20) + " MiB)";
}

// Reads to the end, but never more than one byte past the limit, whatever the stream is.
bool readAll(std::FILE* in, const std::string& file, std::string& text, std::string& error) {
  char chunk[1 << 16];
  while (text.size() <= kMaxScenarioBytes) {
    const std::size_t wanted = std::min(sizeof chunk, kMaxScenarioBytes + 1 - text.size());
    const std::size_t got = std::fread(chunk, 1, wanted, in);
    text.append(chunk, got);
    if (got < wanted) break;
  }
  if (std::ferror(in)) {
    error = nameOf(file) + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  if (text.size() > kMaxScenarioBytes) {
    error = nameOf(file) + ": larger than a scenario may be, " + sizeLimit() + "; not read";
    return false;
  }
  return true;
}

// Only a regular file is opened: a FIFO would wait for a writer, a device may never end.
bool readFile(const std::string& file, std::string& text, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code failure;
  const fs::file_status status = fs::status(fs::path(file), failure);
  if (failure) {
    error = nameOf(file) + ": cannot be read: " + failure.message();
    return false;
  }
  if (const char* other = otherThanFile(status.type())) {
    error = nameOf(file) + ": is " + other +
            ", not a regular file; only a file, or - for standard " + "input, is read";
    return false;
  }
  const std::uintmax_t size = fs::file_size(fs::path(file), failure);
  if (!failure && size > kMaxScenarioBytes) {
    error = nameOf(file) + ": " + bytes(size) + ", larger than a scenario may be, " + sizeLimit() +
            "; not read";
    return false;
  }
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) {
    error = nameOf(file) + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  if (!failure) text.reserve(static_cast<std::size_t>(size));
  const bool read = readAll(in, file, text, error);
  std::fclose(in);
  return read;
}

}  // namespace

bool parseScenario(const std::string& text, const std::string& file, Scenario& scenario,
                   std::string& error) {
  const std::string name = nameOf(file);
  if (text.size() > kMaxScenarioBytes) {
    error = name + ": " + bytes(text.size()) + ", larger than a scenario may be, " + sizeLimit();
    return false;
  }
  try {
    Scenario read;
    read.file = file;
    Reading reading{read, {}, {}, {}, 0, {}, {}};
    const std::optional<JsonFault> fault =
        readJsonParts(text, {"weapons", "peds", "events"},
                      [&reading](const JsonPart& part, Json& value) -> std::optional<JsonFault> {
                        try {
                          readPart(reading, part, value);
                        } catch (const Refusal& refusal) {
                          return JsonFault{refusal.place, false, refusal.what};
                        }
                        return std::nullopt;
                      });
    if (fault) {
      error = name + (fault->inText ? ":" : ": ") + fault->place + ": " + fault->what;
      return false;
    }
    finishReading(reading);
    scenario = std::move(read);
    return true;
  } catch (const Refusal& refusal) {
    error = name + ": " + refusal.place + ": " + refusal.what;
  } catch (const std::bad_alloc&) {
    error = name + ": too large to check in the memory there is";
  }
  return false;
}

bool readScenarioFile(const std::string& file, std::string& text, std::string& error) {
  text.clear();
  return file == "-" ? readAll(stdin, file, text, error) : readFile(file, text, error);
}

bool loadScenario(const std::string& file, Scenario& scenario, std::string& error) {
  std::string text;
  return readScenarioFile(file, text, error) && parseScenario(text, file, scenario, error);
}

}  // namespace runner
