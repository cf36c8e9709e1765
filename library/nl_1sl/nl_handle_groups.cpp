// Reads of value groups the chip holds (offsets, adjustment values, bank checksums, sync bits,
// profile information and identifier), and the identity values computed from the register image.
//
// A group either lies in one bank's registers, read into the image and returned as parameters,
// or is made of internal parameters, read from the chip on every call and never kept. The outputs
// of a group of the image are written once its registers were read; internal parameters are read
// one after the other, each output written right after its value was read, so that a failed read
// ends the group with the outputs before it written.
#include <algorithm>
#include <array>
#include <vector>

#include "library/nl_1sl/nl_frame_config.h"
#include "library/nl_1sl/nl_handle.h"

namespace {

/// Internal parameters that name bank 32 lie in the unbanked area.
constexpr std::uint32_t kUnbankedMark = 32;
constexpr std::uint32_t kChecksumRegister = 16;
constexpr std::uint32_t kChecksumBanks = NL_CHECKSUM_WORDS;
/// The checksum parameter of banks 0 to 14.
constexpr std::array<std::uint32_t, kChecksumBanks> kChecksumParams = {36, 43,  52,  58,  67,  72,  84, 91,
                                                                       94, 103, 116, 118, 120, 125, 138};

constexpr std::uint32_t bankBase(std::uint32_t bank) {
    return bank == 0 ? 0 : (bank + 1) * 64;
}

/// One value of a group: a chip parameter from the image or an internal parameter.
struct Source {
    bool internal;
    int number;
};

}  // namespace

NL_ErrorEnum Handle::readBankGroup(std::uint32_t bank, std::uint32_t first, std::uint32_t last) {
    if (const NL_ErrorEnum r = WriteSingleRegister(kBankRegister, bank, false); r != eNL_OK) {
        return r;
    }
    return ReadBankRange(first, last, bankBase(bank));
}

NL_ErrorEnum Handle::ReadInternalParameter(int id, std::uint64_t* value) {
    const zemo::chip::ParameterWithBank& parameter = internal_.at(id);
    const auto& areas = parameter.areas();
    const std::uint32_t bank = areas.front().bank;
    if (bank != kUnbankedMark && bank < kBanks) {
        WriteSingleRegister(kBankRegister, bank, false);  // a failed selection shows in the read
    }
    std::vector<std::uint32_t> registers(areas.size());
    auto count = static_cast<std::uint32_t>(registers.size());
    if (const NL_ErrorEnum r = ReadRegisterBlock(static_cast<std::uint32_t>(areas.front().reg),
                                                 registers.data(), &count, false, true);
        r != eNL_OK) {
        return r;
    }
    *value = parameter.value(registers).to_ullong();
    return eNL_OK;
}

namespace {

/// Reads the sources in order and writes each value to output(i) right after reading it; a
/// failed read ends the walk with its code, the outputs before it written, the later ones not.
template <std::size_t N, class Output, class ReadInternal>
NL_ErrorEnum readSources(const NL_DataClass& chip, const std::array<Source, N>& sources, Output&& output,
                         ReadInternal&& readInternal) {
    for (std::size_t i = 0; i < N; ++i) {
        std::uint64_t value = 0;
        if (sources[i].internal) {
            if (const NL_ErrorEnum r = readInternal(sources[i].number, &value); r != eNL_OK) {
                return r;
            }
        } else {
            value = chip.ullParamValue(static_cast<std::uint32_t>(sources[i].number));
        }
        output(i) = value;
    }
    return eNL_OK;
}

/// The outputs of a group that the caller passes one by one.
template <std::size_t N>
auto separate(const std::array<std::uint64_t*, N>& outputs) {
    return [&outputs](std::size_t i) -> std::uint64_t& { return *outputs[i]; };
}

/// The outputs of a group that the caller passes as one array.
auto contiguous(std::uint64_t* values) {
    return [values](std::size_t i) -> std::uint64_t& { return values[i]; };
}

}  // namespace

NL_ErrorEnum Handle::ReadAbzOffset(std::uint64_t* value) {
    if (const NL_ErrorEnum r = readBankGroup(4, 8, 9); r != eNL_OK) {
        return r;
    }
    *value = data().ullParamValue(66);
    return eNL_OK;
}

NL_ErrorEnum Handle::ReadUvwOffset(std::uint64_t* value) {
    if (const NL_ErrorEnum r = readBankGroup(5, 2, 3); r != eNL_OK) {
        return r;
    }
    *value = data().ullParamValue(71);
    return eNL_OK;
}

NL_ErrorEnum Handle::ReadSingleturnOffset(std::uint64_t* value) {
    if (const NL_ErrorEnum r = readBankGroup(11, 0, 3); r != eNL_OK) {
        return r;
    }
    *value = data().ullParamValue(117);
    return eNL_OK;
}

NL_ErrorEnum Handle::ReadMultiturnOffset(std::uint64_t* value) {
    if (const NL_ErrorEnum r = readBankGroup(12, 0, 3); r != eNL_OK) {
        return r;
    }
    *value = data().ullParamValue(119);
    return eNL_OK;
}

NL_ErrorEnum Handle::ReadEccentricityAdjustmentParameters(std::uint64_t* values) {
    if (const NL_ErrorEnum r = readBankGroup(2, 4, 10); r != eNL_OK) {
        return r;
    }
    const NL_DataClass& chip = data();
    values[0] = chip.ullParamValue(49);
    values[1] = chip.ullParamValue(50);
    values[2] = chip.ullParamValue(51);
    return eNL_OK;
}

NL_ErrorEnum Handle::ReadAnalogAdjustmentParameters(const std::array<std::uint64_t*, 8>& outputs) {
    if (const NL_ErrorEnum r = readBankGroup(1, 0, 7); r != eNL_OK) {
        return r;
    }
    constexpr std::array<Source, 8> kGroup = {
        {{false, 37}, {true, 0}, {false, 38}, {true, 1}, {false, 39}, {true, 2}, {false, 40}, {true, 3}}};
    return readSources(data(), kGroup, separate(outputs),
                       [this](int id, std::uint64_t* v) { return ReadInternalParameter(id, v); });
}

NL_ErrorEnum Handle::ReadDigitalAdjustmentParameters(const std::array<std::uint64_t*, 4>& outputs) {
    if (const NL_ErrorEnum r = readBankGroup(1, 8, 11); r != eNL_OK) {
        return r;
    }
    constexpr std::array<Source, 4> kGroup = {{{false, 41}, {true, 4}, {false, 42}, {true, 5}}};
    return readSources(data(), kGroup, separate(outputs),
                       [this](int id, std::uint64_t* v) { return ReadInternalParameter(id, v); });
}

NL_ErrorEnum Handle::ReadChecksums(std::uint64_t* values) {
    const NL_ErrorEnum read = readIntoImage([&](NL_DataClass& image) {
        for (std::uint32_t bank = 0; bank < kChecksumBanks; ++bank) {
            if (const NL_ErrorEnum r = WriteSingleRegister(kBankRegister, bank, false); r != eNL_OK) {
                return r;
            }
            if (const NL_ErrorEnum r =
                    readBankRangeInto(image, kChecksumRegister, kChecksumRegister, bankBase(bank));
                r != eNL_OK) {
                return r;
            }
        }
        return eNL_OK;
    });
    if (read != eNL_OK) {
        return read;
    }
    const NL_DataClass& chip = data();
    for (std::uint32_t bank = 0; bank < kChecksumBanks; ++bank) {
        values[bank] = chip.ullParamValue(kChecksumParams[bank]);
    }
    return eNL_OK;
}

NL_ErrorEnum Handle::ReadSyncBits(std::uint64_t* value) {
    return ReadInternalParameter(20, value);
}

NL_ErrorEnum Handle::ReadProfileInformation(std::uint64_t* values) {
    const auto readInternal = [this](int id, std::uint64_t* v) { return ReadInternalParameter(id, v); };
    constexpr std::array<Source, 3> kWords = {{{true, 9}, {true, 10}, {true, 11}}};
    if (const NL_ErrorEnum r = readSources(data(), kWords, contiguous(values), readInternal); r != eNL_OK) {
        return r;
    }
    // The fourth word is made of four bytes, written once all four were read.
    constexpr std::array<Source, 4> kBytes = {{{true, 12}, {true, 13}, {true, 14}, {true, 15}}};
    std::array<std::uint64_t, kBytes.size()> bytes{};
    if (const NL_ErrorEnum r = readSources(data(), kBytes, contiguous(bytes.data()), readInternal);
        r != eNL_OK) {
        return r;
    }
    values[3] = (bytes[0] << 24) + (bytes[1] << 16) + (bytes[2] << 8) + bytes[3];
    return eNL_OK;
}

NL_ErrorEnum Handle::ReadBissIdentifier(std::uint64_t* values) {
    constexpr std::array<Source, NL_IDENTIFIER_WORDS> kGroup = {
        {{true, 24}, {true, 25}, {true, 26}, {true, 27}, {true, 28}, {true, 29}, {true, 30}, {true, 31}}};
    return readSources(data(), kGroup, contiguous(values),
                       [this](int id, std::uint64_t* v) { return ReadInternalParameter(id, v); });
}

NL_ErrorEnum Handle::GenerateBissIdentifier(std::uint64_t* words) const {
    const auto identifier = nl_1sl::generateBissIdentifier(data());
    std::copy(identifier.begin(), identifier.end(), words);
    return eNL_OK;
}

nl_1sl::ProfileId Handle::profileId(std::uint32_t selector) const {
    const NL_DataClass& chip = data();
    const BissConfiguration frame(chip);
    if (selector == 0) {
        return nl_1sl::generateBissProfileId(static_cast<std::uint8_t>(chip.ullParamValue(18) & 0xFF),
                                             static_cast<std::uint8_t>(chip.ullParamValue(17) & 0xFF), frame);
    }
    return nl_1sl::generateBissProfileId(frame);
}

NL_ErrorEnum Handle::GenerateBissProfileId(std::uint32_t selector, std::uint8_t* first,
                                           std::uint8_t* second) const {
    if (selector > 1) {
        return eNL_INVALID_PARAMETER;
    }
    const nl_1sl::ProfileId id = profileId(selector);
    *first = id.first;
    *second = id.second;
    return id.valid() ? eNL_OK : eNL_INVALID_PROFILE_CONFIG;
}
