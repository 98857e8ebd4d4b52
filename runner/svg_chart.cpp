#include "runner/svg_chart.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <sstream>

#include "calls/call_line.h"
#include "calls/printable.h"

namespace runner {

namespace {

constexpr int kMostColumns = 300;
constexpr int kMostGridWidth = 1320;
constexpr int kWidestCell = 22;
constexpr int kNarrowestCell = 4;
constexpr int kLabelWidth = 210;    // the label column's least width; it widens for longer labels
constexpr int kWidestChart = 1600;  // ... while the chart stays within this width
constexpr int kLabelGap = 8;        // ... and keeps this much between a label and the grid
constexpr int kRow = 20;
constexpr int kCellHeight = kRow - 2;
constexpr int kLeastBand = 2;  // the least height of a state held for a tick of a column
constexpr int kMargin = 12;
constexpr int kCharWidth = 7;   // a generous average at 12 px sans-serif
constexpr int kAxisEvery = 30;  // rows between two tick axes in a tall chart
constexpr int kAxisHeight = 22;
constexpr const char* kGivenMark = "#ffffff";

struct Look {
  PedState state;
  const char* fill;
};

constexpr Look kLooks[] = {
    {PedState::notListed, "#f3f4f6"}, {PedState::notTracked, "#d1d5db"},
    {PedState::searching, "#fcd34d"}, {PedState::ready, "#60a5fa"},
    {PedState::armed, "#16a34a"},     {PedState::nothingValid, "#a78bfa"},
    {PedState::dropped, "#6b7280"},
};
static_assert(std::size(kLooks) == kPedStates);
constexpr const char* kPlayerFill = "#ea580c";  // the player's switch on the strip, and its peds'
                                                // labels

const char* fillOf(PedState state) {
  for (const Look& look : kLooks) {
    if (look.state == state) return look.fill;
  }
  return "#ffffff";
}

std::string_view untrackedWhy(const ChartCell& cell, bool departedHere) {
  switch (cell.why) {
    case Untracked::notListed:
      return "";
    case Untracked::beyondListing:
      return "beyond the peds the listing holds";
    case Untracked::playersPed:
      return "the player's ped";
    case Untracked::passedOver:
      return boundary::meaningOf(cell.passedOverBy).passOver.chartWords;
    case Untracked::notVisited:
      return departedHere ? "listed; the replay departed before the plugin visited it"
                          : "listed, not visited";
  }
  return "";
}

// Text for the markup: escaped for XML, and with no control byte, whatever it came from.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : calls::printable(text, calls::Quoting::bare)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// About how wide a character is at 12 px in the common sans-serif faces, rounded up to the
// widest of them, so that a label measured so never runs into the grid.
double characterWidth(char32_t c) {
  constexpr std::string_view kNarrow = " .,:;'!|ijlI";
  constexpr std::string_view kSlim = "frt()[]-/\"";
  constexpr std::string_view kWide = "mwMW@%";
  if (c >= 0x80) return c >= 0x800 ? 12.0 : 8.5;  // a script's letters; CJK as wide as a square
  const char ascii = static_cast<char>(c);
  if (kNarrow.find(ascii) != std::string_view::npos) return 4.0;
  if (kSlim.find(ascii) != std::string_view::npos) return 5.0;
  if (kWide.find(ascii) != std::string_view::npos) return 12.0;
  if (c >= 'A' && c <= 'Z') return 9.0;
  return 7.5;
}

// Calls f with each character of the text and where it starts; a byte that starts none counts
// as a character of its own, as the markup shows it escaped.
template <typename F>
void eachCharacter(const std::string& text, F f) {
  for (std::size_t at = 0; at < text.size();) {
    const calls::Character character = calls::characterAt(text, at);
    const std::size_t length = std::max<std::size_t>(character.length, 1);
    if (!f(at, character.length == 0 ? char32_t{0xFFFD} : character.point)) return;
    at += length;
  }
}

double textWidth(const std::string& text) {
  double width = 0;
  eachCharacter(text, [&width](std::size_t, char32_t c) {
    width += characterWidth(c);
    return true;
  });
  return width;
}

// Cut to what fits `width` pixels with an ellipsis, never inside a UTF-8 sequence; a text that
// fits is left whole.
std::string fitted(const std::string& text, double width) {
  if (textWidth(text) <= width) return text;
  const double room = width - characterWidth(U'\u2026');
  double used = 0;
  std::size_t end = 0;
  eachCharacter(text, [&](std::size_t at, char32_t c) {
    used += characterWidth(c);
    if (used > room) return false;
    end = at + std::max<std::size_t>(calls::characterAt(text, at).length, 1);
    return true;
  });
  return text.substr(0, end) + "\u2026";
}

// Split at spaces into lines at most `width` pixels wide, a longer word on a line of its own; a
// call's arguments, inside parentheses, stay on one line.
std::vector<std::string> wrapped(const std::string& text, double width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t space = at;
    for (int depth = 0; space < text.size() && (text[space] != ' ' || depth > 0); ++space) {
      depth += text[space] == '(' ? 1 : text[space] == ')' && depth > 0 ? -1 : 0;
    }
    const std::string word = text.substr(at, space - at);
    if (!line.empty() && textWidth(line) + textWidth(" ") + textWidth(word) > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = space + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string rowLabel(const ChartRow& row) {
  std::string label = "ped " + std::to_string(row.handle);
  if (!row.name.empty()) label += "  " + row.name;
  return label;
}

std::string ticksWords(std::int64_t first, std::int64_t last) {
  return first == last ? "tick " + std::to_string(first)
                       : "ticks " + std::to_string(first) + "-" + std::to_string(last);
}

// When a ped was the player's, for its label: "the player's ped in ticks 1-8", "... from tick 9".
std::string playerNote(const Chart& chart, const ChartRow& row) {
  if (row.timesPlayer == 0) return {};
  const auto when = [&chart](const TickSpan& span) {
    if (span.from == 1 && span.to >= chart.lastTick) return std::string("throughout");
    if (span.to >= chart.lastTick && span.from < span.to) {
      return "from tick " + std::to_string(span.from);
    }
    return "in " + ticksWords(span.from, span.to);
  };
  std::string note = "the player's ped ";
  if (row.timesPlayer == 1) return note + when(row.firstAsPlayer);
  if (row.timesPlayer == 2) {
    // "in ticks 3-4 and 7-8": the second span's words as far as they differ from the first's.
    const std::string first = when(row.firstAsPlayer);
    std::string last = when(row.lastAsPlayer);
    for (const std::string_view shared : {"in ticks ", "in "}) {
      if (first.starts_with(shared) && last.starts_with(shared)) {
        last.erase(0, shared.size());
        break;
      }
    }
    return note + first + " and " + last;
  }
  return note + std::to_string(row.timesPlayer) + " times, first " + when(row.firstAsPlayer) +
         ", last " + when(row.lastAsPlayer);
}

std::string ticksOf(const Chart& chart, int firstColumn, int endColumn) {
  const std::int64_t first = firstColumn * chart.span + 1;
  const std::int64_t last = std::min<std::int64_t>(endColumn * chart.span, chart.ticks);
  return ticksWords(first, last);
}

std::string stateWords(const ChartCell& cell, PedState state, bool departedHere) {
  std::string what = stateName(state);
  if (state == cell.state && (state == PedState::notTracked || state == PedState::notListed)) {
    const std::string_view why = untrackedWhy(cell, departedHere);
    if (!why.empty()) what += " (" + std::string(why) + ")";
  }
  return what;
}

struct Run {
  PedState state = PedState::notListed;
  std::uint32_t length = 0;
};

// A cell's runs of one state in tick order, when it kept them all; none when it did not.
std::vector<Run> runsOf(const ChartCell& cell) {
  std::vector<Run> runs;
  if (cell.runs > kKeptRuns || !cell.counted()) return runs;
  const auto ticksIn = [&cell](PedState state) {
    return cell.ticksIn[static_cast<std::size_t>(state)];
  };
  for (std::size_t r = 0; r < cell.runs; ++r) {
    const PedState state = cell.runStates[r];
    // Two runs side by side differ, so only the first and the third can share a state.
    std::uint32_t length = ticksIn(state);
    if (r == 0) length = cell.firstRun;
    if (r == 2 && state == cell.runStates[0]) length -= cell.firstRun;
    runs.push_back({state, length});
  }
  return runs;
}

// What a cell's ticks held, from `first` on: each run of one state with its ticks while there
// are few, else how many ticks each state held and how often the state changed.
std::string describeCell(const ChartCell& cell, std::int64_t first, bool departedHere) {
  std::string what;
  if (cell.oneState()) {
    what = stateWords(cell, cell.state, departedHere);
  } else if (const std::vector<Run> runs = runsOf(cell); !runs.empty()) {
    std::int64_t at = first;
    for (const Run& run : runs) {
      what += (what.empty() ? "" : ", ") + stateWords(cell, run.state, departedHere) + " in " +
              ticksWords(at, at + run.length - 1);
      at += run.length;
    }
  } else {
    for (std::size_t s = 0; s < kPedStates; ++s) {
      const TickCount ticks = cell.ticksIn[s];
      if (ticks == 0) continue;
      what += (what.empty() ? "" : ", ") + std::string(stateName(static_cast<PedState>(s))) +
              " in " + std::to_string(ticks) +
              (ticks == kMostCounted ? " ticks or more"
               : ticks == 1          ? " tick"
                                     : " ticks");
    }
    what += cell.runs == kMostCounted
                ? ", changing state " + std::to_string(kMostCounted - 1) + " times or more"
            : cell.runs >= cell.ticks()
                ? ", changing state at every tick"
                : ", changing state " + std::to_string(cell.runs - 1) + " times";
    what += "; " + stateWords(cell, cell.state, departedHere) + " at its end";
  }
  const bool saidPlayers =
      cell.oneState() && cell.state == PedState::notTracked && cell.why == Untracked::playersPed;
  if (cell.playersPed && !saidPlayers) what += "; the player's ped";
  if (cell.unvisited) {
    what += departedHere ? "; not visited before the replay departed"
                         : "; not visited at the last tick";
  }
  if (cell.given == 1) what += "; weapons given";
  if (cell.given > 1) what += "; weapons given " + std::to_string(cell.given) + " times";
  return what;
}

// Cells side by side that one box draws: each of one state, alike, and with no weapons given.
bool sameLook(const ChartCell& a, const ChartCell& b) {
  return a.oneState() && b.oneState() && a.state == b.state && a.why == b.why &&
         a.passedOverBy == b.passedOverBy && a.playersPed == b.playersPed &&
         a.unvisited == b.unvisited && a.given == 0 && b.given == 0;
}

ChartRow& rowFor(Chart& chart, sim::Handle ped) {
  auto [it, added] = chart.rowOf.emplace(ped, chart.rows.size());
  if (added) {
    ChartRow row;
    row.handle = ped;
    if (chart.declaresPeds) row.name = "not in the scenario";
    row.cells.resize(static_cast<std::size_t>(chart.columns));
    chart.rows.push_back(std::move(row));
  }
  return chart.rows[it->second];
}

ChartMarks* marksAt(Chart& chart, std::int64_t tick) {
  if (tick < 1 || tick > chart.ticks) return nullptr;
  return &chart.marks[static_cast<std::size_t>((tick - 1) / chart.span)];
}

void setState(ChartRow& row, PedState state) {
  row.state = state;
  row.watched =
      state != PedState::notListed && state != PedState::notTracked && state != PedState::dropped;
}

void untracked(ChartRow& row, Untracked why, boundary::Native by = {}) {
  if (row.watched || row.state == PedState::dropped) return;
  row.state = PedState::notTracked;
  row.why = why;
  row.passedOverBy = by;
}

void countTick(ChartCell& cell, const ChartRow& row, bool playersPed) {
  if (cell.runs == 0 || cell.state != row.state) {
    if (cell.runs < kKeptRuns) cell.runStates[cell.runs] = row.state;
    if (cell.runs < kMostCounted) ++cell.runs;
  }
  if (cell.runs == 1 && cell.firstRun < kMostCounted) ++cell.firstRun;
  TickCount& ticks = cell.ticksIn[static_cast<std::size_t>(row.state)];
  if (ticks < kMostCounted) ++ticks;
  cell.state = row.state;
  cell.why = row.why;
  cell.passedOverBy = row.passedOverBy;
  cell.playersPed = cell.playersPed || playersPed;
  // A tick cut short by a replay's departure may end before the plugin visits a ped it holds.
  cell.unvisited = row.watched && row.unvisitedNow;
  cell.given = static_cast<std::uint8_t>(std::min(255, cell.given + row.givenThisTick));
}

void notePlayer(ChartRow& row, std::int64_t tick) {
  if (row.timesPlayer > 0 && row.lastAsPlayer.to == tick - 1) {
    row.lastAsPlayer.to = tick;
    if (row.timesPlayer == 1) row.firstAsPlayer = row.lastAsPlayer;
    return;
  }
  row.lastAsPlayer = {tick, tick};
  if (row.timesPlayer == 0) row.firstAsPlayer = row.lastAsPlayer;
  ++row.timesPlayer;
}

void endTick(Chart& chart, std::int64_t tick) {
  if (tick < 1 || tick > chart.ticks) return;
  chart.lastTick = std::max(chart.lastTick, tick);
  const auto column = static_cast<std::size_t>((tick - 1) / chart.span);
  for (ChartRow& row : chart.rows) {
    // A ped the plugin does not hold is shown as the listing shows it.
    if (!row.watched && row.state != PedState::dropped && !row.listedNow) {
      row.state = PedState::notListed;
      row.why = row.beyondNow ? Untracked::beyondListing : Untracked::notListed;
    }
    const bool playersPed = chart.player && *chart.player == row.handle;
    if (playersPed) notePlayer(row, tick);
    countTick(row.cells[column], row, playersPed);
    row.givenThisTick = 0;
    row.listedNow = false;
    row.beyondNow = false;
    row.unvisitedNow = false;
  }
}

// A ped's state after what the plugin did to it in the tick.
PedState stateAfter(const PedTick& e, PedState before) {
  if (!e.given.empty()) return PedState::armed;
  if (e.checkAsked) return e.lost ? PedState::ready : PedState::armed;
  if (e.validAsked && !e.invalid.empty()) return PedState::nothingValid;
  if (e.beltAt >= 0) return PedState::ready;
  if (e.readyAsked > 0 || e.looked > 0 || e.countAsked) return PedState::searching;
  return before == PedState::notListed || before == PedState::notTracked ||
                 before == PedState::dropped
             ? PedState::searching
             : before;
}

struct Recorder {
  Chart& chart;

  void operator()(const KeyMessage& e) const {
    if (ChartMarks* marks = marksAt(chart, e.tick)) ++marks->keyMessages;
  }
  void operator()(const TickStarted& e) const {
    if (ChartMarks* marks = marksAt(chart, e.tick); marks != nullptr && e.reported <= 0) {
      marks->emptyListing = true;
    }
  }
  void operator()(const Unlisted& e) const { rowFor(chart, e.ped).beyondNow = true; }
  void operator()(const PlayerPed& e) const {
    chart.player = e.ped;
    ChartMarks* marks = marksAt(chart, e.tick);
    if (marks == nullptr || e.first) return;
    marks->playerSwitched = true;
    marks->player = e.ped;
  }
  void operator()(const ScriptStarted& e) const {
    if (ChartMarks* marks = marksAt(chart, e.tick); marks != nullptr && e.again) {
      marks->scriptRestarted = true;
    }
  }
  void operator()(const PedTick& e) const {
    ChartRow& row = rowFor(chart, e.ped);
    row.listedNow = row.listedNow || e.listed > 0;
    if (e.dropped) {
      setState(row, PedState::dropped);
    } else if (e.tracked) {
      setState(row, stateAfter(e, row.state));
      row.givenThisTick += e.given.empty() ? 0 : 1;
    } else if (e.listed > 0 && e.playersPed) {
      untracked(row, Untracked::playersPed);
    } else if (e.listed > 0 && e.passedOver) {
      untracked(row, Untracked::passedOver, *e.passedOver);
    } else if (e.listed > 0) {
      // Listed, and asked nothing that passes it over or belongs to a visit.
      row.unvisitedNow = row.watched;
      untracked(row, Untracked::notVisited);
    }
  }
  void operator()(const NoLongerVisited& e) const {
    setState(rowFor(chart, e.ped), PedState::dropped);
  }
  void operator()(const OutOfPlace& e) const {
    if (ChartMarks* marks = marksAt(chart, e.tick)) ++marks->outOfPlace;
  }
  void operator()(const TickEnded& e) const { endTick(chart, e.tick); }
  void operator()(const Registration&) const {}
  void operator()(const WeaponNamed&) const {}
};

// Where a replay departed, after "departed from its trace": the line, and the calls.
std::string departureTail(const calls::Departure& d) {
  const std::string line = std::to_string(d.line);
  switch (d.where) {
    case calls::Departure::Where::none:
      break;
    case calls::Departure::Where::differs:
      return ", at line " + line + ": recorded " + calls::describeCall(d.recorded.call) +
             ", asked " + calls::describeCall(d.asked.call);
    case calls::Departure::Where::pastTicks:
      return ": the plugin asked " + calls::describeCall(d.asked.call) +
             " past the trace's ticks, which end at line " + line;
    case calls::Departure::Where::pastEnd:
      return ": the plugin asked " + calls::describeCall(d.asked.call) +
             " past the trace's end, at line " + line;
  }
  return {};
}

std::string describeMarks(const Chart& chart, const ChartMarks& marks) {
  std::string what;
  auto add = [&what](const std::string& part) {
    what += what.empty() ? "" : "; ";
    what += part;
  };
  if (marks.departed)
    add("the replay departed from its trace here" + departureTail(chart.departure));
  if (marks.recordingEnds) add("the recording ends after this");
  if (marks.scriptRestarted) add("the host started the script again");
  if (marks.keyMessages == 1) add("a key message");
  if (marks.keyMessages > 1) add(std::to_string(marks.keyMessages) + " key messages");
  if (marks.emptyListing) add("the listing was empty");
  if (marks.playerSwitched) {
    add(marks.player == 0 ? std::string("no ped is the player's any more")
                          : "the player's ped became ped " + std::to_string(marks.player));
  }
  if (marks.outOfPlace == 1) add("a call against the host's rules");
  if (marks.outOfPlace > 1)
    add(std::to_string(marks.outOfPlace) + " calls against the host's rules");
  return what;
}

struct MarkLook {
  const char* fill;
  const char* what;
};

// In order of weight: a column with several marks takes the first one's colour.
constexpr MarkLook kMarkLooks[] = {
    {"#dc2626", "against the host's rules"},
    {"#000000", "replay departed"},
    {"#92400e", "recording ends"},
    {"#0891b2", "script started again"},
    {kPlayerFill, "player switch"},
    {"#f472b6", "empty listing"},
    {"#7c3aed", "key message"},
};

const char* markFill(const ChartMarks& marks) {
  if (marks.outOfPlace > 0) return kMarkLooks[0].fill;
  if (marks.departed) return kMarkLooks[1].fill;
  if (marks.recordingEnds) return kMarkLooks[2].fill;
  if (marks.scriptRestarted) return kMarkLooks[3].fill;
  if (marks.playerSwitched) return kMarkLooks[4].fill;
  if (marks.emptyListing) return kMarkLooks[5].fill;
  return kMarkLooks[6].fill;
}

// The mark of a tick in which weapons were given: a white dot, in the cells and the legend alike.
void givenMark(std::ostringstream& svg, int cx, int cy, int radius) {
  svg << "<circle cx=\"" << cx << "\" cy=\"" << cy << "\" r=\"" << radius << "\" fill=\""
      << kGivenMark << "\"/>\n";
}

struct Layout {
  int columns = 0;
  int cell = kWidestCell;
  double labelRoom = kLabelWidth - kLabelGap;  // what the labels' text may take
  int gridLeft = kMargin + kLabelWidth;
  int width = 0;
  int labelEvery = 1;
};

// A state's share of a cell's height: each state held at least kLeastBand, the rest of the
// height shared in proportion to the ticks each held, top to bottom in the order of the states.
struct Band {
  PedState state = PedState::notListed;
  int top = 0;
  int height = 0;
};

std::vector<Band> bandsOf(const ChartCell& cell, int height) {
  std::vector<Band> bands;
  std::uint64_t total = 0;
  for (std::size_t s = 0; s < kPedStates; ++s) {
    if (cell.ticksIn[s] == 0) continue;
    bands.push_back({static_cast<PedState>(s), 0, kLeastBand});
    total += cell.ticksIn[s];
  }
  if (bands.empty() || total == 0) return bands;
  const int spare = height - kLeastBand * static_cast<int>(bands.size());
  // Cumulative rounding, so that the bands fill the cell exactly.
  std::uint64_t held = 0;
  int given = 0;
  for (Band& band : bands) {
    held += cell.ticksIn[static_cast<std::size_t>(band.state)];
    const auto upTo = static_cast<int>(
        (held * static_cast<std::uint64_t>(std::max(spare, 0)) + total / 2) / total);
    band.height += upTo - given;
    given = upTo;
  }
  int top = 0;
  for (Band& band : bands) {
    band.top = top;
    top += band.height;
  }
  return bands;
}

// What a column shows of a ped after the run's last tick: its last state, held.
ChartCell heldOn(const ChartCell& last) {
  ChartCell cell;
  cell.state = last.state;
  cell.why = last.why;
  cell.passedOverBy = last.passedOverBy;
  cell.runs = 1;
  cell.runStates[0] = last.state;
  cell.firstRun = 1;
  cell.ticksIn[static_cast<std::size_t>(last.state)] = 1;
  return cell;
}

// A row's label: the ped and its name, then when it was the player's ped, drawn in the player's
// colour. The name is cut only where the label column, as wide as the chart allows, is too
// narrow; the whole label is the tooltip.
void rowLabelText(std::ostringstream& svg, const Chart& chart, const ChartRow& row,
                  const Layout& layout, int y) {
  const std::string name = rowLabel(row);
  const std::string note = playerNote(chart, row);
  const std::string whole = note.empty() ? name : name + "  " + note;
  const double noteWidth = note.empty() ? 0 : textWidth("  " + note);
  // Room for the name beside its note, or the whole label is cut as one.
  constexpr double kLeastName = 80;
  const double nameRoom = layout.labelRoom - noteWidth;
  svg << "<text x=\"" << kMargin << "\" y=\"" << y + kRow - 6 << "\"><title>" << escaped(whole)
      << "</title>";
  if (note.empty() || nameRoom < std::min(kLeastName, textWidth(name))) {
    svg << escaped(fitted(whole, layout.labelRoom));
  } else {
    svg << escaped(fitted(name, nameRoom)) << "  <tspan fill=\"" << kPlayerFill << "\">"
        << escaped(note) << "</tspan>";
  }
  svg << "</text>\n";
}

// The cells of a column of several states: a band for each, the column's tooltip over them.
void bandedCell(std::ostringstream& svg, const ChartCell& cell, int x, int y, int width,
                const std::string& title) {
  svg << "<g><title>" << title << "</title>";
  for (const Band& band : bandsOf(cell, kCellHeight)) {
    svg << "<rect x=\"" << x << "\" y=\"" << y + band.top << "\" width=\"" << width
        << "\" height=\"" << band.height << "\" fill=\"" << fillOf(band.state) << "\"/>";
  }
  svg << "</g>\n";
}

// The tick axis at y: a label every few columns, so that labels never run together.
void tickAxis(std::ostringstream& svg, const Chart& chart, const Layout& layout, int y) {
  svg << "<text x=\"" << layout.gridLeft - 6 << "\" y=\"" << y
      << "\" text-anchor=\"end\" fill=\"#374151\">"
      << (chart.span == 1 ? std::string("tick")
                          : "ticks (" + std::to_string(chart.span) + " a column)")
      << "</text>\n";
  for (int c = 0; c < layout.columns; c += layout.labelEvery) {
    svg << "<text x=\"" << layout.gridLeft + c * layout.cell + layout.cell / 2 << "\" y=\"" << y
        << "\" text-anchor=\"middle\" fill=\"#374151\">" << c * chart.span + 1 << "</text>\n";
  }
}

// The legend under the title, where a reader of a tall chart meets it first: the states, the
// mark of weapons given, then the marks of the strip, wrapped to the chart's width. Returns the
// height it takes; with `draw` false it only measures.
int legend(std::ostringstream& svg, int top, int width, bool draw, bool spans) {
  struct Item {
    const char* fill;
    const char* what;
    bool given = false;   // the cell mark of weapons given, on an armed swatch
    bool strip = false;   // a mark of the strip, drawn low
    bool shared = false;  // a column of several ticks, in two bands
    bool edged = false;   // a swatch too light to be seen without an edge
  };
  std::vector<Item> items;
  for (const Look& look : kLooks) {
    items.push_back(
        {look.fill, stateName(look.state), false, false, false, look.state == PedState::notListed});
  }
  items.push_back({fillOf(PedState::armed), "weapons given", true});
  if (spans) {
    items.push_back({fillOf(PedState::ready), "a column's states, by their share of its ticks",
                     false, false, true});
  }
  for (const MarkLook& look : kMarkLooks) items.push_back({look.fill, look.what, false, true});
  int x = kMargin;
  int y = top;
  for (const Item& item : items) {
    const int itemWidth = 19 + static_cast<int>(textWidth(item.what)) + 18;
    if (x + itemWidth > width - kMargin && x > kMargin) {
      x = kMargin;
      y += 22;
    }
    if (draw) {
      svg << "<rect x=\"" << x << "\" y=\"" << y + (item.strip ? 4 : 0)
          << "\" width=\"14\" height=\"" << (item.strip ? 8 : 14) << "\" fill=\"" << item.fill
          << "\"/>\n";
      if (item.given) givenMark(svg, x + 7, y + 7, 4);
      if (item.shared) {
        svg << "<rect x=\"" << x << "\" y=\"" << y + 9 << "\" width=\"14\" height=\"5\" fill=\""
            << fillOf(PedState::nothingValid) << "\"/>\n";
      }
      if (item.edged) {
        svg << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"14\" height=\"14\" "
            << "fill=\"none\" stroke=\"" << fillOf(PedState::notTracked) << "\"/>\n";
      }
      svg << "<text x=\"" << x + 19 << "\" y=\"" << y + 11 << "\">" << item.what << "</text>\n";
    }
    x += itemWidth;
  }
  return y + 22 - top;
}

}  // namespace

std::uint32_t ChartCell::ticks() const {
  std::uint32_t total = 0;
  for (const TickCount held : ticksIn) total += held;
  return total;
}

bool ChartCell::counted() const {
  return runs < kMostCounted && std::ranges::find(ticksIn, kMostCounted) == ticksIn.end();
}

const char* stateName(PedState state) {
  switch (state) {
    case PedState::notListed:
      return "not listed";
    case PedState::notTracked:
      return "not tracked";
    case PedState::searching:
      return "searching";
    case PedState::ready:
      return "ready";
    case PedState::armed:
      return "armed";
    case PedState::nothingValid:
      return "nothing valid";
    case PedState::dropped:
      return "dropped";
  }
  return "?";
}

Chart makeChart(const Scenario& scenario, std::int64_t ticks) {
  Chart chart;
  chart.title = scenario.title;
  chart.ticks = std::max<std::int64_t>(ticks, 0);
  chart.span = std::max<std::int64_t>(1, (chart.ticks + kMostColumns - 1) / kMostColumns);
  chart.columns = static_cast<int>((chart.ticks + chart.span - 1) / chart.span);
  chart.marks.resize(static_cast<std::size_t>(chart.columns));
  chart.declaresPeds = !scenario.peds.empty();
  for (const DeclaredPed& ped : scenario.peds) rowFor(chart, ped.handle).name = ped.name;
  return chart;
}

void chartEvent(Chart& chart, const PluginEvent& event) {
  std::visit(Recorder{chart}, event);
}

void markDeparture(Chart& chart, const calls::Departure& departure) {
  chart.departure = departure;
  chart.ticksAsked = chart.ticks;
  const std::int64_t tick = std::max<std::int64_t>(departure.tick, 0);
  if (tick < chart.ticks) {
    chart.ticks = tick;
    chart.columns = static_cast<int>((tick + chart.span - 1) / chart.span);
  }
  if (ChartMarks* marks = marksAt(chart, tick)) marks->departed = true;
}

void markRecordingEnd(Chart& chart, std::int64_t lastTick, std::string_view what) {
  if (ChartMarks* marks = marksAt(chart, lastTick)) marks->recordingEnds = true;
  chart.recordingEnd.assign(what);
}

std::string svgChart(const Chart& chart) {
  Layout layout;
  layout.columns = chart.columns;
  const int rows = static_cast<int>(chart.rows.size());
  layout.cell = std::clamp(layout.columns > 0 ? kMostGridWidth / layout.columns : kWidestCell,
                           kNarrowestCell, kWidestCell);
  const int gridWidth = layout.columns * layout.cell;
  // The label column is as wide as the longest label, as far as the chart's width allows.
  double longest = 0;
  for (const ChartRow& row : chart.rows) {
    const std::string note = playerNote(chart, row);
    longest = std::max(longest, textWidth(rowLabel(row) + (note.empty() ? "" : "  " + note)));
  }
  const int labelWidth = std::clamp(static_cast<int>(longest) + 1 + kLabelGap, kLabelWidth,
                                    std::max(kLabelWidth, kWidestChart - 2 * kMargin - gridWidth));
  layout.labelRoom = labelWidth - kLabelGap;
  layout.gridLeft = kMargin + labelWidth;
  const int tickChars =
      static_cast<int>(std::to_string(std::max<std::int64_t>(chart.ticks, 1)).size());
  layout.labelEvery = std::max(1, (tickChars * kCharWidth + 12 + layout.cell - 1) / layout.cell);
  // Wide enough for the tick axis of a short run to sit beside its labels, and a legend of a
  // few lines.
  constexpr int kNarrowest = 720;
  layout.width = std::max(layout.gridLeft + gridWidth + kMargin, kNarrowest);
  // An axis above the strip, another every kAxisEvery rows, and one below the last row.
  const int axes = 2 + (rows > 0 ? (rows - 1) / kAxisEvery : 0);
  const int legendTop = 32;
  const bool spans = chart.span > 1;
  std::ostringstream measured;
  const int axisTop = legendTop + legend(measured, legendTop, layout.width, false, spans) + 4;
  const int marksTop = axisTop + kAxisHeight;
  const int rowsTop = marksTop + kRow;
  // How a replay ended early is said under everything, where the eye leaves the rows: a
  // recording that ends, or the plugin departing from it.
  std::string note;
  if (!chart.recordingEnd.empty()) note = "The recording ends " + chart.recordingEnd + ".";
  if (chart.departure) {
    const std::int64_t tick = chart.departure.tick;
    note = "The replay departed from its trace " +
           (tick == 0
                ? std::string("while the plugin loaded")
                : "in tick " + std::to_string(tick) + " of " + std::to_string(chart.ticksAsked)) +
           departureTail(chart.departure) + ". The chart ends with the tick it departed in.";
  }
  const std::vector<std::string> noteLines = wrapped(note, layout.width - 2 * kMargin);
  constexpr int kNoteLine = 16;
  const int rowsBottom = rowsTop + rows * kRow + (axes - 1) * kAxisHeight;
  const int height = rowsBottom + kMargin +
                     (noteLines.empty() ? 0 : static_cast<int>(noteLines.size()) * kNoteLine + 4);
  auto rowTop = [&](int r) { return rowsTop + r * kRow + (r / kAxisEvery) * kAxisHeight; };

  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << layout.width << "\" height=\""
      << height << "\" viewBox=\"0 0 " << layout.width << ' ' << height
      << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  const std::string title = chart.title.empty() ? "twinholster" : "twinholster: " + chart.title;
  // Measured as 12 px text, the title is 14 px and bold.
  const double titleRoom = (layout.width - 2 * kMargin) * 12.0 / 15.0;
  svg << "<text x=\"" << kMargin << "\" y=\"20\" font-size=\"14\" font-weight=\"bold\"><title>"
      << escaped(title) << "</title>" << escaped(fitted(title, titleRoom)) << "</text>\n";
  legend(svg, legendTop, layout.width, true, spans);
  tickAxis(svg, chart, layout, axisTop + kAxisHeight - 8);

  // What happened to the run as a whole.
  svg << "<text x=\"" << kMargin << "\" y=\"" << marksTop + kRow - 6
      << "\" fill=\"#374151\">keys, listing, player, script, calls</text>\n";
  for (int c = 0; c < layout.columns; ++c) {
    const ChartMarks& marks = chart.marks[static_cast<std::size_t>(c)];
    const std::string what = describeMarks(chart, marks);
    if (what.empty()) continue;
    svg << "<rect x=\"" << layout.gridLeft + c * layout.cell + 1 << "\" y=\"" << marksTop + 5
        << "\" width=\"" << std::max(layout.cell - 2, 2) << "\" height=\"" << kRow - 10
        << "\" fill=\"" << markFill(marks) << "\"><title>" << ticksOf(chart, c, c + 1) << ": "
        << escaped(what) << "</title></rect>\n";
  }

  const int played =
      chart.lastTick == 0 ? 0 : static_cast<int>((chart.lastTick - 1) / chart.span) + 1;
  const int departedColumn = chart.departure && chart.departure.tick >= 1
                                 ? static_cast<int>((chart.departure.tick - 1) / chart.span)
                                 : -1;
  for (int r = 0; r < rows; ++r) {
    if (r > 0 && r % kAxisEvery == 0) tickAxis(svg, chart, layout, rowTop(r) - 8);
    const ChartRow& row = chart.rows[static_cast<std::size_t>(r)];
    const int y = rowTop(r);
    rowLabelText(svg, chart, row, layout, y);
    const std::string label = escaped(rowLabel(row));
    // A run cut short leaves its peds as they were after the last tick played.
    std::vector<ChartCell> cells(row.cells.begin(), row.cells.end());
    for (int c = std::max(played, 1); c < layout.columns; ++c) {
      cells[static_cast<std::size_t>(c)] = heldOn(cells[static_cast<std::size_t>(c - 1)]);
    }
    int start = 0;
    while (start < layout.columns) {
      const ChartCell& first = cells[static_cast<std::size_t>(start)];
      const int x = layout.gridLeft + start * layout.cell;
      const std::string describe =
          escaped(describeCell(first, start * chart.span + 1, start == departedColumn));
      if (!first.oneState()) {
        // Full width: columns of several states side by side read as bands across the row.
        std::string cellTitle = label;
        cellTitle.append(", ")
            .append(ticksOf(chart, start, start + 1))
            .append(": ")
            .append(describe);
        bandedCell(svg, first, x, y + 1, layout.cell, cellTitle);
        ++start;
        continue;
      }
      int end = start + 1;
      while (end < layout.columns && end != departedColumn &&
             sameLook(first, cells[static_cast<std::size_t>(end)])) {
        ++end;
      }
      svg << "<rect x=\"" << x << "\" y=\"" << y + 1 << "\" width=\""
          << std::max((end - start) * layout.cell - 2, 1) << "\" height=\"" << kCellHeight
          << "\" fill=\"" << fillOf(first.state) << "\"><title>" << label << ", "
          << ticksOf(chart, start, end) << ": " << describe << "</title></rect>\n";
      start = end;
    }
    for (int c = 0; c < layout.columns; ++c) {
      if (cells[static_cast<std::size_t>(c)].given == 0) continue;
      givenMark(svg, layout.gridLeft + c * layout.cell + layout.cell / 2 - 1, y + kRow / 2,
                std::min(4, std::max(layout.cell / 2 - 1, 1)));
    }
  }
  if (rows > 0) tickAxis(svg, chart, layout, rowTop(rows - 1) + kRow + kAxisHeight - 8);
  const char* noteFill = chart.departure ? kMarkLooks[1].fill : kMarkLooks[2].fill;
  for (std::size_t i = 0; i < noteLines.size(); ++i) {
    svg << "<text x=\"" << kMargin << "\" y=\""
        << rowsBottom + 4 + static_cast<int>(i + 1) * kNoteLine << "\" fill=\"" << noteFill << "\">"
        << escaped(noteLines[i]) << "</text>\n";
  }
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace runner
