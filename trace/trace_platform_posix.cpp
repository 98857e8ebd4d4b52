// The recording layer's operating system off Windows: POSIX files in the folder the program
// chose, and a mutex.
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
pthread_mutex_t traceMutex = PTHREAD_MUTEX_INITIALIZER;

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
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,        local.tm_min,     local.tm_sec};
}

bool createBesideModule(const char* name, TraceFile& file) noexcept {
  char path[4096];
  const std::size_t folderLength = folder.size();
  std::size_t nameLength = 0;
  while (name[nameLength] != '\0') ++nameLength;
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
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

void closeFile(TraceFile& file) noexcept {
  if (file.handle >= 0) ::close(static_cast<int>(file.handle));
  file.handle = -1;
}

void lockTrace() noexcept {
  pthread_mutex_lock(&traceMutex);
}

void unlockTrace() noexcept {
  pthread_mutex_unlock(&traceMutex);
}

}  // namespace trace
