// A host of the NL library over the direct SPI cable (the ZI3V's FTDI bridge with the NL chip on
// its SPI port in place of the BiSS master), with a simulated NL chip.
//
//   nl_demo LIBRARY [SPI]
#include <cstdint>
#include <string>

#include "NL_1SL_interface.h"
#include "examples/demo_host.h"
#include "sim/control_nl.h"

namespace {

struct Nl : demo::Library {
    using Library::Library;
    DEMO_EXPORT(NL_GetLibraryVersion)
    DEMO_EXPORT(NL_Open)
    DEMO_EXPORT(NL_Close)
    DEMO_EXPORT(NL_GetLastError)
    DEMO_EXPORT(NL_SetInterface)
    DEMO_EXPORT(NL_ReadParams)
    DEMO_EXPORT(NL_GetParam)
    DEMO_EXPORT(NL_ReadSens)
};

std::string heading(const Nl& nl) {
    std::uint32_t version[NL_VERSION_WORDS] = {};
    nl.NL_GetLibraryVersion(version);
    return "NL library " + std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
           std::to_string(version[2]) + "." + std::to_string(version[3]);
}

void show(const Nl& nl, const demo::Adapter& adapter) {
    sim_nl_attach_spi();
    const demo::Handle h(nl.NL_Open, nl.NL_Close, nl.NL_GetLastError);

    DEMO_CHECK(h, nl.NL_SetInterface(h, static_cast<NL_InterfaceEnum>(adapter.number)));
    std::printf("  SPI cable selected\n");

    DEMO_CHECK(h, nl.NL_ReadParams(h));
    std::uint64_t singleturn = 0, multiturn = 0;
    DEMO_CHECK(h, nl.NL_GetParam(h, 87, &singleturn));
    DEMO_CHECK(h, nl.NL_GetParam(h, 88, &multiturn));
    std::printf("  parameters read: SPI sensor frame with %u single-turn and %u multiturn bits\n",
                static_cast<unsigned>(singleturn), static_cast<unsigned>(multiturn));

    // The chip sends what its sensor measures: the demo turns the shaft by 3/8 revolution between reads.
    demo::printReadings("positions as the shaft turns (turns:step)", 6, [&](int i) {
        const std::uint64_t steps = static_cast<std::uint64_t>(i) * 3 * (1u << 19) / 8;
        sim_nl_set_sensor(SIM_NL_SPI, steps >> 19, steps & ((1u << 19) - 1), 0, 0, 0);
        std::uint32_t record[NL_SENSOR_WORDS] = {};
        DEMO_CHECK(h, nl.NL_ReadSens(h, record));
        return std::to_string(record[0]) + ":" + std::to_string(record[1]);
    });
}

}  // namespace

int main(int argc, char** argv) {
    return demo::run<Nl>(argc, argv, {{"SPI", eNL_INTERFACE_SPI, [] { test_support::kZi3v.prepare(); }}},
                         {"SPI"}, heading, show);
}
