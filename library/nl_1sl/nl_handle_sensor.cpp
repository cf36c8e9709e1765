// What the chip reports rather than what it is set to: one sensor record of the current slave,
// the search for NL slaves on the BiSS line, and the status, GPIO, temperature, revision, CRC
// status and command status registers. All of these registers lie in the unbanked area.
#include <array>

#include "library/common/line_count.h"
#include "library/nl_1sl/nl_error_log.h"
#include "library/nl_1sl/nl_frame_config.h"
#include "library/nl_1sl/nl_handle.h"
#include "library/nl_1sl/nl_timer.h"

namespace {

constexpr std::uint32_t kMaxChannels = 8;
/// The sensor record's words are 32 bits wide and a data channel of the master 64.
constexpr std::uint32_t kMaxFieldLength = 32;
constexpr std::uint32_t kMaxFrameLength = 64;

/// The width of NL's slave search on the ZI3V: positions 0 to 2, as its register set-up there
/// gives three raw data channels (eight on any other adapter). It is NL's own set-up width, not
/// what the selected master carries (that the BiSS layer tells, `chip_library::MasterChannels`).
constexpr std::uint32_t kZi3vSlaves = 3;
constexpr std::uint8_t kDetectionCommand = 0xE0;
constexpr std::uint32_t kRegisterProtocol = 0;
/// Register 118 after the detection command: an NL chip.
constexpr std::uint32_t kNlChip = 1;
/// Bank 6 registers 8 to 11 hold the frame parameters 75 to 83 (image 456 to 459).
constexpr std::uint32_t kFrameBank = 6;
constexpr std::uint32_t kFrameFirst = 8;
constexpr std::uint32_t kFrameLast = 11;
constexpr std::uint32_t kFrameBankBase = (kFrameBank + 1) * 64;

constexpr std::uint32_t kStatusFirst = 104;
constexpr std::uint32_t kStatusLast = 115;
constexpr std::uint32_t kRevisionFirst = 72;
constexpr std::uint32_t kRevisionLast = 76;
constexpr std::uint32_t kGpio = 77;
constexpr std::uint32_t kTemperatureLow = 78;
constexpr std::uint32_t kTemperatureHigh = 79;
constexpr std::uint32_t kCrcStatusLow = 116;
/// P82: the protocol the chip speaks (nonzero SSI).
constexpr std::uint32_t kProtocolParameter = 82;
constexpr std::uint32_t kCrcStatusHigh = 117;

}  // namespace

NL_ErrorEnum Handle::ReadSens(SensorData& record) {
    if (interface_ == eNL_INTERFACE_NONE) {
        return eNL_NO_INTERFACE;
    }
    if (interface_ == eNL_INTERFACE_SPI) {
        return spiReadSens(record);
    }
    try {
        return bissReadSens(record);
    } catch (const BissError& e) {
        return nl_1sl::convertBissError(static_cast<std::uint32_t>(e.status()));
    }
}

NL_ErrorEnum Handle::learnFrame(std::uint32_t slot, std::uint32_t bank) {
    if (frames_.knows(slot, bank)) {
        return eNL_OK;
    }
    // The chip's frame registers are read with the chip at `slot` current; its bank register goes
    // back to the bank it held where the handle knows it.
    const std::uint32_t current = config_[eNL_CURRENT_SLAVE];
    config_[eNL_CURRENT_SLAVE] = slot;
    std::uint32_t bankBefore = 0;
    const bool putBack = frames_.bankKnown(slot, &bankBefore) && bankBefore != bank;
    std::array<std::uint32_t, nl_1sl::FrameRecord::kRegisters> values{};
    std::uint32_t count = nl_1sl::FrameRecord::kRegisters;
    NL_ErrorEnum r =
        ReadRegisterBlock(nl_1sl::FrameRecord::imageIndex(bank), values.data(), &count, true, false);
    if (putBack) {
        if (const NL_ErrorEnum back = WriteSingleRegister(kBankRegister, bankBefore, false); r == eNL_OK) {
            r = back;
        }
    }
    const bool ssi = data_[slot].ullParamValue(kProtocolParameter) != 0;
    config_[eNL_CURRENT_SLAVE] = current;
    if (r == eNL_OK || frames_.knows(slot, bank)) {
        return r;
    }
    // A chip speaking SSI answers no register read: where nothing was read from it or written into
    // it, its image (the host's word) is all there is.
    return ssi ? eNL_OK : r;
}

NL_ErrorEnum Handle::bissReadSens(SensorData& record) {
    // The data channel of slave s is (slave count − 1 − s): a slave beyond the count has none.
    if (slaveCount_ == 0 || ulCurrentSlave() >= slaveCount_) {
        return eNL_NO_SLAVES;
    }
    // Every chip's data channel is set up, and the current one's word cut, by the frame the chip
    // holds, whatever its image says; a chip nothing was read from or written into is read first.
    // A position the last search found no chip at keeps its image's frame.
    for (std::uint32_t slot = 0; slot < slaveCount_ && slot < kSlots; ++slot) {
        if (((foundChips_ >> slot) & 1u) != 0) {
            if (const NL_ErrorEnum r = learnFrame(slot, nl_1sl::FrameRecord::kBissBank); r != eNL_OK) {
                return r;
            }
        }
    }
    const BissConfiguration frame(chipFrames(ulCurrentSlave()));
    if (frame.getMultiturnLength() > kMaxFieldLength || frame.getSingleturnLength() > kMaxFieldLength ||
        frame.getFrameLength() > kMaxFrameLength) {
        return eNL_INVALID_VALUE;
    }
    // A set-up that failed reads no frame; the next read makes it again.
    if (const NL_ErrorEnum r = ConfigureBiss(kSensorMode); r != eNL_OK) {
        return r;
    }
    std::array<std::uint32_t, kMaxChannels> high{};
    std::array<std::uint32_t, kMaxChannels> low{};
    std::uint32_t crcOk = 0;
    std::uint32_t done = 0;
    if (const int status = biss_->ReadSCD(connection_, high.data(), low.data(), &crcOk, 0, &done);
        status != 0) {
        throw BissError(status);
    }
    // The master checks the CRC with the set-up's polynomial; a bad one fails the read above.
    const std::uint32_t channel = slaveCount_ - ulCurrentSlave() - 1;
    const BissSensorFrame word(frame, high[channel], low[channel]);
    record = {word.getMultiturn(), word.getSingleturn(), word.getErrorBit(), word.getWarningBit(),
              word.getAdditional()};
    return eNL_OK;
}

int Handle::detectionCommand(bool* answered) {
    *answered = false;
    ConfigureBiss(kRegisterMode);
    if (configChanged_) {
        // A register-access frame that is not set up leaves the command nothing to judge by.
        return registerSetupStatus_;
    }
    const std::uint32_t slave = ulCurrentSlave();
    std::uint32_t count = 1;
    const std::uint32_t command = kDetectionCommand;
    if (const int written = biss_->WriteSlaveRegister(connection_, kRegisterProtocol, slave, kCommandRegister,
                                                      &count, &command);
        written != 0) {
        return written;
    }
    if (bSsiMode()) {
        // A chip in SSI answers no register read: taking the write is all it can show.
        *answered = true;
        return 0;
    }
    std::uint32_t value = kDetectionCommand;
    int read = 0;
    pollUntil(kCommandTimeoutMs, [&] {
        std::uint32_t n = 1;
        read = biss_->ReadSlaveRegister(connection_, kRegisterProtocol, slave, kCommandRegister, &n, &value);
        return read != 0 || value != kDetectionCommand;
    });
    *answered = read == 0 && value == 0;
    return read;
}

int Handle::restartRegisterAccess() {
    const int restarted = biss_->InitBissComm(connection_);
    configChanged_ = true;
    ConfigureBiss(kRegisterMode);
    if (restarted != 0) {
        return restarted;
    }
    return configChanged_ ? registerSetupStatus_ : 0;
}

NL_ErrorEnum Handle::DetectBissConfiguration(std::uint8_t* slaveMask) {
    // The search runs on a BiSS line only; the SPI cable carries one chip and no slave chain.
    if (!bBiss()) {
        *slaveMask = 0;
        return eNL_OK;
    }
    biss_->InitBissComm(connection_);  // ends a register access still running
    ConfigureBiss(kRegisterMode);
    const std::uint32_t current = config_[eNL_CURRENT_SLAVE];
    // A search that gives a code leaves every slave's image as it was; the slave count and the mask
    // are set only when it is complete.
    const std::array<NL_DataClass, kSlots> images = data_;
    auto failed = [&](NL_ErrorEnum code) {
        data_ = images;
        config_[eNL_CURRENT_SLAVE] = current;
        return code;
    };
    std::uint8_t mask = 0;
    std::uint32_t count = 0;
    const std::uint32_t positions = interface_ == eNL_INTERFACE_ZI3V ? kZi3vSlaves : kSlots;
    for (std::uint32_t s = 0; s < positions; ++s) {
        config_[eNL_CURRENT_SLAVE] = s;
        bool answered = false;
        const auto probe = chip_library::probeSlave([&] { return detectionCommand(&answered); },
                                                    [&] { return restartRegisterAccess(); });
        if (probe.probed == chip_library::Probed::linkFailed) {
            return failed(nl_1sl::convertBissError(static_cast<std::uint32_t>(probe.status)));
        }
        if (probe.probed == chip_library::Probed::missing || !answered) {
            continue;
        }
        std::uint32_t chip = 0;
        std::uint32_t one = 1;
        const NL_ErrorEnum read = ReadRegisterBlock(kCommandStatusRegister, &chip, &one, false, true);
        if (read == eNL_SSI_MODE) {
            continue;  // refused before anything was sent
        }
        if (read != eNL_OK) {
            return failed(read);
        }
        data_[s].eSetRegister(kCommandStatusRegister, chip & 0xFFu);
        if (chip != kNlChip) {
            continue;
        }
        mask = static_cast<std::uint8_t>(mask | (1u << s));
        WriteSingleRegister(kBankRegister, kFrameBank, false);  // a failure shows in the read
        if (const NL_ErrorEnum r = ReadBankRange(kFrameFirst, kFrameLast, kFrameBankBase); r != eNL_OK) {
            return failed(r);
        }
        count = s + 1;
    }
    config_[eNL_CURRENT_SLAVE] = current;
    slaveCount_ = count;
    *slaveMask = mask;
    foundChips_ = mask;
    // The search stands; what is still held for a chip it found goes back before anything else
    // reaches that chip.
    return giveBackLineHeld();
}

NL_ErrorEnum Handle::readUnbanked(std::uint32_t first, std::uint32_t last) {
    // Image indices 64 to 127 are the chip addresses themselves.
    return ReadBankRange(first, last, 0);
}

NL_ErrorEnum Handle::ReadStatusRegisters() {
    return readUnbanked(kStatusFirst, kStatusLast);
}

NL_ErrorEnum Handle::ReadGPIORegister(std::uint32_t* gpio) {
    if (const NL_ErrorEnum r = readUnbanked(kGpio, kGpio); r != eNL_OK) {
        return r;
    }
    const std::uint32_t value = data().image()[kGpio];
    gpio[0] = value & 0x04u;
    gpio[1] = value & 0x08u;
    return eNL_OK;
}

NL_ErrorEnum Handle::ReadTempRegister(std::uint64_t* temperature) {
    if (const NL_ErrorEnum r = readUnbanked(kTemperatureLow, kTemperatureHigh); r != eNL_OK) {
        return r;
    }
    const auto& image = data().image();
    *temperature = image[kTemperatureLow] + 256u * image[kTemperatureHigh];
    return eNL_OK;
}

NL_ErrorEnum Handle::ReadRevisionRegister(std::uint64_t* revision) {
    if (const NL_ErrorEnum r = readUnbanked(kRevisionFirst, kRevisionLast); r != eNL_OK) {
        return r;
    }
    const auto& image = data().image();
    std::uint64_t word = 0;
    for (std::uint32_t r = kRevisionLast - 1; r + 1 > kRevisionFirst; --r) {
        word = (word << 8) | image[r];
    }
    revision[0] = word;
    revision[1] = image[kRevisionLast] >> 4;
    revision[2] = image[kRevisionLast] & 0x0Fu;
    return eNL_OK;
}

NL_ErrorEnum Handle::ReadCrcStat(std::uint64_t* status) {
    if (const NL_ErrorEnum r = readUnbanked(kCrcStatusLow, kCrcStatusHigh); r != eNL_OK) {
        return r;
    }
    const auto& image = data().image();
    *status = image[kCrcStatusLow] + 256u * image[kCrcStatusHigh];
    return eNL_OK;
}

NL_ErrorEnum Handle::ReadCmdStat(std::uint64_t* status) {
    if (const NL_ErrorEnum r = readUnbanked(kCommandStatusRegister, kCommandStatusRegister); r != eNL_OK) {
        return r;
    }
    *status = data().image()[kCommandStatusRegister];
    return eNL_OK;
}
