// The host settings a procedure of the handle changes for its own work and could not give back:
// held for the slave position of the chip they were taken from, and given back into that chip
// alone, by the next call that reaches it (the exports decide which chips a call reaches) and at
// Close.
#include "library/common/on_slave.h"
#include "library/nl_1sl/nl_handle.h"

template <class Operation>
NL_ErrorEnum Handle::onSlave(std::uint32_t slave, Operation&& operation) {
    std::uint32_t& current = config_[eNL_CURRENT_SLAVE];
    return chip_library::onSlave(
        slave, [&current] { return current; }, [&current](std::uint32_t s) { current = s; }, operation);
}

NL_ErrorEnum Handle::writeHeld(std::uint32_t slave, const HeldSetting& setting, std::uint64_t value) {
    return onSlave(slave, [&] {
        if (setting.kind == HeldSetting::kRegister) {
            return WriteSingleRegister(setting.number, static_cast<std::uint32_t>(value), false);
        }
        // The image holds the host's value whether the chip took it or not.
        const NL_ErrorEnum written = SetParam(setting.number, value, eNL_WRITE_AND_VERIFY);
        if (written != eNL_OK) {
            SetParam(setting.number, value, eNL_WRITE_IMAGE);
        }
        return written;
    });
}

NL_ErrorEnum Handle::giveBack(std::uint32_t slave, const HeldSetting& setting, std::uint64_t value,
                              chip_library::Owed owed) {
    if (interface_ == eNL_INTERFACE_SPI) {
        owed = chip_library::Owed::always;
    }
    return held_.giveBack(
        slave, {{setting, value}}, owed,
        [this](std::uint32_t s, const HeldSetting& h, std::uint64_t v) { return writeHeld(s, h, v); });
}

NL_ErrorEnum Handle::giveBackParameter(std::uint32_t slave, std::uint32_t number, std::uint64_t value,
                                       chip_library::Owed owed) {
    return giveBack(slave, {HeldSetting::kParameter, number}, value, owed);
}

NL_ErrorEnum Handle::giveBackHeld(std::uint32_t slave) {
    if (interface_ == eNL_INTERFACE_SPI) {
        return giveBackAllHeld();
    }
    // A call that reaches the chip begins: the writes the chips take are counted from here.
    held_.beginCall();
    return held_.settle(
        slave, [this](std::uint32_t s, const HeldSetting& h, std::uint64_t v) { return writeHeld(s, h, v); });
}

NL_ErrorEnum Handle::giveBackAllHeld() {
    held_.beginCall();
    return held_.settleAll(
        [this](std::uint32_t s, const HeldSetting& h, std::uint64_t v) { return writeHeld(s, h, v); });
}

NL_ErrorEnum Handle::giveBackLineHeld() {
    if (interface_ == eNL_INTERFACE_SPI) {
        return giveBackAllHeld();
    }
    held_.beginCall();
    return held_.settleWhere(
        [this](std::uint32_t s, const HeldSetting& h, std::uint64_t v) { return writeHeld(s, h, v); },
        [this](std::uint32_t s) { return s >= 32 || ((foundChips_ >> s) & 1u) != 0; });
}
