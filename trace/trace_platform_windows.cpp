// The recording layer's operating system in twinholster-trace.asi: the folder of the .asi from
// its own module, a new file there, writes, and a critical section. Only kernel32 is called;
// recordings begin and end in DllMain, where opening and writing files is allowed.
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

}  // namespace

LocalTime localTimeNow() noexcept {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

bool createBesideModule(const char* name, TraceFile& file) noexcept {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&createBesideModule), &module)) {
    return false;
  }
  const DWORD length = GetModuleFileNameW(module, path, kMaxPath);
  if (length == 0 || length >= kMaxPath) return false;
  DWORD folderEnd = length;
  while (folderEnd > 0 && path[folderEnd - 1] != L'\\' && path[folderEnd - 1] != L'/') --folderEnd;
  DWORD at = folderEnd;
  for (const char* c = name; *c != '\0'; ++c) {
    if (at + 1 >= kMaxPath) return false;
    path[at++] = static_cast<wchar_t>(static_cast<unsigned char>(*c));
  }
  path[at] = L'\0';
  // CREATE_NEW: an earlier trace is never overwritten. Others may read it while it grows.
  const HANDLE created = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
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
