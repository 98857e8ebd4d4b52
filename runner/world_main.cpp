// twinholster_world: reads a player's trace and writes the world it shows as a scenario file, in
// which a changed plugin plays on where a replay of the trace would stop. The world is checked to
// give every answer of the trace before it is written, and written whole or not at all.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "runner/command_line.h"
#include "runner/file_kind.h"
#include "runner/output_file.h"
#include "runner/replay_file.h"
#include "runner/scenario_writer.h"
#include "runner/shown_text.h"
#include "runner/world_from_trace.h"

namespace {

constexpr int kWritten = 0;
constexpr int kWriteFailed = 1;
constexpr int kBadInput = 2;

void say(const std::string& what) {
  std::cerr << "twinholster_world: " << what << "\n";
}

int refuse(const std::string& what) {
  say(what);
  return kBadInput;
}

// A pass that lasts more than a few seconds (a trace of hours) says on a terminal how far it has
// read, on a line of its own that goes once the pass is over, as the runner's check does. The
// share is of the file's bytes, which for a compressed trace are the compressed file's.
struct Shown {
  using Clock = std::chrono::steady_clock;
  std::string what;
  std::uint64_t size = 0;
  bool started = false;
  Clock::time_point start{};
  Clock::time_point said{};
  bool any = false;

  void at(std::uint64_t read) {
    const Clock::time_point now = Clock::now();
    if (!started) {
      started = true;
      start = now;
    }
    if (now - start < std::chrono::seconds(2) || now - said < std::chrono::milliseconds(500)) {
      return;
    }
    said = now;
    any = true;
    const auto percent = size == 0 ? 0 : std::min<std::uint64_t>(100, read * 100 / size);
    std::cerr << "\rtwinholster_world: " << what << ": " << percent << "% of " << (size >> 20)
              << " MiB read " << std::flush;
  }
  void done() {
    if (any) std::cerr << "\r\x1B[K" << std::flush;
    any = false;
  }
};

// The first pass's line goes when the second begins.
runner::Progress progressOf(const std::string& what, std::uint64_t size, Shown& shown,
                            Shown* before = nullptr) {
  if (::isatty(STDERR_FILENO) != 1) return {};
  shown.what = what;
  shown.size = size;
  return [&shown, before](std::uint64_t read) {
    if (before != nullptr) before->done();
    shown.at(read);
  };
}

// The text into a file of its own beside the output, then renamed onto it: a world cut short
// never stands under the output's name.
bool writeWhole(const std::string& file, const std::string& text, std::string& error) {
  namespace fs = std::filesystem;
  const fs::path target(file);
  const fs::path part = target.parent_path() /
                        ("." + target.filename().string() + ".part-" + std::to_string(::getpid()));
  if (!runner::writeOutputFile(part.string(), text, error)) {
    error = runner::shownPath(file) + ": cannot be written: " + error.substr(error.rfind(": ") + 2);
    return false;
  }
  std::error_code code;
  fs::rename(part, target, code);
  if (code) {
    fs::remove(part, code);
    error = runner::shownPath(file) + ": cannot be written: " + code.message();
    return false;
  }
  return true;
}

bool writeOut(const std::string& text, std::string& error) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    error = std::string("standard output: ") + std::strerror(errno);
    return false;
  }
  return true;
}

std::string peds(const runner::Scenario& world) {
  const std::size_t count = world.peds.size() + world.comebacks.size();
  return std::to_string(count) + (count == 1 ? " ped" : " peds");
}

// Makes the world, then checks it against the trace, with its weapons filed under the groups
// the trace shows them in; where that changes an answer (a ped given a weapon another carries
// under a group), each ped's copy keeps its own group instead.
int run(int argc, char** argv) {
  // A limit on file sizes makes the write fail, and say so.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  std::string tracePath;
  std::string output = "-";
  bool help = false;
  CLI::App app{"", "twinholster_world"};
  commandline::configure(app);
  app.add_option("--trace", tracePath,
                 "the trace to make a world of, as twinholster-trace.asi "
                 "wrote it")
      ->type_name("TRACE");
  app.add_option("--output", output,
                 "where to write the world: a regular file, written whole or not at all, or - "
                 "for standard output (the default)")
      ->type_name("FILE");
  app.add_flag("-h,--help", help, "show this and exit");
  std::string error;
  if (!commandline::parse(app, std::vector<std::string>(argv + 1, argv + argc), error)) {
    return commandline::refuse("twinholster_world", error);
  }
  if (help) {
    return commandline::showHelp(
        "twinholster_world",
        commandline::help(
            app,
            "Reads a trace that twinholster-trace.asi recorded and writes the world it "
            "shows as a scenario file (docs/scenario-format.md), which "
            "twinholster_runner --scenario plays with any build of the plugin.",
            "The world is played against the trace before it is written: a trace\n"
            "whose answers no world gives is refused at its line.\n"
            "\n"
            "Exit status: 0 when the world was written; 1 when it could not be\n"
            "written; 2 for a bad argument, a trace that cannot be read, is malformed\n"
            "or shows what no world does, or an output that cannot take the world.\n"));
  }
  if (tracePath.empty()) return commandline::refuse("twinholster_world", "--trace is required");

  std::ifstream in;
  if (!runner::openTraceFile(tracePath, in, error)) return refuse(error);
  in.close();
  if (output != "-" && !runner::checkOutputFile(output, {{tracePath, "the trace itself"}}, error)) {
    return refuse(error);
  }
  std::error_code ignored;
  const std::uint64_t size = std::filesystem::file_size(tracePath, ignored);

  runner::MadeWorld made;
  runner::WorldFile file;
  runner::NoWorld why;
  Shown reading;
  Shown checking;
  const std::string shown = runner::shownPath(tracePath);
  const std::string name = runner::shownPath(std::filesystem::path(tracePath).filename().string());
  const runner::TraceOpener open = [&tracePath]() -> std::unique_ptr<std::istream> {
    return std::make_unique<std::ifstream>(tracePath, std::ios::binary);
  };
  const bool madeWorld = runner::worldFile(
      open, "the world of " + name, made, file, why, progressOf("reading " + shown, size, reading),
      progressOf("checking the world against " + shown, size, checking, &reading));
  reading.done();
  checking.done();
  if (!madeWorld) return refuse(trace::describeProblem(shown, why.problem));
  const std::string& text = file.text;
  const runner::Scenario& world = file.world;

  const bool written = output == "-" ? writeOut(text, error) : writeWhole(output, text, error);
  if (!written) {
    say(error);
    return kWriteFailed;
  }
  for (const std::string& note : made.notes) {
    std::string said = shown;
    said += ": ";
    said += note;
    say(said);
  }
  if (output != "-") {
    say("the world of " + shown + ", " + std::to_string(world.ticks) + " tick" +
        (world.ticks == 1 ? "" : "s") + " of " + peds(world) + ": " + runner::shownPath(output));
  }
  return kWritten;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    say("out of memory");
  } catch (const std::exception& e) {
    say(e.what());
  }
  return kWriteFailed;
}
