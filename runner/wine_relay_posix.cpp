// Hands a run to the Windows build of the runner under Wine, with the private prefix and
// quiet settings the Windows build's own tests use, and passes its output and status through.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "runner/wine_relay.h"

#ifndef TWINHOLSTER_WINDOWS_BUILD_DIR
#define TWINHOLSTER_WINDOWS_BUILD_DIR "build/windows"
#endif

extern char** environ;

namespace runner {

namespace {

constexpr const char* kWindowsRunner = "twinholster_runner.exe";

// Debian's /usr/bin/wine wrapper asks for a 32-bit Wine that a 64-bit program never needs.
std::string wineLoader() {
  std::error_code ignored;
  const char* direct = "/usr/lib/wine/wine64";
  return std::filesystem::exists(direct, ignored) ? direct : "wine64";
}

// Everything of ours wins over the caller's: a stray WINEPREFIX must not pick another prefix.
std::vector<std::string> wineEnvironment(const std::filesystem::path& build,
                                         const std::string& loader) {
  const std::vector<std::string> ours = {
      "WINEPREFIX=" + (build / "wine-prefix").string(),
      "WINELOADER=" + loader,
      "WINEDEBUG=-all",
      "WINEDLLOVERRIDES=mscoree,mshtml=",
  };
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
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::optional<int> relayUnlessNative(const Options& options, const std::vector<std::string>& args,
                                     const std::string& scenario) {
  if (options.native) return std::nullopt;
  namespace fs = std::filesystem;
  const fs::path build = TWINHOLSTER_WINDOWS_BUILD_DIR;
  const fs::path runner = build / kWindowsRunner;
  std::error_code ignored;
  if (!fs::is_regular_file(runner, ignored)) {
    std::cerr << "twinholster_runner: the Windows build is not there yet (no " << runner.string()
              << "), so twinholster.asi cannot be played under Wine.\n"
              << "Build it with the windows preset, or play the in-process build with --native.\n";
    return 1;
  }

  const std::string loader = wineLoader();
  std::vector<std::string> argv = {loader, runner.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  if (options.scenario.empty()) {
    // Wine maps the Unix root to a drive of its own, so an absolute path reads the same file.
    argv.push_back("--scenario");
    argv.push_back(fs::absolute(scenario, ignored).string());
  }
  std::vector<std::string> env = wineEnvironment(build, loader);
  std::vector<char*> argvPointers = pointers(argv);
  std::vector<char*> envPointers = pointers(env);

  pid_t child = 0;
  const int failed = posix_spawnp(&child, loader.c_str(), nullptr, nullptr, argvPointers.data(),
                                  envPointers.data());
  if (failed != 0) {
    std::cerr << "twinholster_runner: cannot start " << loader << ": " << std::strerror(failed)
              << " (tools/setup installs Wine)\n";
    return 1;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      std::cerr << "twinholster_runner: lost track of wine: " << std::strerror(errno) << "\n";
      return 1;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  std::cerr << "twinholster_runner: wine ended by signal " << WTERMSIG(status) << "\n";
  return 1;
}

}  // namespace runner
