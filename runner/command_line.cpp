#include "runner/command_line.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "calls/printable.h"

namespace commandline {

namespace {

// An option as a message names it: by its first long name, else its first short one.
std::string nameOf(const CLI::Option& option) {
  if (!option.get_lnames().empty()) return "--" + option.get_lnames().front();
  return "-" + option.get_snames().front();
}

// The spelling of an argument that names an option, its "=value" left out.
std::string spelling(const std::string& arg) {
  return arg.substr(0, arg.find('='));
}

bool takesValue(const CLI::Option& option) {
  return option.get_items_expected_max() > 0;
}

bool takesList(const CLI::Option& option) {
  return option.get_items_expected_max() > 1;
}

// CLI11 hands an option the word after it whatever it is, so a value spelled as an option is
// that option's value left out.
std::string badValue(const CLI::Option& option) {
  for (const std::string& value : option.results()) {
    if (value.empty()) return nameOf(option) + " needs a value";
    if (value.rfind("--", 0) == 0) {
      const std::string shown = calls::printable(value, calls::Quoting::bare);
      std::string said = nameOf(option) + " needs a value, not the option ";
      said += shown;
      said += " (a file of that name is ./";
      said += shown;
      return said + ")";
    }
  }
  return {};
}

// Which of two values was meant cannot be known, so neither is taken; the option is named as
// it was spelled the first two times, which are looked up here since CLI11 keeps no spelling.
std::string givenTwice(const CLI::Option& option, const std::vector<std::string>& args) {
  std::vector<std::string> spelled;
  for (const std::string& arg : args) {
    if (arg.rfind('-', 0) == 0 && option.check_name(spelling(arg)))
      spelled.push_back(spelling(arg));
    if (spelled.size() == 2) break;
  }
  if (spelled.size() < 2) spelled.assign(2, nameOf(option));
  return spelled[0] == spelled[1]
             ? spelled[0] + " is given twice"
             : spelled[0] + " and " + spelled[1] + " are one option, given twice";
}

// Words laid out from column `column` on, wrapped at width, each line after the first indented.
std::string wrapped(const std::vector<std::string>& words, std::size_t column, std::size_t indent,
                    std::size_t width) {
  std::string out;
  bool first = true;
  for (const std::string& word : words) {
    if (!first && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (!first) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    first = false;
  }
  return out;
}

std::vector<std::string> wordsOf(std::string_view text) {
  std::vector<std::string> words;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

constexpr std::size_t kWidth = 92;
constexpr std::size_t kDescriptionColumn = 19;

}  // namespace

void configure(CLI::App& app) {
  app.set_help_flag();
  app.allow_extras();
  // Every value kept, so that an option given twice is seen and refused.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

bool parse(CLI::App& app, const std::vector<std::string>& args, std::string& error) {
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ArgumentMismatch&) {
    // CLI11 takes the word after an option as its value, so only the last word can lack one.
    error = calls::printable(spelling(args.back()), calls::Quoting::bare) + " needs a value";
    return false;
  } catch (const CLI::ParseError& failed) {
    error = calls::printable(failed.what(), calls::Quoting::bare);
    return false;
  }
  if (const std::vector<std::string> extra = app.remaining(); !extra.empty()) {
    error = "unknown argument \"" + calls::printable(extra.front()) + "\"";
    return false;
  }
  for (const CLI::Option* option : app.get_options()) {
    if (!takesValue(*option)) continue;
    if (std::string bad = badValue(*option); !bad.empty()) {
      error = std::move(bad);
      return false;
    }
  }
  for (const CLI::Option* option : app.get_options()) {
    if (option->count() > 1 && !takesList(*option)) {
      error = givenTwice(*option, args);
      return false;
    }
  }
  return true;
}

bool wholeNumber(std::string_view text, std::int64_t least, std::int64_t most,
                 std::int64_t& value) {
  const char* end = text.data() + text.size();
  const auto [stop, fault] = std::from_chars(text.data(), end, value);
  return !text.empty() && text.front() != '-' && fault == std::errc() && stop == end &&
         value >= least && value <= most;
}

// Laid out here, since CLI11's own formatter neither wraps a description nor puts a space
// between an option's names.
std::string help(const CLI::App& app, std::string_view purpose, std::string_view closing) {
  const std::string program = "usage: " + app.get_name();
  std::vector<std::string> usage;
  std::string options;
  for (const CLI::Option* option : app.get_options()) {
    std::string names;
    for (const std::string& name : option->get_snames())
      names += (names.empty() ? "-" : ", -") + name;
    for (const std::string& name : option->get_lnames()) {
      names += (names.empty() ? "--" : ", --") + name;
    }
    const std::string value = takesValue(*option) ? " " + option->get_type_name() : "";
    std::string item = "[" + nameOf(*option);
    item += value;
    usage.push_back(item + (takesList(*option) ? "]..." : "]"));
    std::string line = "  " + names;
    line += value;
    const std::size_t gap =
        line.size() + 2 > kDescriptionColumn ? 2 : kDescriptionColumn - line.size();
    options += line;
    options += std::string(gap, ' ');
    options +=
        wrapped(wordsOf(option->get_description()), line.size() + gap, kDescriptionColumn, kWidth);
    options += '\n';
  }
  return program + " " + wrapped(usage, program.size() + 1, program.size() + 1, kWidth) + "\n\n" +
         wrapped(wordsOf(purpose), 0, 0, kWidth) + "\n\n" + options + "\n" + std::string(closing);
}

int refuse(std::string_view program, std::string_view what) {
  std::fprintf(stderr, "%.*s: %.*s (see --help)\n", static_cast<int>(program.size()),
               program.data(), static_cast<int>(what.size()), what.data());
  return kBadArguments;
}

int showHelp(std::string_view program, std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) {
    return 0;
  }
  std::fprintf(stderr, "%.*s: standard output: %s\n", static_cast<int>(program.size()),
               program.data(), std::strerror(errno));
  return 1;
}

}  // namespace commandline
