// Hands a run to the Windows build of the runner under Wine, with the private prefix and
// quiet settings the Windows build's own tests use, and passes its output and status through.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "runner/wine_relay.h"
#include "wine_environment.h"

extern char** environ;

namespace runner {

namespace {

constexpr const char* kWindowsRunner = "twinholster_runner.exe";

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
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Runs a program to its end; its exit status, or -1 with the reason on standard error.
int runToEnd(std::vector<std::string> argv, std::vector<std::string> env, bool quiet) {
  std::vector<char*> argvPointers = pointers(argv);
  std::vector<char*> envPointers = pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t child = 0;
  const int failed = posix_spawnp(&child, argv[0].c_str(), &actions, nullptr, argvPointers.data(),
                                  envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    std::cerr << "twinholster_runner: cannot start " << argv[0] << ": " << std::strerror(failed)
              << " (tools/setup installs Wine)\n";
    return -1;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      std::cerr << "twinholster_runner: lost track of " << argv[0] << ": " << std::strerror(errno)
                << "\n";
      return -1;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  std::cerr << "twinholster_runner: " << argv[0] << " ended by signal " << WTERMSIG(status) << "\n";
  return -1;
}

}  // namespace

void prepareOutput() {}

std::optional<int> relayUnlessNative(const Options& options, const std::vector<std::string>& args,
                                     const std::string& scenario) {
  if (options.native) return std::nullopt;
  namespace fs = std::filesystem;
  const fs::path build = kWindowsBuildDir;
  const fs::path runner = build / kWindowsRunner;
  std::error_code ignored;
  if (!fs::is_regular_file(runner, ignored)) {
    std::cerr << "twinholster_runner: the Windows build is not there yet (no " << runner.string()
              << "), so twinholster.asi cannot be played under Wine.\n"
              << "Build it with the windows preset, or play the in-process build with --native.\n";
    return 1;
  }

  const std::string loader = kWineLoader;
  std::vector<std::string> argv = {loader, runner.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  if (options.scenario.empty()) {
    // Wine maps the Unix root to a drive of its own, so an absolute path reads the same file.
    argv.push_back("--scenario");
    argv.push_back(fs::absolute(scenario, ignored).string());
  }
  const std::vector<std::string> env = wineEnvironment();

  // A new prefix makes Wine talk about itself; that belongs to no run, so it happens apart.
  const fs::path prefix = kWinePrefix;
  if (!fs::exists(prefix / "system.reg", ignored)) {
    std::cerr << "twinholster_runner: setting up Wine in " << prefix.string()
              << " (first run only)\n";
    if (runToEnd({loader, "wineboot", "--init"}, env, true) != 0) {
      std::cerr << "twinholster_runner: wineboot could not set up " << prefix.string() << "\n";
      return 1;
    }
  }
  const int status = runToEnd(argv, env, false);
  return status < 0 ? 1 : status;
}

}  // namespace runner
