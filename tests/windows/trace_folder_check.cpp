// Where twinholster-trace.asi leaves its recording: beside itself in a game folder named outside
// ASCII; in %LOCALAPPDATA%\twinholster, made when missing, when the game folder cannot be
// written; nowhere when neither can be; and the plugin registers and unregisters all the same.
// A recording is a zstd frame, of which this reads no more than the header line.
// trace_folder_check.cmake makes the folder that cannot be written and runs this under Wine:
//   trace_folder_check <work folder> <its unwritable folder, or - when none could be made>
#include "boundary/host_types.h"

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "sim/standin/host_table.h"
#include "tests/windows/expect.h"
#include "trace/trace_text.h"

namespace {

using windows_check::expect;

// What the plugin asked of the host during one load and unload.
struct HostSeen {
  int scriptsRegistered = 0;
  int scriptsUnregistered = 0;
  int handlersRegistered = 0;
  int handlersUnregistered = 0;
  int otherCalls = 0;  // nothing else may be called without a script run
};
HostSeen seen;

template <typename Result, typename... Parameters>
Result otherCall(Parameters...) {
  ++seen.otherCalls;
  if constexpr (!std::is_void_v<Result>) return Result{};
}

StandinHostTable hostTable() {
  StandinHostTable table = {
#define TWINHOLSTER_HOST_FUNCTION(name, decorated, result, parameters, arguments, record) otherCall,
#include "boundary/host_functions.def"
  };
  table.scriptRegister = [](HINSTANCE, ScriptFunction) { ++seen.scriptsRegistered; };
  table.scriptUnregister = [](HINSTANCE) { ++seen.scriptsUnregistered; };
  table.keyboardHandlerRegister = [](KeyboardHandler) { ++seen.handlersRegistered; };
  table.keyboardHandlerUnregister = [](KeyboardHandler) { ++seen.handlersUnregistered; };
  return table;
}

// For messages: ASCII as it is, anything else as \uXXXX.
std::string narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
      out += escaped;
    }
  }
  return out;
}

std::wstring widen(const char* text) {
  std::wstring out;
  for (; *text != '\0'; ++text) out += static_cast<wchar_t>(static_cast<unsigned char>(*text));
  return out;
}

std::wstring folderOfThisProgram() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

bool isFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The names of the recordings in `folder`; none when there is no such folder.
std::set<std::wstring> recordingsIn(const std::wstring& folder) {
  std::set<std::wstring> names;
  if (folder.empty()) return names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((folder + L"\\twinholster-trace-*.txt.zst").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.insert(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// The first bytes of the text a recording's zstd frame holds, by the trace reader's decoding.
std::string firstBytes(const std::wstring& file, DWORD count) {
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::string bytes(1 << 16, '\0');
  DWORD read = 0;
  if (!ReadFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) read = 0;
  CloseHandle(handle);
  bytes.resize(read);
  std::stringbuf source(bytes, std::ios::in | std::ios::binary);
  trace::TraceText text(source);
  std::string first(count, '\0');
  first.resize(static_cast<std::size_t>(text.sgetn(first.data(), count)));
  return first;
}

enum class Lands { beside, fallback, nowhere };

struct Case {
  const char* what;
  bool locked;                  // the game folder is the one that cannot be written
  const wchar_t* gameFolder;    // under the work folder, when not locked
  const wchar_t* localAppData;  // under the work folder; null: no such variable
  bool appDataEndsInBackslash;
  Lands lands;
};

// Names outside ASCII: accented Latin, Cyrillic and CJK, as a player's folders may be named.
const Case kCases[] = {
    {"a writable game folder named outside ASCII", false, L"Spiele \u00e9\u00df \u042f \u65e5",
     L"AppData \u00fc", false, Lands::beside},
    // Most likely in the same second: the name taken beside the .asi is no reason to move.
    {"again, beside the first", false, L"Spiele \u00e9\u00df \u042f \u65e5", L"AppData \u00fc",
     false, Lands::beside},
    {"a game folder that cannot be written", true, nullptr, L"Profil \u00f1 \u0436", false,
     Lands::fallback},
    {"again, into the folder made the first time", true, nullptr, L"Profil \u00f1 \u0436", false,
     Lands::fallback},
    {"a LOCALAPPDATA that ends in a backslash", true, nullptr, L"Trailing \u00e5", true,
     Lands::fallback},
    {"no LOCALAPPDATA at all", true, nullptr, nullptr, false, Lands::nowhere},
    {"a LOCALAPPDATA where twinholster is a file", true, nullptr, L"Blocked \u00e7", false,
     Lands::nowhere},
};

struct Places {
  std::wstring game;
  std::wstring fallback;  // empty without LOCALAPPDATA
};

void playCase(const Case& row, const Places& places, const std::wstring& plugin) {
  const std::string what = std::string(row.what) + ": ";
  const std::set<std::wstring> beforeGame = recordingsIn(places.game);
  const std::set<std::wstring> beforeFallback = recordingsIn(places.fallback);

  seen = HostSeen{};
  const HMODULE loaded = LoadLibraryW((places.game + L"\\" + plugin).c_str());
  expect(loaded != nullptr,
         what + "twinholster-trace.asi loads (error " + std::to_string(GetLastError()) + ")");
  if (loaded == nullptr) return;
  expect(FreeLibrary(loaded) != 0, what + "twinholster-trace.asi unloads");
  expect(seen.scriptsRegistered == 1 && seen.handlersRegistered == 1 &&
             seen.scriptsUnregistered == 1 && seen.handlersUnregistered == 1 &&
             seen.otherCalls == 0,
         what + "the plugin registers and unregisters its script and handler as ever");

  std::vector<std::wstring> made;
  for (const std::wstring& name : recordingsIn(places.game)) {
    if (beforeGame.count(name) == 0) made.push_back(places.game + L"\\" + name);
  }
  const std::size_t madeBeside = made.size();
  for (const std::wstring& name : recordingsIn(places.fallback)) {
    if (beforeFallback.count(name) == 0) made.push_back(places.fallback + L"\\" + name);
  }
  switch (row.lands) {
    case Lands::beside:
      expect(madeBeside == 1 && made.size() == 1, what + "one new recording, beside the .asi");
      expect(!isFolder(places.fallback), what + "no folder is made in LOCALAPPDATA");
      break;
    case Lands::fallback:
      expect(madeBeside == 0 && made.size() == 1,
             what + "one new recording, in LOCALAPPDATA\\twinholster");
      break;
    case Lands::nowhere:
      expect(made.empty(), what + "no recording anywhere");
      break;
  }
  for (const std::wstring& file : made) {
    expect(firstBytes(file, 18) == "twinholster-trace ",
           what + narrow(file) + " begins with the recording's header");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: trace_folder_check <work folder> <unwritable folder or ->\n");
    return 2;
  }
  const std::wstring here = folderOfThisProgram();
  const std::wstring work = here + widen(argv[1]);
  const bool haveLocked = std::string(argv[2]) != "-";
  const std::wstring locked = here + widen(argv[2]);
  const std::wstring plugin = L"twinholster-trace.asi";

  const HMODULE standin = LoadLibraryW((here + L"ScriptHookRDR2.dll").c_str());
  const auto install = standin == nullptr
                           ? nullptr
                           : reinterpret_cast<StandinInstall>(reinterpret_cast<void*>(
                                 GetProcAddress(standin, kStandinInstallExport)));
  if (install == nullptr) {
    std::fprintf(stderr, "FAILED: no stand-in ScriptHookRDR2.dll beside this program\n");
    return 1;
  }
  const StandinHostTable table = hostTable();
  install(&table);

  if (haveLocked) {
    // The unwritable cases prove nothing unless Windows, too, refuses a new file there.
    const std::wstring probe = locked + L"\\probe.txt";
    const HANDLE created = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    expect(created == INVALID_HANDLE_VALUE, narrow(locked) + " cannot be written");
    if (created != INVALID_HANDLE_VALUE) {
      CloseHandle(created);
      DeleteFileW(probe.c_str());
    }
  }

  for (const Case& row : kCases) {
    if (row.locked && !haveLocked) continue;
    Places places;
    if (row.locked) {
      places.game = locked;
    } else {
      places.game = work + L"\\" + row.gameFolder;
      CreateDirectoryW(places.game.c_str(), nullptr);
      expect(CopyFileW((here + plugin).c_str(), (places.game + L"\\" + plugin).c_str(), FALSE),
             std::string(row.what) + ": the .asi is copied into the game folder");
    }
    if (row.localAppData != nullptr) {
      const std::wstring appData = work + L"\\" + row.localAppData;
      CreateDirectoryW(appData.c_str(), nullptr);
      places.fallback = appData + L"\\twinholster";
      if (row.lands == Lands::nowhere) {
        // A file where the folder would be made.
        const HANDLE blocker = CreateFileW(places.fallback.c_str(), GENERIC_WRITE, 0, nullptr,
                                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (blocker != INVALID_HANDLE_VALUE) CloseHandle(blocker);
      }
      const std::wstring value = row.appDataEndsInBackslash ? appData + L"\\" : appData;
      SetEnvironmentVariableW(L"LOCALAPPDATA", value.c_str());
    } else {
      SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    }
    playCase(row, places, plugin);
  }

  install(nullptr);
  FreeLibrary(standin);
  return windows_check::finish();
}
