// Reads a scenario file and checks every part of it before anything is staged: a file that
// is refused leaves nothing half-read behind. Places in messages are JSON pointers, or a line
// and column when the text is not JSON at all.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "runner/scenario.h"
#include "sim/game_hash.h"

namespace runner {

namespace {

using Json = nlohmann::json;

// Thrown at the first fault found; caught where the reading started.
struct Refusal {
  std::string place;
  std::string what;
};

[[noreturn]] void refuse(std::string place, std::string what) {
  throw Refusal{place.empty() ? std::string("/") : std::move(place), std::move(what)};
}

// A key inside a JSON pointer: "~" and "/" are escaped as the pointer syntax requires.
std::string pointerKey(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

std::string at(const std::string& place, std::string_view key) {
  return place + "/" + pointerKey(key);
}

std::string at(const std::string& place, std::size_t index) {
  return place + "/" + std::to_string(index);
}

std::string kindOf(const Json& value) {
  if (value.is_number_float()) return "a number with a fraction or an exponent";
  if (value.is_number()) return "a number";
  if (value.is_string()) return "a string";
  if (value.is_boolean()) return "true or false";
  if (value.is_null()) return "null";
  if (value.is_array()) return "an array";
  return "an object";
}

std::string listOf(std::initializer_list<std::string_view> keys) {
  std::string out;
  for (std::string_view key : keys) {
    if (!out.empty()) out += ", ";
    out += key;
  }
  return out;
}

// An object whose keys are all among the known ones.
const Json& object(const Json& value, const std::string& place,
                   std::initializer_list<std::string_view> known) {
  if (!value.is_object()) refuse(place, "expected an object, found " + kindOf(value));
  for (const auto& [key, member] : value.items()) {
    if (std::find(known.begin(), known.end(), key) == known.end()) {
      refuse(at(place, key), "unknown key \"" + key + "\" (known here: " + listOf(known) + ")");
    }
  }
  return value;
}

const Json& array(const Json& value, const std::string& place) {
  if (!value.is_array()) refuse(place, "expected an array, found " + kindOf(value));
  return value;
}

std::string text(const Json& value, const std::string& place) {
  if (!value.is_string()) refuse(place, "expected a string, found " + kindOf(value));
  return value.get<std::string>();
}

bool flag(const Json& value, const std::string& place) {
  if (!value.is_boolean()) refuse(place, "expected true or false, found " + kindOf(value));
  return value.get<bool>();
}

std::int64_t wholeNumber(const Json& value, const std::string& place, std::int64_t least,
                         std::int64_t most, const char* meaning) {
  if (!value.is_number_integer()) {
    refuse(place, std::string("expected ") + meaning + " (a whole number), found " + kindOf(value));
  }
  // Numbers beyond 64 bits arrive as unsigned or are refused by the parser already.
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    refuse(place, std::string(meaning) + " out of range: " + value.dump());
  }
  const auto number = value.get<std::int64_t>();
  if (number < least || number > most) {
    refuse(place, std::string(meaning) + " must be from " + std::to_string(least) + " to " +
                      std::to_string(most) + ", not " + std::to_string(number));
  }
  return number;
}

constexpr std::int64_t kLastTick = 100000;  // far beyond any run worth reading

int tickNumber(const Json& value, const std::string& place) {
  return static_cast<int>(wholeNumber(value, place, 1, kLastTick, "a tick (ticks count from 1)"));
}

sim::Handle handleNumber(const Json& value, const std::string& place) {
  return static_cast<sim::Handle>(
      wholeNumber(value, place, std::numeric_limits<std::int32_t>::min(),
                  std::numeric_limits<std::int32_t>::max(), "a ped handle"));
}

const Json* member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Everything checked so far, and where each name was declared.
struct Reading {
  Scenario& scenario;
  std::unordered_map<std::uint32_t, std::string> weaponPlaces;  // by game hash
  std::map<std::string, bool> weaponNames;                      // exact names known
  std::unordered_map<sim::Handle, std::string> pedPlaces;
};

void readWeapon(Reading& reading, const Json& value, const std::string& place) {
  DeclaredWeapon weapon;
  if (value.is_string()) {
    weapon.name = value.get<std::string>();
  } else {
    if (!value.is_object()) {
      refuse(place, "expected a weapon name or an object with \"name\" and \"valid\", found " +
                        kindOf(value));
    }
    object(value, place, {"name", "valid"});
    const Json* name = member(value, "name");
    if (name == nullptr) refuse(place, "a weapon needs a \"name\"");
    weapon.name = text(*name, at(place, "name"));
    if (const Json* valid = member(value, "valid")) weapon.valid = flag(*valid, at(place, "valid"));
  }
  if (weapon.name.empty()) refuse(place, "a weapon name cannot be empty");
  // The game tells weapons apart by a case-folding hash, so two spellings are one weapon.
  const std::uint32_t hash = sim::gameHash(weapon.name);
  if (auto it = reading.weaponPlaces.find(hash); it != reading.weaponPlaces.end()) {
    refuse(place, "weapon \"" + weapon.name + "\" is already registered at " + it->second +
                      " (names differing only in letter case are one weapon)");
  }
  reading.weaponPlaces.emplace(hash, place);
  reading.weaponNames.emplace(weapon.name, weapon.valid);
  reading.scenario.weapons.push_back(std::move(weapon));
}

std::string knownWeapon(const Reading& reading, const Json& value, const std::string& place) {
  std::string name = text(value, place);
  if (reading.weaponNames.count(name) == 0) {
    refuse(place, "unknown weapon \"" + name + "\" (not registered under /weapons)");
  }
  return name;
}

void readPed(Reading& reading, const Json& value, const std::string& place) {
  object(
      value, place,
      {"handle", "name", "human", "components", "componentsReadyAt", "firstSlot", "fallbackSlot"});
  DeclaredPed ped;
  const Json* handle = member(value, "handle");
  if (handle == nullptr) refuse(place, "a ped needs a \"handle\"");
  ped.handle = handleNumber(*handle, at(place, "handle"));
  if (auto it = reading.pedPlaces.find(ped.handle); it != reading.pedPlaces.end()) {
    refuse(at(place, "handle"),
           "ped " + std::to_string(ped.handle) + " is already declared at " + it->second);
  }
  reading.pedPlaces.emplace(ped.handle, place);
  if (const Json* name = member(value, "name")) ped.name = text(*name, at(place, "name"));
  if (const Json* human = member(value, "human")) ped.human = flag(*human, at(place, "human"));
  if (const Json* components = member(value, "components")) {
    const std::string list = at(place, "components");
    std::size_t index = 0;
    for (const Json& component : array(*components, list)) {
      ped.components.push_back(text(component, at(list, index++)));
    }
  }
  if (const Json* ready = member(value, "componentsReadyAt")) {
    ped.componentsReadyAt = tickNumber(*ready, at(place, "componentsReadyAt"));
  }
  if (const Json* first = member(value, "firstSlot")) {
    ped.firstSlot = knownWeapon(reading, *first, at(place, "firstSlot"));
  }
  if (const Json* fallback = member(value, "fallbackSlot")) {
    ped.fallbackSlot = knownWeapon(reading, *fallback, at(place, "fallbackSlot"));
  }
  reading.scenario.peds.push_back(std::move(ped));
}

struct Verb {
  std::string_view key;
  EventKind kind;
};

constexpr Verb kVerbs[] = {
    {"appears", EventKind::appears},       {"dies", EventKind::dies},
    {"vanishes", EventKind::vanishes},     {"listedTwice", EventKind::listedTwice},
    {"loses", EventKind::loses},           {"becomesPlayer", EventKind::becomesPlayer},
    {"keyPressed", EventKind::keyPressed}, {"listingEmpty", EventKind::listingEmpty},
};

sim::Handle declaredPed(const Reading& reading, const Json& value, const std::string& place) {
  const sim::Handle handle = handleNumber(value, place);
  if (reading.pedPlaces.count(handle) == 0) {
    refuse(place, "ped " + std::to_string(handle) + " is not declared under /peds");
  }
  return handle;
}

ScenarioEvent readEvent(const Reading& reading, const Json& value, const std::string& place) {
  object(value, place,
         {"tick", "appears", "dies", "vanishes", "listedTwice", "loses", "becomesPlayer",
          "keyPressed", "listingEmpty"});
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
    refuse(place,
           "an event needs one of appears, dies, vanishes, listedTwice, loses, "
           "becomesPlayer, keyPressed, listingEmpty");
  }
  event.kind = verb->kind;
  const Json& argument = *member(value, verb->key);
  const std::string where = at(place, verb->key);
  switch (event.kind) {
    case EventKind::loses: {
      object(argument, where, {"ped", "weapon"});
      const Json* ped = member(argument, "ped");
      const Json* weapon = member(argument, "weapon");
      if (ped == nullptr || weapon == nullptr)
        refuse(where, "\"loses\" needs a \"ped\" and a \"weapon\"");
      event.ped = declaredPed(reading, *ped, at(where, "ped"));
      event.weapon = knownWeapon(reading, *weapon, at(where, "weapon"));
      break;
    }
    case EventKind::keyPressed:
      event.key = static_cast<std::uint32_t>(
          wholeNumber(argument, where, 0, std::numeric_limits<std::uint32_t>::max(), "a key code"));
      break;
    case EventKind::listingEmpty:
      if (!flag(argument, where)) refuse(where, "\"listingEmpty\" takes only true");
      break;
    default:
      event.ped = declaredPed(reading, argument, where);
      break;
  }
  return event;
}

// Plays the events against who is in the world, so that an event about a ped that is not
// there (not yet appeared, vanished, already dead) is refused rather than quietly ignored.
void checkEventOrder(const Scenario& scenario, const std::vector<std::string>& places) {
  std::set<sim::Handle> appearing;
  for (const ScenarioEvent& event : scenario.events) {
    if (event.kind == EventKind::appears) appearing.insert(event.ped);
  }
  std::set<sim::Handle> present;
  std::set<sim::Handle> dead;
  for (const DeclaredPed& ped : scenario.peds) {
    if (appearing.count(ped.handle) == 0) present.insert(ped.handle);
  }
  std::set<sim::Handle> appeared;
  std::set<int> emptyListings;
  std::map<int, std::string> duplicateListings;
  for (std::size_t i = 0; i < scenario.events.size(); ++i) {
    const ScenarioEvent& event = scenario.events[i];
    const std::string& place = places[i];
    const std::string who = "ped " + std::to_string(event.ped);
    const std::string when = " at tick " + std::to_string(event.tick);
    if (event.kind == EventKind::keyPressed) continue;
    if (event.kind == EventKind::listingEmpty) {
      emptyListings.insert(event.tick);
      continue;
    }
    if (event.kind == EventKind::appears) {
      if (!appeared.insert(event.ped).second) refuse(place, who + " appears a second time");
      present.insert(event.ped);
      continue;
    }
    if (present.count(event.ped) == 0) {
      refuse(place, who + " is not in the world" + when +
                        (appearing.count(event.ped) != 0 && appeared.count(event.ped) == 0
                             ? " (it has not appeared yet)"
                             : " (it has vanished)"));
    }
    switch (event.kind) {
      case EventKind::dies:
        if (!dead.insert(event.ped).second) refuse(place, who + " is already dead" + when);
        break;
      case EventKind::vanishes:
        present.erase(event.ped);
        break;
      case EventKind::listedTwice:
        duplicateListings.emplace(event.tick, place);
        break;
      default:
        break;
    }
  }
  for (const auto& [tick, place] : duplicateListings) {
    if (emptyListings.count(tick) != 0) {
      refuse(place, "tick " + std::to_string(tick) +
                        " also has an empty listing, which lists "
                        "nobody twice");
    }
  }
}

void readScenario(const Json& document, Scenario& scenario) {
  object(document, "", {"title", "about", "ticks", "player", "weapons", "peds", "events"});
  Reading reading{scenario, {}, {}, {}};
  if (const Json* title = member(document, "title")) scenario.title = text(*title, "/title");
  if (const Json* about = member(document, "about")) scenario.about = text(*about, "/about");
  if (const Json* weapons = member(document, "weapons")) {
    std::size_t index = 0;
    for (const Json& weapon : array(*weapons, "/weapons")) {
      readWeapon(reading, weapon, at("/weapons", index++));
    }
  }
  if (const Json* peds = member(document, "peds")) {
    std::size_t index = 0;
    for (const Json& ped : array(*peds, "/peds")) readPed(reading, ped, at("/peds", index++));
  }
  if (const Json* player = member(document, "player")) {
    scenario.player = declaredPed(reading, *player, "/player");
  }

  std::vector<std::pair<ScenarioEvent, std::string>> events;
  if (const Json* list = member(document, "events")) {
    std::size_t index = 0;
    for (const Json& event : array(*list, "/events")) {
      const std::string place = at("/events", index++);
      events.emplace_back(readEvent(reading, event, place), place);
    }
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const auto& a, const auto& b) { return a.first.tick < b.first.tick; });
  std::vector<std::string> places;
  for (auto& [event, place] : events) {
    scenario.events.push_back(event);
    places.push_back(place);
  }
  checkEventOrder(scenario, places);

  // By default a run lasts until the tick after the last change is answered.
  int lastNamed = 0;
  for (const ScenarioEvent& event : scenario.events) lastNamed = std::max(lastNamed, event.tick);
  for (const DeclaredPed& ped : scenario.peds)
    lastNamed = std::max(lastNamed, ped.componentsReadyAt);
  scenario.ticks = lastNamed + 2;
  if (const Json* ticks = member(document, "ticks")) {
    scenario.ticks =
        static_cast<int>(wholeNumber(*ticks, "/ticks", 1, kLastTick, "the number of ticks"));
  }
}

// Keys named twice in one object: the parser would keep the last silently.
struct DuplicateKeyWatch {
  struct Frame {
    bool isArray = false;
    std::size_t index = 0;
    std::string key;
    std::set<std::string> keys;
  };
  std::vector<Frame> frames;
  std::string found;  // pointer to the first repeated key

  void elementDone() {
    if (!frames.empty() && frames.back().isArray) ++frames.back().index;
  }

  bool operator()(int /*depth*/, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        frames.push_back(Frame{});
        break;
      case Json::parse_event_t::array_start:
        frames.push_back(Frame{true, 0, {}, {}});
        break;
      case Json::parse_event_t::key: {
        Frame& frame = frames.back();
        frame.key = parsed.get<std::string>();
        if (!frame.keys.insert(frame.key).second && found.empty()) {
          std::string place;
          for (const Frame& outer : frames) {
            place += "/" + (outer.isArray ? std::to_string(outer.index) : pointerKey(outer.key));
          }
          found = place;
        }
        break;
      }
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        frames.pop_back();
        elementDone();
        break;
      case Json::parse_event_t::value:
        elementDone();
        break;
    }
    return true;
  }
};

// "parse error at line 2, column 7: what" becomes line, column and what.
std::string describeParseError(const std::string& file, const std::string& message) {
  const std::string marker = " at line ";
  const std::size_t start = message.find(marker);
  if (start != std::string::npos) {
    std::istringstream rest(message.substr(start + marker.size()));
    int line = 0;
    int column = 0;
    std::string comma;
    std::string columnWord;
    char colon = 0;
    if (rest >> line >> comma >> columnWord >> column >> colon && colon == ':') {
      std::string what;
      std::getline(rest >> std::ws, what);
      return file + ":" + std::to_string(line) + ":" + std::to_string(column) +
             ": not valid JSON: " + what;
    }
  }
  return file + ": not valid JSON: " + message;
}

}  // namespace

bool parseScenario(const std::string& text, const std::string& file, Scenario& scenario,
                   std::string& error) {
  DuplicateKeyWatch watch;
  Json document;
  try {
    document = Json::parse(text, std::ref(watch));
  } catch (const Json::parse_error& e) {
    error = describeParseError(file, e.what());
    return false;
  }
  if (!watch.found.empty()) {
    error = file + ": " + watch.found + ": key given twice";
    return false;
  }
  Scenario read;
  read.file = file;
  try {
    readScenario(document, read);
  } catch (const Refusal& refusal) {
    error = file + ": " + refusal.place + ": " + refusal.what;
    return false;
  }
  scenario = std::move(read);
  return true;
}

bool readScenarioFile(const std::string& file, std::string& text, std::string& error) {
  if (file == "-") {
    text.assign((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (std::cin.bad()) {
      error = "-: standard input cannot be read";
      return false;
    }
    return true;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  text.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = file + ": cannot be read";
    return false;
  }
  return true;
}

bool loadScenario(const std::string& file, Scenario& scenario, std::string& error) {
  std::string text;
  return readScenarioFile(file, text, error) && parseScenario(text, file, scenario, error);
}

const DeclaredPed* findDeclaredPed(const Scenario& scenario, sim::Handle handle) {
  for (const DeclaredPed& ped : scenario.peds) {
    if (ped.handle == handle) return &ped;
  }
  return nullptr;
}

}  // namespace runner
