// Plotting single pixels given as offsets from the current position.
#pragma once

#include <cstdint>

#include "display/addressing.h"

namespace wd {

// Plots the point (CurX + dx, CurY + dy) in the current colour through `pixels` if it lies in
// the clip window. Changes neither its arguments nor the current position. The caller has run
// BeginPlot since the adapter's registers last changed; this routine programs no register but
// the banks, through `pixels` (a DirectPixels or a GatheredPixels).
template <class Pixels>
void PlotRelPoint(int16_t dx, int16_t dy, Pixels& pixels);

}  // namespace wd
