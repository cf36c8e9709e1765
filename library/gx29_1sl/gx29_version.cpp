// The GX29 chip object's re-initialisation, switch from SSI to BiSS, version read, monitoring
// reads, dynamic register words and EDS checksum.
#include <array>

#include "library/gx29_1sl/gx29.h"
#include "library/gx_family/gx_result.h"

namespace {

constexpr std::uint32_t kParamSsi = 38;
constexpr std::uint32_t kStatusWord = 0x0112;
constexpr std::uint32_t kConfigurationErrorBits = 0x000C;  // bits 2 and 3 of word 0x0112
constexpr std::uint32_t kModeWord = 0x0018;
constexpr std::uint32_t kSwitchToBiss = 0xC1;
constexpr std::uint32_t kVersionCommand = 0xE0;
constexpr std::uint32_t kBankDetection = 0x0601;
constexpr std::uint32_t kIdBank = 0x10;
constexpr std::uint32_t kI2cBridgeBank = 0x18;
constexpr std::uint32_t kI2cControl = 0x10;
constexpr std::uint32_t kTemperatureWord = 0x4068;
// Passed as the skip address of readAndStore when no word is to be left out. It lies above any
// 16-bit register address, so the comparison never matches.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
/// The chip signalled a configuration error (bits 2 and 3 of word 0x0112).
constexpr int kConfigurationError = 27;

}  // namespace

// Over BiSS this restarts the master's communication and reads nothing from the chip. Over HID it
// stores the slave count first and then uses eReadVersion to prove that a chip answers.
int GX29Class::eInitialize() {
    if (interface_ == kGx29None) {
        return gx::kSelectInterface;
    }
    if (bissSelected()) {
        return biss_->InitBissComm(bissHandle_) != 0 ? gx::kBissFailure : gx::kOk;
    }
    // The count stays 1 where the adapter is not asked for it, which includes HID mode 3.
    int count = 1;
    if (hid_.kindB() && interface_ != kGx29HidMode3 && hid_.slaveCount(&count) != 0) {
        return gx::kAdapterFailure;
    }
    data_.SetConfigValue(kGx29ConfigSlaveCount, static_cast<std::uint32_t>(count));
    const int r = eReadVersion();
    // eReadVersion clears chipId_ before its HID read, so a failed id read shows up here as 0 and
    // not as the id of an earlier chip. An id of 0xFF is treated as no chip too.
    if (chipId_ == 0 || chipId_ == 0xFF) {
        return gx::kAdapterFailure;
    }
    // A revision that differs from the one in use does not stop initialisation, because the chip
    // did answer. A direct call of eReadVersion still reports it.
    return r == gx::kRevisionMismatch ? gx::kOk : r;
}

int GX29Class::eSwitchToBiss(std::int32_t* switched) {
    const int r = switchToBiss(switched);
    // A chip that answered (in BiSS mode, with or without a configuration error) is in BiSS mode,
    // and so is the image.
    if ((r == gx::kOk || r == kConfigurationError) && data_.revisionInUse()) {
        // While parameter 38 is nonzero in the image, the monitoring and dynamic reads refuse to
        // run over BiSS, so it has to follow the chip into BiSS mode.
        data_.SetParamInImage(kParamSsi, 0, 0, nullptr, nullptr);
    }
    return r;
}

// Tries the least intrusive step first: a plain read, then the switch command, then SSI frames.
// Each later step runs when the read before it failed, and the code of the last status read
// decides the outcome.
int GX29Class::switchToBiss(std::int32_t* switched) {
    auto report = [switched](std::int32_t value) {
        if (switched != nullptr) {
            *switched = value;
        }
    };
    report(0);
    data_.SetInternalValue(gx::kReconfigurationPending, 1);
    data_.SetInternalValue(gx::kSsiMode, 0);
    std::int32_t word = 0;
    int result = gx::kOk;
    // This read is a probe: its result code matters and the word does not. A chip that answers is
    // already in BiSS mode, so the switch and the check for configuration errors are both passed
    // over.
    if (eReadWord(gx::kAccessWord, &word, true) != gx::kOk) {
        report(1);
        data_.SetInternalValue(gx::kSsiMode, 1);
        // The result is not looked at, here or in the second attempt, because the status read that
        // follows each attempt shows whether the chip can be reached.
        eInitialize();
        ulConfigBiss(gx::kLinkSsi);
        // The command switches the chip at slave 0, where it listens in SSI, to BiSS.
        if (link_.writeByte(0, gx::reg::kCommand, kSwitchToBiss) == gx::kOk) {
            frames_.switchedToBiss(0);
        } else {
            // A failed write does not tell whether the chip took the command, so the mode
            // remembered for slave 0 is marked unsure.
            frames_.unsure(0, gx::frame_word::kMode);
        }
        // Shared by both attempts, since each leaves the link in SSI and the status word has to be
        // read over the register link.
        auto backToRegisters = [this] {
            data_.SetInternalValue(gx::kSsiMode, 0);
            data_.SetInternalValue(gx::kReconfigurationPending, 1);
            ulConfigBiss(gx::kLinkRegisters);
        };
        backToRegisters();
        if (eReadWord(kStatusWord, &word, true) != gx::kOk) {
            // Still in SSI mode: the access code and a defined mode word, written as SSI frames.
            data_.SetInternalValue(gx::kSsiMode, 1);
            eInitialize();
            eWriteWord(gx::kAccessWord, static_cast<std::int32_t>(gx::kAccessCode), gx::kLinkSsi);
            eWriteWord(kModeWord, 0, gx::kLinkSsi);
            backToRegisters();
            // The last attempt. A failure here leaves *switched at 1 and the configured slave
            // count as it was.
            if (const int r = eReadWord(kStatusWord, &word, true); r != gx::kOk) {
                return r;
            }
        }
        // Tests the word from whichever status read succeeded. For example 0x0004 & 0x000C is 4
        // and gives code 27, while 0x0003 gives 0 and passes.
        if ((static_cast<std::uint32_t>(word) & kConfigurationErrorBits) != 0) {
            report(0);
            result = kConfigurationError;
        }
    }
    // Reached with and without a switch. readVersionBiss refuses a count of 0, so a version read
    // can follow directly.
    data_.SetConfigValue(kGx29ConfigSlaveCount, 1);
    return result;
}

// ---- Version -------------------------------------------------------------------------------------

int GX29Class::eReadVersion() {
    if (interface_ == kGx29None) {
        return gx::kSelectInterface;
    }
    int r = gx::kOk;
    if (hidSelected()) {
        chipId_ = 0;
        std::uint32_t slave = 0;
        int id = 0;
        if (!hidSlave(&slave) ||
            hid_.readRegister(slave, static_cast<std::uint16_t>(gx::kChipIdWord), &id) != 0) {
            return gx::kAdapterFailure;
        }
        chipId_ = static_cast<std::uint16_t>(id);
        std::int32_t revision = 0;
        r = eReadWord(gx::kRevisionWord, &revision, true);
        if (r == gx::kOk) {
            chipRevision_ = static_cast<std::uint16_t>(revision);
        }
    } else {
        r = readVersionBiss();
        if (r != gx::kOk) {
            return r;
        }
    }
    std::uint32_t inUse = 0;
    // Without a revision in use there is nothing to compare and no mismatch is given. On a
    // mismatch chipId_ and chipRevision_ already hold what was read, so the caller can still get
    // at the chip's revision.
    if (data_.GetUsedRevision(&inUse) == gx::kOk && inUse != chipRevision_) {
        return gx::kRevisionMismatch;
    }
    return r;
}

int GX29Class::readVersionBiss() {
    if (data_.config(kGx29ConfigSlaveCount) == 0) {
        return gx::kBissFailure;
    }
    // A failed set-up gives its own code: a USB failure or an adapter that did not answer.
    if (const int r = ulConfigBiss(gx::kLinkRegisters); r != gx::kOk) {
        return r;
    }
    // Starts from window access, in the member and in configuration value 9 alike, so that a
    // setting left from an earlier chip does not steer this read.
    bankAccess_ = false;
    data_.SetConfigValue(kGx29ConfigBankAccess, 0);
    const std::uint32_t slave = bissSlave();
    std::array<std::uint32_t, 4> id{};
    bool fromBank = false;
    // A chip that does not take the command is no error here: fromBank stays false and the id
    // comes from the identity registers instead.
    if (link_.writeByte(slave, gx::reg::kCommand, kVersionCommand) == gx::kOk) {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        // The answer comes one byte at a time from the same register, low byte first, so the order
        // of the two reads matters. 0x01 followed by 0x06 makes 0x0601, the value that stands for
        // bank access.
        if (const int r = link_.readBytes(slave, gx::reg::kCommandAnswer, 1, &low); r != gx::kOk) {
            return r;
        }
        if (const int r = link_.readBytes(slave, gx::reg::kCommandAnswer, 1, &high); r != gx::kOk) {
            return r;
        }
        fromBank = ((high & 0xFFu) << 8 | (low & 0xFFu)) == kBankDetection;
    }
    if (fromBank) {
        bankAccess_ = true;
        data_.SetConfigValue(kGx29ConfigBankAccess, 1);
        // The I2C bridge counts as enabled when both control registers have bit 1 set.
        if (const int r = selectBank(static_cast<int>(kI2cBridgeBank), true); r != gx::kOk) {
            return r;
        }
        std::array<std::uint32_t, 2> control{};
        if (const int r = link_.readBytes(slave, kI2cControl, 2, control.data()); r != gx::kOk) {
            return r;
        }
        if ((control[0] & 0x02u) != 0 && (control[1] & 0x02u) != 0) {
            i2cBridge_ = true;
        }
        // The bridge check above moved the bank, so the id bank must be selected before offset
        // 0x00 is read.
        if (const int r = selectBank(static_cast<int>(kIdBank), true); r != gx::kOk) {
            return r;
        }
        if (const int r = link_.readBytes(slave, 0x00, 4, id.data()); r != gx::kOk) {
            return r;
        }
    } else if (const int r = link_.readBytes(slave, gx::reg::kIdentity, 4, id.data()); r != gx::kOk) {
        return r;
    }
    // Both words arrive low byte first: the bytes 34 12 02 00 (hex) give the id 0x1234 and the
    // revision 0x0002.
    chipId_ = static_cast<std::uint16_t>((id[1] & 0xFFu) << 8 | (id[0] & 0xFFu));
    chipRevision_ = static_cast<std::uint16_t>((id[3] & 0xFFu) << 8 | (id[2] & 0xFFu));
    return gx::kOk;
}

// ---- Monitoring ----------------------------------------------------------------------------------

int GX29Class::readAndStore(std::uint32_t first, std::uint32_t count, std::uint32_t skip) {
    // Room for 16 words, which bounds count. The callers ask for 4 and 13.
    std::array<std::int32_t, 16> words{};
    // The whole run is read before the first word is stored, so a failed read leaves the image as
    // it was.
    if (const int r = eReadRegister(first, words.data(), count); r != gx::kOk) {
        return r;
    }
    interleavedState_ = 0;
    int result = gx::kOk;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (first + 2 * i != skip) {
            result = storeWord(bissSlave(), first + 2 * i, static_cast<std::uint16_t>(words[i]));
        }
    }
    return result;
}

namespace {

/// The checks every monitoring read starts with.
int monitoringAllowed(const GX29DataClass& data, std::uint32_t interfaceNumber, std::uint32_t ssiParam) {
    // The order decides the code when several conditions hold: a missing revision comes before a
    // missing interface, and SSI mode is looked at last.
    if (!data.revisionInUse()) {
        return gx::kNoRevision;
    }
    if (interfaceNumber == kGx29None) {
        return gx::kSelectInterface;
    }
    // The three BiSS adapters have the numbers 3 to 5. HID modes 1, 2 and 6 fall outside, so
    // parameter 38 does not block them.
    const bool biss = interfaceNumber >= kGx29Zi3v && interfaceNumber <= kGx29Vo5z;
    return biss && ssiParam != 0 ? gx::kReadInSsiMode : gx::kOk;
}

}  // namespace

int GX29Class::eReadStatusAndFaults() {
    if (const int r = monitoringAllowed(data_, interface_, paramValue(kParamSsi)); r != gx::kOk) {
        return r;
    }
    // Covers 0x010E, 0x0110, 0x0112 and 0x0114, and so includes the status word that switchToBiss
    // tests.
    return readAndStore(0x010E, 4, kNone);
}

int GX29Class::eReadTemperature() {
    if (const int r = monitoringAllowed(data_, interface_, paramValue(kParamSsi)); r != gx::kOk) {
        return r;
    }
    // One word; the interleaved position read goes on where it was.
    std::int32_t word = 0;
    if (const int r = eReadWord(kTemperatureWord, &word, true); r != gx::kOk) {
        return r;
    }
    return storeWord(bissSlave(), kTemperatureWord, static_cast<std::uint16_t>(word));
}

int GX29Class::eReadResidueAndMaximumValues() {
    if (const int r = monitoringAllowed(data_, interface_, paramValue(kParamSsi)); r != gx::kOk) {
        return r;
    }
    // Thirteen words run from 0x404E to 0x4066. The fifth, 0x404E + 2 * 4 = 0x4056, is read with
    // the run but not stored.
    return readAndStore(0x404E, 13, 0x4056);
}

int GX29Class::eReadSignalQuality() {
    if (const int r = monitoringAllowed(data_, interface_, paramValue(kParamSsi)); r != gx::kOk) {
        return r;
    }
    if (bissSelected()) {
        return gx::kOk;  // the signal-quality words are read over the HID adapter only
    }
    // The words lie in two separate runs of three, 0x0508 to 0x050C and 0x4048 to 0x404C, hence
    // two reads.
    for (const std::uint32_t first : {0x0508u, 0x4048u}) {
        std::array<std::int32_t, 3> words{};
        if (const int r = eReadRegister(first, words.data(), 3); r != gx::kOk) {
            return r;
        }
        interleavedState_ = 0;
        for (std::uint32_t i = 0; i < 3; ++i) {
            storeWord(bissSlave(), first + 2 * i, static_cast<std::uint16_t>(words[i]));
        }
    }
    return gx::kOk;
}

// ---- Dynamic register words ------------------------------------------------------------------------

int GX29Class::eSelectDynamicRegisters(const std::int32_t* parameters, std::uint32_t count) {
    // The old selection goes before the new numbers are checked, so a bad number leaves the ones
    // before it selected and a count of 0 leaves none.
    data_.ClearDynamicRegisters();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (data_.AddDynamicParam(static_cast<std::uint32_t>(parameters[i])) != gx::kOk) {
            return gx::kBadParameter;
        }
    }
    return gx::kOk;
}

int GX29Class::eReadDynamicRegisters() {
    if (!data_.revisionInUse()) {
        return gx::kNoRevision;
    }
    if (bissSelected() && paramValue(kParamSsi) != 0) {
        return gx::kReadInSsiMode;
    }
    std::uint32_t start = 0;
    if (!data_.CurrentDynamicRegister(&start)) {
        return gx::kOk;
    }
    int kept = gx::kOk;
    std::uint32_t address = start;
    // Goes once round the selection from the current word. The end is found by address and not by
    // a count, so an address must occur once in the selection. A failed read returns before the
    // step to the next word, which leaves the position at the word that failed.
    do {
        std::int32_t word = 0;
        if (const int r = eReadSingleWord(address, &word); r != gx::kOk) {
            return r;
        }
        kept = storeWord(bissSlave(), address, static_cast<std::uint16_t>(word));
        data_.NextDynamicRegister(nullptr);
        data_.CurrentDynamicRegister(&address);
    } while (address != start);
    return kept;
}

// ---- EDS checksum --------------------------------------------------------------------------------

int GX29Class::eCalculateEdsChecksum() {
    // The image gets its new checksum first and keeps it when the write to the chip fails. With no
    // interface selected, updating the image is the whole job.
    if (const int r = data_.CalculateEdsChecksum(); r != gx::kOk) {
        return r;
    }
    if (interface_ == kGx29None) {
        return gx::kOk;
    }
    if (const int r = eWriteWord(gx::kEdsChecksumWord, data_.word(gx::kEdsChecksumWord), gx::kLinkRegisters);
        r != gx::kOk) {
        return r;
    }
    // 0xFFFF is no possible byte value, so the cached high byte cannot match a real one after this
    // write.
    cachedHighByte_ = 0xFFFF;
    interleavedState_ = 0;
    return gx::kOk;
}
