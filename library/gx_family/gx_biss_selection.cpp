/*
 * Probes a BiSS master by writing a test value to one register and reading it back, and judges a
 * master's version and revision; both answers are GX result codes.
 */
#include "library/gx_family/gx_biss_selection.h"

namespace gx {

namespace {

constexpr std::uint32_t kMasterTestRegister = 0xE2;
constexpr std::uint32_t kMasterTestValue = 0x11;

}  // namespace

int testMasterRegister(chip_library::BissCalls& biss, int handle) {
    std::uint32_t old = 0;
    std::uint32_t back = 0;
    const int r1 = biss.ReadMasterRegister(handle, kMasterTestRegister, &old);
    // The first nonzero status is carried through to r3, so nothing is written unless the old
    // value was read.
    const int r2 = r1 == 0 ? biss.WriteMasterRegister(handle, kMasterTestRegister, kMasterTestValue) : r1;
    const int r3 = r2 == 0 ? biss.ReadMasterRegister(handle, kMasterTestRegister, &back) : r2;
    if (r3 != 0 || back != kMasterTestValue) {
        return kMasterFailure;
    }
    biss.WriteMasterRegister(handle, kMasterTestRegister, old);
    return kOk;
}

int acceptMaster(std::uint32_t version, std::uint32_t revision, bool allOnesAbsent) {
    if (version == 0 || (allOnesAbsent && version == 0xFF)) {
        return kNoConnection;
    }
    const bool bit6 = (version & 0x40u) != 0;
    // Version 0x83 needs a nonzero revision and 0x84 passes with any; otherwise bit 6 decides, so
    // 0x42 passes and 0x12 does not.
    if ((version == 0x83 && revision == 0) || (version != 0x83 && version != 0x84 && !bit6)) {
        return kMasterNotCompatible;
    }
    return kOk;
}

}  // namespace gx
