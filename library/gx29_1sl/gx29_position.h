// The fields of the GX29 chip's BiSS position data, as the GX family decodes them: from the lowest
// bits upward the 6-bit field (16-bit CRC frames), the frame-variant bits, the lower and upper
// single bits, the singleturn and the multiturn field. SSI frames carry only the last two.
#pragma once

#include "library/gx_family/gx_position.h"

namespace gx29 {

using FrameLayout = gx::FrameLayout;
/// p1 multiturn, p2 singleturn, p3 upper bit, p4 lower bit, p5 6-bit field, p6 variant bit, p7
/// variant byte.
using PositionOutputs = gx::PositionOutputs;
using gx::decodeBissPosition;

}  // namespace gx29
