// GX29 register words on their way to and from the chip: whole words over the HID adapter; over
// BiSS one byte per register transfer, through the word window (registers 0x5C..0x5F) or, on a
// chip with a bank register, through register 0x40 and the bank's registers 0x00 upward.
#include <array>
#include <optional>

#include "library/gx29_1sl/gx29.h"
#include "library/gx_family/gx_result.h"

namespace {

struct Bank {
    std::uint32_t first;
    std::uint32_t last;
};

// Banks 0..15 hold the register words, bank 16 the identification words (reads only).
constexpr std::array<Bank, 17> kBanks = {{{0x0000, 0x0007},
                                          {0x0008, 0x0011},
                                          {0x0012, 0x0017},
                                          {0x0018, 0x0043},
                                          {0x0054, 0x005D},
                                          {0x0100, 0x011B},
                                          {0x0200, 0x0203},
                                          {0x0400, 0x0415},
                                          {0x0508, 0x050D},
                                          {0x0700, 0x0717},
                                          {0x4000, 0x4009},
                                          {0x400A, 0x4039},
                                          {0x403C, 0x4041},
                                          {0x4048, 0x4069},
                                          {0x406A, 0x4093},
                                          {0x4094, 0x40A1},
                                          {0xE000, 0xE003}}};
constexpr int kIdBank = 16;
constexpr std::uint32_t kI2cBridgeBank = 0x18;
constexpr std::uint32_t kI2cControl1 = 0x10;
constexpr std::uint32_t kI2cControl2 = 0x11;
constexpr std::uint32_t kLastWord = 0xFFFE;

/// The bank of a word among banks 0..lastBank.
std::optional<int> bankOf(std::uint32_t address, int lastBank) {
    for (int b = 0; b <= lastBank; ++b) {
        if (address >= kBanks[b].first && address <= kBanks[b].last) {
            return b;
        }
    }
    return std::nullopt;
}

/// Whether a word is reached with bank access: word 0x42 through register 0x61, the others in
/// their bank; a write only in banks 0..15.
bool reachedInBank(std::uint32_t address, bool write) {
    return address == gx::kAccessWord || bankOf(address, write ? kIdBank - 1 : kIdBank).has_value();
}

/// A run of `count` words from `first` stays at or below word 0xFFFE.
bool runFits(std::uint32_t first, std::uint32_t count) {
    return count == 0 || (first <= kLastWord && (kLastWord - first) / 2 >= count - 1);
}

}  // namespace

bool GX29Class::bissSelected() const {
    return interface_ == kGx29Zi3v || interface_ == kGx29Ru4z || interface_ == kGx29Vo5z;
}

bool GX29Class::hidSlave(std::uint32_t* slave) const {
    *slave = data_.config(kGx29ConfigSlaveIndex);
    return *slave < data_.config(kGx29ConfigSlaveCount);
}

std::uint32_t GX29Class::bissSlave() const {
    return data_.config(kGx29ConfigSlaveIndex);
}

int GX29Class::selectBank(int bank, bool force) {
    const std::uint32_t slave = bissSlave();
    if (!force && bank == selectedBank_ && slave == selectedBankSlave_) {
        return gx::kOk;
    }
    // Until the write succeeded the chip's bank register is unknown.
    selectedBank_ = -1;
    if (const int r = link_.writeByte(slave, gx::reg::kBank, static_cast<std::uint32_t>(bank)); r != gx::kOk) {
        return r;
    }
    selectedBank_ = bank;
    selectedBankSlave_ = slave;
    return gx::kOk;
}

int GX29Class::eWriteWord(std::uint32_t address, std::int32_t value, int linkMode) {
    if (interface_ == kGx29None) {
        return gx::kSelectInterface;
    }
    // A word the link cannot reach is a run of one that does not reach: refused before the link
    // is set up for it.
    if (!runReachable(address, 1, true)) {
        return gx::kBadAddress;
    }
    const auto word = static_cast<std::uint16_t>(value);
    if (hidSelected()) {
        std::uint32_t slave = 0;
        if (!hidSlave(&slave) || hid_.writeRegister(slave, static_cast<std::uint16_t>(address), word) != 0) {
            return gx::kAdapterFailure;
        }
        cachedHighByte_ = 0xFFFF;
        return gx::kOk;
    }
    if (const int r = ulConfigBiss(data_.internal(gx::kSsiMode) != 0 ? gx::kLinkSsi : linkMode);
        r != gx::kOk) {
        return r;
    }
    const std::uint32_t slave = bissSlave();
    int r = gx::kOk;
    if (address == gx::kAccessWord) {
        r = link_.writeAccess(slave, word);
    } else if (bankAccess_) {
        const auto bank = bankOf(address, kIdBank - 1);
        if (!bank) {
            return gx::kBadAddress;
        }
        r = selectBank(*bank, true);
        const std::uint32_t base = address - kBanks[*bank].first;
        if (r == gx::kOk) {
            r = link_.writeByte(slave, base, word & 0xFFu);
        }
        if (r == gx::kOk) {
            r = link_.writeByte(slave, base + 1, word >> 8);
        }
    } else {
        cachedHighByte_ = 0xFFFF;
        r = link_.writeWindow(slave, address, word);
    }
    if (r == gx::kOk) {
        cachedHighByte_ = 0xFFFF;
        frames_.learnt(slave, address, word);
    } else {
        frames_.unsure(slave, address);
    }
    return r;
}

int GX29Class::eReadWord(std::uint32_t address, std::int32_t* value, bool sendHighByte) {
    if (interface_ == kGx29None) {
        return gx::kSelectInterface;
    }
    if (!runReachable(address, 1, false)) {
        return gx::kBadAddress;
    }
    if (hidSelected()) {
        std::uint32_t slave = 0;
        int word = 0;
        if (!hidSlave(&slave) || hid_.readRegister(slave, static_cast<std::uint16_t>(address), &word) != 0) {
            *value = 0;
            return gx::kAdapterFailure;
        }
        *value = word & 0xFFFF;
        cachedHighByte_ = 0xFFFF;
        return gx::kOk;
    }
    if (const int r = ulConfigBiss(gx::kLinkRegisters); r != gx::kOk) {
        return r;
    }
    std::uint16_t word = 0;
    if (const int r = readWordOnLink(address, sendHighByte, &word); r != gx::kOk) {
        return r;
    }
    *value = word;
    cachedHighByte_ = 0xFFFF;
    return gx::kOk;
}

// One word over BiSS as the link is set up: word 0x42 through register 0x61, else through the bank
// register or the window.
int GX29Class::readWordOnLink(std::uint32_t address, bool sendHighByte, std::uint16_t* value) {
    const std::uint32_t slave = bissSlave();
    std::uint16_t word = 0;
    int r = gx::kOk;
    if (address == gx::kAccessWord) {
        r = link_.readAccess(slave, &word);
    } else if (bankAccess_) {
        const auto bank = bankOf(address, kIdBank);
        if (!bank) {
            return gx::kBadAddress;
        }
        r = selectBank(*bank, false);
        std::uint32_t bytes[2] = {};
        if (r == gx::kOk) {
            r = link_.readBytes(slave, address - kBanks[*bank].first, 2, bytes);
        }
        word = static_cast<std::uint16_t>((bytes[1] & 0xFFu) << 8 | (bytes[0] & 0xFFu));
    } else {
        // The window's high byte changes (or is known unchanged) from here on.
        cachedHighByte_ = 0xFFFF;
        r = link_.readWindow(slave, address, sendHighByte, &word);
    }
    if (r == gx::kOk) {
        *value = word;
        frames_.learnt(slave, address, word);
    }
    return r;
}

bool GX29Class::runReachable(std::uint32_t first, std::uint32_t count, bool write) const {
    if (!(bankAccess_ && bissSelected())) {
        return true;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!reachedInBank(first + 2 * i, write)) {
            return false;
        }
    }
    return true;
}

int GX29Class::eReadSingleWord(std::uint32_t address, std::int32_t* value) {
    const int r = eReadWord(address, value, true);
    if (r == gx::kOk) {
        interleavedState_ = 0;
    }
    return r;
}

int GX29Class::eReadRegister(std::uint32_t first, std::int32_t* values, std::uint32_t count) {
    if (first % 2 != 0 || !runFits(first, count) || !runReachable(first, count, false)) {
        return gx::kBadAddress;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t address = first + 2 * i;
        const bool highChanged = i == 0 || (address >> 8) != ((address - 2) >> 8);
        // The run ends at the first word that fails: its entry and those after it keep what they
        // held (a failed read over the HID adapter gives 0, which is not the chip's word).
        std::int32_t word = 0;
        if (const int r = eReadWord(address, &word, highChanged); r != gx::kOk) {
            return r;
        }
        values[i] = word;
    }
    interleavedState_ = 0;
    return gx::kOk;
}

int GX29Class::eWriteRegister(std::uint32_t first, const std::int32_t* values, std::uint32_t count) {
    if (first % 2 != 0 || !runFits(first, count) || !runReachable(first, count, true)) {
        return gx::kBadAddress;
    }
    int r = gx::kOk;
    for (std::uint32_t i = 0; i < count && r == gx::kOk; ++i) {
        r = eWriteWord(first + 2 * i, values[i], gx::kLinkRegisters);
    }
    interleavedState_ = 0;
    return r;
}

int GX29Class::eSetRegister(std::uint32_t address, std::int32_t value, std::uint32_t writeMode) {
    if (address == gx::kChipIdWord || address == gx::kRevisionWord) {
        (address == gx::kChipIdWord ? chipId_ : chipRevision_) = static_cast<std::uint16_t>(value);
        return gx::kOk;
    }
    if (const int r = data_.SetRegisterWord(address, static_cast<std::uint16_t>(value), false);
        r != gx::kOk) {
        return r;
    }
    if (writeMode == 0) {
        return gx::kOk;
    }
    if (interface_ == kGx29None) {
        return gx::kNoInterface;
    }
    const int written = eWriteWord(address, value, gx::kLinkRegisters);
    if (writeMode == 1) {
        return written;
    }
    std::int32_t back = 0;
    if (const int r = eReadWord(address, &back, true); r != gx::kOk) {
        return r;
    }
    return back != (value & 0xFFFF) ? gx::kVerifyFailed : gx::kOk;
}

int GX29Class::eEnableI2cBridge(std::uint32_t slave) {
    selectedBank_ = -1;
    if (const int r = link_.writeByte(slave, gx::reg::kBank, kI2cBridgeBank); r != gx::kOk) {
        return r;
    }
    selectedBank_ = static_cast<int>(kI2cBridgeBank);
    selectedBankSlave_ = slave;
    for (const std::uint32_t control : {kI2cControl1, kI2cControl2}) {
        std::uint32_t byte = 0;
        int r = link_.readBytes(slave, control, 1, &byte);
        if (r == gx::kOk) {
            r = link_.writeByte(slave, control, byte | 0x02u);
        }
        if (r != gx::kOk) {
            return r;
        }
    }
    i2cBridge_ = true;
    return gx::kOk;
}
