// A host of the RV8 library over the ZI3V (or the RU4Z or VO5Z), with a simulated RV8 chip.
//
//   rv8_demo LIBRARY [ZI3V|RU4Z|VO5Z...]      (default: ZI3V)
#include "RV8_1SL_interface.h"
#include "examples/rv_family_demo.h"
#include "sim/control_rv8.h"

namespace {

struct Rv8 : demo::Library {
    RV_SINGLE_SENSOR_LIBRARY(RV8)
    static constexpr demo::ParamShown<Param> kParams[] = {{eRV8_PARAM_17, "low bits cleared in SSI reads"},
                                                          {eRV8_PARAM_18, "position offset"}};
    static constexpr auto attach = sim_rv8_attach;
    static constexpr auto setMagnet = sim_rv8_set_magnet;
};

}  // namespace

int main(int argc, char** argv) {
    return demo::runRvFamily<Rv8>(argc, argv, {"ZI3V"});
}
