// The recording layer's operating system off Windows: POSIX files in the folder the program
// chose, and the writer as a POSIX thread.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "trace/trace_folder.h"
#include "trace/trace_platform.h"

namespace trace {

namespace {

std::string folder = ".";
const void* ownModule = nullptr;

pthread_t writer;
void (*writerWork)() = nullptr;
// What waitAWhile waits on, and wakeWaiters wakes.
pthread_mutex_t waitMutex = PTHREAD_MUTEX_INITIALIZER;
// A wake is not remembered: one sent while nobody waits is lost, and the next wait ends at its
// timeout.
pthread_cond_t waitCondition = PTHREAD_COND_INITIALIZER;

void* runWriter(void*) {
  writerWork();
  return nullptr;
}

}  // namespace

void setTraceFolder(std::string chosen) {
  folder = std::move(chosen);
}

void setOwnModule(const void* module) {
  ownModule = module;
}

bool isOwnModule(const void* module) noexcept {
  return module == ownModule;
}

LocalTime localTimeNow() noexcept {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0, so 126 and 11 become 2026 and 12.
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,        local.tm_min,     local.tm_sec};
}

bool createBesideModule(const char* name, TraceFile& file) noexcept {
  char path[4096];
  const std::size_t folderLength = folder.size();
  std::size_t nameLength = 0;
  while (name[nameLength] != '\0') ++nameLength;
  // Room for the separator and the NUL: a folder of 4000 bytes takes a name of up to 94.
  if (folderLength + 1 + nameLength + 1 > sizeof path) return false;
  folder.copy(path, folderLength);
  path[folderLength] = '/';
  for (std::size_t i = 0; i <= nameLength; ++i) path[folderLength + 1 + i] = name[i];
  const int descriptor = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (descriptor < 0) return false;
  file.handle = descriptor;
  return true;
}

bool writeAll(TraceFile& file, const char* bytes, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t written = ::write(static_cast<int>(file.handle), bytes, size);
    // A signal before the first byte is no failure. A short write goes on with what is left: 600
    // of 1000 bytes taken leaves 400 for the next turn.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

void flushToDisk(TraceFile& file) noexcept {
  if (file.handle >= 0) ::fdatasync(static_cast<int>(file.handle));
}

void closeFile(TraceFile& file) noexcept {
  if (file.handle >= 0) ::close(static_cast<int>(file.handle));
  // Makes a second close do nothing, rather than close a descriptor reused since.
  file.handle = -1;
}

bool startWriter(void (*work)()) noexcept {
  // Set before the thread exists, since runWriter reads it at once.
  writerWork = work;
  return pthread_create(&writer, nullptr, runWriter, nullptr) == 0;
}

WriterEnd awaitWriter() noexcept {
  // Needs a successful startWriter before it, and just one join for each.
  pthread_join(writer, nullptr);
  return WriterEnd::finished;
}

void waitAWhile() noexcept {
  timespec until{};
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_nsec += 1000000;
  // pthread_cond_timedwait takes an absolute time and refuses nanoseconds of a full second or
  // more: 999500000 plus the millisecond becomes 500000 in the next second.
  if (until.tv_nsec >= 1000000000) {
    until.tv_nsec -= 1000000000;
    ++until.tv_sec;
  }
  pthread_mutex_lock(&waitMutex);
  // May return early, even without a wake, so the caller must look at its own state again.
  pthread_cond_timedwait(&waitCondition, &waitMutex, &until);
  pthread_mutex_unlock(&waitMutex);
}

void wakeWaiters() noexcept {
  pthread_mutex_lock(&waitMutex);
  pthread_cond_broadcast(&waitCondition);
  pthread_mutex_unlock(&waitMutex);
}

std::uint64_t steadyMilliseconds() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // 12 s and 345678901 ns give 12345.
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

}  // namespace trace
