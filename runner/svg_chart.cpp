#include "runner/svg_chart.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <sstream>

#include "calls/printable.h"

namespace runner {

namespace {

constexpr int kMostColumns = 300;
constexpr int kMostGridWidth = 1320;
constexpr int kWidestCell = 22;
constexpr int kNarrowestCell = 4;
constexpr int kLabelWidth = 210;
constexpr std::size_t kLabelChars = 30;  // what fits the label column at 12 px
constexpr int kRow = 20;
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

std::string_view untrackedWhy(const ChartCell& cell) {
  switch (cell.why) {
    case Untracked::notListed:
      return "not listed yet";
    case Untracked::beyondListing:
      return "beyond the peds the listing holds";
    case Untracked::playersPed:
      return "the player's ped";
    case Untracked::passedOver:
      return boundary::meaningOf(cell.passedOverBy).passOver.chartWords;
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

// Cut to at most `chars` characters with an ellipsis, never inside a UTF-8 sequence.
std::string shortened(const std::string& text, std::size_t chars) {
  const auto step = [&text](std::size_t at) {
    return std::max<std::size_t>(calls::characterAt(text, at).length, 1);
  };
  // Where the last character that fits starts; a text that goes on past it ends there instead.
  std::size_t last = 0;
  for (std::size_t count = 1; count < chars && last < text.size(); ++count) last += step(last);
  if (last >= text.size() || last + step(last) >= text.size()) return text;
  return text.substr(0, last) + "\u2026";
}

// Split at spaces into lines of at most `chars` characters, a longer word on a line of its own.
std::vector<std::string> wrapped(const std::string& text, std::size_t chars) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t space = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, space - at);
    if (!line.empty() && line.size() + 1 + word.size() > chars) {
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

std::string ticksOf(const Chart& chart, int firstColumn, int endColumn) {
  const std::int64_t first = firstColumn * chart.span + 1;
  const std::int64_t last = std::min<std::int64_t>(endColumn * chart.span, chart.ticks);
  return first == last ? "tick " + std::to_string(first)
                       : "ticks " + std::to_string(first) + "-" + std::to_string(last);
}

std::string describeCell(const ChartCell& cell) {
  std::string what = stateName(cell.state);
  if (cell.state == PedState::notTracked) what += " (" + std::string(untrackedWhy(cell)) + ")";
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
  return a.state == b.state && a.why == b.why && a.passedOverBy == b.passedOverBy &&
         a.seen == b.seen && a.given == 0 && b.given == 0;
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
  row.watched = state != PedState::notTracked && state != PedState::dropped;
}

void untracked(ChartRow& row, Untracked why, boundary::Native by = {}) {
  if (row.watched || row.state == PedState::dropped) return;
  row.state = PedState::notTracked;
  row.why = why;
  row.passedOverBy = by;
}

void endTick(Chart& chart, std::int64_t tick) {
  if (tick < 1 || tick > chart.ticks) return;
  chart.lastTick = std::max(chart.lastTick, tick);
  const auto column = static_cast<std::size_t>((tick - 1) / chart.span);
  for (ChartRow& row : chart.rows) {
    ChartCell& cell = row.cells[column];
    cell.state = row.state;
    cell.why = row.why;
    cell.passedOverBy = row.passedOverBy;
    cell.seen = static_cast<std::uint8_t>(cell.seen | 1u << static_cast<unsigned>(row.state));
    cell.given = static_cast<std::uint8_t>(std::min(255, cell.given + row.givenThisTick));
    row.givenThisTick = 0;
  }
}

// A ped's state after what the plugin did to it in the tick.
PedState stateAfter(const PedTick& e, PedState before) {
  if (!e.given.empty()) return PedState::armed;
  if (e.checkAsked) return e.lost ? PedState::ready : PedState::armed;
  if (e.validAsked && !e.invalid.empty()) return PedState::nothingValid;
  if (e.beltAt >= 0) return PedState::ready;
  if (e.readyAsked > 0 || e.looked > 0 || e.countAsked) return PedState::searching;
  return before == PedState::notTracked || before == PedState::dropped ? PedState::searching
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
  void operator()(const Unlisted& e) const {
    untracked(rowFor(chart, e.ped), Untracked::beyondListing);
  }
  void operator()(const PlayerPed& e) const {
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
    if (e.dropped) {
      setState(row, PedState::dropped);
    } else if (e.tracked) {
      setState(row, stateAfter(e, row.state));
      row.givenThisTick += e.given.empty() ? 0 : 1;
    } else if (e.listed > 0 && e.playersPed) {
      untracked(row, Untracked::playersPed);
    } else if (e.listed > 0 && e.passedOver) {
      untracked(row, Untracked::passedOver, *e.passedOver);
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

std::string describeMarks(const ChartMarks& marks) {
  std::string what;
  auto add = [&what](const std::string& part) {
    what += what.empty() ? "" : "; ";
    what += part;
  };
  if (marks.departed) add("the replay departed from its trace here");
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
    {"#ea580c", "player switch"},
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
  int gridLeft = kMargin + kLabelWidth;
  int width = 0;
  int labelEvery = 1;
};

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
int legend(std::ostringstream& svg, int top, int width, bool draw) {
  struct Item {
    const char* fill;
    const char* what;
    bool given;  // the cell mark of weapons given, on an armed swatch
    bool strip;  // a mark of the strip, drawn low
  };
  std::vector<Item> items;
  for (const Look& look : kLooks) items.push_back({look.fill, stateName(look.state), false, false});
  items.push_back({fillOf(PedState::armed), "weapons given", true, false});
  for (const MarkLook& look : kMarkLooks) items.push_back({look.fill, look.what, false, true});
  int x = kMargin;
  int y = top;
  for (const Item& item : items) {
    const int itemWidth =
        19 + static_cast<int>(std::string_view(item.what).size()) * kCharWidth + 18;
    if (x + itemWidth > width - kMargin && x > kMargin) {
      x = kMargin;
      y += 22;
    }
    if (draw) {
      svg << "<rect x=\"" << x << "\" y=\"" << y + (item.strip ? 4 : 0)
          << "\" width=\"14\" height=\"" << (item.strip ? 8 : 14) << "\" fill=\"" << item.fill
          << "\"/>\n";
      if (item.given) givenMark(svg, x + 7, y + 7, 4);
      svg << "<text x=\"" << x + 19 << "\" y=\"" << y + 11 << "\">" << item.what << "</text>\n";
    }
    x += itemWidth;
  }
  return y + 22 - top;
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

void markDeparture(Chart& chart, std::int64_t tick) {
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
  const int labelChars =
      static_cast<int>(std::to_string(std::max<std::int64_t>(chart.ticks, 1)).size());
  layout.labelEvery = std::max(1, (labelChars * kCharWidth + 12 + layout.cell - 1) / layout.cell);
  // Wide enough for the tick axis of a short run to sit beside its labels, and a legend of a
  // few lines.
  constexpr int kNarrowest = 720;
  layout.width = std::max(layout.gridLeft + layout.columns * layout.cell + kMargin, kNarrowest);
  // An axis above the strip, another every kAxisEvery rows, and one below the last row.
  const int axes = 2 + (rows > 0 ? (rows - 1) / kAxisEvery : 0);
  const int legendTop = 32;
  std::ostringstream measured;
  const int axisTop = legendTop + legend(measured, legendTop, layout.width, false) + 4;
  const int marksTop = axisTop + kAxisHeight;
  const int rowsTop = marksTop + kRow;
  // A replay's recording that ends early says so under everything, where the eye leaves the rows.
  const std::vector<std::string> endLines = wrapped(
      chart.recordingEnd.empty() ? std::string() : "The recording ends " + chart.recordingEnd + ".",
      static_cast<std::size_t>((layout.width - 2 * kMargin) / kCharWidth));
  constexpr int kNoteLine = 16;
  const int rowsBottom = rowsTop + rows * kRow + (axes - 1) * kAxisHeight;
  const int height = rowsBottom + kMargin +
                     (endLines.empty() ? 0 : static_cast<int>(endLines.size()) * kNoteLine + 4);
  auto rowTop = [&](int r) { return rowsTop + r * kRow + (r / kAxisEvery) * kAxisHeight; };

  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << layout.width << "\" height=\""
      << height << "\" viewBox=\"0 0 " << layout.width << ' ' << height
      << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  const std::string title = chart.title.empty() ? "twinholster" : "twinholster: " + chart.title;
  const auto titleChars = static_cast<std::size_t>((layout.width - 2 * kMargin) / (kCharWidth + 1));
  svg << "<text x=\"" << kMargin << "\" y=\"20\" font-size=\"14\" font-weight=\"bold\"><title>"
      << escaped(title) << "</title>" << escaped(shortened(title, titleChars)) << "</text>\n";
  legend(svg, legendTop, layout.width, true);
  tickAxis(svg, chart, layout, axisTop + kAxisHeight - 8);

  // What happened to the run as a whole.
  svg << "<text x=\"" << kMargin << "\" y=\"" << marksTop + kRow - 6
      << "\" fill=\"#374151\">keys, listing, player, script, calls</text>\n";
  for (int c = 0; c < layout.columns; ++c) {
    const ChartMarks& marks = chart.marks[static_cast<std::size_t>(c)];
    const std::string what = describeMarks(marks);
    if (what.empty()) continue;
    svg << "<rect x=\"" << layout.gridLeft + c * layout.cell + 1 << "\" y=\"" << marksTop + 5
        << "\" width=\"" << std::max(layout.cell - 2, 2) << "\" height=\"" << kRow - 10
        << "\" fill=\"" << markFill(marks) << "\"><title>" << ticksOf(chart, c, c + 1) << ": "
        << escaped(what) << "</title></rect>\n";
  }

  const int played =
      chart.lastTick == 0 ? 0 : static_cast<int>((chart.lastTick - 1) / chart.span) + 1;
  for (int r = 0; r < rows; ++r) {
    if (r > 0 && r % kAxisEvery == 0) tickAxis(svg, chart, layout, rowTop(r) - 8);
    const ChartRow& row = chart.rows[static_cast<std::size_t>(r)];
    const int y = rowTop(r);
    const std::string label = rowLabel(row);
    svg << "<text x=\"" << kMargin << "\" y=\"" << y + kRow - 6 << "\"><title>" << escaped(label)
        << "</title>" << escaped(shortened(label, kLabelChars)) << "</text>\n";
    // A run cut short leaves its peds as they were after the last tick played.
    std::vector<ChartCell> cells(row.cells.begin(), row.cells.end());
    for (int c = std::max(played, 1); c < layout.columns; ++c) {
      cells[static_cast<std::size_t>(c)] = cells[static_cast<std::size_t>(c - 1)];
      cells[static_cast<std::size_t>(c)].given = 0;
    }
    int start = 0;
    while (start < layout.columns) {
      int end = start + 1;
      while (end < layout.columns && sameLook(cells[static_cast<std::size_t>(start)],
                                              cells[static_cast<std::size_t>(end)])) {
        ++end;
      }
      const ChartCell& first = cells[static_cast<std::size_t>(start)];
      svg << "<rect x=\"" << layout.gridLeft + start * layout.cell << "\" y=\"" << y + 1
          << "\" width=\"" << std::max((end - start) * layout.cell - 2, 1) << "\" height=\""
          << kRow - 2 << "\" fill=\"" << fillOf(first.state) << "\"><title>" << escaped(label)
          << ", " << ticksOf(chart, start, end) << ": " << escaped(describeCell(first))
          << "</title></rect>\n";
      start = end;
    }
    for (int c = 0; c < layout.columns; ++c) {
      if (cells[static_cast<std::size_t>(c)].given == 0) continue;
      givenMark(svg, layout.gridLeft + c * layout.cell + layout.cell / 2 - 1, y + kRow / 2,
                std::min(4, std::max(layout.cell / 2 - 1, 1)));
    }
  }
  if (rows > 0) tickAxis(svg, chart, layout, rowTop(rows - 1) + kRow + kAxisHeight - 8);
  for (std::size_t i = 0; i < endLines.size(); ++i) {
    svg << "<text x=\"" << kMargin << "\" y=\""
        << rowsBottom + 4 + static_cast<int>(i + 1) * kNoteLine << "\" fill=\""
        << kMarkLooks[2].fill << "\">" << escaped(endLines[i]) << "</text>\n";
  }
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace runner
