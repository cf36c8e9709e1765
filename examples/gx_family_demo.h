// What the hosts of the GX29 and GX39 libraries do alike once the adapter is selected: read the
// chip's id and revision words, work with that revision, and read the chip's parameters.
//
// The two headers declare the exports used here under the chip's prefix, GX29 with int and GX39
// with unsigned values in places; GX_FAMILY_LIBRARY(<prefix>) binds them by their common names
// inside a chip's binding.
#pragma once

#include <cstdint>
#include <string>

#include "examples/demo_host.h"

#define GX_FAMILY_LIBRARY(chip)                     \
    DEMO_CHIP_LIBRARY(chip)                         \
    DEMO_EXPORT_AS(ReadVersion, chip##_ReadVersion) \
    DEMO_EXPORT_AS(GetRegister, chip##_GetRegister) \
    DEMO_EXPORT_AS(UseRevision, chip##_UseRevision)

namespace demo {

/// Reads the chip's id and revision words, puts that revision in use and reads the parameters;
/// prints the two parameters that give the steps a turn and the data length.
template <class Gx>
void readChipAndParams(const Gx& gx, const Handle& h, unsigned resolution, unsigned dataLength) {
    DEMO_CHECK(h, gx.ReadVersion(h));
    decltype(outputOf<2>(gx.GetRegister)) id = 0, revision = 0;
    DEMO_CHECK(h, gx.GetRegister(h, 0xE000, &id));
    DEMO_CHECK(h, gx.GetRegister(h, 0xE002, &revision));
    DEMO_CHECK(h, gx.UseRevision(h, static_cast<unsigned>(revision)));
    std::printf("  chip id 0x%04X, revision 0x%04X\n", static_cast<unsigned>(id),
                static_cast<unsigned>(revision));

    DEMO_CHECK(h, gx.ReadParams(h));
    unsigned high = 0, steps = 0, length = 0;
    DEMO_CHECK(h, gx.GetParam(h, resolution, &high, &steps));
    DEMO_CHECK(h, gx.GetParam(h, dataLength, &high, &length));
    std::printf("  parameters read: resolution setting %u (0: 2^26 steps a turn), data length setting %u\n",
                steps, length);
}

}  // namespace demo
