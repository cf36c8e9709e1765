// The words of the parameter register blocks that writing all parameters passes over: those it
// never writes (read-only, status and the access code) and those it writes but does not read back.
#pragma once

#include <cstdint>

namespace gx {

/// True for the 59 words never written when all parameters are written.
constexpr bool skippedOnWrite(std::uint32_t word) {
    auto in = [word](std::uint32_t first, std::uint32_t last) { return word >= first && word <= last; };
    switch (word) {
        case 0x0014:
        case 0x0028:
        case 0x0056:
        case 0x0058:
        case 0x005C:
        case 0x010C:
        case 0x0116:
        case 0x0508:
        case 0x050A:
        case 0x050C:
        case 0x4000:
        case 0x403A:
        case 0x403C:
        case 0x403E:
        case 0x4068:
        case 0x406C:
            return true;
        default:
            return in(0x0030, 0x0052) || in(0x0408, 0x0414) || in(0x0710, 0x0716) || in(0x4042, 0x405C);
    }
}

/// True for the 31 written words that are not read back.
constexpr bool notVerified(std::uint32_t word) {
    switch (word) {
        case 0x0020:
        case 0x0022:
        case 0x0024:
        case 0x002E:
        case 0x005A:
        case 0x010E:
        case 0x0110:
        case 0x0112:
        case 0x0114:
        case 0x0406:
        case 0x070C:
        case 0x070E:
        case 0x4040:
        case 0x405E:
        case 0x4060:
        case 0x4062:
        case 0x4064:
        case 0x4066:
        case 0x406E:
        case 0x4070:
        case 0x4072:
            return true;
        default:
            return word >= 0x4026 && word <= 0x4038;
    }
}

}  // namespace gx
