// The host's window thread beside its script: twinholster-trace.asi records the bundled town
// while a second thread hands the plugin's keyboard handler one numbered message after another
// throughout the run. Every line of the trace is whole; its calls are the host's log in order,
// the second thread's messages among them, each once and in the order they were sent; and the
// trace replayed with twinholster.asi plays to its end, with its own calls.
//   trace_keyboard_check <scenario file>
#include "boundary/host_types.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calls/call_line.h"
#include "runner/play.h"
#include "runner/player.h"
#include "runner/scenario.h"
#include "sim/simulator.h"
#include "tests/support/packed.h"
#include "tests/support/trace_body.h"
#include "tests/windows/expect.h"
#include "trace/trace_reader.h"

namespace {

using windows_check::expect;
namespace fs = std::filesystem;

constexpr std::int64_t kTicks = 400;
constexpr std::int64_t kKeysFrom = 2;  // the tick the second thread starts at ...
constexpr std::int64_t kKeysTo = 390;  // ... and the one it has stopped by
// Past the plugin's key table, so that the handler leaves the table alone: the second thread's
// messages tell themselves apart from the town's own by it.
constexpr std::uint32_t kFirstKey = 1000000;
// The second thread's messages come with the ticks, however the machine shares its cores: each
// tick from kKeysFrom on lets it send kKeysATick more, which it sends while the plugin plays the
// tick, and the next tick waits until they are sent (for kPatience at most, which the count
// below then reports). So the ring never fills, and every tick between has its messages.
constexpr std::uint32_t kKeysATick = 16;
constexpr DWORD kPatience = 10000;  // milliseconds

std::atomic<bool> stopKeys{false};
std::atomic<std::uint32_t> keysSent{0};
std::atomic<std::uint32_t> keysAllowed{0};
HANDLE keyboardThread = nullptr;

DWORD WINAPI sendKeys(void* handler) {
  const auto deliver = reinterpret_cast<KeyboardHandler>(handler);
  for (std::uint32_t n = 0; !stopKeys.load(std::memory_order_acquire);) {
    if (n == keysAllowed.load(std::memory_order_acquire)) {
      Sleep(0);
      continue;
    }
    deliver(kFirstKey + n, static_cast<WORD>(n), 0x2A, static_cast<BOOL>(n & 1), 0, 1, 0);
    keysSent.store(++n, std::memory_order_release);
  }
  return 0;
}

fs::path folderOfThisProgram() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return fs::path(path).parent_path();
}

std::set<fs::path> tracesIn(const fs::path& folder) {
  std::set<fs::path> traces;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("twinholster-trace-", 0) == 0 && entry.path().extension() == ".zst") {
      traces.insert(entry.path());
    }
  }
  return traces;
}

// The key a keyboardMessage line carries, or 0 for any other line.
std::uint64_t keyOf(const std::string& line) {
  const std::string call = "keyboardMessage(";
  const std::size_t at = line.find(call);
  return at == std::string::npos ? 0 : std::stoull(line.substr(at + call.size()));
}

}  // namespace

int main(int argc, char** argv) {
  runner::Scenario scenario;
  std::string error;
  if (argc != 2 || !runner::loadScenario(argv[1], scenario, error)) {
    expect(false, argc != 2 ? "usage: trace_keyboard_check <scenario file>" : error);
    return windows_check::finish();
  }
  const fs::path folder = folderOfThisProgram();
  const std::set<fs::path> before = tracesIn(folder);

  sim::resetSimulator();
  runner::stageScenario(scenario, sim::simulator());
  std::vector<std::string> log;
  sim::simulator().onCall = [&log](const calls::Call& call) {
    log.push_back(calls::formatLine(call));
  };
  sim::simulator().changes = [staged = sim::simulator().changes](sim::World& world,
                                                                 std::int64_t tick) {
    staged(world, tick);
    if (tick > kKeysFrom && tick < kKeysTo) {
      const DWORD since = GetTickCount();
      while (keysSent.load(std::memory_order_acquire) < keysAllowed.load() &&
             GetTickCount() - since < kPatience) {
        Sleep(1);
      }
    }
    if (tick >= kKeysFrom && tick < kKeysTo) keysAllowed.fetch_add(kKeysATick);
    if (tick == kKeysFrom) {
      keyboardThread = CreateThread(
          nullptr, 0, sendKeys, reinterpret_cast<void*>(sim::simulator().keyHandler), 0, nullptr);
      expect(keyboardThread != nullptr, "a second thread starts");
    } else if (tick == kKeysTo && keyboardThread != nullptr) {
      stopKeys.store(true, std::memory_order_release);
      WaitForSingleObject(keyboardThread, INFINITE);
      CloseHandle(keyboardThread);
      keyboardThread = nullptr;
    }
  };
  expect(runner::playPlugin(kTicks, error, "twinholster-trace.asi"),
         "twinholster-trace.asi plays: " + error);
  for (const std::string& fault : sim::simulator().faults) expect(false, "host fault: " + fault);
  sim::simulator().onCall = nullptr;
  const std::uint32_t sent = keysSent.load();
  const std::uint32_t least = kKeysATick * static_cast<std::uint32_t>(kKeysTo - kKeysFrom - 1);
  expect(sent >= least, "the second thread sent messages throughout: " + std::to_string(sent) +
                            ", not the " + std::to_string(least) + " the ticks let it send");

  std::vector<fs::path> made;
  for (const fs::path& file : tracesIn(folder)) {
    if (before.count(file) == 0) made.push_back(file);
  }
  expect(made.size() == 1, "one trace beside the .asi, not " + std::to_string(made.size()));
  if (made.size() != 1) return windows_check::finish();
  bool whole = false;
  const std::string text =
      twinholster::testing::decompressed(twinholster::testing::contentOf(made[0]), &whole);
  fs::remove(made[0]);
  expect(whole, "the trace is one zstd frame, whole");

  // Every line whole and in its tick, the recording closed by the unload.
  std::istringstream in(text);
  const trace::TraceCheck check = trace::checkTrace(in);
  expect(check.status == trace::ReadStatus::end,
         "the trace reads: " + trace::describeProblem("trace", check.problem));
  expect(check.ending.closed && check.ending.closing.reason == trace::EndReason::unloaded,
         "the trace ends with the unload's closing line");

  // The host's calls in their order, and the second thread's messages, each once, in theirs.
  const std::vector<std::string> body = twinholster::testing::bodyOf(text);
  std::vector<std::string> others;
  std::uint64_t nextKey = kFirstKey;
  bool inOrder = true;
  for (const std::string& line : body) {
    const std::uint64_t key = keyOf(line);
    if (key < kFirstKey) {
      others.push_back(line);
    } else {
      inOrder = inOrder && key == nextKey;
      ++nextKey;
    }
  }
  expect(inOrder, "the second thread's messages are in the order it sent them");
  expect(nextKey - kFirstKey == sent, "the trace holds all " + std::to_string(sent) +
                                          " of the second thread's messages, not " +
                                          std::to_string(nextKey - kFirstKey));
  expect(others == log, "the trace holds the host's calls, in their order");

  // Replayed with the plain build: the trace's own calls, to its end.
  std::vector<std::string> replayed;
  std::istringstream trace(text);
  const runner::PlayOutcome outcome = runner::replayHere(
      trace, check.ending.completeTicks,
      [&replayed](const calls::Call& call) { replayed.push_back(calls::formatLine(call)); });
  expect(outcome.played && !outcome.departure && !outcome.malformed,
         "the trace replays with twinholster.asi: " + outcome.error +
             calls::describeDeparture(outcome.departure) + outcome.problem.what);
  std::size_t same = 0;
  while (same < replayed.size() && same < body.size() && replayed[same] == body[same]) ++same;
  expect(replayed == body,
         "the replay's calls are the trace's, line for line: they part at the body's line " +
             std::to_string(same + 1) + " of " + std::to_string(body.size()) + ", trace " +
             (same < body.size() ? body[same] : "(its end)") + ", replay " +
             (same < replayed.size() ? replayed[same] : "(its end)"));
  return windows_check::finish();
}
