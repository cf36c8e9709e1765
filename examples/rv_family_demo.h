// What the hosts of the RV16, RV8 and RV libraries do alike over a BiSS adapter: select it, read
// the chip's parameters, its registers 0-15 and its device id, and read positions while the
// simulated magnet turns by 3.7 counts of 4096 in every BiSS frame.
//
// The three headers declare the exports used here with the same arguments under the chip's
// prefix; RV_FAMILY_LIBRARY(<prefix>) binds them by their common names inside a chip's binding,
// which adds what differs:
//   kMasterVersion, kSlaveCount        its configuration values of those
//   kParams                            two parameters to show, with their meaning
//   attach, setMagnet                  the simulated chip's controls
//   ReadSens(h, &position, &status)    its sensor read, or else position(handle) reading slave 0
// RV_SINGLE_SENSOR_LIBRARY(<prefix>) adds the first and the sensor read for RV8 and RV, whose
// headers name them alike.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "examples/demo_host.h"

#define RV_FAMILY_LIBRARY(chip)                                          \
    static constexpr int kZi3v = e##chip##_INTERFACE_ZI3V;               \
    static constexpr int kRu4z = e##chip##_INTERFACE_RU4Z;               \
    static constexpr int kVo5z = e##chip##_INTERFACE_VO5Z;               \
    using Interface = chip##_InterfaceEnum;                              \
    using Param = chip##_ParamEnum;                                      \
    static constexpr std::size_t kInfoSize = chip##_INTERFACE_INFO_SIZE; \
    static constexpr std::size_t kIdWords = chip##_DEVICE_ID_WORDS;      \
    DEMO_CHIP_LIBRARY(chip)                                              \
    DEMO_EXPORT_AS(ReadRegister, chip##_ReadRegister)                    \
    DEMO_EXPORT_AS(ReadDevId, chip##_ReadDevId)

#define RV_SINGLE_SENSOR_LIBRARY(chip)                                           \
    RV_FAMILY_LIBRARY(chip)                                                      \
    DEMO_EXPORT_AS(ReadSens, chip##_ReadSens)                                    \
    static constexpr chip##_ConfigDataEnum kMasterVersion = e##chip##_MASTERVER; \
    static constexpr chip##_ConfigDataEnum kSlaveCount = e##chip##_SLAVECOUNT;

namespace demo {

/// A chip parameter a demo shows: the library's number for it and what it sets.
template <class Id>
struct ParamShown {
    Id id;
    const char* meaning;
};

template <class Rv>
void showRvFamily(const Rv& rv, const Adapter& adapter) {
    Rv::attach(0);
    Rv::setMagnet(0, 3.7, 1000.0);
    const Handle h(rv.Open, rv.Close, rv.GetLastError);

    DEMO_CHECK(h, rv.SetInterface(h, static_cast<typename Rv::Interface>(adapter.number), ""));
    char serial[Rv::kInfoSize] = {};
    char driver[Rv::kInfoSize] = {};
    std::uint32_t master = 0;
    DEMO_CHECK(h, rv.GetInterfaceInfo(h, 0, serial));
    DEMO_CHECK(h, rv.GetInterfaceInfo(h, 1, driver));
    DEMO_CHECK(h, rv.GetConfig(h, Rv::kMasterVersion, &master));
    std::printf("  adapter selected: serial \"%s\", driver %s, BiSS master version 0x%02X\n", serial, driver,
                static_cast<unsigned>(master));

    DEMO_CHECK(h, rv.ReadParams(h));
    std::uint32_t slaves = 0;
    std::array<std::uint32_t, 2> params{};
    DEMO_CHECK(h, rv.GetConfig(h, Rv::kSlaveCount, &slaves));
    DEMO_CHECK(h, rv.GetParam(h, Rv::kParams[0].id, &params[0]));
    DEMO_CHECK(h, rv.GetParam(h, Rv::kParams[1].id, &params[1]));
    std::printf("  parameters read: %u slave(s) on the line, %s %u, %s %u\n", static_cast<unsigned>(slaves),
                Rv::kParams[0].meaning, static_cast<unsigned>(params[0]), Rv::kParams[1].meaning,
                static_cast<unsigned>(params[1]));

    std::array<std::uint32_t, 16> registers{};
    std::uint32_t count = registers.size();
    DEMO_CHECK(h, rv.ReadRegister(h, 0, &count, registers.data()));
    printValues("registers 0-15", " %02X", registers.data(), count);
    std::array<std::uint32_t, Rv::kIdWords> id{};
    DEMO_CHECK(h, rv.ReadDevId(h, id.data()));
    printValues("device id", " %02X", id.data(), id.size());

    printReadings("positions while the magnet turns", 6, [&](int) {
        std::uint32_t position = 0, status = 0;
        if constexpr (requires { rv.position(h); }) {
            position = rv.position(h);
        } else {
            DEMO_CHECK(h, rv.ReadSens(h, &position, &status));
        }
        return std::to_string(position);
    });
}

/// The program of an RV-family chip's demo host, over the adapters named `shown` by default.
template <class Rv>
int runRvFamily(int argc, char** argv, const std::vector<const char*>& shown) {
    return run<Rv>(argc, argv, bissAdapters(Rv::kZi3v, Rv::kRu4z, Rv::kVo5z), shown, libraryHeading<Rv>,
                   showRvFamily<Rv>);
}

}  // namespace demo
