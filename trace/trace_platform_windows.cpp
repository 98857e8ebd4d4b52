// The recording layer's operating system in twinholster-trace.asi: a new file in the folder of
// the .asi, or in %LOCALAPPDATA%\twinholster when that one cannot be written, writes, and a
// critical section. Only kernel32 is called; recordings begin and end in DllMain, where opening
// and writing files is allowed. Paths are UTF-16 throughout, so any folder name works.
#include "host/platform.h"
#include "trace/trace_platform.h"

namespace trace {

namespace {

// Longest path Windows allows, in UTF-16 units.
constexpr DWORD kMaxPath = 32768;
wchar_t path[kMaxPath];

// Lives as long as the .asi: a keyboard message may still be on its way on another thread
// while the plugin unloads.
struct TraceLock {
  CRITICAL_SECTION section;
  TraceLock() { InitializeCriticalSection(&section); }
  ~TraceLock() { DeleteCriticalSection(&section); }
  TraceLock(const TraceLock&) = delete;
  TraceLock& operator=(const TraceLock&) = delete;
};
TraceLock traceLock;

HANDLE handleOf(const TraceFile& file) {
  return reinterpret_cast<HANDLE>(file.handle);
}

// Appends the plain ASCII `name` to the path that ends at `at`; false when it does not fit.
bool appendName(DWORD at, const char* name) {
  for (const char* c = name; *c != '\0'; ++c) {
    if (at + 1 >= kMaxPath) return false;
    path[at++] = static_cast<wchar_t>(static_cast<unsigned char>(*c));
  }
  path[at] = L'\0';
  return true;
}

// CREATE_NEW: an earlier trace is never overwritten. Others may read it while it grows.
HANDLE createNew() {
  return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The length of the folder of this .asi in `path`, up to and with its last separator; 0 when
// Windows does not say.
DWORD moduleFolder() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&moduleFolder), &module)) {
    return 0;
  }
  const DWORD length = GetModuleFileNameW(module, path, kMaxPath);
  if (length == 0 || length >= kMaxPath) return 0;
  DWORD folderEnd = length;
  while (folderEnd > 0 && path[folderEnd - 1] != L'\\' && path[folderEnd - 1] != L'/') --folderEnd;
  return folderEnd;
}

// %LOCALAPPDATA%\twinholster\ in `path`, made if it is missing; its length, or 0 when there is
// no such variable or the folder cannot be made.
DWORD fallbackFolder() {
  constexpr wchar_t kOwnFolder[] = L"\\twinholster";
  constexpr DWORD kOwnLength = sizeof kOwnFolder / sizeof kOwnFolder[0] - 1;
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", path, kMaxPath);
  if (length == 0 || length + kOwnLength + 1 >= kMaxPath) return 0;
  DWORD at = length;
  if (path[at - 1] == L'\\' || path[at - 1] == L'/') --at;
  for (DWORD i = 0; i <= kOwnLength; ++i) path[at + i] = kOwnFolder[i];
  at += kOwnLength;
  // Made once; afterwards it is there, which is as good.
  if (!CreateDirectoryW(path, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return 0;
  path[at++] = L'\\';
  path[at] = L'\0';
  return at;
}

}  // namespace

LocalTime localTimeNow() noexcept {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

// Beside the module first, where a player looks. A game folder under Program Files often
// cannot be written; then the player's own folder. A name that exists already is no reason to
// move: the recorder tries the next name in the same folder.
bool createBesideModule(const char* name, TraceFile& file) noexcept {
  HANDLE created = INVALID_HANDLE_VALUE;
  const DWORD beside = moduleFolder();
  if (beside != 0 && appendName(beside, name)) {
    created = createNew();
    if (created == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) return false;
  }
  if (created == INVALID_HANDLE_VALUE) {
    const DWORD fallback = fallbackFolder();
    if (fallback == 0 || !appendName(fallback, name)) return false;
    created = createNew();
  }
  if (created == INVALID_HANDLE_VALUE) return false;
  file.handle = reinterpret_cast<std::intptr_t>(created);
  return true;
}

bool writeAll(TraceFile& file, const char* bytes, std::size_t size) noexcept {
  while (size > 0) {
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handleOf(file), bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

void closeFile(TraceFile& file) noexcept {
  if (file.handle != -1) CloseHandle(handleOf(file));
  file.handle = -1;
}

bool isOwnModule(const void* module) noexcept {
  HMODULE own = nullptr;
  return GetModuleHandleExW(
             GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
             reinterpret_cast<LPCWSTR>(&isOwnModule), &own) &&
         static_cast<const void*>(own) == module;
}

void lockTrace() noexcept {
  EnterCriticalSection(&traceLock.section);
}

void unlockTrace() noexcept {
  LeaveCriticalSection(&traceLock.section);
}

}  // namespace trace
