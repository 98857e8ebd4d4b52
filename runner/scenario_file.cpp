// Reads a scenario file and checks every part of it before anything is staged: a file that is
// refused leaves nothing half-read behind. The schema is data: each record of the file has a
// table of rows (its keys, the shape and range of each value, the field it fills), and one small
// engine walks the tables as the parser hands over each part. What parts say of one another
// (weapon and ped names, who is in the world at a tick, the run's length) is checked once all is
// read, by hand, since it relates records the tables cannot see. docs/scenario-format.md is the
// format; places in messages are JSON pointers, or a line and column when the text is not JSON.
#include <algorithm>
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

// ---------------------------------------------------------------------------------------------
// Places and refusals.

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

std::string hex32(std::uint32_t value) {
  char out[12];
  std::snprintf(out, sizeof out, "0x%X", value);
  return out;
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

std::string listOf(std::span<const std::string_view> keys) {
  std::string out;
  for (std::string_view key : keys) out += (out.empty() ? "" : ", ") + std::string(key);
  return out;
}

std::string kindOf(const Json& value) {
  if (value.is_number() || isSpelledNumber(value)) return "a number";
  if (value.is_string()) return "a string";
  if (value.is_boolean()) return "true or false";
  if (value.is_null()) return "null";
  if (value.is_array()) return "an array";
  return "an object";
}

// ---------------------------------------------------------------------------------------------
// The shapes a value may have, each checked with the file's own words.

// What a number in one place means, and the whole numbers it may be.
struct Range {
  const char* meaning;
  std::int64_t least;
  std::int64_t most;
};

constexpr std::int64_t kInt32Least = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Most = std::numeric_limits<std::int32_t>::max();
constexpr Range kTickCount{"the number of ticks", 1, kLastTick};
constexpr Range kTick{"a tick", 1, kLastTick};
constexpr Range kPedHandle{"a ped handle", kInt32Least, kInt32Most};
constexpr Range kKeyCode{"a key code", 0, std::numeric_limits<std::uint32_t>::max()};
constexpr Range kRepeats{"a repeat count", 0, std::numeric_limits<std::uint16_t>::max()};
constexpr Range kScanCode{"a scan code", 0, std::numeric_limits<std::uint8_t>::max()};
constexpr Range kKeyFlag{"a key message's flag", kInt32Least, kInt32Most};
constexpr Range kCount{"a count", kInt32Least, kInt32Most};

std::int64_t wholeNumber(const Json& value, const Place& place, const Range& rule) {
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

// "0x" and one to eight hex digits, as a trace writes a hash (0x0 too).
std::optional<std::uint32_t> spelledHash(std::string_view text) {
  if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (const char c : text.substr(2)) {
    const int digit = std::isdigit(static_cast<unsigned char>(c))
                          ? c - '0'
                          : (std::isxdigit(static_cast<unsigned char>(c))
                                 ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                                 : -1);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}

std::uint32_t hashText(Json& value, const Place& place) {
  const std::string spelling = text(value, place);
  const std::optional<std::uint32_t> hash = spelledHash(spelling);
  if (!hash) {
    refuse(place,
           "expected a hash, \"0x\" and up to eight hex digits, found " + inQuotes(spelling));
  }
  return *hash;
}

// A group by its name, which the game hashes, or by its hash; "none" where no group may be.
std::uint32_t groupOf(Json& value, const Place& place, bool noneAllowed) {
  const std::string name = text(value, place);
  if (name == "none" && noneAllowed) return 0;
  if (const std::optional<std::uint32_t> hash = spelledHash(name)) return *hash;
  if (name.empty() || name == "none") {
    refuse(place, "expected a group's name (GROUP_REVOLVER) or its hash" +
                      std::string(noneAllowed ? ", or \"none\"" : "") + ", found " +
                      inQuotes(name));
  }
  return sim::gameHash(name);
}

// ---------------------------------------------------------------------------------------------
// The engine: a record's table of rows, walked over an object.

struct Reading;
// Whether the file said, before naming it, that its host hands out handle 0 as a ped's.
bool zeroHandles(const Reading& reading);

// One key of a record: how its value is read and which field it fills. Made by the templates
// below from the field and the value's shape, so that each row of a table is one line of data.
template <typename Record>
struct Row {
  std::string_view key;
  void (*read)(Reading&, Json&, const Place&, Record&) = nullptr;
  const char* missing = nullptr;  // when set, the key is required: the refusal when it is missing
  const char* retired = nullptr;  // a key no longer read: how to write it now
  std::uint32_t bit = 0;          // the PedKey it gives, in a change
};

template <typename Record>
using Rows = std::span<const Row<Record>>;

// The kinds of value a row may take, each with what it fills.
enum class Shape : std::uint8_t {
  text,       // a string with no control character
  flag,       // true or false
  whole,      // a whole number in the row's range
  ownHandle,  // a ped's own handle: 32 bits, not 0
  handle,     // a handle naming a ped: 32 bits, not 0
  hash,       // "0x" and up to eight hex digits
  group,      // a group's name or hash, or "none"
  weapon,     // a weapon's registered name, or its hash
};

template <typename Member>
void assign(Member& member, std::int64_t number) {
  if constexpr (std::is_same_v<Member, std::optional<std::int32_t>>) {
    member = static_cast<std::int32_t>(number);
  } else {
    member = static_cast<Member>(number);
  }
}

WeaponRef weaponRef(Json& value, const Place& place) {
  WeaponRef ref;
  ref.name = text(value, place);
  // An empty name is never a weapon's; whether a name is registered is asked once all is read.
  if (ref.name.empty()) refuse(place, "unknown weapon \"\" (not registered under /weapons)");
  return ref;
}

template <auto Member, Shape shape, const Range* range = nullptr>
void readInto(Reading& reading, Json& value, const Place& place, auto& record) {
  auto& member = record.*Member;
  if constexpr (shape == Shape::text) {
    member = text(value, place);
  } else if constexpr (shape == Shape::flag) {
    member = flag(value, place);
  } else if constexpr (shape == Shape::whole) {
    assign(member, wholeNumber(value, place, *range));
  } else if constexpr (shape == Shape::ownHandle || shape == Shape::handle) {
    member = static_cast<sim::Handle>(wholeNumber(value, place, kPedHandle));
    // Unless the file said first that its host hands handle 0 out (docs/scenario-format.md).
    if (member == 0 && !zeroHandles(reading)) {
      refuse(place, shape == Shape::ownHandle
                        ? "handle 0 is the game's \"no entity\" and cannot be a ped's"
                        : "ped 0 is the game's \"no entity\", never a declared ped");
    }
  } else if constexpr (shape == Shape::hash) {
    member = hashText(value, place);
  } else if constexpr (shape == Shape::group) {
    member = groupOf(value, place, true);
  } else if constexpr (shape == Shape::weapon) {
    member = weaponRef(value, place);
  }
}

template <typename Record, auto Member, Shape shape, const Range* range = nullptr>
constexpr Row<Record> row(std::string_view key, std::uint32_t bit = 0) {
  return Row<Record>{key, &readInto<Member, shape, range>, nullptr, nullptr, bit};
}

template <typename Record>
constexpr Row<Record> required(Row<Record> r, const char* missing) {
  r.missing = missing;
  return r;
}

template <typename Record>
constexpr Row<Record> retired(std::string_view key, const char* how) {
  return Row<Record>{key, nullptr, nullptr, how, 0};
}

template <typename Record>
std::vector<std::string_view> keysOf(Rows<Record> rows) {
  std::vector<std::string_view> keys;
  for (const Row<Record>& r : rows) {
    if (r.retired == nullptr) keys.push_back(r.key);
  }
  return keys;
}

template <typename Record>
const Row<Record>* rowFor(Rows<Record> rows, std::string_view key) {
  for (const Row<Record>& r : rows) {
    if (r.key == key) return &r;
  }
  return nullptr;
}

void refuseUnknownKey(const Place& place, std::string_view key,
                      std::span<const std::string_view> known) {
  refuse(at(place, key), "unknown key " + inQuotes(key) + " (known here: " + listOf(known) + ")");
}

Json* member(Json& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Reads an object by its rows, in the rows' order; returns the bits of the keys it gave.
template <typename Record>
std::uint32_t readRecord(Reading& reading, Json& value, const Place& place, Record& record,
                         Rows<Record> rows) {
  if (!value.is_object()) refuse(place, "expected an object, found " + kindOf(value));
  for (const auto& [key, given] : value.get_ref<Json::object_t&>()) {
    if (rowFor(rows, key) == nullptr) refuseUnknownKey(place, key, keysOf(rows));
  }
  std::uint32_t given = 0;
  for (const Row<Record>& r : rows) {
    Json* found = member(value, r.key);
    if (found == nullptr) {
      if (r.missing != nullptr) refuse(place, r.missing);
      continue;
    }
    if (r.retired != nullptr) {
      std::string how = r.retired;
      const std::string named = found->is_string() ? found->get<std::string>() : "WEAPON_...";
      const std::string weapon = shown(named, 80, calls::Quoting::bare);
      for (std::size_t mark = how.find('@'); mark != std::string::npos;
           mark = how.find('@', mark + weapon.size())) {
        how.replace(mark, 1, weapon);
      }
      refuse(at(place, r.key), "\"" + std::string(r.key) + "\" is no longer read: " + how);
    }
    r.read(reading, *found, at(place, r.key), record);
    given |= r.bit;
  }
  return given;
}

// A list of elements, each read by `element`, at most `most` of them.
template <typename Element>
std::vector<Element> readList(Reading& reading, Json& value, const Place& place, std::size_t most,
                              const char* beyond,
                              Element (*element)(Reading&, Json&, const Place&)) {
  if (!value.is_array()) refuse(place, "expected an array, found " + kindOf(value));
  Json::array_t& given = value.get_ref<Json::array_t&>();
  std::vector<Element> out;
  out.reserve(std::min(given.size(), most));
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (i == most) refuse(at(place, i), "beyond the " + std::to_string(most) + " " + beyond);
    out.push_back(element(reading, given[i], at(place, i)));
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// What the reading holds besides the scenario: where each name was declared.

struct Reading {
  Scenario& scenario;
  std::unordered_map<std::uint32_t, std::size_t> weaponPlaces;  // index under /weapons, by hash
  std::unordered_map<sim::Handle, std::size_t> pedPlaces;       // index under /peds
  // The names of weapons carried, each once.
  std::vector<std::string> names;
  std::unordered_map<std::string, std::uint32_t> nameIndex;
};

bool zeroHandles(const Reading& reading) {
  return reading.scenario.zeroHandle;
}

// ---------------------------------------------------------------------------------------------
// The tables.

// A component: its name, or its hash when the name is not known, and what the game writes
// beside it.
struct ComponentEntry {
  std::string name;
  std::uint32_t hash = 0;
  bool hashGiven = false;
  std::uint32_t albedo = sim::ComponentAssets{}.albedo;
  std::uint32_t normal = sim::ComponentAssets{}.normal;
  std::uint32_t material = sim::ComponentAssets{}.material;
};

std::uint64_t spellingKey(sim::Handle ped, std::uint32_t hash) {
  return std::uint64_t{static_cast<std::uint32_t>(ped)} << 32 | hash;
}

void readComponentHash(Reading&, Json& value, const Place& place, ComponentEntry& entry) {
  entry.hash = hashText(value, place);
  entry.hashGiven = true;
}

constexpr Row<ComponentEntry> kComponentRows[] = {
    row<ComponentEntry, &ComponentEntry::name, Shape::text>("name"),
    {"hash", &readComponentHash},
    row<ComponentEntry, &ComponentEntry::albedo, Shape::hash>("albedo"),
    row<ComponentEntry, &ComponentEntry::normal, Shape::hash>("normal"),
    row<ComponentEntry, &ComponentEntry::material, Shape::hash>("material"),
};

ComponentEntry readComponent(Reading& reading, Json& value, const Place& place);

void readComponents(Reading& reading, Json& value, const Place& place, DeclaredPed& ped) {
  std::vector<ComponentEntry> entries = readList<ComponentEntry>(
      reading, value, place, kMostComponents, "components a ped may wear", &readComponent);
  ped.components.clear();
  ped.componentAssets.clear();
  const sim::ComponentAssets plain;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ComponentEntry& entry = entries[i];
    ped.components.push_back(entry.hash);
    if (entry.albedo != plain.albedo || entry.normal != plain.normal ||
        entry.material != plain.material) {
      ped.componentAssets.resize(i + 1);
      ped.componentAssets[i] = sim::ComponentAssets{entry.albedo, entry.normal, entry.material};
    }
    if (entry.name.empty()) continue;
    Scenario& scenario = reading.scenario;
    const auto [named, fresh] = scenario.componentNames.emplace(entry.hash, entry.name);
    if (!fresh && named->second != entry.name) {
      scenario.componentSpellings.emplace(spellingKey(ped.handle, entry.hash), entry.name);
    }
  }
}

void readCarriedGroup(Reading&, Json& value, const Place& place, CarriedWeapon& carried) {
  carried.group = groupOf(value, place, false);
}

// A carried weapon's name stands once among the names read, whatever number of peds carry it.
void readCarriedWeapon(Reading& reading, Json& value, const Place& place, CarriedWeapon& carried) {
  std::string name = weaponRef(value, place).name;
  const auto [at, fresh] =
      reading.nameIndex.emplace(name, static_cast<std::uint32_t>(reading.names.size()));
  if (fresh) reading.names.push_back(std::move(name));
  carried.named = at->second + 1;
}

constexpr Row<CarriedWeapon> kCarriedRows[] = {
    {"weapon", &readCarriedWeapon, "a weapon carried needs its \"weapon\""},
    {"group", &readCarriedGroup},
};

CarriedWeapon readCarried(Reading& reading, Json& value, const Place& place) {
  CarriedWeapon carried;
  if (value.is_string()) {
    readCarriedWeapon(reading, value, place, carried);
  } else {
    readRecord<CarriedWeapon>(reading, value, place, carried, kCarriedRows);
  }
  return carried;
}

void readCarries(Reading& reading, Json& value, const Place& place, DeclaredPed& ped) {
  // The part's limit on values bounds the list.
  ped.carries = readList<CarriedWeapon>(reading, value, place, kMostComponents * 16,
                                        "weapons a ped may carry", &readCarried);
}

constexpr Range kComponentsCounted{"a component count", kInt32Least, kInt32Most};

constexpr const char* kNoSlots =
    "a ped carries its weapons, and the game answers a weapon group with the best it carries of "
    "that group: write \"carries\": [\"@\"], and file the weapon under its group in /weapons, "
    "{\"name\": \"@\", \"group\": \"GROUP_REVOLVER\"} (pistols: \"GROUP_PISTOL\")";

// The rows a ped shares with a change of it, in the order they are checked.
#define TWINHOLSTER_PED_ROWS                                                                       \
  row<DeclaredPed, &DeclaredPed::human, Shape::flag>("human", kHuman),                             \
      {"components", &readComponents, nullptr, nullptr, kComponents},                              \
      row<DeclaredPed, &DeclaredPed::componentsReadyAt, Shape::whole, &kTick>("componentsReadyAt", \
                                                                              kComponentsReadyAt), \
      row<DeclaredPed, &DeclaredPed::componentsReady, Shape::flag>("componentsReady",              \
                                                                   kComponentsReady),              \
      row<DeclaredPed, &DeclaredPed::componentCount, Shape::whole, &kComponentsCounted>(           \
          "componentCount", kComponentCount),                                                      \
      {"carries", &readCarries, nullptr, nullptr, kCarries},                                       \
      row<DeclaredPed, &DeclaredPed::refusesGives, Shape::flag>("refusesGives", kRefusesGives),    \
      retired<DeclaredPed>("firstSlot", kNoSlots), retired<DeclaredPed>("fallbackSlot", kNoSlots)

constexpr Row<DeclaredPed> kPedRows[] = {
    required(row<DeclaredPed, &DeclaredPed::handle, Shape::ownHandle>("handle"),
             "a ped needs a \"handle\""),
    row<DeclaredPed, &DeclaredPed::name, Shape::text>("name"),
    TWINHOLSTER_PED_ROWS,
};

// A change names its ped as "ped", and gives any of the other keys but the name.
constexpr Row<DeclaredPed> kChangeRows[] = {
    required(row<DeclaredPed, &DeclaredPed::handle, Shape::handle>("ped"),
             "\"changes\" needs the \"ped\" it changes"),
    TWINHOLSTER_PED_ROWS,
};
#undef TWINHOLSTER_PED_ROWS

constexpr Row<DeclaredWeapon> kWeaponRows[] = {
    row<DeclaredWeapon, &DeclaredWeapon::name, Shape::text>("name"),
    row<DeclaredWeapon, &DeclaredWeapon::hash, Shape::hash>("hash", 1),
    row<DeclaredWeapon, &DeclaredWeapon::valid, Shape::flag>("valid"),
    row<DeclaredWeapon, &DeclaredWeapon::group, Shape::group>("group"),
};

ComponentEntry readComponent(Reading& reading, Json& value, const Place& place) {
  ComponentEntry entry;
  if (value.is_string()) {
    entry.name = text(value, place);
  } else {
    // As files of a name per component were told.
    if (!value.is_object()) refuse(place, "expected a string, found " + kindOf(value));
    readRecord<ComponentEntry>(reading, value, place, entry, kComponentRows);
    const bool named = member(value, "name") != nullptr;
    if (named == entry.hashGiven) {
      refuse(place, named ? "a component is named by its \"name\" or its \"hash\", not both"
                          : "a component needs its \"name\" or its \"hash\"");
    }
  }
  if (!entry.hashGiven) entry.hash = sim::gameHash(entry.name);
  return entry;
}

// The key message's seven words, as the host hands them to the keyboard handler.
constexpr Row<sim::KeyMessage> kKeyMessageRows[] = {
    required(row<sim::KeyMessage, &sim::KeyMessage::key, Shape::whole, &kKeyCode>("key"),
             "a key message needs its \"key\""),
    row<sim::KeyMessage, &sim::KeyMessage::repeats, Shape::whole, &kRepeats>("repeats"),
    row<sim::KeyMessage, &sim::KeyMessage::scanCode, Shape::whole, &kScanCode>("scanCode"),
    row<sim::KeyMessage, &sim::KeyMessage::extended, Shape::whole, &kKeyFlag>("extended"),
    row<sim::KeyMessage, &sim::KeyMessage::withAlt, Shape::whole, &kKeyFlag>("withAlt"),
    row<sim::KeyMessage, &sim::KeyMessage::wasDown, Shape::whole, &kKeyFlag>("wasDown"),
    row<sim::KeyMessage, &sim::KeyMessage::isUp, Shape::whole, &kKeyFlag>("isUp"),
};

// A loss: the ped, then the weapon it no longer has.
struct Loss {
  sim::Handle ped = 0;
  WeaponRef weapon;
};
constexpr Row<Loss> kLossRows[] = {
    row<Loss, &Loss::ped, Shape::handle>("ped"),
    row<Loss, &Loss::weapon, Shape::weapon>("weapon"),
};

// The top object's members, each a part of its own; the lists' elements are read below.
constexpr Row<Scenario> kTopRows[] = {
    row<Scenario, &Scenario::title, Shape::text>("title"),
    row<Scenario, &Scenario::about, Shape::text>("about"),
    row<Scenario, &Scenario::fileTicks, Shape::whole, &kTickCount>("ticks"),
    row<Scenario, &Scenario::player, Shape::handle>("player"),
    row<Scenario, &Scenario::secondCopies, Shape::flag>("secondCopies"),
    row<Scenario, &Scenario::zeroHandle, Shape::flag>("zeroHandle"),
    {"weapons"},
    {"peds"},
    {"events"},
};

// ---------------------------------------------------------------------------------------------
// Events: a tick, and exactly one verb, each with its argument's shape.

struct Verb {
  std::string_view key;
  EventKind kind;
  bool namesPed;  // the value under its key names a ped (a `changes` names it inside)
  void (*read)(Reading&, Json&, const Place&, ScenarioEvent&);
};

void readPedNamed(Reading& reading, Json& value, const Place& place, ScenarioEvent& event) {
  readInto<&ScenarioEvent::ped, Shape::handle>(reading, value, place, event);
}

void readOnlyTrue(Reading&, Json& value, const Place& place, ScenarioEvent&) {
  if (!flag(value, place)) {
    refuse(place, "\"" + std::string(place.key) + "\" takes only true");
  }
}

template <typename Table, typename Item>
std::uint32_t into(Table& table, Item item) {
  table.push_back(std::move(item));
  return static_cast<std::uint32_t>(table.size() - 1);
}

void readAppears(Reading& reading, Json& value, const Place& place, ScenarioEvent& event) {
  if (!value.is_object()) return readPedNamed(reading, value, place, event);
  // A ped declared where it appears: one that comes into the world under a handle another had.
  Scenario& scenario = reading.scenario;
  if (scenario.peds.size() + scenario.comebacks.size() == kMostPeds) {
    refuse(place, "beyond the " + std::to_string(kMostPeds) + " peds a scenario may declare");
  }
  DeclaredPed ped;
  readRecord<DeclaredPed>(reading, value, place, ped, kPedRows);
  event.kind = EventKind::comesBack;
  event.ped = ped.handle;
  event.value = into(scenario.comebacks, std::move(ped));
}

void readLoses(Reading& reading, Json& value, const Place& place, ScenarioEvent& event) {
  Loss loss;
  readRecord<Loss>(reading, value, place, loss, kLossRows);
  if (member(value, "ped") == nullptr || member(value, "weapon") == nullptr) {
    refuse(place, "\"loses\" needs a \"ped\" and a \"weapon\"");
  }
  event.ped = loss.ped;
  event.value = into(reading.scenario.losses, std::move(loss.weapon));
}

void readKeyPressed(Reading&, Json& value, const Place& place, ScenarioEvent& event) {
  event.value = static_cast<std::uint32_t>(wholeNumber(value, place, kKeyCode));
}

void readKeyMessage(Reading& reading, Json& value, const Place& place, ScenarioEvent& event) {
  sim::KeyMessage message;
  readRecord<sim::KeyMessage>(reading, value, place, message, kKeyMessageRows);
  event.value = into(reading.scenario.keyMessages, message);
}

// Handles of any kind, 0 and strangers too: what the game may list or answer.
std::vector<sim::Handle> handles(Json& value, const Place& place) {
  if (!value.is_array()) refuse(place, "expected an array, found " + kindOf(value));
  std::vector<sim::Handle> out;
  Json::array_t& given = value.get_ref<Json::array_t&>();
  for (std::size_t i = 0; i < given.size(); ++i) {
    out.push_back(static_cast<sim::Handle>(wholeNumber(given[i], at(place, i), kPedHandle)));
  }
  return out;
}

void readListing(Reading& reading, Json& value, const Place& place, ScenarioEvent& event) {
  event.value = into(reading.scenario.handleLists, handles(value, place));
}

void readPlayerAnswers(Reading& reading, Json& value, const Place& place, ScenarioEvent& event) {
  std::vector<sim::Handle> answers = handles(value, place);
  if (answers.empty()) refuse(place, "\"playerAnswers\" needs at least one handle");
  event.value = into(reading.scenario.handleLists, std::move(answers));
}

void readListingCount(Reading&, Json& value, const Place& place, ScenarioEvent& event) {
  event.value = static_cast<std::uint32_t>(wholeNumber(value, place, kCount));
}

void readHighHalf(Reading&, Json& value, const Place& place, ScenarioEvent& event) {
  event.value = hashText(value, place);
}

void readNullNames(Reading&, Json& value, const Place& place, ScenarioEvent& event) {
  event.value = flag(value, place) ? 1 : 0;
}

void readChanges(Reading& reading, Json& value, const Place& place, ScenarioEvent& event) {
  PedChange change;
  change.given = readRecord<DeclaredPed>(reading, value, place, change.to, kChangeRows);
  if (change.given == 0) refuse(place, "\"changes\" needs at least one key of the ped to change");
  event.ped = change.to.handle;
  event.value = into(reading.scenario.changes, std::move(change));
}

// In the order of EventKind, and in the order messages list them.
constexpr Verb kVerbs[] = {
    {"appears", EventKind::appears, true, &readAppears},
    {"dies", EventKind::dies, true, &readPedNamed},
    {"vanishes", EventKind::vanishes, true, &readPedNamed},
    {"listedTwice", EventKind::listedTwice, true, &readPedNamed},
    {"loses", EventKind::loses, true, &readLoses},
    {"becomesPlayer", EventKind::becomesPlayer, true, &readPedNamed},
    {"keyPressed", EventKind::keyPressed, false, &readKeyPressed},
    {"listingEmpty", EventKind::listingEmpty, false, &readOnlyTrue},
    {"restartsScript", EventKind::restartsScript, false, &readOnlyTrue},
    {"keyMessage", EventKind::keyMessage, false, &readKeyMessage},
    {"listing", EventKind::listing, false, &readListing},
    {"listingCount", EventKind::listingCount, false, &readListingCount},
    {"playerAnswers", EventKind::playerAnswers, false, &readPlayerAnswers},
    {"highHalf", EventKind::highHalf, false, &readHighHalf},
    {"nullWeaponNames", EventKind::nullWeaponNames, false, &readNullNames},
    {"changes", EventKind::changes, true, &readChanges},
};

constexpr bool inKindOrder() {
  for (std::size_t i = 0; i < std::size(kVerbs); ++i) {
    if (static_cast<std::size_t>(kVerbs[i].kind) != i) return false;
  }
  return std::size(kVerbs) == static_cast<std::size_t>(EventKind::comesBack);
}
static_assert(inKindOrder(), "kVerbs is indexed by EventKind");

const Verb& verbOf(EventKind kind) {
  return kVerbs[static_cast<std::size_t>(kind == EventKind::comesBack ? EventKind::appears : kind)];
}

// An event's keys: its tick, then the verbs.
constexpr auto kEventKeys = [] {
  std::array<std::string_view, std::size(kVerbs) + 1> keys{"tick"};
  for (std::size_t i = 0; i < std::size(kVerbs); ++i) keys[i + 1] = kVerbs[i].key;
  return keys;
}();

// ---------------------------------------------------------------------------------------------
// The lists' elements, with what a table cannot say of them.

void readWeapon(Reading& reading, Json& value, const Place& place) {
  Scenario& scenario = reading.scenario;
  if (scenario.weapons.size() == kMostWeapons) {
    refuse(place,
           "beyond the " + std::to_string(kMostWeapons) + " weapons a scenario may register");
  }
  DeclaredWeapon weapon;
  bool hashGiven = false;
  if (value.is_string()) {
    weapon.name = text(value, place);
  } else {
    if (!value.is_object()) {
      refuse(place, "expected a weapon name or an object with \"name\" and \"valid\", found " +
                        kindOf(value));
    }
    hashGiven = readRecord<DeclaredWeapon>(reading, value, place, weapon, kWeaponRows) != 0;
    if (member(value, "name") == nullptr) refuse(place, "a weapon needs a \"name\"");
  }
  // A weapon given by its hash may answer any name, the empty one too.
  if (weapon.name.empty() && !hashGiven) refuse(place, "a weapon name cannot be empty");
  if (!hashGiven) weapon.hash = sim::gameHash(weapon.name);
  // The game tells weapons apart by a case-folding hash, so two spellings are one weapon.
  if (auto it = reading.weaponPlaces.find(weapon.hash); it != reading.weaponPlaces.end()) {
    const DeclaredWeapon& other = scenario.weapons[it->second];
    const std::string where = " is already registered at /weapons/" + std::to_string(it->second);
    if (hashGiven) refuse(at(place, "hash"), "the hash " + hex32(weapon.hash) + where);
    const bool sameLetters = std::equal(other.name.begin(), other.name.end(), weapon.name.begin(),
                                        weapon.name.end(), [](char a, char b) {
                                          return std::tolower(static_cast<unsigned char>(a)) ==
                                                 std::tolower(static_cast<unsigned char>(b));
                                        });
    refuse(place, "weapon " + inQuotes(weapon.name) + where +
                      (sameLetters ? " (names differing only in letter case are one weapon)"
                                   : " as " + inQuotes(other.name) +
                                         ", whose name the game hashes alike, so they are one "
                                         "weapon"));
  }
  reading.weaponPlaces.emplace(weapon.hash, scenario.weapons.size());
  scenario.weapons.push_back(std::move(weapon));
}

void readPed(Reading& reading, Json& value, const Place& place) {
  Scenario& scenario = reading.scenario;
  if (scenario.peds.size() + scenario.comebacks.size() == kMostPeds) {
    refuse(place, "beyond the " + std::to_string(kMostPeds) + " peds a scenario may declare");
  }
  DeclaredPed ped;
  readRecord<DeclaredPed>(reading, value, place, ped, kPedRows);
  if (auto it = reading.pedPlaces.find(ped.handle); it != reading.pedPlaces.end()) {
    refuse(at(place, "handle"), "ped " + std::to_string(ped.handle) +
                                    " is already declared at /peds/" + std::to_string(it->second));
  }
  reading.pedPlaces.emplace(ped.handle, scenario.peds.size());
  scenario.peds.push_back(std::move(ped));
}

void readEvent(Reading& reading, Json& value, const Place& place) {
  Scenario& scenario = reading.scenario;
  if (scenario.events.size() == kMostEvents) {
    refuse(place, "beyond the " + std::to_string(kMostEvents) + " events a scenario may hold");
  }
  if (!value.is_object()) refuse(place, "expected an object, found " + kindOf(value));
  for (const auto& [key, given] : value.get_ref<Json::object_t&>()) {
    if (std::find(kEventKeys.begin(), kEventKeys.end(), key) == kEventKeys.end()) {
      refuseUnknownKey(place, key, kEventKeys);
    }
  }
  ScenarioEvent event;
  const Json* tick = member(value, "tick");
  if (tick == nullptr) refuse(place, "an event needs a \"tick\"");
  event.tick = static_cast<int>(wholeNumber(*tick, at(place, "tick"), kTick));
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
    refuse(place, "an event needs one of " +
                      listOf(std::span<const std::string_view>(kEventKeys).subspan(1)));
  }
  event.kind = verb->kind;
  verb->read(reading, *member(value, verb->key), at(place, verb->key), event);
  // The host starts the script at the first tick whatever is asked.
  if (event.kind == EventKind::restartsScript && event.tick == 1) {
    refuse(at(place, "tick"), "the script starts at tick 1 anyway: a restart is for a later tick");
  }
  scenario.events.push_back(event);
}

// One part of the file as the parser hands it over: a member of the top object, or an element
// of one of its lists.
void readPart(Reading& reading, const JsonPart& part, Json& value) {
  const Place top;
  if (part.whole) refuse(top, "expected an object, found " + kindOf(value));
  const Row<Scenario>* r = rowFor<Scenario>(kTopRows, part.key);
  // The lists are known keys.
  if (r == nullptr) refuseUnknownKey(top, part.key, keysOf<Scenario>(kTopRows));
  const Place where = at(top, part.key);
  if (part.listed) {
    const Place element = at(where, part.index);
    if (part.key == "weapons") {
      readWeapon(reading, value, element);
    } else if (part.key == "peds") {
      readPed(reading, value, element);
    } else {
      readEvent(reading, value, element);
    }
  } else if (r->read != nullptr) {
    r->read(reading, value, where, reading.scenario);
  } else if (!value.is_array()) {
    refuse(where, "expected an array, found " + kindOf(value));  // a list given as no array
  }
}

// ---------------------------------------------------------------------------------------------
// What the parts say of one another, once all is read: hand-written, since each check relates
// records of different parts.

std::string elementOf(std::string_view list, std::size_t index) {
  return std::string(list) + "/" + std::to_string(index);
}

// The hash a weapon's name or spelled hash stands for, or a refusal.
struct WeaponNames {
  std::unordered_map<std::string, std::size_t> byName;  // index under /weapons; npos: two
  const Scenario& scenario;
  const std::vector<std::string>& names;  // of the weapons carried

  void resolve(WeaponRef& ref, const std::string& place) const {
    if (auto it = byName.find(ref.name); it != byName.end()) {
      if (it->second == std::string::npos) {
        refuse(place, "weapon " + inQuotes(ref.name) +
                          " names two weapons of /weapons: name it by its hash");
      }
      ref.hash = scenario.weapons[it->second].hash;
      return;
    }
    if (const std::optional<std::uint32_t> hash = spelledHash(ref.name)) {
      ref.hash = *hash;
      ref.name.clear();
      return;
    }
    refuse(place, "unknown weapon " + inQuotes(ref.name) + " (not registered under /weapons)");
  }
  void resolve(std::vector<CarriedWeapon>& carries, const std::string& place) const {
    for (std::size_t i = 0; i < carries.size(); ++i) {
      WeaponRef ref{names[carries[i].named - 1], 0};
      const std::string where = place + "/carries/" + std::to_string(i);
      resolve(ref, where);
      carries[i].weapon = ref.hash;
    }
  }
};

// Where the event at a file index stands, as a message names it.
std::string eventPlace(std::uint32_t index) {
  return elementOf("/events", index);
}

void checkNames(Scenario& scenario, const Reading& reading,
                const std::vector<std::uint32_t>& fileIndex) {
  std::unordered_set<sim::Handle> comebacks;
  for (const DeclaredPed& ped : scenario.comebacks) comebacks.insert(ped.handle);
  WeaponNames names{{}, scenario, reading.names};
  for (std::size_t i = 0; i < scenario.weapons.size(); ++i) {
    auto [it, fresh] = names.byName.emplace(scenario.weapons[i].name, i);
    if (!fresh) it->second = std::string::npos;
  }
  for (std::size_t i = 0; i < scenario.peds.size(); ++i) {
    names.resolve(scenario.peds[i].carries, elementOf("/peds", i));
  }
  if (scenario.player != 0 && reading.pedPlaces.count(scenario.player) == 0) {
    refuse("/player", "ped " + std::to_string(scenario.player) + " is not declared under /peds");
  }
  // Events in file order, as they stand in the text.
  std::vector<std::uint32_t> inFileOrder(scenario.events.size());
  for (std::uint32_t i = 0; i < fileIndex.size(); ++i) inFileOrder[fileIndex[i]] = i;
  for (const std::uint32_t at : inFileOrder) {
    const ScenarioEvent& event = scenario.events[at];
    const std::string place = eventPlace(fileIndex[at]);
    // A run of the file's own length would never reach it.
    if (scenario.fileTicks != 0 && event.tick > scenario.fileTicks) {
      refuse(place + "/tick", "tick " + std::to_string(event.tick) +
                                  " is past the end of the run: /ticks is " +
                                  std::to_string(scenario.fileTicks));
    }
    const Verb& verb = verbOf(event.kind);
    const std::string where = place + "/" + std::string(verb.key);
    if (event.kind == EventKind::comesBack) {
      names.resolve(scenario.comebacks[event.value].carries, where);
      continue;
    }
    if (!verb.namesPed) continue;
    const std::string ped = event.kind == EventKind::loses     ? where + "/ped"
                            : event.kind == EventKind::changes ? where + "/ped"
                                                               : where;
    // A ped that comes back is declared in its own event, and is named as any other after it;
    // the one an appears brings must stand under /peds.
    const bool declared = reading.pedPlaces.count(event.ped) != 0 ||
                          (event.kind != EventKind::appears && comebacks.count(event.ped) != 0);
    if (!declared) {
      refuse(ped, "ped " + std::to_string(event.ped) + " is not declared under /peds");
    }
    if (event.kind == EventKind::loses) {
      names.resolve(scenario.losses[event.value], where + "/weapon");
    } else if (event.kind == EventKind::changes) {
      names.resolve(scenario.changes[event.value].to.carries, where);
    }
  }
}

// Plays the events against who is in the world, so that an event about a ped that is not
// there (not yet appeared, vanished, already dead) is refused rather than quietly ignored.
void checkEventOrder(Scenario& scenario, const Reading& reading,
                     const std::vector<std::uint32_t>& fileIndex) {
  // A ped of /peds is in the world from the start unless it waits for its appearance.
  std::unordered_set<sim::Handle> waiting;
  for (const ScenarioEvent& event : scenario.events) {
    if (event.kind == EventKind::appears) waiting.insert(event.ped);
  }
  std::unordered_set<sim::Handle> present;
  for (const DeclaredPed& ped : scenario.peds) {
    if (waiting.count(ped.handle) == 0) present.insert(ped.handle);
  }
  std::unordered_set<sim::Handle> appeared;  // by an appears of a ped of /peds
  std::unordered_set<sim::Handle> vanished;  // and not come back
  std::unordered_set<sim::Handle> dead;      // the ped under the handle now
  // What a tick may hold once: its listing, its restart, its answers.
  std::map<std::pair<int, EventKind>, std::uint32_t> once;
  std::map<int, std::uint32_t> emptyListings;  // the first of each tick
  auto onlyOnce = [&](const ScenarioEvent& event, EventKind as, std::uint32_t index,
                      const char* what) {
    const auto [it, fresh] = once.emplace(std::make_pair(event.tick, as), index);
    if (!fresh) {
      refuse(eventPlace(index), std::string(what) + " at tick " + std::to_string(event.tick));
    }
  };
  std::map<int, std::uint32_t> duplicateListings;  // the first such event of each tick
  for (std::size_t i = 0; i < scenario.events.size(); ++i) {
    ScenarioEvent& event = scenario.events[i];
    const std::uint32_t index = fileIndex[i];
    auto who = [&] { return "ped " + std::to_string(event.ped); };
    auto when = [&] { return " at tick " + std::to_string(event.tick); };
    switch (event.kind) {
      case EventKind::restartsScript:
        // A second restart in a tick would start nothing more.
        onlyOnce(event, event.kind, index, "the script already starts afresh");
        continue;
      case EventKind::listingEmpty:
        emptyListings.emplace(event.tick, index);
        continue;
      case EventKind::listing:
        onlyOnce(event, event.kind, index, "the listing is already given");
        continue;
      case EventKind::listingCount:
        onlyOnce(event, event.kind, index, "the listing's count is already given");
        continue;
      case EventKind::playerAnswers:
        onlyOnce(event, event.kind, index, "playerPed's answers are already given");
        continue;
      case EventKind::highHalf:
        onlyOnce(event, event.kind, index, "the answers' high half is already given");
        continue;
      case EventKind::nullWeaponNames:
        onlyOnce(event, event.kind, index, "whether weapon names are null is already given");
        continue;
      case EventKind::keyPressed:
      case EventKind::keyMessage:
        continue;
      case EventKind::appears:
        if (!appeared.insert(event.ped).second)
          refuse(eventPlace(index), who() + " appears a second time");
        present.insert(event.ped);
        event.value = static_cast<std::uint32_t>(reading.pedPlaces.at(event.ped));
        continue;
      case EventKind::comesBack:
        if (present.count(event.ped) != 0) {
          refuse(eventPlace(index), who() + " is in the world" + when() +
                                        ": a handle comes back only after its ped vanished");
        }
        present.insert(event.ped);
        vanished.erase(event.ped);
        dead.erase(event.ped);
        continue;
      default:
        break;
    }
    if (present.count(event.ped) == 0) {
      refuse(eventPlace(index), who() + " is not in the world" + when() +
                                    (vanished.count(event.ped) == 0 ? " (it has not appeared yet)"
                                                                    : " (it has vanished)"));
    }
    switch (event.kind) {
      case EventKind::dies:
        if (!dead.insert(event.ped).second)
          refuse(eventPlace(index), who() + " is already dead" + when());
        break;
      case EventKind::vanishes:
        present.erase(event.ped);
        vanished.insert(event.ped);
        break;
      case EventKind::listedTwice:
        duplicateListings.emplace(event.tick, index);
        break;
      default:
        break;
    }
  }
  // A listing given whole, or empty, leaves nobody to list twice, and each says what the other
  // would not.
  for (const auto& [tick, index] : duplicateListings) {
    if (emptyListings.count(tick) != 0) {
      refuse(eventPlace(index), "tick " + std::to_string(tick) +
                                    " also has an empty listing, which lists nobody twice");
    }
    if (const auto listing = once.find({tick, EventKind::listing}); listing != once.end()) {
      refuse(eventPlace(index), "tick " + std::to_string(tick) +
                                    " also has a listing of its own, " +
                                    eventPlace(listing->second) + ", which lists whom it lists");
    }
  }
  for (const auto& [tick, index] : emptyListings) {
    if (const auto listing = once.find({tick, EventKind::listing}); listing != once.end()) {
      refuse(eventPlace(listing->second),
             "tick " + std::to_string(tick) + " also has an empty listing, " + eventPlace(index));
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
  for (std::uint32_t index : order) sorted.push_back(events[index]);
  events = std::move(sorted);
  return order;
}

// Once every part is read.
void finishReading(Reading& reading) {
  Scenario& scenario = reading.scenario;
  const std::vector<std::uint32_t> fileIndex = sortEvents(scenario);
  checkNames(scenario, reading, fileIndex);
  checkEventOrder(scenario, reading, fileIndex);

  // By default a run lasts until the tick after the last change is answered, and never past the
  // longest run.
  int lastNamed = 0;
  for (const ScenarioEvent& event : scenario.events) lastNamed = std::max(lastNamed, event.tick);
  for (const DeclaredPed& ped : scenario.peds) {
    lastNamed = std::max(lastNamed, ped.componentsReadyAt);
  }
  scenario.ticks =
      scenario.fileTicks != 0 ? scenario.fileTicks : std::min(kLastTick, lastNamed + 2);
}

// ---------------------------------------------------------------------------------------------
// The file itself.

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

const std::string* componentNameOf(const Scenario& scenario, sim::Handle ped, std::uint32_t hash) {
  if (!scenario.componentSpellings.empty()) {
    const auto own = scenario.componentSpellings.find(spellingKey(ped, hash));
    if (own != scenario.componentSpellings.end()) return &own->second;
  }
  const auto named = scenario.componentNames.find(hash);
  return named == scenario.componentNames.end() ? nullptr : &named->second;
}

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
    Reading reading{read, {}, {}, {}, {}};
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
