// The timeline as a picture: one row per ped, ticks across, each cell coloured by the ped's
// state after that tick, for people who would rather look than read.
#pragma once

#include <string>

#include "runner/timeline.h"

namespace runner {

// A whole, self-contained SVG document.
std::string svgChart(const Timeline& timeline);

}  // namespace runner
