// The GX39 chip object's link: the BiSS link set-up, register words over the HID adapter or the
// BiSS word window, re-initialisation and the scan of the BiSS line.
#include <algorithm>
#include <vector>

#include "library/gx39_1sl/gx39.h"
#include "library/gx_family/gx_result.h"
#include "library/gx_family/gx_slave_detection.h"

namespace {

constexpr std::uint32_t kFrameWord = 0x001A;
constexpr std::uint16_t kCrc16Bit = 0x0010;

std::uint32_t highByte(std::uint32_t address) {
    return (address >> 8) & 0xFFu;
}

/// A run of `count` words from an even `first` stays at or below word 0xFFFE.
bool runFits(std::uint32_t first, std::uint32_t count) {
    constexpr std::uint32_t kLastWord = 0xFFFE;
    return count == 0 || (first <= kLastWord && (kLastWord - first) / 2 >= count - 1);
}

}  // namespace

std::uint32_t GX39Class::paramValue(std::uint32_t param) const {
    std::uint32_t value = 0;
    if (data_.revisionInUse()) {
        data_.GetParamFromImage(param, nullptr, &value);
    }
    return value;
}

void GX39Class::windowTouched() {
    cachedHighByte_ = kNoHighByte;
    interleavedStep_ = 0;
}

// ---- Link set-up ------------------------------------------------------------------------------------

gx::LinkSettings GX39Class::linkSettings(int mode) const {
    gx::LinkSettings s;
    s.mode = mode;
    s.ssi = data_.internal(gx::kSsiMode) != 0;
    s.clockBiss = data_.config(kGx39ConfigBissClock);
    s.clockSsi = data_.config(kGx39ConfigSsiClock);
    s.frameRate = data_.config(kGx39ConfigFrameRate);
    s.clockEnable = data_.config(kGx39ConfigClockEnable);
    s.masterVersion = data_.config(kGx39ConfigMasterVersion);
    s.masterRevision = data_.config(kGx39ConfigMasterRevision);
    s.interfaceSelected = interface_ != kGx39None;
    s.slaveCount = slaveCount_;
    s.slaveIndex = slave();
    if (mode != gx::kLinkRegisters && mode != gx::kLinkSsi) {
        // The chip's own frame as the image has it, for a set-up made before a position read
        // learnt the chip's: SSI (parameter 16) without a CRC and 2 bits shorter; in BiSS the
        // 16-bit CRC and its extra 6-bit field when word 0x1A bit 4 is set, else the 6-bit CRC.
        gx::ChannelFrame image;
        const std::uint32_t dataBits = paramValue(gx39::kParamDataLength) + 1;
        if (ssiParamSet()) {
            image = {0, 0, dataBits - 2};
        } else {
            const bool crc16 = (data_.word(kFrameWord) & kCrc16Bit) != 0;
            image = {crc16 ? gx::kCrc16 : gx::kCrc6, 1, dataBits + (crc16 ? 16u : 6u)};
        }
        s.frames = gx::positionFrames(frames_, slave(), image, false);
    }
    return s;
}

int GX39Class::ulConfigBiss(int mode) {
    return gx::setUpLink(link_, data_, mode, linkSettings(mode));
}

// ---- Register words ---------------------------------------------------------------------------------

int GX39Class::hidWrite(std::uint32_t address, std::uint16_t value) {
    if (slave() >= data_.config(kGx39ConfigSlaveCount) ||
        hid_.writeRegister(slave(), static_cast<std::uint16_t>(address), value) != 0) {
        return gx::kAdapterFailure;
    }
    return gx::kOk;
}

int GX39Class::hidRead(std::uint32_t address, std::uint16_t* value) {
    int word = 0;
    if (slave() >= data_.config(kGx39ConfigSlaveCount) ||
        hid_.readRegister(slave(), static_cast<std::uint16_t>(address), &word) != 0) {
        *value = 0;
        return gx::kAdapterFailure;
    }
    *value = static_cast<std::uint16_t>(word);
    return gx::kOk;
}

int GX39Class::bissReadWindowWord(std::uint32_t address, std::uint16_t* value, bool writeHigh) {
    const int r = address == gx::kAccessWord ? link_.readAccess(slave(), value)
                                             : link_.readWindow(slave(), address, writeHigh, value);
    if (r == gx::kOk) {
        windowTouched();
        frames_.learnt(slave(), address, *value);
    }
    return r;
}

int GX39Class::eWriteWord(std::uint32_t address, std::uint16_t value, int mode) {
    if (interface_ == kGx39None) {
        return gx::kSelectInterface;
    }
    if (interface_ == kGx39Hid) {
        return hidWrite(address, value);
    }
    if (const int r = ulConfigBiss(data_.internal(gx::kSsiMode) != 0 ? gx::kLinkSsi : mode); r != gx::kOk) {
        return r;
    }
    const int r = address == gx::kAccessWord ? link_.writeAccess(slave(), value)
                                             : link_.writeWindow(slave(), address, value);
    if (r == gx::kOk) {
        windowTouched();
        frames_.learnt(slave(), address, value);
    } else {
        frames_.unsure(slave(), address);
    }
    return r;
}

int GX39Class::eReadWord(std::uint32_t address, std::uint16_t* value, bool writeHigh, bool skipSetUp) {
    if (interface_ == kGx39None) {
        return gx::kSelectInterface;
    }
    if (interface_ == kGx39Hid) {
        return hidRead(address, value);
    }
    if (!skipSetUp) {
        if (const int r = ulConfigBiss(gx::kLinkRegisters); r != gx::kOk) {
            return r;
        }
    }
    return bissReadWindowWord(address, value, writeHigh);
}

int GX39Class::eReadSingleWord(std::uint32_t address, std::uint16_t* value) {
    const int r = eReadWord(address, value, true, false);
    if (r == gx::kOk) {
        interleavedStep_ = 0;
    }
    return r;
}

int GX39Class::eReadWords(std::uint32_t first, std::uint16_t* values, std::uint32_t count) {
    std::uint32_t filled = 0;
    return readRun(first, values, count, filled);
}

// A run: the first word without a link set-up, the words between with the low address byte (and
// the high byte where it changes), the last word with the set-up. The run stops at the first
// failure; `filled` counts the words read before it (a failed HID read has written 0 to its entry,
// which is not the chip's word, a failed BiSS read nothing).
int GX39Class::readRun(std::uint32_t first, std::uint16_t* values, std::uint32_t count,
                       std::uint32_t& filled) {
    filled = 0;
    const auto settle = [&](std::uint32_t index, int r) {
        filled = index + (r == gx::kOk ? 1 : 0);
        return r;
    };
    if (count == 0) {
        interleavedStep_ = 0;
        return gx::kOk;
    }
    if (count == 1) {
        return settle(0, eReadSingleWord(first, values));
    }
    if (const int r = settle(0, eReadWord(first, &values[0], true, true)); r != gx::kOk) {
        return r;
    }
    for (std::uint32_t i = 1; i + 1 < count; ++i) {
        const std::uint32_t address = first + 2 * i;
        int r = gx::kSelectInterface;
        if (interface_ == kGx39Hid) {
            r = hidRead(address, &values[i]);
        } else if (bissSelected()) {
            r = bissReadWindowWord(address, &values[i], highByte(address) != highByte(address - 2));
        }
        if (settle(i, r) != gx::kOk) {
            return r;
        }
    }
    const std::uint32_t last = first + 2 * (count - 1);
    const bool high = highByte(last) != highByte(last - 2);
    if (const int r = settle(count - 1, eReadWord(last, &values[count - 1], high, false)); r != gx::kOk) {
        return r;
    }
    interleavedStep_ = 0;
    return gx::kOk;
}

int GX39Class::eReadRegister(std::uint32_t first, std::int32_t* values, std::uint32_t count) {
    if (first % 2 != 0 || !runFits(first, count)) {
        return gx::kBadAddress;
    }
    // Only the entries the run wrote reach the caller; the others keep what they held.
    std::vector<std::uint16_t> words(count);
    std::uint32_t filled = 0;
    const int r = readRun(first, words.data(), count, filled);
    std::copy_n(words.begin(), filled, values);
    return r;
}

int GX39Class::eWriteRegister(std::uint32_t first, const std::int32_t* values, std::uint32_t count) {
    if (first % 2 != 0 || !runFits(first, count)) {
        return gx::kBadAddress;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const int mode = data_.internal(gx::kSsiMode) != 0 ? gx::kLinkSsi : gx::kLinkRegisters;
        if (const int r = eWriteWord(first + 2 * i, static_cast<std::uint16_t>(values[i]), mode);
            r != gx::kOk) {
            return r;
        }
    }
    interleavedStep_ = 0;
    return gx::kOk;
}

int GX39Class::eSetRegister(std::uint32_t address, std::uint32_t value, std::uint32_t writeMode) {
    if (address == gx::kChipIdWord || address == gx::kRevisionWord) {
        (address == gx::kChipIdWord ? chipId_ : chipRevision_) = static_cast<std::uint16_t>(value);
        return gx::kOk;
    }
    const auto word = static_cast<std::uint16_t>(value);
    if (const int r = data_.SetRegisterWord(address, word, false); r != gx::kOk) {
        return r;
    }
    if (writeMode == 0) {
        return gx::kOk;
    }
    if (interface_ == kGx39None) {
        return gx::kNoInterface;
    }
    const int written = eWriteWord(address, word, gx::kLinkRegisters);
    if (writeMode == 1) {
        return written;
    }
    std::uint16_t back = 0;
    if (const int r = eReadWord(address, &back, true, false); r != gx::kOk) {
        return r;
    }
    return back != word ? gx::kVerifyFailed : gx::kOk;
}

// ---- Re-initialisation and the scan ------------------------------------------------------------------

int GX39Class::eInitialize() {
    if (interface_ == kGx39None) {
        return gx::kSelectInterface;
    }
    if (bissSelected()) {
        return biss_->InitBissComm(bissHandle_) != 0 ? gx::kBissFailure : gx::kOk;
    }
    int count = 1;
    if (hid_.kindB() && hid_.slaveCount(&count) != 0) {
        return gx::kAdapterFailure;
    }
    data_.SetConfigValue(kGx39ConfigSlaveCount, static_cast<std::uint32_t>(count));
    const int r = eReadVersion();
    if (chipId_ == 0 || chipId_ == 0xFF) {
        return gx::kAdapterFailure;
    }
    return r == gx::kRevisionMismatch ? gx::kOk : r;
}

int GX39Class::vDetectSlaves() {
    return gx::detectSlaves(*this);
}
