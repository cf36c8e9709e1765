// The direct SPI road of a handle's register transfers, sensor read and data-channel activation:
// the chip's own SPI accesses (NLSpi) in place of the BiSS master. Every access addresses the one
// chip on the SPI cable; the current slave only chooses the chip data (frame layout) used.
#include "library/nl_1sl/nl_handle.h"
#include "library/nl_1sl/nl_spi_frame.h"

NL_ErrorEnum Handle::spiSwitchToBank(std::uint32_t bank) {
    return eWriteBlockChecked(static_cast<std::uint8_t>(kBankRegister), 1, &bank);
}

NL_ErrorEnum Handle::spiWriteSingleRegister(std::uint32_t index, std::uint32_t value, bool switchBank) {
    const RegisterPlace place = placeOf(index);
    if (switchBank) {
        // A transfer after a bank selection that failed could reach the bank selected before.
        if (const NL_ErrorEnum r = SwitchToBank(place.bank); r != eNL_OK) {
            return r;
        }
    }
    return eWriteBlockChecked(static_cast<std::uint8_t>(place.address), 1, &value);
}

NL_ErrorEnum Handle::spiWriteRegister(std::uint8_t start, std::uint32_t* count, const std::uint32_t* values) {
    return eWriteRegisterRange(start, count, values);
}

NL_ErrorEnum Handle::spiReadRegister(std::uint8_t start, std::uint32_t* count, std::uint32_t* values) {
    return eReadRegisterRange(start, values, count);
}

NL_ErrorEnum Handle::spiReadRegisterBlock(std::uint32_t index, std::uint32_t* values, std::uint32_t* count,
                                          bool switchBank) {
    const RegisterPlace place = placeOf(index);
    if (switchBank && place.bank < kBanks) {
        // A transfer after a bank selection that failed could reach the bank selected before.
        if (const NL_ErrorEnum r = WriteSingleRegister(kBankRegister, place.bank, false); r != eNL_OK) {
            return r;
        }
    }
    return eReadBlockChecked(static_cast<std::uint8_t>(place.address), *count, values);
}

NL_ErrorEnum Handle::spiWriteRegisterBlock(std::uint32_t index, const std::uint32_t* values, bool switchBank,
                                           std::uint32_t count) {
    const RegisterPlace place = placeOf(index);
    if (switchBank && place.bank < kBanks) {
        // A transfer after a bank selection that failed could reach the bank selected before.
        if (const NL_ErrorEnum r = WriteSingleRegister(kBankRegister, place.bank, false); r != eNL_OK) {
            return r;
        }
    }
    return eWriteBlockChecked(static_cast<std::uint8_t>(place.address), count, values);
}

NL_ErrorEnum Handle::spiReadSens(SensorData& record) {
    return eReadSensor(SpiFrameDefinition(data()), record);
}

NL_ErrorEnum Handle::SpiActivateDataChannels(std::uint8_t mask) {
    if (interface_ != eNL_INTERFACE_SPI) {
        return eNL_INVALID_INTERFACE;
    }
    return bActivateDataChannels(mask) ? eNL_OK : eNL_USB_ERROR;
}
