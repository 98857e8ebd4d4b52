// Reads a scenario file and checks every part of it before anything is staged: a file that
// is refused leaves nothing half-read behind. Places in messages are JSON pointers, or a line
// and column when the text is not JSON at all.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "runner/json_tree.h"
#include "runner/scenario.h"
#include "sim/game_hash.h"

namespace runner {

namespace {

// Thrown at the first fault found; caught where the reading started.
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

std::string elementOf(std::string_view list, std::size_t index) {
  return std::string(list) + "/" + std::to_string(index);
}

std::string kindOf(JsonValue value) {
  switch (value.kind()) {
    case JsonKind::integer:
    case JsonKind::number:
      return "a number";
    case JsonKind::string:
      return "a string";
    case JsonKind::boolean:
      return "true or false";
    case JsonKind::null:
      return "null";
    case JsonKind::array:
      return "an array";
    case JsonKind::object:
      break;
  }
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
JsonValue object(JsonValue value, const Place& place,
                 std::initializer_list<std::string_view> known) {
  if (value.kind() != JsonKind::object) {
    refuse(place, "expected an object, found " + kindOf(value));
  }
  for (JsonValue member : childrenOf(value)) {
    const std::string_view key = member.key();
    if (std::find(known.begin(), known.end(), key) == known.end()) {
      refuse(at(place, key),
             "unknown key " + inQuotes(key) + " (known here: " + listOf(known) + ")");
    }
  }
  return value;
}

JsonChildren array(JsonValue value, const Place& place) {
  if (value.kind() != JsonKind::array) refuse(place, "expected an array, found " + kindOf(value));
  return childrenOf(value);
}

// Every text of a scenario is shown to people somewhere, on a terminal or in the chart, so
// none may hold a control character.
std::string_view textIn(JsonValue value, const Place& place) {
  if (value.kind() != JsonKind::string) refuse(place, "expected a string, found " + kindOf(value));
  const std::string_view out = value.text();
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
  return out;
}

std::string text(JsonValue value, const Place& place) {
  return std::string(textIn(value, place));
}

bool flag(JsonValue value, const Place& place) {
  if (value.kind() != JsonKind::boolean) {
    refuse(place, "expected true or false, found " + kindOf(value));
  }
  return value.node().truth;
}

// What a number in one place means, and the whole numbers it may be.
struct NumberRule {
  const char* meaning;
  std::int64_t least;
  std::int64_t most;
};

constexpr std::int64_t kLastTick = 100000;  // far beyond any run worth reading
constexpr NumberRule kTickCount{"the number of ticks", 1, kLastTick};
constexpr NumberRule kTick{"a tick", 1, kLastTick};
constexpr NumberRule kPedHandle{"a ped handle", std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max()};
constexpr NumberRule kKeyCode{"a key code", 0, std::numeric_limits<std::uint32_t>::max()};

std::int64_t wholeNumber(JsonValue value, const Place& place, const NumberRule& rule) {
  if (value.kind() == JsonKind::integer) {
    const std::int64_t number = value.node().integer;
    if (number >= rule.least && number <= rule.most) return number;
  }
  const std::string expected =
      std::string("expected ") + rule.meaning + " (a whole number), found ";
  std::string spelling;
  std::optional<WholeBounds> bounds;
  if (value.kind() == JsonKind::integer) {
    const std::int64_t number = value.node().integer;
    spelling = std::to_string(number);
    bounds = WholeBounds{number, number};
  } else if (value.kind() == JsonKind::number) {
    spelling = value.text();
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

int tickNumber(JsonValue value, const Place& place) {
  return static_cast<int>(wholeNumber(value, place, kTick));
}

sim::Handle handleNumber(JsonValue value, const Place& place) {
  return static_cast<sim::Handle>(wholeNumber(value, place, kPedHandle));
}

std::optional<JsonValue> member(JsonValue object, std::string_view key) {
  return memberOf(object, key);
}

// Everything checked so far, and where each name was declared.
struct Reading {
  Scenario& scenario;
  std::unordered_map<std::uint32_t, std::size_t> weaponPlaces;  // index under /weapons, by hash
  std::set<std::string, std::less<>> weaponNames;               // exact names known
  std::unordered_map<sim::Handle, std::size_t> pedPlaces;       // index under /peds
  int lastTick = 0;  // the file's own "ticks"; 0 when it gives none
};

void readWeapon(Reading& reading, JsonValue value, const Place& place) {
  DeclaredWeapon weapon;
  if (value.kind() == JsonKind::string) {
    weapon.name = text(value, place);
  } else {
    if (value.kind() != JsonKind::object) {
      refuse(place, "expected a weapon name or an object with \"name\" and \"valid\", found " +
                        kindOf(value));
    }
    object(value, place, {"name", "valid"});
    const auto name = member(value, "name");
    if (!name) refuse(place, "a weapon needs a \"name\"");
    weapon.name = text(*name, at(place, "name"));
    if (const auto valid = member(value, "valid")) weapon.valid = flag(*valid, at(place, "valid"));
  }
  if (weapon.name.empty()) refuse(place, "a weapon name cannot be empty");
  // The game tells weapons apart by a case-folding hash, so two spellings are one weapon.
  const std::uint32_t hash = sim::gameHash(weapon.name);
  if (auto it = reading.weaponPlaces.find(hash); it != reading.weaponPlaces.end()) {
    refuse(place, "weapon " + inQuotes(weapon.name) + " is already registered at " +
                      elementOf("/weapons", it->second) +
                      " (names differing only in letter case are one weapon)");
  }
  reading.weaponPlaces.emplace(hash, reading.scenario.weapons.size());
  reading.weaponNames.insert(weapon.name);
  reading.scenario.weapons.push_back(std::move(weapon));
}

std::string knownWeapon(const Reading& reading, JsonValue value, const Place& place) {
  const std::string_view name = textIn(value, place);
  if (reading.weaponNames.find(name) == reading.weaponNames.end()) {
    refuse(place, "unknown weapon " + inQuotes(name) + " (not registered under /weapons)");
  }
  return std::string(name);
}

void readPed(Reading& reading, JsonValue value, const Place& place) {
  object(
      value, place,
      {"handle", "name", "human", "components", "componentsReadyAt", "firstSlot", "fallbackSlot"});
  DeclaredPed ped;
  const auto handle = member(value, "handle");
  if (!handle) refuse(place, "a ped needs a \"handle\"");
  ped.handle = handleNumber(*handle, at(place, "handle"));
  if (ped.handle == 0) {
    refuse(at(place, "handle"), "handle 0 is the game's \"no entity\" and cannot be a ped's");
  }
  if (auto it = reading.pedPlaces.find(ped.handle); it != reading.pedPlaces.end()) {
    refuse(at(place, "handle"), "ped " + std::to_string(ped.handle) + " is already declared at " +
                                    elementOf("/peds", it->second));
  }
  reading.pedPlaces.emplace(ped.handle, reading.scenario.peds.size());
  if (const auto name = member(value, "name")) ped.name = text(*name, at(place, "name"));
  if (const auto human = member(value, "human")) ped.human = flag(*human, at(place, "human"));
  if (const auto components = member(value, "components")) {
    const Place list = at(place, "components");
    std::size_t index = 0;
    for (JsonValue component : array(*components, list)) {
      ped.components.push_back(text(component, at(list, index++)));
    }
  }
  if (const auto ready = member(value, "componentsReadyAt")) {
    ped.componentsReadyAt = tickNumber(*ready, at(place, "componentsReadyAt"));
  }
  if (const auto first = member(value, "firstSlot")) {
    ped.firstSlot = knownWeapon(reading, *first, at(place, "firstSlot"));
  }
  if (const auto fallback = member(value, "fallbackSlot")) {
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

sim::Handle declaredPed(const Reading& reading, JsonValue value, const Place& place) {
  const sim::Handle handle = handleNumber(value, place);
  if (handle == 0) refuse(place, "ped 0 is the game's \"no entity\", never a declared ped");
  if (reading.pedPlaces.count(handle) == 0) {
    refuse(place, "ped " + std::to_string(handle) + " is not declared under /peds");
  }
  return handle;
}

ScenarioEvent readEvent(const Reading& reading, JsonValue value, const Place& place) {
  object(value, place,
         {"tick", "appears", "dies", "vanishes", "listedTwice", "loses", "becomesPlayer",
          "keyPressed", "listingEmpty"});
  ScenarioEvent event;
  const auto tick = member(value, "tick");
  if (!tick) refuse(place, "an event needs a \"tick\"");
  event.tick = tickNumber(*tick, at(place, "tick"));
  // A run of the file's own length would never reach it.
  if (reading.lastTick != 0 && event.tick > reading.lastTick) {
    refuse(at(place, "tick"), "tick " + std::to_string(event.tick) +
                                  " is past the end of the run: /ticks is " +
                                  std::to_string(reading.lastTick));
  }

  const Verb* verb = nullptr;
  for (const Verb& candidate : kVerbs) {
    if (!member(value, candidate.key)) continue;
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
  const JsonValue argument = *member(value, verb->key);
  const Place where = at(place, verb->key);
  switch (event.kind) {
    case EventKind::loses: {
      object(argument, where, {"ped", "weapon"});
      const auto ped = member(argument, "ped");
      const auto weapon = member(argument, "weapon");
      if (!ped || !weapon) refuse(where, "\"loses\" needs a \"ped\" and a \"weapon\"");
      event.ped = declaredPed(reading, *ped, at(where, "ped"));
      event.weapon = knownWeapon(reading, *weapon, at(where, "weapon"));
      break;
    }
    case EventKind::keyPressed:
      event.key = static_cast<std::uint32_t>(wholeNumber(argument, where, kKeyCode));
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
void checkEventOrder(const Scenario& scenario, const std::vector<std::size_t>& indices) {
  std::unordered_set<sim::Handle> appearing;
  for (const ScenarioEvent& event : scenario.events) {
    if (event.kind == EventKind::appears) appearing.insert(event.ped);
  }
  std::unordered_set<sim::Handle> present;
  std::unordered_set<sim::Handle> dead;
  for (const DeclaredPed& ped : scenario.peds) {
    if (appearing.count(ped.handle) == 0) present.insert(ped.handle);
  }
  std::unordered_set<sim::Handle> appeared;
  std::unordered_set<int> emptyListings;
  std::map<int, std::size_t> duplicateListings;  // the first such event of each tick
  for (std::size_t i = 0; i < scenario.events.size(); ++i) {
    const ScenarioEvent& event = scenario.events[i];
    // Words are made only for a refusal.
    auto place = [&] { return elementOf("/events", indices[i]); };
    auto who = [&] { return "ped " + std::to_string(event.ped); };
    auto when = [&] { return " at tick " + std::to_string(event.tick); };
    if (event.kind == EventKind::keyPressed) continue;
    if (event.kind == EventKind::listingEmpty) {
      emptyListings.insert(event.tick);
      continue;
    }
    if (event.kind == EventKind::appears) {
      if (!appeared.insert(event.ped).second) refuse(place(), who() + " appears a second time");
      present.insert(event.ped);
      continue;
    }
    if (present.count(event.ped) == 0) {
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
        present.erase(event.ped);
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

void indexPeds(Scenario& scenario) {
  scenario.pedIndex.clear();
  for (std::size_t i = 0; i < scenario.peds.size(); ++i) {
    scenario.pedIndex.push_back(PedPosition{scenario.peds[i].handle, i});
  }
  std::sort(scenario.pedIndex.begin(), scenario.pedIndex.end(),
            [](const PedPosition& a, const PedPosition& b) { return a.handle < b.handle; });
}

void readScenario(JsonValue document, Scenario& scenario) {
  const Place top;
  object(document, top, {"title", "about", "ticks", "player", "weapons", "peds", "events"});
  Reading reading{scenario, {}, {}, {}, 0};
  if (const auto title = member(document, "title")) scenario.title = text(*title, at(top, "title"));
  if (const auto about = member(document, "about")) scenario.about = text(*about, at(top, "about"));
  if (const auto weapons = member(document, "weapons")) {
    const Place list = at(top, "weapons");
    std::size_t index = 0;
    for (JsonValue weapon : array(*weapons, list)) readWeapon(reading, weapon, at(list, index++));
  }
  if (const auto peds = member(document, "peds")) {
    const Place list = at(top, "peds");
    std::size_t index = 0;
    for (JsonValue ped : array(*peds, list)) readPed(reading, ped, at(list, index++));
  }
  indexPeds(scenario);
  if (const auto player = member(document, "player")) {
    scenario.player = declaredPed(reading, *player, at(top, "player"));
  }
  if (const auto ticks = member(document, "ticks")) {
    reading.lastTick = static_cast<int>(wholeNumber(*ticks, at(top, "ticks"), kTickCount));
  }

  std::vector<std::pair<ScenarioEvent, std::size_t>> events;  // with their index in the file
  if (const auto given = member(document, "events")) {
    const Place list = at(top, "events");
    for (JsonValue event : array(*given, list)) {
      events.emplace_back(readEvent(reading, event, at(list, events.size())), events.size());
    }
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const auto& a, const auto& b) { return a.first.tick < b.first.tick; });
  std::vector<std::size_t> indices;
  for (auto& [event, index] : events) {
    scenario.events.push_back(event);
    indices.push_back(index);
  }
  checkEventOrder(scenario, indices);

  // By default a run lasts until the tick after the last change is answered.
  int lastNamed = 0;
  for (const ScenarioEvent& event : scenario.events) lastNamed = std::max(lastNamed, event.tick);
  for (const DeclaredPed& ped : scenario.peds)
    lastNamed = std::max(lastNamed, ped.componentsReadyAt);
  scenario.ticks = reading.lastTick != 0 ? reading.lastTick : lastNamed + 2;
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
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, in);
    text.append(chunk, got);
    if (got < sizeof chunk) break;
  }
  if (std::ferror(in)) {
    error = file + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  if (text.size() > kMaxScenarioBytes) {
    error = file + ": larger than a scenario may be, " + sizeLimit() + "; not read";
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
    error = file + ": cannot be read: " + failure.message();
    return false;
  }
  const char* other = nullptr;
  switch (status.type()) {
    case fs::file_type::regular:
      break;
    case fs::file_type::directory:
      other = "a directory";
      break;
    case fs::file_type::fifo:
      other = "a FIFO (named pipe)";
      break;
    case fs::file_type::character:
    case fs::file_type::block:
      other = "a device";
      break;
    case fs::file_type::socket:
      other = "a socket";
      break;
    default:
      other = "of an unknown kind";
      break;
  }
  if (other != nullptr) {
    error = file + ": is " + other + ", not a regular file; only a file, or - for standard " +
            "input, is read";
    return false;
  }
  const std::uintmax_t size = fs::file_size(fs::path(file), failure);
  if (!failure && size > kMaxScenarioBytes) {
    error = file + ": " + bytes(size) + ", larger than a scenario may be, " + sizeLimit() +
            "; not read";
    return false;
  }
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) {
    error = file + ": cannot be read: " + std::strerror(errno);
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
  if (text.size() > kMaxScenarioBytes) {
    error = file + ": " + bytes(text.size()) + ", larger than a scenario may be, " + sizeLimit();
    return false;
  }
  try {
    JsonTree tree;
    JsonFault fault;
    if (!readJson(text, tree, fault)) {
      error = file + (fault.inText ? ":" : ": ") + fault.place + ": " + fault.what;
      return false;
    }
    Scenario read;
    read.file = file;
    readScenario(JsonValue{&tree, 0}, read);
    scenario = std::move(read);
    return true;
  } catch (const Refusal& refusal) {
    error = file + ": " + refusal.place + ": " + refusal.what;
  } catch (const std::bad_alloc&) {
    error = file + ": too large to check in the memory there is";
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

const DeclaredPed* findDeclaredPed(const Scenario& scenario, sim::Handle handle) {
  if (scenario.pedIndex.size() == scenario.peds.size()) {
    auto it = std::lower_bound(
        scenario.pedIndex.begin(), scenario.pedIndex.end(), handle,
        [](const PedPosition& entry, sim::Handle wanted) { return entry.handle < wanted; });
    if (it == scenario.pedIndex.end() || it->handle != handle) return nullptr;
    return &scenario.peds[it->position];
  }
  for (const DeclaredPed& ped : scenario.peds) {
    if (ped.handle == handle) return &ped;
  }
  return nullptr;
}

}  // namespace runner
