// Draws each run of equal states as one rectangle, so the file stays small for long runs; a
// dot marks the ticks in which a ped was given weapons.
#include "runner/svg_chart.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <sstream>

namespace runner {

namespace {

constexpr int kLabelWidth = 210;
constexpr int kCell = 22;
constexpr int kRow = 20;
constexpr int kTop = 48;
constexpr int kMargin = 12;

struct Look {
  PedState state;
  const char* fill;
};

constexpr Look kLooks[] = {
    {PedState::notTracked, "#e5e7eb"}, {PedState::searching, "#fcd34d"},
    {PedState::ready, "#60a5fa"},      {PedState::armed, "#16a34a"},
    {PedState::dropped, "#6b7280"},
};

const char* fillOf(PedState state) {
  for (const Look& look : kLooks) {
    if (look.state == state) return look.fill;
  }
  return "#ffffff";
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

std::string rowLabel(const PedRow& row) {
  std::string label = "ped " + std::to_string(row.handle);
  if (!row.name.empty()) label += "  " + row.name;
  return label;
}

}  // namespace

std::string svgChart(const Timeline& timeline) {
  const int ticks = timeline.ticks;
  const int rows = static_cast<int>(timeline.rows.size());
  constexpr int kLegendStep = 100;
  const int legendWidth = kMargin + static_cast<int>(std::size(kLooks)) * kLegendStep + 120;
  const int width = std::max(kMargin + kLabelWidth + ticks * kCell + kMargin, legendWidth);
  const int legendTop = kTop + rows * kRow + 16;
  const int height = legendTop + 24 + kMargin;

  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << ' ' << height
      << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  const std::string title =
      timeline.title.empty() ? "twinholster" : "twinholster: " + timeline.title;
  svg << "<text x=\"" << kMargin << "\" y=\"20\" font-size=\"14\" font-weight=\"bold\">"
      << escaped(title) << "</text>\n";

  const int gridLeft = kMargin + kLabelWidth;
  for (int tick = 1; tick <= ticks; ++tick) {
    svg << "<text x=\"" << gridLeft + (tick - 1) * kCell + kCell / 2 << "\" y=\"" << kTop - 6
        << "\" text-anchor=\"middle\" fill=\"#374151\">" << tick << "</text>\n";
  }

  for (int r = 0; r < rows; ++r) {
    const PedRow& row = timeline.rows[static_cast<std::size_t>(r)];
    const int y = kTop + r * kRow;
    svg << "<text x=\"" << kMargin << "\" y=\"" << y + kRow - 6 << "\">" << escaped(rowLabel(row))
        << "</text>\n";
    std::size_t start = 0;
    while (start < row.states.size()) {
      std::size_t end = start + 1;
      while (end < row.states.size() && row.states[end] == row.states[start]) ++end;
      svg << "<rect x=\"" << gridLeft + static_cast<int>(start) * kCell << "\" y=\"" << y + 1
          << "\" width=\"" << static_cast<int>(end - start) * kCell - 2 << "\" height=\""
          << kRow - 2 << "\" fill=\"" << fillOf(row.states[start]) << "\"><title>"
          << escaped(rowLabel(row)) << ", ticks " << start + 1 << "-" << end << ": "
          << stateName(row.states[start]) << "</title></rect>\n";
      start = end;
    }
    for (std::size_t t = 0; t < row.given.size(); ++t) {
      if (!row.given[t]) continue;
      svg << "<circle cx=\"" << gridLeft + static_cast<int>(t) * kCell + kCell / 2 - 1 << "\" cy=\""
          << y + kRow / 2 << "\" r=\"4\" fill=\"#ffffff\"/>\n";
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
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace runner
