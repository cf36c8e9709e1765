// A host of the GX39 library over the VO5Z (or the RU4Z), with a simulated GX39 chip on its BiSS
// line whose shaft turns by 1/64 revolution (2^20 of its 2^26 steps) in every BiSS frame.
//
//   gx39_demo LIBRARY [VO5Z|RU4Z...]      (default: VO5Z)
#include <string>

#include "GX39_1SL_interface.h"
#include "examples/gx_family_demo.h"
#include "sim/control_gx39.h"

namespace {

struct Gx39 : demo::Library {
    GX_FAMILY_LIBRARY(GX39)
    DEMO_EXPORT(GX39_ReadBissPosition)
};

void show(const Gx39& gx, const demo::Adapter& adapter) {
    const int chip = sim_gx39_attach_biss(0);
    sim_gx_set_speed(chip, 0x100000);
    const demo::Handle h(gx.Open, gx.Close, gx.GetLastError);

    DEMO_CHECK(h, gx.SetInterface(h, static_cast<unsigned>(adapter.number), ""));
    char serial[GX39_INTERFACE_INFO_SIZE] = {};
    char driver[GX39_INTERFACE_INFO_SIZE] = {};
    unsigned master = 0;
    DEMO_CHECK(h, gx.GetInterfaceInfo(h, 0, serial));
    DEMO_CHECK(h, gx.GetInterfaceInfo(h, 1, driver));
    DEMO_CHECK(h, gx.GetConfig(h, eGX39_CONFIG_MASTER_VERSION, &master));
    std::printf("  adapter selected: serial \"%s\", driver %s, BiSS master version 0x%02X\n", serial, driver,
                master);

    demo::readChipAndParams(gx, h, 18, 21);

    sim_gx_set_position(chip, 0x3D00000, 7);
    demo::printReadings("positions while the shaft turns (turns:step)", 6, [&](int) {
        int multiturn = 0, singleturn = 0, upper = 0, lower = 0, extra = 0;
        DEMO_CHECK(h, gx.GX39_ReadBissPosition(h, &multiturn, &singleturn, &upper, &lower, &extra));
        return std::to_string(multiturn) + ":" + std::to_string(singleturn);
    });
}

}  // namespace

int main(int argc, char** argv) {
    return demo::run<Gx39>(argc, argv, demo::bissAdapters(-1, eGX39_INTERFACE_RU4Z, eGX39_INTERFACE_VO5Z),
                           {"VO5Z"}, demo::libraryHeading<Gx39>, show);
}
