// One call between the plugin and the host, as a typed record: which call, its argument words,
// the host's answer, and the strings, handles and out-values that passed. Pointers are recorded
// by what they point to, never by address, so two runs of one world record alike. The
// formatter here is the one place where a record becomes a line of text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

using Handle = std::int32_t;

enum class Call : std::uint8_t {
  // The host functions the plugin calls; a native is one record for its nativeInit, its
  // pushes and its nativeCall.
  scriptRegister,
  scriptUnregister,
  keyboardHandlerRegister,
  keyboardHandlerUnregister,
  scriptWait,
  worldGetAllPeds,
  // The host handing a keyboard message to the plugin's handler.
  keyboardMessage,
  // The game's natives.
  playerPed,
  isEntityDead,
  isPedHuman,
  doesEntityExist,
  pedHasWeapon,
  pedComponentsReady,
  pedComponentCount,
  pedComponentAt,
  pedWeaponInSlot,
  weaponNameOf,
  hashOfName,
  isWeaponValid,
  pedDualSwitch,
  giveWeaponToPed,
  setPedAttribute,
};

inline constexpr std::size_t kCallKinds = static_cast<std::size_t>(Call::setPedAttribute) + 1;

// The host function's or native's own name, as the log shows it.
const char* callName(Call call);
constexpr bool isNative(Call call) {
  return call >= Call::playerPed;
}

// Who was running when a call arrived; natives are only legal from the script.
enum class Context : std::uint8_t { outside, loader, script, keyboard };

// Whose module or handler a registration names: the plugin's own, as its loader got it and as
// it registered, or another.
enum class Identity : std::uint8_t { none, own, other };

inline constexpr std::size_t kMostWords = 16;  // giveWeaponToPed, the widest native, takes 13

struct LoggedCall {
  int tick = 0;  // the tick during which the call was made; 0 while loading
  Call call = Call::scriptWait;
  Context from = Context::outside;
  std::uint8_t wordCount = 0;
  std::array<std::uint64_t, kMostWords> words{};  // argument words; a pointer's word is 0
  // The whole result slot; for worldGetAllPeds the count returned, for weaponNameOf 1 when a
  // name came back and 0 for a null answer.
  std::uint64_t result = 0;
  std::string text;                    // hashOfName: the string read; weaponNameOf: the name
  std::vector<Handle> listed;          // worldGetAllPeds: the handles written, in order
  std::vector<Handle> beyondCapacity;  // ... and those the world holds that did not fit
  std::array<std::uint64_t, 4> out{};  // pedComponentAt: what it wrote through each out-pointer
  Identity module = Identity::none;    // scriptRegister, scriptUnregister
  std::uint64_t moduleAddress = 0;     // ... when it is another module
  Identity handler = Identity::none;   // keyboardHandlerRegister, keyboardHandlerUnregister

  std::span<const std::uint64_t> argumentWords() const { return {words.data(), wordCount}; }
  void setWords(std::span<const std::uint64_t> given);
  // A fresh record of that call, keeping the storage of its strings and handles for reuse.
  void restart(int atTick, Call which, Context caller);

  // Equal when every field that the call has is equal; words past wordCount do not count.
  bool operator==(const LoggedCall& other) const;
};

// Text from the plugin or the host (a weapon's name, a recorded string) as it may be shown on a
// terminal: control bytes, the quote and the backslash written as \xHH, \" and \\.
std::string printable(std::string_view text);

// name(words) "text": what the caller asked, without the host's answer.
std::string describeCall(const LoggedCall& call);
// One line of the full log, without its line end: the tick, the description and the answer.
void appendCall(std::string& out, const LoggedCall& call);
std::string formatCall(const LoggedCall& call);

}  // namespace sim
