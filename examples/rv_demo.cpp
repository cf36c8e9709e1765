// A host of the RV library over the RU4Z (or the ZI3V or VO5Z), with a simulated RV chip.
//
//   rv_demo LIBRARY [RU4Z|ZI3V|VO5Z...]      (default: RU4Z)
#include "RV_1SL_interface.h"
#include "examples/rv_family_demo.h"
#include "sim/control_rv.h"

namespace {

struct Rv : demo::Library {
    RV_SINGLE_SENSOR_LIBRARY(RV)
    static constexpr demo::ParamShown<Param> kParams[] = {{eRV_PARAM_16, "resolution setting"},
                                                          {eRV_PARAM_17, "position offset"}};
    static constexpr auto attach = sim_rv_attach;
    static constexpr auto setMagnet = sim_rv_set_magnet;
};

}  // namespace

int main(int argc, char** argv) {
    return demo::runRvFamily<Rv>(argc, argv, {"RU4Z"});
}
