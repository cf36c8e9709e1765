// The NL library as the tests over several libraries call it (library_calls.h), loaded from
// NL_LIBRARY.
#pragma once

#include <cstdint>
#include <vector>

#include "e2e/nl_1sl/nl_api.h"
#include "sim/control_nl.h"
#include "support/library_calls.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"

#define NL_EXPORT(name) EXPORT_OF(NL, name)

namespace test_support {

namespace library_calls {

struct NlExports {
    LIBRARY_LOADED(Nl, NL)
    static int attach(unsigned slave) { return sim_nl_attach(slave); }
    static constexpr std::uint32_t slaveConfig = eNL_CURRENT_SLAVE;
    /// The library counts its slaves by its detection alone.
    static constexpr std::uint32_t slaveCountConfig = kNoConfig;
    static constexpr std::uint32_t frameRateConfig = eNL_FREQ_AGS;
    static constexpr std::uint32_t clockConfig = eNL_FREQ_SCD_BISS;
    static constexpr std::size_t correctedFlags = NL_REGISTER_IMAGE_SIZE;
    LIBRARY_EXPORTS(NL, NL_EXPORT)
};

constexpr LibraryCalls nlCalls() {
    using E = NlExports;
    LibraryCalls c = boundCalls<E>();
    c.drives = [](const SimAdapter&) { return true; };
    // The library's interfaces 2, 3, 4 are the BiSS layer's 4, 5, 6; its own the SPI cable.
    c.select = [](int h, const SimAdapter& adapter) {
        return E::api().NL_SetInterface(h, static_cast<NL_InterfaceEnum>(adapter.interfaceNumber - 2));
    };
    c.selectOwn = [](int h) { return E::api().NL_SetInterface(h, eNL_INTERFACE_SPI); };
    c.deselect = [](int h) { return E::api().NL_SetInterface(h, eNL_INTERFACE_NONE); };
    // The library takes no serial number.
    c.setInterface = [](int h, int id, const char*) {
        return E::api().NL_SetInterface(h, static_cast<NL_InterfaceEnum>(id));
    };
    c.getInterface = [](int h, int* id) {
        auto current = static_cast<std::uint32_t>(*id);
        const int r = E::api().NL_GetInterface(h, &current);
        *id = static_cast<int>(current);
        return r;
    };
    c.selected = [](int h) {
        std::uint32_t current = eNL_INTERFACE_NONE;
        EXPECT_EQ(E::api().NL_GetInterface(h, &current), 0);
        return current >= eNL_INTERFACE_ZI3V ? current + 2 : current == eNL_INTERFACE_SPI ? kOwnAdapter : 0u;
    };
    // The slave detection, which gives the slaves it found as its slave mask.
    c.countLineName = "DetectBissConfiguration";
    c.countLine = [](int h, std::uint32_t* found) {
        auto mask = static_cast<std::uint8_t>(*found);
        const int r = E::api().NL_DetectBissConfiguration(h, &mask);
        *found = mask;
        return r;
    };
    c.readRegisters = [](int h, std::uint32_t first, std::uint32_t* count, std::uint32_t* values) {
        return E::api().NL_ReadRegister(h, first, count, values);
    };
    c.writeRegisters = [](int h, std::uint32_t first, std::uint32_t* count, const std::uint32_t* values) {
        return E::api().NL_WriteRegister(h, first, count, values);
    };
    c.saveRegisters = [](int h, const char* file, std::uint32_t first, std::uint32_t count,
                         const std::uint32_t* values) {
        const std::vector<std::int32_t> bytes = library_calls::copied<std::int32_t>(values, count);
        return E::api().NL_SaveRegister(h, file, static_cast<std::int32_t>(first), count, bytes.data());
    };
    c.loadRegisters = [](int h, const char* file, std::uint32_t first, std::uint32_t* count,
                         std::uint32_t* values) {
        return E::api().NL_LoadRegister(h, file, first, count, values);
    };
    c.imageRegisters = NL_REGISTER_IMAGE_SIZE;
    c.setParam = [](int h, std::uint32_t id, std::uint64_t value, WriteMode mode) {
        return E::api().NL_SetParam(h, id, static_cast<std::uint32_t>(value),
                                    static_cast<std::uint32_t>(value >> 32),
                                    static_cast<NL_WriteVerifyEnum>(mode));
    };
    c.getParam = [](int h, std::uint32_t id, std::uint64_t* value) {
        return E::api().NL_GetParam(h, id, value);
    };
    c.writeParams = [](int h, std::uint32_t) { return E::api().NL_WriteParams(h, 0, 0); };
    c.saveParams = [](int h, const char* file) { return E::api().NL_SaveParams(h, file); };
    c.loadParams = [](int h, const char* file) { return E::api().NL_LoadParams(h, file); };
    // The addressed chip's sensor record, over BiSS and over the SPI cable alike.
    c.readPosition = [](int h, std::uint32_t* record) { return E::api().NL_ReadSens(h, record); };
    c.positionOutputs = NL_SENSOR_WORDS;
    c.readPositionName = "ReadSens";
    c.readOwnPosition = c.readPosition;
    c.ownPositionOutputs = NL_SENSOR_WORDS;
    c.unlockCommands = [](int h) { return E::api().NL_SetConfig(h, eNL_COMMAND_UNLOCK, 0); };
    c.readChecksums = [](int h, std::uint64_t* checksums) { return E::api().NL_ReadChecksums(h, checksums); };
    c.checksumWords = NL_CHECKSUM_WORDS;
    c.readMultiturnConfiguration = [](int h, std::uint32_t first, std::uint32_t count,
                                      std::uint32_t* values) {
        return E::api().NL_ReadMultiturnConfigurationFromEeprom(h, first, count, values);
    };
    c.mtFromChip = [](int h, NL_Mt** mt) { return E::api().NL_Mt_FromChip(h, mt); };
    c.mtEnableRawData = [](NL_Mt* mt) { return E::api().NL_Mt_EnableRawData(mt); };
    c.mtDisableRawData = [](NL_Mt* mt) { return E::api().NL_Mt_DisableRawData(mt); };
    c.mtDelete = [](NL_Mt** mt) { return E::api().NL_Mt_Delete(mt); };
    return c;
}

}  // namespace library_calls

inline constexpr LibraryCalls kNlCalls = library_calls::nlCalls();

/// Gives the NL chip at slave `id` a BiSS frame of its own beside its neighbours' (parameters 75,
/// 76 and 78, in its registers and its EEPROM, so that a reload of its registers keeps it): 19
/// single-turn and 12 multiturn bits with the 6-bit CRC, 18 and 11 bits with the 16-bit CRC, or 20
/// and 14 bits with the 6-bit CRC, by `kind` modulo 3 (on a line of differing chips the slave id).
/// False where the chip did not take it.
inline bool giveOwnNlFrame(unsigned id, unsigned kind) {
    struct Frame {
        unsigned singleturnBits;
        unsigned multiturnBits;
        int crc16;
    };
    static constexpr Frame kFrames[] = {{19, 12, 0}, {18, 11, 1}, {20, 14, 0}};
    // The bank whose registers 8 to 11 hold the BiSS frame.
    constexpr unsigned kFrameBank = 6;
    const Frame& frame = kFrames[kind % 3];
    if (sim_nl_set_biss_frame(id, frame.singleturnBits, frame.multiturnBits, 0, frame.crc16, 0, 0, 0, 0) !=
        0) {
        return false;
    }
    for (unsigned address = 8; address < 12; ++address) {
        std::uint8_t value = 0;
        if (sim_nl_get_register(id, kFrameBank, address, &value) != 0 ||
            sim_nl_set_eeprom(id, kFrameBank, address, value) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace test_support
