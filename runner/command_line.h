// Every program's command line on CLI11: each option defined once, for parsing and for the help,
// and every refusal in the project's words, never CLI11's, with the one status of a bad argument.
// The runner, the benchmarks' programs and any new command share it, so they refuse alike.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace commandline {

// The status of a program refusing its arguments.
inline constexpr int kBadArguments = 2;

// Makes an app that keeps the project's rules: no help flag of CLI11's own (a program that has
// -h, --help defines it, and it is refused when given twice like any other option), and
// arguments that are no option kept, so that the first of them is named.
void configure(CLI::App& app);

// Parses the arguments (the program's name left out). False, with what is wrong, for the first
// fault found, in this order: an argument that is no option; an option whose value is missing,
// empty or spelled as an option (a file so named is given as ./--name); an option given twice,
// named as it was spelled, unless it takes a list (CLI11's vector options), which may be repeated.
bool parse(CLI::App& app, const std::vector<std::string>& args, std::string& error);

// A whole number from least to most in decimal digits alone: CLI11's own conversion would take
// "0x10" and "010" as other numbers than a person means.
bool wholeNumber(std::string_view text, std::int64_t least, std::int64_t most, std::int64_t& value);

// The help, made from the options' definitions: the usage line, what the program does, every
// option by its names and value with its description, wrapped, and the closing text.
std::string help(const CLI::App& app, std::string_view purpose, std::string_view closing);

// A refusal as every program says it, on standard error, "program: what (see --help)"; returns
// kBadArguments.
int refuse(std::string_view program, std::string_view what);

// The help on standard output: 0, or 1 with the reason on standard error when it cannot be
// written.
int showHelp(std::string_view program, std::string_view text);

}  // namespace commandline
