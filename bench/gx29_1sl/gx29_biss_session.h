// A GX29 library handle on a simulated GX29 chip behind one of the simulated BiSS adapters, set up
// for position frames: revision 0x9041, the position frame's parameters (single-turn length and
// multiturn length) and the frame rate. The benchmarks of positions and procedures and of the host
// pattern start from it.
#pragma once

#include "e2e/gx29_1sl/gx29_api.h"
#include "sim/control.h"
#include "sim/control_gx29.h"
#include "support/sim_adapters.h"

namespace bench_support {

/// The handle and the chip; ok when the whole set-up went well. Closing the handle clears the
/// simulated chips and the BiSS bus.
class Gx29BissSession {
public:
    Gx29BissSession(test_support::Gx29Api& api, const test_support::SimAdapter& adapter) : api_(api) {
        sim_biss_reset();
        sim_gx_reset();
        test_support::prepareForLoadedLibrary(adapter);
        chip = sim_gx29_attach_biss(0);
        sim_gx_set_speed(chip, 0);
        static const auto setParam = api.library.bind<decltype(&::GX29_SetParam)>("GX29_SetParam");
        ok = api.GX29_Open(&h) == 0 &&
             api.GX29_SetInterface(h, static_cast<int>(adapter.interfaceNumber) - 1, "") == 0 &&
             api.GX29_UseRevision(h, 0x9041) == 0 && setParam(h, 34, 0, 3, 0) == 0 &&
             setParam(h, 46, 0, 39, 0) == 0 && api.GX29_SetConfig(h, 7, 124) == 0;
    }
    ~Gx29BissSession() {
        api_.GX29_Close(h);
        sim_gx_reset();
        sim_biss_reset();
    }
    Gx29BissSession(const Gx29BissSession&) = delete;
    Gx29BissSession& operator=(const Gx29BissSession&) = delete;

    int h = 0;
    int chip = -1;
    bool ok = false;

private:
    test_support::Gx29Api& api_;
};

}  // namespace bench_support
