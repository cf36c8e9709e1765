// What the descriptions of the GX29 and GX39 libraries (library_calls.h) share: their exports are
// named alike but for the prefix and differ a little in their argument types (an int here, an
// unsigned there), so one binding serves both, given each library's `Exports` (GX_FAMILY_EXPORTS
// and what differs, library_calls_gx29.h, _gx39.h), the argument types taken from the exports.
#pragma once

#include <cstdint>
#include <vector>

#include "support/library_calls.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"

/// The description of a GX library, `test_support::k<Name>Calls`, loaded from `<P>_LIBRARY`
/// through its export table `<Name>Api` (`member(name)` declaring the member of it that holds the
/// export <P>_<name>), with its simulated chip `sim_<sim>_...` on the BiSS bus
/// and behind the HID adapter, at the revision SIM_<P>_REVISION:
///   hid                  its number of the HID adapter (GX29: in mode 1)
///   firstBiss, lastBiss  its numbers of the first and the last BiSS adapter it drives
///   offset               the BISS_ layer's interface numbers less its own
///   ssiParam             the parameter of the SSI mode
/// Its exports named alike in the two are bound by gxFamilyCalls; GX29's I2C transfers where it has
/// them.
#define GX_FAMILY_LIBRARY(Name, P, member, sim, hid, firstBiss, lastBiss, offset, ssiParam)                 \
    namespace test_support::library_calls {                                                                 \
    struct Name##Exports {                                                                                  \
        LIBRARY_LOADED(Name, P)                                                                             \
        static int attach(unsigned slave) { return sim_##sim##_attach_biss(slave); }                        \
        static int attachHid(int adapter, int channel) { return sim_##sim##_attach_hid(adapter, channel); } \
        GX_FAMILY_EXPORTS(P, member)                                                                        \
        OPTIONAL_EXPORT(i2cWrite, P##_WriteRegister_I2C)                                                    \
        OPTIONAL_EXPORT(i2cRead, P##_ReadRegister_I2C)                                                      \
        OPTIONAL_EXPORT(i2cMaskedWrite, P##_WriteRegister_I2C_Ex)                                           \
        OPTIONAL_EXPORT(firmwareRevision, P##_ReadFirmwareRevision)                                         \
        static constexpr int hidInterface = hid;                                                            \
        static constexpr int firstBissInterface = firstBiss;                                                \
        static constexpr int lastBissInterface = lastBiss;                                                  \
        static constexpr int interfaceOffset = offset;                                                      \
        static constexpr unsigned revision = SIM_##P##_REVISION;                                            \
        static constexpr std::uint32_t ssi = ssiParam;                                                      \
    };                                                                                                      \
    }                                                                                                       \
    LIBRARY_CALLS_OF(Name, gxFamilyCalls)

/// The exports named alike in GX29 and GX39 but for their prefix and not in every library, by the
/// rest of their names.
#define GX_FAMILY_EXPORT_NAMES(X) \
    X(UseRevision)                \
    X(ValueOfUsedRevision)        \
    X(ReadParam)                  \
    X(ReadBissPosition)           \
    X(ReadPosition)               \
    X(CalcPresetValue)            \
    X(ReadVersion)                \
    X(ReadStatusAndFaults)        \
    GX_FAMILY_OWN_EXPORT_NAMES(X)

/// The exports named alike in GX29 and GX39 that one table alone calls, as `call<E, E::name>`
/// of its own: which chips each export reaches (chip_call_reach_gx.cpp).
#define GX_FAMILY_OWN_EXPORT_NAMES(X) \
    X(SwitchToBiss)                   \
    X(SelectDynamicRegisters)         \
    X(ReadDynamicRegisters)           \
    X(CalculateEdsChecksum)           \
    X(ReadNormalizedAngle)            \
    X(SaveRegisterEx)                 \
    X(LoadRegisterEx)

/// The members of a GX library's `Exports` named alike in GX29 and GX39 but for their prefix `P`:
/// each export (`member(name)` declares it), and the enumerations and sizes of its header.
#define GX_FAMILY_EXPORTS(P, member)                                             \
    LIBRARY_EXPORTS(P, member)                                                   \
    GX_FAMILY_EXPORT_NAMES(member)                                               \
    static constexpr int noInterface = e##P##_INTERFACE_NONE;                    \
    static constexpr std::size_t annotationSize = P##_ANNOTATION_SIZE;           \
    static constexpr std::uint32_t paramCount = P##_PARAMETER_COUNT;             \
    static constexpr std::uint32_t slaveConfig = e##P##_CONFIG_SLAVE_INDEX;      \
    static constexpr std::uint32_t slaveCountConfig = e##P##_CONFIG_SLAVE_COUNT; \
    static constexpr std::uint32_t frameRateConfig = e##P##_CONFIG_FRAME_RATE;   \
    static constexpr std::uint32_t clockConfig = e##P##_CONFIG_BISS_CLOCK;       \
    static constexpr std::size_t correctedFlags = P##_REGISTER_WORDS;

namespace test_support::library_calls {

/// The GX exports whose argument types differ between GX29 and GX39, called with the caller's
/// values in the export's types and the export's outputs back in the caller's (and the others of
/// library_calls.h).
template <class R, class H, class Id>
int setInterfaceOf(R (*setInterface)(H, Id, const char*), int h, int id, const char* serial = "") {
    return setInterface(h, static_cast<Id>(id), serial);
}
/// A read of words: the count is the caller's, read only.
template <class R, class H, class Count>
int readWordsOf(R (*read)(H, unsigned, const Count*, int*), int h, std::uint32_t first,
                const std::uint32_t* count, std::uint32_t* values) {
    const auto n = static_cast<Count>(*count);
    std::vector<int> words = copied<int>(values, *count);
    const int r = read(h, first, &n, words.data());
    copyBack(words, values);
    return r;
}
template <class R, class H, class Count>
int writeWordsOf(R (*write)(H, unsigned, const Count*, const int*), int h, std::uint32_t first,
                 const std::uint32_t* count, const std::uint32_t* values) {
    const auto n = static_cast<Count>(*count);
    const std::vector<int> words = copied<int>(values, *count);
    return write(h, first, &n, words.data());
}
template <class R, class H, class Value>
int presetValueOf(R (*calcPresetValue)(H, Value*), int h, std::uint32_t* preset) {
    auto value = static_cast<Value>(*preset);
    const int r = calcPresetValue(h, &value);
    *preset = static_cast<std::uint32_t>(value);
    return r;
}

/// The calls of a GX library as its `Exports` `E` (GX_FAMILY_LIBRARY) describes it.
template <class E>
constexpr LibraryCalls gxFamilyCalls() {
    LibraryCalls c = boundCalls<E>();
    c.attachHidChip = E::attachHid;
    c.drives = [](const SimAdapter& adapter) {
        return adapter.interfaceNumber >= static_cast<unsigned>(E::firstBissInterface + E::interfaceOffset);
    };
    c.select = [](int h, const SimAdapter& adapter) {
        if (adapter.interfaceNumber < static_cast<unsigned>(E::firstBissInterface + E::interfaceOffset)) {
            ADD_FAILURE() << E::prefix << " has no " << adapter.name;
            return -1;
        }
        return setInterfaceOf(E::api().*E::SetInterface, h,
                              static_cast<int>(adapter.interfaceNumber) - E::interfaceOffset);
    };
    c.selectOwn = [](int h) { return setInterfaceOf(E::api().*E::SetInterface, h, E::hidInterface); };
    c.deselect = [](int h) { return setInterfaceOf(E::api().*E::SetInterface, h, E::noInterface); };
    c.setInterface = [](int h, int id, const char* serial) {
        return setInterfaceOf(E::api().*E::SetInterface, h, id, serial);
    };
    c.getInterface = [](int h, int* id) { return call<E, E::GetInterface>(h, id); };
    c.selected = [](int h) {
        int current = E::noInterface;
        EXPECT_EQ((call<E, E::GetInterface>(h, &current)), 0);
        return current == E::noInterface ? 0u
               : current >= E::firstBissInterface && current <= E::lastBissInterface
                   ? static_cast<unsigned>(current + E::interfaceOffset)
                   : kOwnAdapter;
    };
    c.useRevision = [](int h) { return call<E, E::UseRevision>(h, E::revision); };
    c.revision = E::revision;
    c.valueOfUsedRevision = [](int h, unsigned* revision) {
        return call<E, E::ValueOfUsedRevision>(h, revision);
    };
    // Over a BiSS adapter the parameter read counts the slaves of the line first.
    c.countLine = [](int h, std::uint32_t*) { return call<E, E::ReadParams>(h); };
    c.countLineName = "ReadParams";
    c.readRegisters = [](int h, std::uint32_t first, std::uint32_t* count, std::uint32_t* values) {
        return readWordsOf(E::api().*E::ReadRegister, h, first, count, values);
    };
    c.readCountReported = false;
    c.writeRegisters = [](int h, std::uint32_t first, std::uint32_t* count, const std::uint32_t* values) {
        return writeWordsOf(E::api().*E::WriteRegister, h, first, count, values);
    };
    c.writeCountReported = false;
    c.saveRegisters = [](int h, const char* file, std::uint32_t first, std::uint32_t count,
                         const std::uint32_t* values) {
        const unsigned n = count;
        const std::vector<int> bytes = copied<int>(values, count);
        return call<E, E::SaveRegister>(h, file, first, &n, bytes.data());
    };
    c.loadRegisters = [](int h, const char* file, std::uint32_t first, std::uint32_t* count,
                         std::uint32_t* values) {
        unsigned n = *count;
        std::vector<int> bytes = copied<int>(values, *count);
        const int r = call<E, E::LoadRegister>(h, file, first, &n, bytes.data());
        copyBack(bytes, values);
        *count = n;
        return r;
    };
    c.setParam = [](int h, std::uint32_t id, std::uint64_t value, WriteMode mode) {
        return call<E, E::SetParam>(h, id, static_cast<unsigned>(value >> 32), static_cast<unsigned>(value),
                                    static_cast<unsigned>(mode));
    };
    c.getParam = [](int h, std::uint32_t id, std::uint64_t* value) {
        auto high = static_cast<unsigned>(*value >> 32);
        auto low = static_cast<unsigned>(*value);
        const int r = call<E, E::GetParam>(h, id, &high, &low);
        *value = std::uint64_t{high} << 32 | low;
        return r;
    };
    c.readParam = [](int h, std::uint32_t id) { return call<E, E::ReadParam>(h, id); };
    c.readVersion = [](int h) { return call<E, E::ReadVersion>(h); };
    c.readStatusAndFaults = [](int h) { return call<E, E::ReadStatusAndFaults>(h); };
    c.writeParams = [](int h, std::uint32_t verify) {
        return call<E, E::WriteParams>(h, static_cast<int>(verify), 0);
    };
    c.saveParams = [](int h, const char* file) { return call<E, E::SaveParams>(h, file, nullptr); };
    c.loadParams = [](int h, const char* file) {
        std::vector<char> annotation(E::annotationSize, '\0');
        return call<E, E::LoadParams>(h, file, annotation.data());
    };
    c.saveAnnotated = [](int h, const char* file, const char* annotation) {
        return call<E, E::SaveParams>(h, file, annotation);
    };
    c.loadAnnotated = [](int h, const char* file, char* annotation) {
        return call<E, E::LoadParams>(h, file, annotation);
    };
    c.annotationSize = E::annotationSize;
    c.ssiParam = E::ssi;
    c.paramCount = E::paramCount;
    c.readPosition = [](int h, std::uint32_t* outputs) {
        std::vector<int> p = copied<int>(outputs, 5);
        const int r = call<E, E::ReadBissPosition>(h, &p[0], &p[1], &p[2], &p[3], &p[4]);
        copyBack(p, outputs);
        return r;
    };
    c.positionOutputs = 5;
    c.readPositionName = "ReadBissPosition";
    c.readOwnPosition = [](int h, std::uint32_t* outputs) {
        std::vector<int> p = copied<int>(outputs, 4);
        const int r = call<E, E::ReadPosition>(h, &p[0], &p[1], &p[2], &p[3]);
        copyBack(p, outputs);
        return r;
    };
    c.ownPositionOutputs = 4;
    c.calcPresetValue = [](int h, std::uint32_t* preset) {
        return presetValueOf(E::api().*E::CalcPresetValue, h, preset);
    };
    if constexpr (E::i2cWrite() != nullptr) {
        c.writeI2c = [](int h, int first, unsigned count, int device, const int* values) {
            return call<E, E::i2cWrite()>(h, first, count, device, values);
        };
        c.readI2c = [](int h, int first, unsigned* count, int device, int* values) {
            return call<E, E::i2cRead()>(h, first, count, device, values);
        };
        c.writeI2cMasked = [](int h, unsigned count, int device, const int* values, const int* mask) {
            return call<E, E::i2cMaskedWrite()>(h, count, device, values, mask);
        };
    }
    if constexpr (E::firmwareRevision() != nullptr) {
        c.readFirmwareRevision = [](int h, int* revision) {
            return call<E, E::firmwareRevision()>(h, revision);
        };
    }
    return c;
}

}  // namespace test_support::library_calls
