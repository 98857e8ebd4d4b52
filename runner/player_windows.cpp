// The Windows player: hands this program's simulator to the stand-in ScriptHookRDR2.dll, loads
// twinholster.asi from this folder as the host's loader does, and runs the script on a fiber
// that every scriptWait switches back from, and a fresh fiber whenever the host starts the
// script again. Nothing throws: a thrown DLL leaks a TLS index.
#include "runner/player.h"

#include <string>

#include "boundary/host_types.h"
#include "sim/simulator.h"
#include "sim/standin/host_table.h"

namespace runner {

namespace {

struct Fibers {
  void* player = nullptr;  // the fiber playPlugin runs on
  void* script = nullptr;
  bool scriptReturned = false;
};

Fibers fibers;

const void* moduleContaining(const void* address) {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      static_cast<LPCWSTR>(address), &module);
  return module;
}

const void* moduleOfScript(sim::ScriptFunction script) {
  return moduleContaining(reinterpret_cast<const void*>(script));
}

// The yield: the player plays the next tick and switches back, or never resumes the script.
void playOnOtherFiber() {
  sim::Simulator& sim = sim::simulator();
  sim.context = sim::Context::outside;
  SwitchToFiber(fibers.player);
  sim.context = sim::Context::script;
}

const StandinHostTable kHostTable = {
#define TWINHOLSTER_HOST_FUNCTION(name, decorated, result, parameters, arguments, record) sim::name,
#include "boundary/host_functions.def"
};

void WINAPI runScript(void*) {
  sim::Simulator& sim = sim::simulator();
  const sim::ScriptFunction script = sim.script;
  sim::noteScriptStart();
  sim.context = sim::Context::script;
  script();
  // scriptMain never returns; if it did, ending the fiber would end the thread, so park here.
  sim.context = sim::Context::outside;
  sim::fault("the script returned");
  fibers.scriptReturned = true;
  for (;;) SwitchToFiber(fibers.player);
}

std::string withLastError(const std::string& what) {
  return what + " (error " + std::to_string(GetLastError()) + ")";
}

bool playScript(std::int64_t ticks, std::string& error) {
  sim::Simulator& sim = sim::simulator();
  if (sim.script == nullptr) {
    sim::fault("no script registered");
    return true;
  }
  sim.lastTick = sim.tick + ticks;
  if (!sim::advanceTick()) return true;

  fibers = Fibers{};
  fibers.player = ConvertThreadToFiber(nullptr);
  if (fibers.player == nullptr) {
    error = withLastError("cannot turn the player's thread into a fiber");
    return false;
  }
  sim.restartScript = false;
  fibers.script = CreateFiber(0, runScript, nullptr);
  if (fibers.script == nullptr) {
    error = withLastError("cannot create the script's fiber");
    ConvertFiberToThread();
    return false;
  }
  do {
    if (sim.restartScript) {
      // The host starts the script afresh on a new fiber; the call suspended in scriptWait is
      // never resumed and its stack dropped without unwinding.
      sim.restartScript = false;
      DeleteFiber(fibers.script);
      fibers.script = CreateFiber(0, runScript, nullptr);
      if (fibers.script == nullptr) {
        error = withLastError("cannot create the script's fiber");
        ConvertFiberToThread();
        return false;
      }
    }
    SwitchToFiber(fibers.script);
  } while (!fibers.scriptReturned && sim::advanceTick());
  // The script stays suspended in its last scriptWait: its stack goes without unwinding, as a
  // host drops a script it no longer runs.
  DeleteFiber(fibers.script);
  ConvertFiberToThread();
  fibers = Fibers{};
  return true;
}

std::wstring folderOfThisProgram() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

// Windows refuses a DLL with an import it cannot find, but Wine binds it to a stub that fails
// only when called. So the loaded plugin's import table is held against the exports, as
// Windows would have done; returns the first import that does not resolve.
std::string unresolvedImport(HMODULE module) {
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.Size == 0) return {};
  for (auto* library =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       library->Name != 0; ++library) {
    const char* libraryName = reinterpret_cast<const char*>(base + library->Name);
    const HMODULE exporter = GetModuleHandleA(libraryName);
    const auto* wanted =
        reinterpret_cast<const IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
    const auto* bound = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + library->FirstThunk);
    for (; wanted->u1.AddressOfData != 0; ++wanted, ++bound) {
      std::string name;
      FARPROC exported = nullptr;
      if (IMAGE_SNAP_BY_ORDINAL(wanted->u1.Ordinal)) {
        const auto ordinal = static_cast<WORD>(IMAGE_ORDINAL(wanted->u1.Ordinal));
        name = "ordinal " + std::to_string(ordinal);
        if (exporter != nullptr) exported = GetProcAddress(exporter, MAKEINTRESOURCEA(ordinal));
      } else {
        name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + wanted->u1.AddressOfData)->Name;
        if (exporter != nullptr) exported = GetProcAddress(exporter, name.c_str());
      }
      if (exported == nullptr || reinterpret_cast<ULONGLONG>(exported) != bound->u1.Function) {
        return name + " from " + libraryName;
      }
    }
  }
  return {};
}

// Loading and unloading run DllMain, which may only register and unregister.
template <typename Load>
auto asLoader(Load&& load) {
  sim::Simulator& sim = sim::simulator();
  const calls::Context previous = sim.context;
  sim.context = sim::Context::loader;
  auto result = load();
  sim.context = previous;
  return result;
}

bool playLoadedStandin(StandinInstall install, const std::wstring& folder, std::int64_t ticks,
                       const std::string& pluginFile, std::string& error) {
  sim::Simulator& sim = sim::simulator();
  install(&kHostTable);
  sim.expectedModule = nullptr;
  sim.moduleOfScript = moduleOfScript;
  sim.yield = playOnOtherFiber;
  // File names of the build are plain ASCII.
  const std::wstring path = folder + std::wstring(pluginFile.begin(), pluginFile.end());
  HMODULE plugin = asLoader([&] { return LoadLibraryW(path.c_str()); });
  if (plugin == nullptr) {
    error = withLastError("cannot load " + pluginFile);
    install(nullptr);
    return false;
  }
  if (const std::string missing = unresolvedImport(plugin); !missing.empty()) {
    error = pluginFile + " imports " + missing + ", which is not there";
    asLoader([&] { return FreeLibrary(plugin); });
    install(nullptr);
    return false;
  }
  if (sim.script != nullptr && sim.registeredModule != plugin) {
    sim::fault("scriptRegister was given a handle other than the one LoadLibraryW returned");
  }
  sim.expectedModule = plugin;

  bool played = playScript(ticks, error);
  if (!asLoader([&] { return FreeLibrary(plugin); })) {
    if (played) error = withLastError("cannot unload " + pluginFile);
    played = false;
  }
  if (sim.script != nullptr || sim.keyHandler != nullptr) {
    sim::fault("the plugin is still registered after unloading");
  }
  install(nullptr);
  return played;
}

}  // namespace

bool playPlugin(std::int64_t ticks, std::string& error, const std::string& pluginFile) {
  const std::wstring folder = folderOfThisProgram();
  HMODULE standin = LoadLibraryW((folder + L"ScriptHookRDR2.dll").c_str());
  if (standin == nullptr) {
    error = withLastError("cannot load the stand-in ScriptHookRDR2.dll");
    return false;
  }
  const auto install = reinterpret_cast<StandinInstall>(
      reinterpret_cast<void*>(GetProcAddress(standin, kStandinInstallExport)));
  bool played = false;
  if (install == nullptr) {
    error = "the ScriptHookRDR2.dll beside this program is not the stand-in";
  } else {
    played = playLoadedStandin(install, folder, ticks, pluginFile, error);
  }
  FreeLibrary(standin);
  return played;
}

}  // namespace runner
