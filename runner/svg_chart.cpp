#include "runner/svg_chart.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <sstream>

namespace runner {

namespace {

constexpr int kMostColumns = 300;
constexpr int kMostGridWidth = 1320;
constexpr int kWidestCell = 22;
constexpr int kNarrowestCell = 4;
constexpr int kLabelWidth = 210;
constexpr std::size_t kLabelChars = 30;  // what fits the label column at 12 px
constexpr int kRow = 20;
constexpr int kTop = 64;
constexpr int kMargin = 12;
constexpr int kCharWidth = 7;  // a generous average at 12 px sans-serif

struct Look {
  PedState state;
  const char* fill;
};

constexpr Look kLooks[] = {
    {PedState::notTracked, "#e5e7eb"},   {PedState::searching, "#fcd34d"},
    {PedState::ready, "#60a5fa"},        {PedState::armed, "#16a34a"},
    {PedState::nothingValid, "#a78bfa"}, {PedState::dropped, "#6b7280"},
};

const char* fillOf(PedState state) {
  for (const Look& look : kLooks) {
    if (look.state == state) return look.fill;
  }
  return "#ffffff";
}

const char* untrackedWhy(Untracked why) {
  switch (why) {
    case Untracked::notListed:
      return "not listed yet";
    case Untracked::beyondListing:
      return "beyond the peds the listing holds";
    case Untracked::playersPed:
      return "the player's ped";
    case Untracked::notHuman:
      return "not human";
    case Untracked::deadWhenListed:
      return "dead when listed";
  }
  return "";
}

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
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

// Cut to at most `chars` characters with an ellipsis, never inside a UTF-8 sequence.
std::string shortened(const std::string& text, std::size_t chars) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (++count == chars) {
      std::size_t end = i + 1;
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
      if (end == text.size()) return text;
      return text.substr(0, i) + "\u2026";
    }
  }
  return text;
}

std::string rowLabel(const ChartRow& row) {
  std::string label = "ped " + std::to_string(row.handle);
  if (!row.name.empty()) label += "  " + row.name;
  return label;
}

std::string ticksOf(const Chart& chart, int firstColumn, int endColumn) {
  const int first = firstColumn * chart.span + 1;
  const int last = std::min(endColumn * chart.span, chart.ticks);
  return first == last ? "tick " + std::to_string(first)
                       : "ticks " + std::to_string(first) + "-" + std::to_string(last);
}

std::string describeCell(const ChartCell& cell) {
  std::string what = stateName(cell.state);
  if (cell.state == PedState::notTracked) what += std::string(" (") + untrackedWhy(cell.why) + ")";
  std::string also;
  for (std::size_t s = 0; s < kPedStates; ++s) {
    if ((cell.seen >> s & 1) == 0 || static_cast<PedState>(s) == cell.state) continue;
    also += also.empty() ? "" : ", ";
    also += stateName(static_cast<PedState>(s));
  }
  if (!also.empty()) what += "; before that " + also;
  if (cell.given == 1) what += "; weapons given";
  if (cell.given > 1) what += "; weapons given " + std::to_string(cell.given) + " times";
  return what;
}

bool sameLook(const ChartCell& a, const ChartCell& b) {
  return a.state == b.state && a.why == b.why && a.seen == b.seen && a.given == 0 && b.given == 0;
}

ChartRow& rowFor(Chart& chart, sim::Handle ped) {
  auto [it, added] = chart.rowOf.emplace(ped, chart.rows.size());
  if (added) {
    ChartRow row;
    row.handle = ped;
    row.name = "not in the scenario";
    row.cells.resize(static_cast<std::size_t>(chart.columns));
    chart.rows.push_back(std::move(row));
  }
  return chart.rows[it->second];
}

ChartMarks* marksAt(Chart& chart, int tick) {
  if (tick < 1 || tick > chart.ticks) return nullptr;
  return &chart.marks[static_cast<std::size_t>((tick - 1) / chart.span)];
}

void setState(ChartRow& row, PedState state) {
  row.state = state;
  row.watched = state != PedState::notTracked && state != PedState::dropped;
}

void untracked(ChartRow& row, Untracked why) {
  if (row.watched || row.state == PedState::dropped) return;
  row.state = PedState::notTracked;
  row.why = why;
}

void endTick(Chart& chart, int tick) {
  if (tick < 1 || tick > chart.ticks) return;
  chart.lastTick = std::max(chart.lastTick, tick);
  const auto column = static_cast<std::size_t>((tick - 1) / chart.span);
  for (ChartRow& row : chart.rows) {
    ChartCell& cell = row.cells[column];
    cell.state = row.state;
    cell.why = row.why;
    cell.seen = static_cast<std::uint8_t>(cell.seen | 1u << static_cast<unsigned>(row.state));
    cell.given = static_cast<std::uint8_t>(std::min(255, cell.given + row.givenThisTick));
    row.givenThisTick = 0;
  }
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
  void operator()(const Unlisted& e) const {
    untracked(rowFor(chart, e.ped), Untracked::beyondListing);
  }
  void operator()(const PlayerPed& e) const {
    ChartMarks* marks = marksAt(chart, e.tick);
    if (marks == nullptr || e.first) return;
    marks->playerSwitched = true;
    marks->player = e.ped;
  }
  void operator()(const Listed& e) const {
    // A ped listed again as before changes nothing on the chart.
    if (!e.firstTime && (e.as == Listed::As::watched || e.as == Listed::As::listedTwice)) return;
    ChartRow& row = rowFor(chart, e.ped);
    switch (e.as) {
      case Listed::As::playersPed:
        untracked(row, Untracked::playersPed);
        break;
      case Listed::As::dead:
        untracked(row, Untracked::deadWhenListed);
        break;
      case Listed::As::notHuman:
        untracked(row, Untracked::notHuman);
        break;
      case Listed::As::startedWatching:
        setState(row, PedState::searching);
        break;
      case Listed::As::watched:
      case Listed::As::listedTwice:
        break;
    }
  }
  void operator()(const Dropped& e) const { setState(rowFor(chart, e.ped), PedState::dropped); }
  void operator()(const ArmedCheck& e) const {
    if (!e.held) setState(rowFor(chart, e.ped), PedState::ready);
  }
  void operator()(const BeltSearch& e) const {
    setState(rowFor(chart, e.ped),
             e.outcome == BeltSearch::Outcome::found ? PedState::ready : PedState::searching);
  }
  void operator()(const WeaponsGiven& e) const {
    ChartRow& row = rowFor(chart, e.ped);
    setState(row, PedState::armed);
    ++row.givenThisTick;
  }
  void operator()(const NothingValid& e) const {
    setState(rowFor(chart, e.ped), PedState::nothingValid);
  }
  void operator()(const Unplaced& e) const {
    if (ChartMarks* marks = marksAt(chart, e.tick)) ++marks->outOfPlace;
  }
  void operator()(const Missing& e) const {
    if (ChartMarks* marks = marksAt(chart, e.tick)) ++marks->outOfPlace;
  }
  void operator()(const TickEnded& e) const { endTick(chart, e.tick); }
  void operator()(const Registration&) const {}
  void operator()(const WeaponNamed&) const {}
};

std::string describeMarks(const ChartMarks& marks) {
  std::string what;
  auto add = [&what](const std::string& part) {
    what += what.empty() ? "" : "; ";
    what += part;
  };
  if (marks.keyMessages == 1) add("a key message");
  if (marks.keyMessages > 1) add(std::to_string(marks.keyMessages) + " key messages");
  if (marks.emptyListing) add("the listing was empty");
  if (marks.playerSwitched) {
    add(marks.player == 0 ? std::string("no ped is the player's any more")
                          : "the player's ped became ped " + std::to_string(marks.player));
  }
  if (marks.outOfPlace == 1) add("a call out of place");
  if (marks.outOfPlace > 1) add(std::to_string(marks.outOfPlace) + " calls out of place");
  return what;
}

struct MarkLook {
  const char* fill;
  const char* what;
};

// In order of weight: a column with several marks takes the first one's colour.
constexpr MarkLook kMarkLooks[] = {
    {"#dc2626", "call out of place"},
    {"#ea580c", "player switch"},
    {"#374151", "empty listing"},
    {"#7c3aed", "key message"},
};

const char* markFill(const ChartMarks& marks) {
  if (marks.outOfPlace > 0) return kMarkLooks[0].fill;
  if (marks.playerSwitched) return kMarkLooks[1].fill;
  if (marks.emptyListing) return kMarkLooks[2].fill;
  return kMarkLooks[3].fill;
}

}  // namespace

const char* stateName(PedState state) {
  switch (state) {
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

Chart makeChart(const Scenario& scenario, int ticks) {
  Chart chart;
  chart.title = scenario.title;
  chart.ticks = std::max(ticks, 0);
  chart.span = std::max(1, (chart.ticks + kMostColumns - 1) / kMostColumns);
  chart.columns = (chart.ticks + chart.span - 1) / chart.span;
  chart.marks.resize(static_cast<std::size_t>(chart.columns));
  for (const DeclaredPed& ped : scenario.peds) rowFor(chart, ped.handle).name = ped.name;
  return chart;
}

void chartEvent(Chart& chart, const PluginEvent& event) {
  std::visit(Recorder{chart}, event);
}

std::string svgChart(const Chart& chart) {
  const int columns = chart.columns;
  const int rows = static_cast<int>(chart.rows.size());
  const int cell =
      std::clamp(columns > 0 ? kMostGridWidth / columns : kWidestCell, kNarrowestCell, kWidestCell);
  const int gridLeft = kMargin + kLabelWidth;
  constexpr int kLegendStep = 110;
  const int legendWidth = kMargin + static_cast<int>(std::size(kLooks)) * kLegendStep + 130;
  const int width = std::max(gridLeft + columns * cell + kMargin, legendWidth);
  const int marksTop = kTop;
  const int rowsTop = kTop + kRow;
  const int legendTop = rowsTop + rows * kRow + 16;
  const int height = legendTop + 2 * 24 + kMargin;

  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << ' ' << height
      << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  const std::string title = chart.title.empty() ? "twinholster" : "twinholster: " + chart.title;
  const auto titleChars = static_cast<std::size_t>((width - 2 * kMargin) / (kCharWidth + 1));
  svg << "<text x=\"" << kMargin << "\" y=\"20\" font-size=\"14\" font-weight=\"bold\"><title>"
      << escaped(title) << "</title>" << escaped(shortened(title, titleChars)) << "</text>\n";

  // The tick axis: a label every few columns, so that labels never run together.
  const int labelChars = static_cast<int>(std::to_string(std::max(chart.ticks, 1)).size());
  const int labelEvery = std::max(1, (labelChars * kCharWidth + 12 + cell - 1) / cell);
  svg << "<text x=\"" << gridLeft - 6 << "\" y=\"" << kTop - 8
      << "\" text-anchor=\"end\" fill=\"#374151\">"
      << (chart.span == 1 ? std::string("tick")
                          : "ticks (" + std::to_string(chart.span) + " a column)")
      << "</text>\n";
  for (int c = 0; c < columns; c += labelEvery) {
    svg << "<text x=\"" << gridLeft + c * cell + cell / 2 << "\" y=\"" << kTop - 8
        << "\" text-anchor=\"middle\" fill=\"#374151\">" << c * chart.span + 1 << "</text>\n";
  }

  // What happened to the run as a whole.
  svg << "<text x=\"" << kMargin << "\" y=\"" << marksTop + kRow - 6
      << "\" fill=\"#374151\">keys, listing, player, calls</text>\n";
  for (int c = 0; c < columns; ++c) {
    const ChartMarks& marks = chart.marks[static_cast<std::size_t>(c)];
    const std::string what = describeMarks(marks);
    if (what.empty()) continue;
    svg << "<rect x=\"" << gridLeft + c * cell + 1 << "\" y=\"" << marksTop + 5 << "\" width=\""
        << std::max(cell - 2, 2) << "\" height=\"" << kRow - 10 << "\" fill=\"" << markFill(marks)
        << "\"><title>" << ticksOf(chart, c, c + 1) << ": " << escaped(what) << "</title></rect>\n";
  }

  const int played = chart.lastTick == 0 ? 0 : (chart.lastTick - 1) / chart.span + 1;
  for (int r = 0; r < rows; ++r) {
    const ChartRow& row = chart.rows[static_cast<std::size_t>(r)];
    const int y = rowsTop + r * kRow;
    const std::string label = rowLabel(row);
    svg << "<text x=\"" << kMargin << "\" y=\"" << y + kRow - 6 << "\"><title>" << escaped(label)
        << "</title>" << escaped(shortened(label, kLabelChars)) << "</text>\n";
    // A run cut short leaves its peds as they were after the last tick played.
    std::vector<ChartCell> cells(row.cells.begin(), row.cells.end());
    for (int c = std::max(played, 1); c < columns; ++c) {
      cells[static_cast<std::size_t>(c)] = cells[static_cast<std::size_t>(c - 1)];
      cells[static_cast<std::size_t>(c)].given = 0;
    }
    int start = 0;
    while (start < columns) {
      int end = start + 1;
      while (end < columns && sameLook(cells[static_cast<std::size_t>(start)],
                                       cells[static_cast<std::size_t>(end)])) {
        ++end;
      }
      const ChartCell& first = cells[static_cast<std::size_t>(start)];
      svg << "<rect x=\"" << gridLeft + start * cell << "\" y=\"" << y + 1 << "\" width=\""
          << std::max((end - start) * cell - 2, 1) << "\" height=\"" << kRow - 2 << "\" fill=\""
          << fillOf(first.state) << "\"><title>" << escaped(label) << ", "
          << ticksOf(chart, start, end) << ": " << escaped(describeCell(first))
          << "</title></rect>\n";
      start = end;
    }
    for (int c = 0; c < columns; ++c) {
      if (cells[static_cast<std::size_t>(c)].given == 0) continue;
      svg << "<circle cx=\"" << gridLeft + c * cell + cell / 2 - 1 << "\" cy=\"" << y + kRow / 2
          << "\" r=\"" << std::min(4, std::max(cell / 2 - 1, 1)) << "\" fill=\"#ffffff\"/>\n";
    }
  }

  int x = kMargin;
  for (const Look& look : kLooks) {
    svg << "<rect x=\"" << x << "\" y=\"" << legendTop << "\" width=\"14\" height=\"14\" fill=\""
        << look.fill << "\"/><text x=\"" << x + 19 << "\" y=\"" << legendTop + 11 << "\">"
        << stateName(look.state) << "</text>\n";
    x += kLegendStep;
  }
  svg << "<circle cx=\"" << x + 7 << "\" cy=\"" << legendTop + 7
      << "\" r=\"4\" fill=\"#ffffff\" stroke=\"#16a34a\" stroke-width=\"2\"/><text x=\"" << x + 19
      << "\" y=\"" << legendTop + 11 << "\">weapons given</text>\n";
  x = kMargin;
  for (const MarkLook& look : kMarkLooks) {
    svg << "<rect x=\"" << x << "\" y=\"" << legendTop + 27
        << "\" width=\"14\" height=\"8\" fill=\"" << look.fill << "\"/><text x=\"" << x + 19
        << "\" y=\"" << legendTop + 35 << "\">" << look.what << "</text>\n";
    x += 2 * kLegendStep - 60;
  }
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace runner
