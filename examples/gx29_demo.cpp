// A host of the GX29 library over the GX HID adapter, with a simulated GX29 chip behind its
// channel 0.
//
//   gx29_demo LIBRARY [HID]
#include <string>

#include "GX29_1SL_interface.h"
#include "examples/gx_family_demo.h"
#include "sim/control_gx29.h"
#include "sim/control_hid.h"

namespace {

struct Gx29 : demo::Library {
    GX_FAMILY_LIBRARY(GX29)
    DEMO_EXPORT(GX29_ReadPosition)
    DEMO_EXPORT(GX29_ReadNormalizedAngle)
};

void show(const Gx29& gx, const demo::Adapter& adapter) {
    const int chip = sim_gx29_attach_hid(test_support::sim_adapters::hidAdapter, 0);
    const demo::Handle h(gx.Open, gx.Close, gx.GetLastError);

    DEMO_CHECK(h, gx.SetInterface(h, adapter.number, nullptr));
    char version[GX29_INTERFACE_INFO_SIZE] = {};
    unsigned sensors = 0;
    DEMO_CHECK(h, gx.GetInterfaceInfo(h, 2, version));
    DEMO_CHECK(h, gx.GetConfig(h, eGX29_CONFIG_SLAVE_COUNT, &sensors));
    std::printf("  adapter selected: version %s, %u sensor(s)\n", version, sensors);

    demo::readChipAndParams(gx, h, 43, 46);

    // The adapter reads the sensor without BiSS frames: the demo turns the shaft by 1/64
    // revolution (2^20 of its 2^26 steps) between reads.
    demo::printReadings("positions as the shaft turns (turns:step)", 6, [&](int i) {
        const std::uint32_t steps = 0x3D00000u + static_cast<std::uint32_t>(i) * 0x100000u;
        sim_gx_set_position(chip, steps % 0x4000000u, 7 + steps / 0x4000000u);
        int position = 0;
        DEMO_CHECK(h, gx.GX29_ReadPosition(h, &position, nullptr, nullptr, nullptr));
        const auto bits = static_cast<std::uint32_t>(position);
        return std::to_string(bits >> 26) + ":" + std::to_string(bits & 0x3FFFFFFu);
    });
    int angle = 0, angle26 = 0;
    DEMO_CHECK(h, gx.GX29_ReadNormalizedAngle(h, &angle, &angle26, nullptr));
    std::printf("  normalised angle: 0x%08X (%.1f degrees)\n", static_cast<unsigned>(angle),
                static_cast<unsigned>(angle) * 360.0 / 4294967296.0);
}

}  // namespace

int main(int argc, char** argv) {
    return demo::run<Gx29>(argc, argv,
                           {{"HID", eGX29_INTERFACE_HID_MODE1, test_support::sim_adapters::prepareHid}},
                           {"HID"}, demo::libraryHeading<Gx29>, show);
}
