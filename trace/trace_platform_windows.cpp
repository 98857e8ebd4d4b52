// The recording layer's operating system in twinholster-trace.asi: a new file in the folder of
// the .asi, or in %LOCALAPPDATA%\twinholster when that one cannot be written, writes, and the
// writer's thread. Only kernel32 and the C runtime's thread start are called; recordings begin
// and end in DllMain, where opening and writing files is allowed. Paths are UTF-16 throughout,
// so any folder name works.
#include <process.h>

#include "host/platform.h"
#include "trace/trace_platform.h"

namespace trace {

namespace {

// Longest path Windows allows, in UTF-16 units.
constexpr DWORD kMaxPath = 32768;
wchar_t path[kMaxPath];

// The writer's thread, and the events by which it says it has begun and finished.
void (*writerWork)() = nullptr;
HANDLE writerBegan = nullptr;
HANDLE writerFinished = nullptr;
HANDLE writerThread = nullptr;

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

void flushToDisk(TraceFile& file) noexcept {
  if (file.handle != -1) FlushFileBuffers(handleOf(file));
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

}  // namespace trace

// The writer's work, on its thread; hands the entry below the event that says it has finished.
extern "C" __attribute__((used)) HANDLE twinholsterRunWriter() {
  SetEvent(trace::writerBegan);
  trace::writerWork();
  return trace::writerFinished;
}

// The writer thread's entry. The unload waits for the finished event, and then the loader unmaps
// this module, so no instruction of it may run once the event is set: the entry ends by jumping
// to SetEvent, which returns straight to the C runtime's thread start. (Waiting for the thread
// itself would never end: a thread cannot exit while the loader, which the unload holds, runs.)
// NOLINTNEXTLINE(hicpp-no-assembler)
asm(".text\n"
    ".p2align 4\n"
    ".globl twinholsterWriterThread\n"
    ".def twinholsterWriterThread; .scl 2; .type 32; .endef\n"
    "twinholsterWriterThread:\n"
    ".seh_proc twinholsterWriterThread\n"
    "  subq $40, %rsp\n"
    ".seh_stackalloc 40\n"
    ".seh_endprologue\n"
    "  call twinholsterRunWriter\n"
    "  addq $40, %rsp\n"
    "  movq %rax, %rcx\n"
    "  rex64 jmp *__imp_SetEvent(%rip)\n"
    ".seh_endproc\n");
extern "C" unsigned __stdcall twinholsterWriterThread(void*);

namespace trace {

bool startWriter(void (*work)()) noexcept {
  writerWork = work;
  writerBegan = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  writerFinished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const std::uintptr_t started =
      writerBegan != nullptr && writerFinished != nullptr
          ? _beginthreadex(nullptr, 0, twinholsterWriterThread, nullptr, 0, nullptr)
          : 0;
  if (started == 0) {
    if (writerBegan != nullptr) CloseHandle(writerBegan);
    if (writerFinished != nullptr) CloseHandle(writerFinished);
    writerBegan = writerFinished = nullptr;
    return false;
  }
  writerThread = reinterpret_cast<HANDLE>(started);
  // Once begun, the thread no longer needs the loader: the unload can wait for it.
  HANDLE beganOrGone[] = {writerBegan, writerThread};
  WaitForMultipleObjects(2, beganOrGone, FALSE, INFINITE);
  CloseHandle(writerBegan);
  writerBegan = nullptr;
  return true;
}

WriterEnd awaitWriter() noexcept {
  HANDLE finishedOrGone[] = {writerFinished, writerThread};
  const DWORD which = WaitForMultipleObjects(2, finishedOrGone, FALSE, INFINITE);
  CloseHandle(writerFinished);
  CloseHandle(writerThread);
  writerFinished = writerThread = nullptr;
  return which == WAIT_OBJECT_0 ? WriterEnd::finished : WriterEnd::killed;
}

void waitAWhile() noexcept {
  Sleep(1);
}

// Nothing waits on the writer in the .asi.
void wakeWaiters() noexcept {}

std::uint64_t steadyMilliseconds() noexcept {
  return GetTickCount64();
}

}  // namespace trace
