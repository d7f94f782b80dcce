// Plotting single pixels given as offsets from the current position.
#pragma once

#include <cstdint>

namespace wd {

// Plots the point (CurX + dx, CurY + dy) in the current colour if it lies in the clip window.
// Changes neither its arguments nor the current position. The caller has run BeginPlot since
// the adapter's registers last changed; this routine programs no register.
void PlotRelPoint(int16_t dx, int16_t dy);

}  // namespace wd
