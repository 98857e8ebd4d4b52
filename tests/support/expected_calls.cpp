/*
 * Builds the log lines a test expects by running the call sequences of plugin_calls against a
 * recorder in place of the host. The recorder turns each argument into a 64-bit word, and
 * calls::describeCall renders the result, so expected and logged lines share one formatter. Calls
 * that are not natives, such as the registrations and the script's wait, are filled in directly.
 * Functions returning a string give one line, those returning Calls a whole sequence in order.
 */
#include "tests/support/expected_calls.h"

#include <bit>

#include "calls/call_line.h"
#include "sim/game_hash.h"

namespace twinholster::testing {

Calls operator+(Calls first, const Calls& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace twinholster::testing

namespace twinholster::testing::expect {

std::string call(calls::CallKind which, const std::vector<std::uint64_t>& words,
                 const std::string& text) {
  calls::Call logged;
  logged.kind = which;
  // The context follows from the kind; registration() sets its own instead.
  logged.from = calls::homeOf(which);
  logged.setWords(words);
  logged.text = text;
  return calls::describeCall(logged);
}

namespace {

// The plugin's calls as the log describes them: each argument as its word, a pointer as given
// (the log records a text by its characters, an out-value by what the host wrote).
struct DescribedCalls {
  Calls described;

  // The arguments of one call in the making. There is a single text, so a second string argument
  // would replace the first, though each still adds its own word.
  struct Words {
    std::vector<std::uint64_t> words;
    std::string text;
    // Going through uint32_t zero-extends: -1 becomes 0x00000000FFFFFFFF, where a direct
    // conversion to 64 bits would set the upper half too.
    void add(std::int32_t value) { words.push_back(static_cast<std::uint32_t>(value)); }
    void add(std::uint32_t value) { words.push_back(value); }
    // The word holds the float's bit pattern, not its rounded value: 1.0f gives 0x3F800000.
    void add(float value) { words.push_back(std::bit_cast<std::uint32_t>(value)); }
    void add(const char* given) {
      // A pointer's word says only whether it was given, 1 or 0, because an address would make the
      // line differ between runs.
      words.push_back(given != nullptr ? 1 : 0);
      if (given != nullptr) text = given;
    }
    void add(const std::uint64_t* out) { words.push_back(out != nullptr ? 1 : 0); }
  };

  // The recorder's side of a call: the native is a template argument, so its kind is settled at
  // compile time.
  template <boundary::Native native, typename... Args>
  void make(Args... args) {
    Words made;
    (made.add(args), ...);
    described.push_back(call(calls::kindOf(native), made.words, made.text));
  }
};

template <typename Steps>
Calls described(Steps steps) {
  DescribedCalls calls;
  steps(calls);
  // A member is not moved implicitly on return, so without std::move the whole list would be
  // copied.
  return std::move(calls.described);
}

// The line of a single native call. front() needs at least one recorded call, so this suits only
// steps that make one.
template <boundary::Native native, typename... Args>
std::string one(Args... args) {
  return described([&](auto& calls) { plugin_calls::call<native>(calls, args...); }).front();
}

// A registration carries no words; what identifies it is that both module and handler are the
// plugin's own.
std::string registration(calls::CallKind which) {
  calls::Call logged;
  logged.kind = which;
  logged.from = calls::Context::loader;
  logged.module = calls::Identity::own;
  logged.handler = calls::Identity::own;
  return calls::describeCall(logged);
}

using boundary::Native;

}  // namespace

std::string scriptRegister() {
  return registration(calls::CallKind::scriptRegister);
}
std::string scriptUnregister() {
  return registration(calls::CallKind::scriptUnregister);
}
std::string keyboardHandlerRegister() {
  return registration(calls::CallKind::keyboardHandlerRegister);
}
std::string keyboardHandlerUnregister() {
  return registration(calls::CallKind::keyboardHandlerUnregister);
}
std::string scriptWait() {
  // The one word is the wait time asked for, zero.
  return call(calls::CallKind::scriptWait, {0});
}
std::string scriptStart() {
  return call(calls::CallKind::scriptStart);
}
std::string worldGetAllPeds() {
  return call(calls::CallKind::worldGetAllPeds, {1024});
}

std::string playerPed() {
  return one<Native::playerPed>();
}
std::string isEntityDead(std::int32_t ped) {
  return one<Native::isEntityDead>(ped);
}
std::string isPedHuman(std::int32_t ped) {
  return one<Native::isPedHuman>(ped);
}
std::string doesEntityExist(std::int32_t ped) {
  return one<Native::doesEntityExist>(ped);
}
std::string pedHasWeapon(std::int32_t ped, std::uint32_t weapon) {
  // The arguments beyond ped and weapon are left to armedCheck, so they are stated in one place;
  // slotQuery, dualSwitch and giveWeapon are used the same way below.
  return described([&](auto& calls) { plugin_calls::armedCheck(calls, ped, weapon); }).front();
}
std::string pedComponentsReady(std::int32_t ped) {
  return one<Native::pedComponentsReady>(ped);
}
std::string pedComponentCount(std::int32_t ped) {
  return one<Native::pedComponentCount>(ped);
}
std::string pedComponentAt(std::int32_t ped, std::int32_t index) {
  // The four out-pointers are logged as given, not by their addresses, which differ by run.
  std::uint64_t out[4] = {};
  return one<Native::pedComponentAt>(ped, index, &out[0], &out[1], &out[2], &out[3]);
}
std::string pedWeaponInSlot(std::int32_t ped, std::uint32_t slot) {
  return described([&](auto& calls) { plugin_calls::slotQuery(calls, ped, slot); }).front();
}
std::string weaponNameOf(std::uint32_t weapon, const std::string& /*answer*/) {
  // What the game answers is no part of the ask.
  return one<Native::weaponNameOf>(weapon);
}
std::string hashOfName(const std::string& name) {
  return one<Native::hashOfName>(name.c_str());
}
std::string isWeaponValid(std::uint32_t weapon) {
  return one<Native::isWeaponValid>(weapon);
}
std::string pedDualSwitch(std::int32_t ped) {
  return described([&](auto& calls) { plugin_calls::dualSwitch(calls, ped); }).front();
}
std::string giveWeaponToPed(std::int32_t ped, std::uint32_t weapon, std::int32_t attachPoint) {
  // The reason is passed as the hash of its name, worked out here with the simulator's own hash
  // function.
  const std::uint32_t addReason = sim::gameHash(plugin_calls::kAddReasonName);
  return described([&](auto& calls) {
           plugin_calls::giveWeapon(calls, ped, weapon, attachPoint, addReason);
         })
      .front();
}
std::string setPedAttribute(std::int32_t ped, std::int32_t attribute, std::int32_t value) {
  return one<Native::setPedAttribute>(ped, attribute, value);
}

Calls discoveryOf(std::int32_t ped, Listed outcome) {
  return described([&](auto& calls) { plugin_calls::discoveryOf(calls, ped, outcome); });
}

Calls dropCheck(std::int32_t ped) {
  return described([&](auto& calls) { plugin_calls::dropCheck(calls, ped); });
}

Calls holsterSearch(std::int32_t ped, int scanned) {
  return described([&](auto& calls) { plugin_calls::holsterSearch(calls, ped, scanned); });
}

// Translates the test's description into the one plugin_calls works from, deriving the hashes from
// the names so that the two cannot disagree. The C strings point into `a`, which outlives the
// recording; the lines returned hold their own copies.
Calls armingAttempt(const Attempt& a) {
  plugin_calls::Attempt attempt;
  attempt.ped = a.ped;
  // Only whether the first slot is empty matters to the sequence: 0 means empty, and any other
  // value is not passed on.
  attempt.firstSlotEmpty = a.firstSlotWeapon == 0;
  attempt.carried = a.carried;
  attempt.name = a.name.c_str();
  attempt.nameHash = sim::gameHash(a.name);
  attempt.counterpart = a.counterpart.c_str();
  attempt.counterpartHash = sim::gameHash(a.counterpart);
  attempt.counterpartValid = a.counterpartValid;
  attempt.nameValid = a.nameValid;
  attempt.addReason = sim::gameHash(plugin_calls::kAddReasonName);
  return described([&](auto& calls) { plugin_calls::armingAttempt(calls, attempt); });
}

}  // namespace twinholster::testing::expect
