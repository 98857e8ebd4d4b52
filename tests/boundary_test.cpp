// The boundary's rows held against statements of the same boundary written apart from them:
// every native's hash, arguments and answer against docs/modding.md's table of natives, the words
// for the values of their arguments against its tables of attach points and attributes, and
// every host function's decorated name against tests/windows/host_exports.txt. Every layer and
// every other test derives from the rows, so a slip in them passes all of those.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "boundary/boundary.h"

namespace {

const std::string kModding = TWINHOLSTER_SOURCE_DIR "/docs/modding.md";
const std::string kHostExports = TWINHOLSTER_SOURCE_DIR "/tests/windows/host_exports.txt";

struct Line {
  int number = 0;
  std::string text;
};

std::vector<Line> linesOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<Line> lines;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) lines.push_back({number, text});
  return lines;
}

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t`");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t`");
  return std::string(text.substr(first, last - first + 1));
}

// The cells of a table row, "| a | b |", trimmed of spaces and backticks.
std::vector<std::string> cellsOf(std::string_view row) {
  std::vector<std::string> cells;
  if (row.size() < 2 || row.front() != '|' || row.back() != '|') return cells;
  row = row.substr(1, row.size() - 2);
  for (std::size_t at = 0;;) {
    const std::size_t bar = row.find('|', at);
    cells.push_back(trimmed(row.substr(at, bar - at)));
    if (bar == std::string_view::npos) return cells;
    at = bar + 1;
  }
}

std::string kindName(boundary::Kind kind) {
  switch (kind) {
    case boundary::Kind::none:
      return "none";
    case boundary::Kind::handle:
      return "handle";
    case boundary::Kind::integer:
      return "integer";
    case boundary::Kind::hash:
      return "hash";
    case boundary::Kind::float32:
      return "float32";
    case boundary::Kind::truth:
      return "truth";
    case boundary::Kind::text:
      return "text";
    case boundary::Kind::out:
      return "out";
  }
  return "?";
}

std::string hex(std::uint64_t value) {
  std::ostringstream out;
  out << "0x" << std::uppercase << std::hex << value;
  return out.str();
}

// A native as the doc states it, and where.
struct Stated {
  int line = 0;
  std::string hash;       // as written
  std::string arguments;  // kinds in push order, "none" for none
  std::string answer;
};

// The doc's table of natives: the table under "## The natives", by label. Empty when the doc or
// the table is missing, with what is missing in `error`.
std::map<std::string, Stated> statedNatives(std::string& error) {
  const std::vector<Line> lines = linesOf(kModding);
  if (lines.empty()) {
    error = kModding + ": missing or empty";
    return {};
  }
  std::map<std::string, Stated> stated;
  std::size_t at = 0;
  while (at < lines.size() && lines[at].text != "## The natives") ++at;
  while (at < lines.size() && !lines[at].text.starts_with("|")) ++at;
  if (at == lines.size()) {
    error = kModding + ": no table under \"## The natives\"";
    return {};
  }
  const std::vector<std::string> header = cellsOf(lines[at].text);
  std::map<std::string, std::size_t> column;
  for (std::size_t c = 0; c < header.size(); ++c) column[header[c]] = c;
  for (const char* needed : {"Our label", "Hash", "Arguments", "Answer"}) {
    if (!column.contains(needed)) {
      error = kModding + ":" + std::to_string(lines[at].number) + ": the table of natives has no " +
              needed + " column";
      return {};
    }
  }
  for (at += 2; at < lines.size() && lines[at].text.starts_with("|"); ++at) {
    const std::vector<std::string> cells = cellsOf(lines[at].text);
    if (cells.size() != header.size()) {
      error = kModding + ":" + std::to_string(lines[at].number) + ": " +
              std::to_string(cells.size()) + " cells, not " + std::to_string(header.size());
      return {};
    }
    const std::string& label = cells[column["Our label"]];
    if (stated.contains(label)) {
      error = kModding + ":" + std::to_string(lines[at].number) + ": " + label + " stated twice";
      return {};
    }
    stated[label] = {lines[at].number, cells[column["Hash"]], cells[column["Arguments"]],
                     cells[column["Answer"]]};
  }
  return stated;
}

std::string argumentsOf(const boundary::NativeRow& row) {
  if (row.argumentCount == 0) return "none";
  std::string kinds;
  for (std::size_t i = 0; i < row.argumentCount; ++i) {
    kinds += (i == 0 ? "" : ", ") + kindName(row.arguments[i]);
  }
  return kinds;
}

// The hash as the doc writes it, read: "0x" and sixteen hexadecimal digits.
bool readHash(const std::string& written, std::uint64_t& hash) {
  if (written.size() != 18 || !written.starts_with("0x")) return false;
  const char* end = written.data() + written.size();
  const auto [stop, fault] = std::from_chars(written.data() + 2, end, hash, 16);
  return fault == std::errc() && stop == end;
}

TEST(BoundaryTest, EveryNativeIsTheOneTheModdingPageStates) {
  std::string error;
  std::map<std::string, Stated> stated = statedNatives(error);
  ASSERT_TRUE(error.empty()) << error;
  for (const boundary::NativeRow& row : boundary::kNatives) {
    const std::string label(row.label);
    const auto it = stated.find(label);
    if (it == stated.end()) {
      ADD_FAILURE() << kModding << ": boundary/natives.def's " << label
                    << " is not in the table of natives";
      continue;
    }
    const Stated& doc = it->second;
    const std::string where = kModding + ":" + std::to_string(doc.line) + ": " + label + ": ";
    std::uint64_t hash = 0;
    if (!readHash(doc.hash, hash)) {
      ADD_FAILURE() << where << "the hash '" << doc.hash << "' is not 0x and 16 hex digits";
    } else {
      EXPECT_EQ(row.hash, hash) << where << "boundary/natives.def has the hash " << hex(row.hash)
                                << ", the page " << doc.hash;
    }
    EXPECT_EQ(argumentsOf(row), doc.arguments)
        << where << "boundary/natives.def takes " << row.argumentCount << " arguments ("
        << argumentsOf(row) << "), the page states '" << doc.arguments << "'";
    EXPECT_EQ(kindName(row.result), doc.answer)
        << where << "boundary/natives.def answers " << kindName(row.result) << ", the page "
        << doc.answer;
    stated.erase(it);
  }
  for (const auto& [label, doc] : stated) {
    ADD_FAILURE() << kModding << ":" << doc.line << ": " << label
                  << " is no native of boundary/natives.def";
  }
}

// A table of the page whose header names these columns: its rows' cells by column, with the
// line each row is on. Empty when there is none, with what is missing in `error`.
struct StatedRow {
  int line = 0;
  std::map<std::string, std::string> cells;
};
std::vector<StatedRow> statedTable(const std::vector<std::string>& columns, std::string& error) {
  const std::vector<Line> lines = linesOf(kModding);
  for (std::size_t at = 0; at + 1 < lines.size(); ++at) {
    const std::vector<std::string> header = cellsOf(lines[at].text);
    bool named = !header.empty();
    for (const std::string& column : columns) {
      named = named && std::find(header.begin(), header.end(), column) != header.end();
    }
    if (!named) continue;
    std::vector<StatedRow> rows;
    for (at += 2; at < lines.size() && lines[at].text.starts_with("|"); ++at) {
      const std::vector<std::string> cells = cellsOf(lines[at].text);
      StatedRow row{lines[at].number, {}};
      for (std::size_t c = 0; c < header.size() && c < cells.size(); ++c) {
        row.cells[header[c]] = cells[c];
      }
      rows.push_back(row);
    }
    return rows;
  }
  error = kModding + ": no table with the columns";
  for (const std::string& column : columns) error += " \"" + column + "\"";
  return {};
}

// The words the timeline and the chart say for a value (an attach point, an attribute, its value)
// are the page's: each of natives.def's value words against the page's tables of attach points
// and attributes, and every value those tables name has its words in natives.def.
TEST(BoundaryTest, EveryValuesWordsAreTheOnesTheModdingPageStates) {
  using boundary::Native;
  struct Said {
    std::string words;
    std::string where;
  };
  // What the page says, by native, argument and value.
  std::map<std::tuple<Native, std::uint8_t, std::int64_t>, Said> stated;
  const boundary::Meaning& give = boundary::meaningOf(Native::giveWeaponToPed);
  const boundary::Meaning& attribute = boundary::meaningOf(Native::setPedAttribute);
  std::string error;
  for (const StatedRow& row : statedTable({"Attach point", "Holster"}, error)) {
    const std::string where = kModding + ":" + std::to_string(row.line);
    stated[{Native::giveWeaponToPed, give.attachPoint, std::stoll(row.cells.at("Attach point"))}] =
        {row.cells.at("Holster"), where};
  }
  ASSERT_TRUE(error.empty()) << error;
  for (const StatedRow& row : statedTable({"Id", "Attribute", "Value"}, error)) {
    const std::string where = kModding + ":" + std::to_string(row.line);
    stated[{Native::setPedAttribute, attribute.attribute, std::stoll(row.cells.at("Id"))}] = {
        row.cells.at("Attribute"), where};
    // "1 (on)": the value and, in brackets, its words.
    const std::string& value = row.cells.at("Value");
    const std::size_t open = value.find(" (");
    ASSERT_TRUE(open != std::string::npos && value.ends_with(")"))
        << where << ": the value '" << value << "' is not a number and its words in brackets";
    stated[{Native::setPedAttribute, attribute.value, std::stoll(value.substr(0, open))}] = {
        value.substr(open + 2, value.size() - open - 3), where};
  }
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_FALSE(stated.empty());
  for (const boundary::ValueWords& entry : boundary::kValueWords) {
    const std::string label(boundary::rowOf(entry.native).label);
    const auto it = stated.find({entry.native, entry.argument, entry.value});
    if (it == stated.end()) {
      ADD_FAILURE() << kModding << ": boundary/natives.def's words \"" << entry.words << "\" for "
                    << entry.value << " as argument " << int{entry.argument} << " of " << label
                    << " are in no table of the page";
      continue;
    }
    EXPECT_EQ(entry.words, it->second.words)
        << it->second.where << ": boundary/natives.def says \"" << entry.words << "\" for "
        << entry.value << " as argument " << int{entry.argument} << " of " << label
        << ", the page \"" << it->second.words << "\"";
    stated.erase(it);
  }
  for (const auto& [key, said] : stated) {
    ADD_FAILURE() << said.where << ": the page's \"" << said.words << "\" for " << std::get<2>(key)
                  << " has no words in boundary/natives.def";
  }
}

TEST(BoundaryTest, EveryHostFunctionHasTheDecoratedNameTheHostExports) {
  std::set<std::string> listed;
  for (const Line& line : linesOf(kHostExports)) {
    if (!line.text.empty() && !line.text.starts_with("#")) listed.insert(line.text);
  }
  ASSERT_FALSE(listed.empty()) << kHostExports << ": missing, or no name in it";
  struct Row {
    const char* name;
    std::string decorated;
  };
  const Row rows[] = {
#define TWINHOLSTER_HOST_FUNCTION(name, decorated, ...) {#name, decorated},
#include "boundary/host_functions.def"
  };
  for (const Row& row : rows) {
    EXPECT_TRUE(listed.erase(row.decorated) == 1)
        << "boundary/host_functions.def: " << row.name << " is decorated " << row.decorated
        << ", which " << kHostExports << " does not list";
    EXPECT_TRUE(row.decorated.starts_with("?" + std::string(row.name) + "@@"))
        << "boundary/host_functions.def: " << row.name << "'s decorated name " << row.decorated
        << " names another function";
  }
  for (const std::string& name : listed) {
    ADD_FAILURE() << kHostExports << ": " << name << " is the decorated name of no row of "
                  << "boundary/host_functions.def";
  }
}

}  // namespace
