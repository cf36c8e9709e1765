// A host of the RV16 library over the ZI3V and RU4Z (or the VO5Z), with a simulated RV16 chip.
//
//   rv16_demo LIBRARY [ZI3V|RU4Z|VO5Z...]      (default: ZI3V RU4Z)
#include "RV16_1SL_interface.h"
#include "examples/rv_family_demo.h"
#include "sim/control_rv16.h"

namespace {

struct Rv16 : demo::Library {
    RV_FAMILY_LIBRARY(RV16)
    DEMO_EXPORT(RV16_ReadSens)

    static constexpr RV16_ConfigDataEnum kMasterVersion = eRV16_CFG_MASTER_VERSION;
    static constexpr RV16_ConfigDataEnum kSlaveCount = eRV16_CFG_SLAVE_COUNT;
    static constexpr demo::ParamShown<Param> kParams[] = {{eRV16_PARAM_17, "resolution setting"},
                                                          {eRV16_PARAM_22, "position offset"}};
    static constexpr auto attach = sim_rv16_attach;
    static constexpr auto setMagnet = sim_rv16_set_magnet;

    std::uint32_t position(const demo::Handle& h) const {
        std::array<std::uint32_t, RV16_MAX_SLAVES> positions{}, errors{}, warnings{};
        std::uint32_t status = 0, ports = 0, gain = 0;
        DEMO_CHECK(
            h, RV16_ReadSens(h, positions.data(), errors.data(), warnings.data(), &status, &ports, &gain));
        return positions[0];
    }
};

}  // namespace

int main(int argc, char** argv) {
    return demo::runRvFamily<Rv16>(argc, argv, {"ZI3V", "RU4Z"});
}
