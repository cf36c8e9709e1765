// Chip commands: the chip runs the code written to its command register 119 and clears the
// register when done, or sets it to 0xFF when the command failed. Also the switching of chip and
// library between SSI and BiSS, the command unlock and the multiturn configuration of bank 32.
//
// Parameter 82 of the current slave tells the library which protocol the chip speaks (nonzero:
// SSI); the link set-up follows it once the configuration-changed flag is set.
#include "library/nl_1sl/nl_handle.h"
#include "library/nl_1sl/nl_timer.h"

namespace {

constexpr std::uint32_t kProtocolParameter = 82;
/// Command 0x10 runs for one second and is not polled.
constexpr std::uint32_t kOneSecondCommand = 0x10;
constexpr std::uint32_t kOneSecondMs = 1000;
constexpr std::uint32_t kUnpolledFirst = 0xB0;
constexpr std::uint32_t kUnpolledLast = 0xB3;
constexpr std::uint32_t kSwitchToBissCommand = 0xC1;
constexpr std::uint32_t kSwitchToSsiCommand = 0xC2;
constexpr std::uint32_t kUnlockedCommand = 0xA3;
constexpr std::uint32_t kLastCommand = 0xFF;
constexpr std::uint32_t kCommandFailed = 0xFF;
/// Register 76 answers a BiSS register read whenever the chip speaks BiSS.
constexpr std::uint32_t kProbeRegister = 76;
constexpr std::uint32_t kUnlockBank = 15;
/// Time the chip needs after the switch to BiSS before it answers.
constexpr std::uint32_t kSwitchSettleMs = 5;

}  // namespace

NL_ErrorEnum Handle::ExecuteCommand(std::uint32_t code) {
    // The command register holds one byte; a wider code would run another command.
    if (code > kLastCommand) {
        return eNL_INVALID_VALUE;
    }
    if (code == kSwitchToBissCommand) {
        return switchToBissCommand();
    }
    if (code == kSwitchToSsiCommand) {
        // The command already goes out with the SSI set-up.
        data().vSetParamSilent(kProtocolParameter, 1);
        configChanged_ = true;
        return WriteSingleRegister(kCommandRegister, code, false);
    }
    if (const NL_ErrorEnum written = WriteSingleRegister(kCommandRegister, code, false); written != eNL_OK) {
        return written;
    }
    if (code == kOneSecondCommand) {
        // The platform sleep resumes after an interruption, so the chip gets its full second.
        platform::sleepMs(kOneSecondMs);
        return eNL_OK;
    }
    // A chip in SSI cannot be read back.
    if (bSsiMode() || (code >= kUnpolledFirst && code <= kUnpolledLast)) {
        return eNL_OK;
    }
    std::uint32_t value = code;
    NL_ErrorEnum failure = eNL_OK;
    pollUntil(kCommandTimeoutMs, [&] {
        std::uint32_t count = 1;
        failure = ReadRegisterBlock(kCommandRegister, &value, &count, false, true);
        return failure != eNL_OK || value != code;
    });
    if (failure != eNL_OK) {
        return failure;
    }
    if (value == 0) {
        return eNL_OK;
    }
    return value == kCommandFailed ? eNL_COMMAND_ERROR : eNL_COMMAND_TIMEOUT;
}

NL_ErrorEnum Handle::switchToBissCommand() {
    // The chip still speaks SSI: the command goes out with the SSI set-up.
    const std::uint64_t remembered = data().ullParamValue(kProtocolParameter);
    data().vSetParamSilent(kProtocolParameter, 1);
    if (interface_ == eNL_INTERFACE_NONE) {
        data().vSetParamSilent(kProtocolParameter, remembered);
        return eNL_NO_INTERFACE;
    }
    configChanged_ = true;
    if (const NL_ErrorEnum written = WriteSingleRegister(kCommandRegister, kSwitchToBissCommand, false);
        written != eNL_OK) {
        data().vSetParamSilent(kProtocolParameter, remembered);
        return written;
    }
    data().vSetParamSilent(kProtocolParameter, 0);
    configChanged_ = true;
    return eNL_OK;
}

NL_ErrorEnum Handle::SwitchToBiss(std::uint64_t* switched) {
    if (interface_ == eNL_INTERFACE_NONE) {
        return eNL_NO_INTERFACE;
    }
    if (interface_ == eNL_INTERFACE_SPI) {
        return eNL_INVALID_INTERFACE;
    }
    // Probe: does the chip answer a BiSS register read? The link set-up stays as cached.
    const std::uint64_t remembered = data().ullParamValue(kProtocolParameter);
    data().vSetParamSilent(kProtocolParameter, 0);
    ConfigureBiss(kRegisterMode);
    std::uint32_t count = 1;
    std::uint32_t probe = 0;
    const int status =
        biss_->ReadSlaveRegister(connection_, 0, ulCurrentSlave(), kProbeRegister, &count, &probe);
    data().vSetParamSilent(kProtocolParameter, remembered);
    if (status == 0) {
        *switched = 0;
        data().vSetParamSilent(kProtocolParameter, 0);
        return eNL_OK;
    }
    *switched = 1;
    biss_->InitBissComm(connection_);  // ends the refused access
    if (const NL_ErrorEnum r = switchToBissCommand(); r != eNL_OK) {
        return r;
    }
    platform::sleepMs(kSwitchSettleMs);
    // A read that delivers nothing leaves the preset and counts as not cleared.
    std::uint32_t value = 0xFF;
    count = 1;
    if (const NL_ErrorEnum r = ReadRegisterBlock(kCommandRegister, &value, &count, false, true);
        r != eNL_OK) {
        return r;
    }
    return value != 0 ? eNL_BISS_COMM_FAILED : eNL_OK;
}

NL_ErrorEnum Handle::UnlockCommand() {
    if (interface_ == eNL_INTERFACE_NONE) {
        return eNL_NO_INTERFACE;
    }
    std::uint32_t one = 1;
    const std::uint32_t bank = kUnlockBank;
    if (const NL_ErrorEnum r = WriteRegister(kBankRegister, &one, &bank); r != eNL_OK) {
        return r;
    }
    std::uint32_t saved = 0;
    std::uint32_t count = 1;
    if (const NL_ErrorEnum r = ReadRegisterBlock(kCommandUnlockRegister, &saved, &count, false, false);
        r != eNL_OK) {
        return r;
    }
    NL_ErrorEnum command = WriteSingleRegister(kCommandUnlockRegister, kCommandUnlockValue, false);
    if (command == eNL_OK) {
        command = ExecuteCommand(kUnlockedCommand);
    }
    // The chip must not stay unlocked: the old value goes back whatever the command did, also
    // after a write of the unlock value that may have reached the chip; one that does not go back
    // is held for this chip.
    const NL_ErrorEnum restored =
        giveBack(ulCurrentSlave(), {HeldSetting::kRegister, kCommandUnlockRegister}, saved);
    return command != eNL_OK ? command : restored;
}

NL_ErrorEnum Handle::WriteMultiturnConfiguration(std::uint32_t count, const std::uint32_t* values,
                                                 const std::uint32_t* flags) {
    if (count > kMultiturnRegisters) {
        return eNL_INVALID_VALUE;
    }
    if (const NL_ErrorEnum r = WriteSingleRegister(kBankRegister, kMultiturnBank, false); r != eNL_OK) {
        return r;
    }
    // A run starts at a flag equal to 1 and goes on over the following nonzero flags.
    std::uint32_t i = 0;
    while (i < count) {
        if (flags[i] != 1) {
            ++i;
            continue;
        }
        const std::uint32_t start = i;
        while (i < count && flags[i] != 0) {
            ++i;
        }
        std::uint32_t n = i - start;
        if (const NL_ErrorEnum r = WriteRegister(static_cast<std::uint8_t>(start), &n, values + start);
            r != eNL_OK) {
            return r;
        }
    }
    return eNL_OK;
}

NL_ErrorEnum Handle::ReadMultiturnConfiguration(std::uint32_t first, std::uint32_t count,
                                                std::uint32_t* values) {
    if (std::uint64_t{first} + count > kMultiturnRegisters - 1) {
        return eNL_INVALID_ADDRESS;
    }
    if (const NL_ErrorEnum r = WriteSingleRegister(kBankRegister, kMultiturnBank, false); r != eNL_OK) {
        return r;
    }
    if (count == 0) {
        return eNL_INVALID_VALUE;
    }
    if (interface_ == eNL_INTERFACE_SPI) {
        // Over SPI one polled read per register.
        return ReadRegister(static_cast<std::uint8_t>(first), &count, values);
    }
    return ReadRegisterBlock(first, values, &count, false, false);
}
