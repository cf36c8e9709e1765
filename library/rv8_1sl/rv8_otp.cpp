// The OTP front end of the RV8 chip object: the zap run, the zapping of a given bit pattern and
// the verification of the OTP copy against the RAM registers.
#include <array>

#include "common/platform/platform.h"
#include "library/rv8_1sl/rv8.h"
#include "library/rv8_1sl/rv8_zap_class.h"

namespace {

constexpr std::uint32_t kTestRegister = 15;
constexpr std::uint32_t kReadLevelRegister = 4;

}  // namespace

RV8_ErrorEnum RV8::eZap(std::uint32_t* results) {
    if (results == nullptr) {
        return eRV8_INVALID_VALUE;
    }
    // The image shows the calibration's values while the addressed chip's calibration is active:
    // burnt into the OTP they would stay for good.
    if (calibration_.activeOn(addressedSlave())) {
        return eRV8_INVALID_PARAMETER;
    }
    // The run programs the image, which the chip's RAM must hold: an image of another chip's
    // settings would go into this chip's OTP for good.
    if (!host_.imageHoldsAddressed()) {
        return eRV8_IMAGE_OF_ANOTHER_CHIP;
    }
    const std::uint32_t maxCycles = config(eRV8_ZAP_MAXCYCLES);
    std::uint32_t cycles = 0;
    const RV8_ErrorEnum r = config(eRV8_ZAP_ADVANCED) != 0
                                ? zap_->eZap_Disposer_Adv(results, maxCycles, &cycles)
                                : zap_->eZap_Disposer(results, maxCycles, &cycles);
    data_.eSetCfgValue(eRV8_ZAP_CYCLES, cycles);
    return r;
}

RV8_ErrorEnum RV8::eGetNumberOfZapCycles(std::uint32_t* cycles) const {
    if (cycles == nullptr) {
        return eRV8_INVALID_VALUE;
    }
    return zap_->eGetNumberOfZapCycles(cycles);
}

RV8_ErrorEnum RV8::eZapVerify(std::uint32_t mode, std::uint32_t* toZap, std::uint32_t* zappedAgainst) {
    if (toZap == nullptr || zappedAgainst == nullptr) {
        return eRV8_INVALID_VALUE;
    }
    std::uint32_t r4 = 0;
    std::uint32_t count = 1;
    if (const RV8_ErrorEnum r = eReadRegister(kReadLevelRegister, &r4, &count); r != eRV8_OK) {
        return r;
    }
    std::uint32_t level = 0;
    switch (mode) {
        case 0:
            level = r4 | 0x0Fu;
            break;
        case 1:
        case 3:
            level = r4 & 0xF0u;
            break;
        case 2:
            level = (r4 & 0xF0u) | 0x08u;
            break;
        default:
            return eRV8_INVALID_PARAMETER;
    }
    count = 1;
    if (const RV8_ErrorEnum r = eWriteRegister(kReadLevelRegister, &level, &count); r != eRV8_OK) {
        // The write may have reached the chip all the same.
        host_.giveBackRegisters({{kReadLevelRegister, r4}});
        return r;
    }
    // From here on every exit puts register 4 back and the high read level off, and reports
    // the first failure.
    RV8_ErrorEnum result = eSetParam(eRV8_PARAM_34, mode == 2 ? 1 : 0, eRV8_WRITE_VERIFY);
    std::array<std::uint32_t, 13> low{};
    std::array<std::uint32_t, 3> high{};
    std::array<std::uint32_t, 16> otp{};
    struct Block {
        std::uint32_t address;
        std::uint32_t* values;
        std::uint32_t count;
    };
    for (const Block& b : {Block{0, low.data(), 13}, Block{125, high.data(), 3}, Block{16, otp.data(), 16}}) {
        if (result == eRV8_OK) {
            std::uint32_t n = b.count;
            result = eReadRegister(b.address, b.values, &n);
        }
    }
    for (std::uint32_t i = 0; i < otp.size() && result == eRV8_OK; ++i) {
        result = host_.storeRead(16 + i, otp[i]);
    }
    bool zappedBits = false;
    if (result == eRV8_OK) {
        for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
            const std::uint32_t ram = i < 13 ? low[i] : high[i - 13];
            // Register 2 bit 7 and the low nibble of register 4 are not compared.
            const std::uint32_t mask = i == 2 ? 0x7Fu : i == 4 ? 0xF0u : 0xFFFFFFFFu;
            toZap[i] = ram & ~otp[i] & mask;
            zappedAgainst[i] = otp[i] & ~ram & mask;
            zappedBits = zappedBits || zappedAgainst[i] != 0;
        }
    }
    const RV8_ErrorEnum restore4 = host_.giveBackRegisters({{kReadLevelRegister, r4}});
    // A test bit the chip does not take (11, 33) is not written again later.
    RV8_ErrorEnum restore34 = eSetParam(eRV8_PARAM_34, 0, eRV8_WRITE_VERIFY);
    if (restore34 != eRV8_OK && restore34 != eRV8_VERIFY_FAILED && restore34 != eRV8_TEST_MODE) {
        restore34 = host_.giveBack({{eRV8_PARAM_34, 0}});
    }
    for (const RV8_ErrorEnum r : {restore4, restore34}) {
        if (result == eRV8_OK) {
            result = r;
        }
    }
    if (result != eRV8_OK) {
        return result;
    }
    return zappedBits ? eRV8_ZAPPED_BITS_IN_RAM : eRV8_OK;
}

RV8_ErrorEnum RV8::eZapping(const std::uint32_t* pattern) {
    if (pattern == nullptr) {
        return eRV8_INVALID_VALUE;
    }
    std::array<std::uint32_t, 13> keptLow{};
    std::array<std::uint32_t, 3> keptHigh{};
    std::uint32_t count = 13;
    if (const RV8_ErrorEnum r = eReadRegister(0, keptLow.data(), &count); r != eRV8_OK) {
        return r;
    }
    count = 3;
    if (const RV8_ErrorEnum r = eReadRegister(125, keptHigh.data(), &count); r != eRV8_OK) {
        return r;
    }
    RV8_ErrorEnum result = eRV8_OK;
    bool statusDecided = false;  // 16 or 17 from the status, not a failed access
    for (std::uint32_t mask = 0x80; mask != 0 && result == eRV8_OK; mask >>= 1) {
        std::array<std::uint32_t, 13> low{};
        std::array<std::uint32_t, 3> high{};
        bool any = false;
        for (std::uint32_t i = 0; i < kZapRegisters; ++i) {
            const std::uint32_t z = pattern[i] & mask;
            (i < 13 ? low[i] : high[i - 13]) = z;
            any = any || z != 0;
        }
        if (!any) {
            continue;
        }
        count = 13;
        result = eWriteRegister(0, low.data(), &count);
        if (result == eRV8_OK) {
            count = 3;
            result = eWriteRegister(125, high.data(), &count);
        }
        if (result == eRV8_OK) {
            result = eReadStatus();
        }
        if (result == eRV8_OK) {
            const std::uint32_t fire = 1;
            count = 1;
            result = eWriteRegister(kTestRegister, &fire, &count);
        }
        if (result == eRV8_OK) {
            platform::sleepMs(10);
            result = eReadStatus();
        }
        if (result == eRV8_OK) {
            const bool success = valueOf(eRV8_PARAM_43) == 1;
            const bool voltageFault = valueOf(eRV8_PARAM_36) == 1;
            if (!success || voltageFault) {
                result = !success && voltageFault ? eRV8_ZAP_VOLTAGE : eRV8_ZAP_WRITE_FAILED;
                statusDecided = true;
            }
        }
    }
    // The registers are put back on every exit, a failed access included: no pattern stays in
    // the chip.
    RV8_ErrorEnum restore = host_.giveBackBlock(0, keptLow.data(), 13);
    if (const RV8_ErrorEnum r = host_.giveBackBlock(125, keptHigh.data(), 3); restore == eRV8_OK) {
        restore = r;
    }
    if (result != eRV8_OK && !statusDecided) {
        return result;  // the first failure
    }
    return restore != eRV8_OK ? restore : result;
}
