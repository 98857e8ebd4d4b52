// The real twinholster.asi under Wine arms peds whose weapon names hold bytes from 0x80 on
// (0xFF is no UTF-8, which a scenario file cannot carry, so the world is built here): each name
// is asked for as the game gave it, and each ped is given the counterpart the rule gives.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "calls/printable.h"
#include "runner/player.h"
#include "sim/game_hash.h"
#include "sim/simulator.h"
#include "tests/support/outside_ascii_names.h"
#include "tests/windows/expect.h"

namespace {

using twinholster::testing::kOutsideAsciiNames;
using twinholster::testing::NameAndCounterpart;
using windows_check::expect;

constexpr sim::Handle kFirstPed = 100;

}  // namespace

int main() {
  sim::resetSimulator();
  sim::Simulator& host = sim::simulator();
  // One ped a name, wearing a belt and carrying the weapon of that name; both names are weapons.
  std::vector<std::string> expectedAsked;
  sim::Handle handle = kFirstPed;
  for (const NameAndCounterpart& row : kOutsideAsciiNames) {
    sim::SimPed ped;
    ped.handle = handle++;
    ped.components = {sim::gameHash("belt_mr1_002_holster")};
    ped.firstSlotWeapon = sim::addWeapon(host.world, row.name);
    sim::addWeapon(host.world, row.counterpart);
    sim::addPed(host.world, ped);
    expectedAsked.insert(expectedAsked.end(),
                         {std::string(row.name), std::string(row.counterpart)});
  }
  // The names whose hashes the plugin asks for, but the add reason of each give.
  std::vector<std::string> asked;
  host.onCall = [&asked](const calls::Call& call) {
    if (call.kind == calls::CallKind::hashOfName && call.text != "ADD_REASON_DEFAULT") {
      asked.emplace_back(call.text);
    }
  };

  std::string error;
  expect(runner::playPlugin(1, error), "the plugin loads, plays and unloads: " + error);
  for (const std::string& fault : host.faults) expect(false, "host fault: " + fault);

  expect(asked == expectedAsked, "each name and its counterpart are asked for byte for byte");
  if (asked != expectedAsked) {
    std::fprintf(stderr, "expected:\n");
    for (const std::string& name : expectedAsked) {
      std::fprintf(stderr, "  %s\n", calls::printable(name).c_str());
    }
    std::fprintf(stderr, "asked:\n");
    for (const std::string& name : asked) {
      std::fprintf(stderr, "  %s\n", calls::printable(name).c_str());
    }
  }
  handle = kFirstPed;
  for (const NameAndCounterpart& row : kOutsideAsciiNames) {
    const sim::SimPed* ped = sim::findPed(host.world, handle++);
    const std::string what = std::string("the ped whose weapon name ") + row.what + " (" +
                             calls::printable(row.name) + ") holds it at 2 and " +
                             calls::printable(row.counterpart) + " at 3";
    expect(ped != nullptr && ped->held.size() == 2 &&
               ped->held[0].weapon == sim::gameHash(row.name) && ped->held[0].attachPoint == 2 &&
               ped->held[1].weapon == sim::gameHash(row.counterpart) &&
               ped->held[1].attachPoint == 3,
           what);
  }
  std::printf("%zu peds armed with the counterparts of names outside ASCII\n",
              std::size(kOutsideAsciiNames));
  return windows_check::finish();
}
