// Plays a scenario with twinholster.asi under Wine: the Windows player is started with the
// private prefix and quiet settings the Windows checks use, gets the scenario's text on its
// standard input, and streams every call back as the run goes.
// Started with posix_spawn, the C library's own: the one packaged alternative, Debian's
// Boost.Process 1.74, would bring Boost.Filesystem and a SIGCHLD handling of its own for what is
// two pipes, an environment and a wait.
#include "runner/wine_play.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <thread>

#include "calls/call_frames.h"
#include "runner/shown_text.h"
#include "runner/wine_environment.h"

extern char** environ;

namespace runner {

namespace {

constexpr const char* kWindowsPlayer = "twinholster_wine_player.exe";
// Written into a prefix once a run of ours has set it up to the end.
constexpr const char* kPrefixReady = "twinholster-prefix-ready";

// Everything of ours wins over the caller's: a stray WINEPREFIX must not pick another prefix.
std::vector<std::string> wineEnvironment() {
  const std::vector<std::string> ours(std::begin(kWineEnvironment), std::end(kWineEnvironment));
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    bool replaced = false;
    for (const std::string& mine : ours) {
      const std::string name = mine.substr(0, mine.find('=') + 1);
      replaced = replaced || variable.rfind(name, 0) == 0;
    }
    if (!replaced) env.push_back(variable);
  }
  env.insert(env.end(), ours.begin(), ours.end());
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

std::string failure(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

struct Child {
  pid_t pid = -1;
  std::string error;
};

// Starts a program; with pipes given, its standard input and output are them, and with quiet
// its standard output and error go nowhere.
Child start(std::vector<std::string> argv, std::vector<std::string> env, const int* input,
            const int* output, bool quiet) {
  std::vector<char*> argvPointers = pointers(argv);
  std::vector<char*> envPointers = pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input != nullptr) posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  if (output != nullptr) posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  Child child;
  const int failed = posix_spawnp(&child.pid, argv[0].c_str(), &actions, nullptr,
                                  argvPointers.data(), envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    child.pid = -1;
    child.error = "cannot start " + shownPath(argv[0]) + ": " + std::strerror(failed) +
                  " (tools/setup installs Wine)";
  }
  return child;
}

// The child's exit status, or -1 with the reason.
int waitFor(const Child& child, const std::string& name, std::string& error) {
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0) {
    if (errno != EINTR) {
      error = "lost track of " + name + ": " + std::strerror(errno);
      return -1;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  error = name + " ended by signal " + std::to_string(WTERMSIG(status));
  return -1;
}

// Whether a prefix is ready to play in: set up by a run of ours to the end, or one whose server
// has saved its registry (a prefix the Windows checks set up).
bool prefixReady(const std::filesystem::path& prefix) {
  std::error_code ignored;
  return std::filesystem::exists(prefix / kPrefixReady, ignored) ||
         std::filesystem::exists(prefix / "system.reg", ignored);
}

// False when the player has gone; what it says of that comes on its output.
bool writeAll(int fd, const char* bytes, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, bytes + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// The scenario's text, or the trace file piece by piece, to the player's standard input. A
// trace's bytes are summed as they go, to its end even when the player stops reading early, so
// that the runner can tell whether they are the bytes it checked.
void feed(int fd, const WineRun& run, std::optional<trace::SourceBytes>& traceRead) {
  if (!run.replay) {
    writeAll(fd, run.scenarioText.data(), run.scenarioText.size());
  } else if (const int file = ::open(run.traceFile.c_str(), O_RDONLY | O_CLOEXEC); file >= 0) {
    char chunk[1 << 16];
    trace::SourceBytes bytes;
    bool reading = true;
    for (bool playerReads = true;;) {
      const ssize_t n = ::read(file, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) reading = false;
      if (n <= 0) break;
      trace::addSourceBytes(bytes, chunk, static_cast<std::size_t>(n));
      playerReads = playerReads && writeAll(fd, chunk, static_cast<std::size_t>(n));
    }
    ::close(file);
    if (reading) traceRead = bytes;
  }
  ::close(fd);
}

// Reads the player's frames as they come, handing each call on; false when the stream broke.
bool readFrames(int fd, const sim::CallConsumer& onCall, PlayOutcome& outcome, bool& ended) {
  std::string pending;
  std::size_t from = 0;
  calls::DecodedFrame frame;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      outcome.error = failure("cannot read what the Windows player sends");
      return false;
    }
    if (n == 0) break;
    pending.append(chunk, static_cast<std::size_t>(n));
    for (;;) {
      std::size_t used = 0;
      const calls::Decoding decoded =
          calls::decodeFrame(std::string_view(pending).substr(from), used, frame);
      if (decoded == calls::Decoding::needMore) break;
      if (decoded == calls::Decoding::corrupt || ended) {
        outcome.error = "the Windows player's stream is corrupt";
        return false;
      }
      from += used;
      switch (frame.kind) {
        case calls::FrameKind::call:
          onCall(frame.call);
          break;
        case calls::FrameKind::fault:
          outcome.faults.push_back(frame.fault);
          break;
        case calls::FrameKind::end:
          ended = true;
          outcome.played = frame.end.played;
          outcome.error = frame.end.error;
          outcome.faultCount = frame.end.faultCount;
          outcome.departure = frame.end.departure;
          outcome.malformed = frame.end.malformed;
          outcome.problem = trace::TraceProblem{frame.end.problemLine, frame.end.problem};
          break;
      }
    }
    // What is decoded goes, so the buffer holds at most a frame and a chunk.
    pending.erase(0, from);
    from = 0;
  }
  if (!pending.empty()) {
    outcome.error = "the Windows player's stream ends inside a frame";
    return false;
  }
  return true;
}

}  // namespace

std::string windowsBuildFolder() {
  // The build this runner was made beside, unless told of another.
  const char* elsewhere = std::getenv("TWINHOLSTER_WINDOWS_BUILD_DIR");
  return elsewhere != nullptr && *elsewhere != '\0' ? elsewhere : kWindowsBuildDir;
}

bool prepareWinePrefix(const std::string& prefix, const std::vector<std::string>& boot,
                       const std::vector<std::string>& env, std::string& error) {
  const std::filesystem::path folder = prefix;
  if (prefixReady(folder)) return true;
  // Runs that start at once take turns: the first sets the prefix up, the others wait for it and
  // find it ready. The lock's file stands beside the prefix, which may not be there yet.
  const std::string lockFile = prefix + ".lock";
  const int lock = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lock < 0) {
    error = shownPath(lockFile) + ": cannot be opened: " + std::strerror(errno);
    return false;
  }
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    std::cerr << "twinholster_runner: another run is setting up Wine in " << shownPath(prefix)
              << "; waiting for it\n";
    while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  bool ready = prefixReady(folder);
  if (!ready) {
    // A new prefix makes Wine talk about itself; that belongs to no run, so it happens apart.
    std::cerr << "twinholster_runner: setting up Wine in " << shownPath(prefix)
              << " (first run only)\n";
    const Child booting = start(boot, env, nullptr, nullptr, true);
    if (booting.pid < 0) {
      error = booting.error;
    } else if (waitFor(booting, "wineboot", error) != 0) {
      if (error.empty()) error = "wineboot could not set up " + shownPath(prefix);
    } else {
      // Said only once the boot has ended: the registry's own file comes later, when Wine's
      // server saves it.
      const int marker =
          ::open((folder / kPrefixReady).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
      ready = marker >= 0 && ::close(marker) == 0;
      if (!ready) error = shownPath(prefix) + ": cannot be marked ready: " + std::strerror(errno);
    }
  }
  ::close(lock);
  return ready;
}

PlayOutcome playUnderWine(const WineRun& run, std::int64_t ticks, const sim::CallConsumer& onCall) {
  namespace fs = std::filesystem;
  PlayOutcome outcome;
  const fs::path player = fs::path(windowsBuildFolder()) / kWindowsPlayer;
  std::error_code ignored;
  if (!fs::is_regular_file(player, ignored)) {
    outcome.error = "the Windows build is not there yet (no " + shownPath(player.string()) +
                    "), so twinholster.asi cannot be played under Wine.\n"
                    "Build it with the windows preset, or play the in-process build with --native.";
    return outcome;
  }
  const std::vector<std::string> env = wineEnvironment();
  if (!prepareWinePrefix(kWinePrefix, {kWineLoader, "wineboot", "--init"}, env, outcome.error)) {
    return outcome;
  }

  int input[2];
  int output[2];
  if (::pipe2(input, O_CLOEXEC) != 0) {
    outcome.error = failure("cannot make a pipe");
    return outcome;
  }
  if (::pipe2(output, O_CLOEXEC) != 0) {
    outcome.error = failure("cannot make a pipe");
    ::close(input[0]);
    ::close(input[1]);
    return outcome;
  }
  const Child child = start({kWineLoader, player.string(),
                             run.replay   ? "replay"
                             : run.record ? "record"
                                          : "scenario",
                             std::to_string(ticks)},
                            env, input, output, false);
  ::close(input[0]);
  ::close(output[1]);
  if (child.pid < 0) {
    ::close(input[1]);
    ::close(output[0]);
    outcome.error = child.error;
    return outcome;
  }
  // The player reads while it plays, and streams while it plays. Whatever ends the reading,
  // a consumer that throws included, the feeder is joined and the player waited for.
  std::thread feeder(feed, input[1], std::cref(run), std::ref(outcome.traceRead));
  struct Ending {
    int output;
    pid_t player;
    std::thread& feeder;
    bool done = false;
    ~Ending() {
      if (done) return;
      ::close(output);
      ::kill(player, SIGKILL);
      feeder.join();
      ::waitpid(player, nullptr, 0);
    }
  } ending{output[0], child.pid, feeder};
  bool ended = false;
  const bool whole = readFrames(output[0], onCall, outcome, ended);
  ending.done = true;
  ::close(output[0]);
  feeder.join();
  std::string waitError;
  const int status = waitFor(child, kWindowsPlayer, waitError);
  // A run counts as played only when its last frame says so, nothing follows it, and the player
  // ended well.
  const std::string how = status < 0 ? waitError : "exit status " + std::to_string(status);
  if (!whole) {
    outcome.played = false;
  } else if (!ended) {
    outcome.played = false;
    outcome.error = "the Windows player stopped before the run ended (" + how + ")";
  } else if (status != 0 && outcome.played) {
    outcome.played = false;
    outcome.error = "the Windows player failed after the run ended (" + how + ")";
  }
  return outcome;
}

}  // namespace runner
