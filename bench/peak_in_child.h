// The peak of resident memory a piece of work reaches, measured in a child process of its own:
// the child starts with this process's resident pages, gives the heap's free pages back first (the
// work would take them again without its resident memory growing, and be counted short), restarts
// its peak from there, and reports its result and its peak above where it started through a pipe.
#pragma once

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <type_traits>

namespace bench {

// Resident memory of this process, in bytes: now ("VmRSS:") or at its peak ("VmHWM:").
inline long long residentBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string name(field);
  while (std::getline(status, line)) {
    if (line.rfind(name, 0) == 0) return std::atoll(line.c_str() + name.size() + 1) * 1024;
  }
  return -1;
}

template <class Result>
struct InChild {
  bool ran = false;  // the child ran the work and reported
  Result result{};
  long long peak = 0;  // resident bytes above what the child started with
};

// `work` returns a Result that can be copied as bytes.
template <class Work>
auto peakInChild(Work work) -> InChild<decltype(work())> {
  using Result = decltype(work());
  static_assert(std::is_trivially_copyable_v<Result>, "the result crosses a pipe as bytes");
  InChild<Result> reported;
  int ends[2];
  if (::pipe(ends) != 0) return reported;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    ::malloc_trim(0);
    // The peak restarts from what the child holds now, not from the pages the trim gave back.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long long before = residentBytes("VmRSS:");
    InChild<Result> own;
    own.result = work();
    own.peak = residentBytes("VmHWM:") - before;
    own.ran = true;
    const bool sent = ::write(ends[1], &own, sizeof own) == static_cast<ssize_t>(sizeof own);
    ::_exit(sent ? 0 : 1);
  }
  ::close(ends[1]);
  if (child > 0 &&
      ::read(ends[0], &reported, sizeof reported) != static_cast<ssize_t>(sizeof reported)) {
    reported = InChild<Result>{};
  }
  ::close(ends[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  return reported;
}

}  // namespace bench
