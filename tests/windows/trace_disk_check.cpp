// What twinholster-trace.asi meets on the player's disk while it records, each in a game folder
// of its own under a work folder that trace_disk_check.cmake makes: a disk that fills up, a
// folder made read-only and a folder that vanishes in the middle of a run, and a game that exits
// without unloading the plugin. Whatever happens, the plugin asks the host exactly what
// twinholster.asi asks, and what reached the trace decodes to the calls up to where it stops.
//   trace_disk_check run <work folder>     the three folders, full, locked and vanished
//   trace_disk_check exit <work folder>    loads the .asi in exited, and exits with it loaded
//   trace_disk_check exited <work folder>  what the exit left in exited
// The work folder is named from this program's folder. For the folders that change mid-run this
// prints "lock NAME" or "vanish NAME" and waits until trace_disk_check.cmake's helper has done so.
#include "boundary/host_types.h"

#include <cstdio>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "calls/call_line.h"
#include "runner/player.h"
#include "runner/scenario.h"
#include "sim/simulator.h"
#include "sim/standin/host_table.h"
#include "tests/support/packed.h"
#include "tests/support/trace_body.h"
#include "tests/windows/expect.h"

namespace {

using windows_check::expect;

constexpr std::int64_t kFullTicks = 2000;  // far more than the full disk's room holds
constexpr std::int64_t kTicks = 300;
constexpr std::int64_t kChangeAt = 100;  // the tick a folder is locked or removed at

std::wstring widen(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

std::wstring folderOfThisProgram() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

// The recordings in a folder, with their paths.
std::vector<std::wstring> recordingsIn(const std::wstring& folder) {
  std::vector<std::wstring> found;
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileW((folder + L"\\twinholster-trace-*.txt.zst").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    found.push_back(folder + L"\\" + entry.cFileName);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return found;
}

std::string bytesOf(const std::wstring& file) {
  std::string bytes;
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return bytes;
  char buffer[1 << 16];
  DWORD read = 0;
  while (ReadFile(handle, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    bytes.append(buffer, read);
  }
  CloseHandle(handle);
  return bytes;
}

bool folderExists(const std::wstring& folder) {
  return GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool folderTakesFiles(const std::wstring& folder) {
  const std::wstring probe = folder + L"\\probe.txt";
  const HANDLE created = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) return false;
  CloseHandle(created);
  DeleteFileW(probe.c_str());
  return true;
}

// Asks the helper for a change to a folder and waits, up to half a minute, until it shows.
void askAndWait(const std::string& change, const std::string& name,
                bool (*done)(const std::wstring&), const std::wstring& folder) {
  std::printf("%s %s\n", change.c_str(), name.c_str());
  std::fflush(stdout);
  for (int waited = 0; waited < 3000 && !done(folder); ++waited) Sleep(10);
  expect(done(folder), name + ": the helper did " + change + " it");
}

std::vector<std::string> play(const runner::Scenario& town, std::int64_t ticks,
                              const std::string& plugin, std::int64_t changeAt = 0,
                              void (*change)() = nullptr) {
  sim::resetSimulator();
  runner::stageScenario(town, sim::simulator());
  std::vector<std::string> log;
  sim::simulator().onCall = [&log](const calls::Call& call) {
    log.push_back(calls::formatLine(call));
  };
  if (change != nullptr) {
    sim::simulator().changes = [staged = sim::simulator().changes, changeAt, change](
                                   sim::World& world, std::int64_t tick) {
      staged(world, tick);
      if (tick == changeAt) change();
    };
  }
  std::string error;
  expect(runner::playPlugin(ticks, error, plugin), plugin + " plays: " + error);
  for (const std::string& fault : sim::simulator().faults) {
    expect(false, plugin + ": host fault: " + fault);
  }
  sim::simulator().onCall = nullptr;
  return log;
}

// The one recording in a folder: its text a prefix of the log, of at least `atLeast` calls;
// whole and closed by the unload, or cut.
void checkRecording(const std::string& what, const std::wstring& folder,
                    const std::vector<std::string>& log, std::size_t atLeast, bool whole) {
  const std::vector<std::wstring> made = recordingsIn(folder);
  expect(made.size() == 1, what + ": one recording, not " + std::to_string(made.size()));
  if (made.size() != 1) return;
  bool ended = false;
  const std::string text = twinholster::testing::decompressed(bytesOf(made[0]), &ended);
  const std::vector<std::string> body = twinholster::testing::bodyOf(text);
  expect(body.size() >= atLeast && body.size() <= log.size() &&
             std::equal(body.begin(), body.end(), log.begin()),
         what + ": the recording holds the run's first " + std::to_string(body.size()) +
             " calls, of " + std::to_string(log.size()));
  expect(ended == whole, what + (whole ? ": the stream is whole" : ": the stream is cut"));
  expect((twinholster::testing::closingOf(text) == "end unloaded") == whole,
         what + (whole ? ": the unload closes it" : ": no closing line"));
}

std::wstring work;

void lockFolder() {
  askAndWait(
      "lock", "locked", [](const std::wstring& f) { return !folderTakesFiles(f); },
      work + L"\\locked");
}

void removeFolder() {
  askAndWait(
      "vanish", "vanished", [](const std::wstring& f) { return !folderExists(f); },
      work + L"\\vanished");
}

int run(const std::string& workName, const runner::Scenario& town) {
  const std::string plugin = "twinholster-trace.asi";
  const std::vector<std::string> full = play(town, kFullTicks, "twinholster.asi");

  // The disk fills up: the recording stops where a write fails, and what came before decodes.
  const std::vector<std::string> onFullDisk =
      play(town, kFullTicks, workName + "\\full\\" + plugin);
  expect(onFullDisk == full, "on a full disk the plugin asks what twinholster.asi asks");
  checkRecording("a full disk", work + L"\\full", onFullDisk, 2, false);

  const std::vector<std::string> reference = play(town, kTicks, "twinholster.asi");
  // The open file is written on: the recording goes on to its end.
  const std::vector<std::string> locked =
      play(town, kTicks, workName + "\\locked\\" + plugin, kChangeAt, lockFolder);
  expect(locked == reference,
         "in a folder made read-only mid-run the plugin asks what twinholster.asi asks");
  checkRecording("a folder made read-only mid-run", work + L"\\locked", locked, locked.size(),
                 true);

  const std::vector<std::string> vanished =
      play(town, kTicks, workName + "\\vanished\\" + plugin, kChangeAt, removeFolder);
  expect(vanished == reference,
         "in a folder that vanishes mid-run the plugin asks what twinholster.asi asks");
  return windows_check::finish();
}

template <typename Result, typename... Parameters>
Result ignored(Parameters...) {
  if constexpr (!std::is_void_v<Result>) return Result{};
}

KeyboardHandler registeredHandler = nullptr;

StandinHostTable stubHost() {
  StandinHostTable table = {
#define TWINHOLSTER_HOST_FUNCTION(name, decorated, result, parameters, arguments, record) ignored,
#include "boundary/host_functions.def"
  };
  table.keyboardHandlerRegister = [](KeyboardHandler handler) { registeredHandler = handler; };
  return table;
}

// A game that quits without unloading its plugins: the loader ends every other thread, the
// writer's with them, and then tells the .asi the process detaches.
int exitLoaded(const std::string& workName) {
  const std::wstring here = folderOfThisProgram();
  const HMODULE standin = LoadLibraryW((here + L"ScriptHookRDR2.dll").c_str());
  const auto install = standin == nullptr
                           ? nullptr
                           : reinterpret_cast<StandinInstall>(reinterpret_cast<void*>(
                                 GetProcAddress(standin, kStandinInstallExport)));
  if (install == nullptr) {
    std::fprintf(stderr, "FAILED: no stand-in ScriptHookRDR2.dll beside this program\n");
    return 1;
  }
  static const StandinHostTable table = stubHost();
  install(&table);
  const std::wstring plugin = here + widen(workName) + L"\\exited\\twinholster-trace.asi";
  if (LoadLibraryW(plugin.c_str()) == nullptr || registeredHandler == nullptr) {
    std::fprintf(stderr, "FAILED: twinholster-trace.asi does not load and register\n");
    return 1;
  }
  // The host's first call outside the loader starts the writer; the message waits for it.
  registeredHandler(65, 1, 0x1E, 0, 0, 0, 1);
  Sleep(100);
  ExitProcess(0);
}

int checkExited(const std::string& workName) {
  const std::wstring folder = folderOfThisProgram() + widen(workName) + L"\\exited";
  const std::vector<std::wstring> made = recordingsIn(folder);
  expect(made.size() == 1, "the exit left one recording, not " + std::to_string(made.size()));
  if (made.size() == 1) {
    bool whole = false;
    const std::string text = twinholster::testing::decompressed(bytesOf(made[0]), &whole);
    expect(whole, "the exit's recording is one zstd frame, whole");
    const std::vector<std::string> expected = {
        "tick 0  scriptRegister(own module)", "tick 0  keyboardHandlerRegister(own handler)",
        "tick 1  keyboardMessage(65, 1, 30, 0, 0, 0, 1)", "tick 1  scriptUnregister(own module)",
        "tick 1  keyboardHandlerUnregister(own handler)"};
    expect(twinholster::testing::bodyOf(text) == expected,
           "the exit's recording holds the load, the message and the unload the exit made");
    expect(twinholster::testing::closingOf(text) == "end unloaded",
           "the exit's recording is closed by the unload");
  }
  return windows_check::finish();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 3 ? argv[1] : "";
  if (argc < 3 || (mode != "run" && mode != "exit" && mode != "exited") ||
      (mode == "run" && argc != 4) || (mode != "run" && argc != 3)) {
    std::fprintf(stderr,
                 "usage: trace_disk_check run <work folder> <scenario file>\n"
                 "       trace_disk_check exit <work folder>\n"
                 "       trace_disk_check exited <work folder>\n");
    return 2;
  }
  work = folderOfThisProgram() + widen(argv[2]);
  if (mode == "exit") return exitLoaded(argv[2]);
  if (mode == "exited") return checkExited(argv[2]);
  runner::Scenario town;
  std::string error;
  if (!runner::loadScenario(argv[3], town, error)) {
    expect(false, error);
    return windows_check::finish();
  }
  return run(argv[2], town);
}
