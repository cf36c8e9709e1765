// The direct SPI road of a handle's register transfers, sensor read and data-channel activation:
// the chip's own SPI accesses (NLSpi) in place of the BiSS master. Every access addresses the one
// chip on the SPI cable; the current slave only chooses the chip data (frame layout) used.
#include <algorithm>

#include "library/nl_1sl/nl_handle.h"
#include "library/nl_1sl/nl_spi_frame.h"

NL_ErrorEnum Handle::spiNoted(bool write, std::uint32_t address, std::uint32_t count,
                              const std::uint32_t* values, NL_ErrorEnum code) {
    frames_.access(ulCurrentSlave(), write, address, count, values, code == eNL_OK);
    return code;
}

NL_ErrorEnum Handle::spiSwitchToBank(std::uint32_t bank) {
    return spiNoted(true, kBankRegister, 1, &bank,
                    eWriteBlockChecked(static_cast<std::uint8_t>(kBankRegister), 1, &bank));
}

NL_ErrorEnum Handle::spiWriteSingleRegister(std::uint32_t index, std::uint32_t value, bool switchBank) {
    const RegisterPlace place = placeOf(index);
    if (switchBank) {
        // A transfer after a bank selection that failed could reach the bank selected before.
        if (const NL_ErrorEnum r = SwitchToBank(place.bank); r != eNL_OK) {
            return r;
        }
    }
    return spiNoted(true, place.address, 1, &value,
                    eWriteBlockChecked(static_cast<std::uint8_t>(place.address), 1, &value));
}

NL_ErrorEnum Handle::spiWriteRegister(std::uint8_t start, std::uint32_t* count, const std::uint32_t* values) {
    const std::uint32_t asked = *count;
    const NL_ErrorEnum r = eWriteRegisterRange(start, count, values);
    // The registers before a failure were written; the one that failed may have been.
    spiNoted(true, start, std::min(*count, asked), values, eNL_OK);
    if (r != eNL_OK && *count < asked) {
        spiNoted(true, start + *count, 1, values + *count, r);
    }
    return r;
}

NL_ErrorEnum Handle::spiReadRegister(std::uint8_t start, std::uint32_t* count, std::uint32_t* values) {
    const std::uint32_t asked = *count;
    const NL_ErrorEnum r = eReadRegisterRange(start, values, count);
    spiNoted(false, start, std::min(*count, asked), values, eNL_OK);
    return r;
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
    const NL_ErrorEnum r = eReadBlockChecked(static_cast<std::uint8_t>(place.address), *count, values);
    return spiNoted(false, place.address, r == eNL_OK ? *count : 0, values, r);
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
    return spiNoted(true, place.address, count, values,
                    eWriteBlockChecked(static_cast<std::uint8_t>(place.address), count, values));
}

NL_ErrorEnum Handle::spiReadSens(SensorData& record) {
    if (const NL_ErrorEnum r = learnFrame(ulCurrentSlave(), nl_1sl::FrameRecord::kSpiBank); r != eNL_OK) {
        return r;
    }
    return eReadSensor(SpiFrameDefinition(chipFrames(ulCurrentSlave())), record);
}

NL_ErrorEnum Handle::SpiActivateDataChannels(std::uint8_t mask) {
    if (interface_ != eNL_INTERFACE_SPI) {
        return eNL_INVALID_INTERFACE;
    }
    return bActivateDataChannels(mask) ? eNL_OK : eNL_USB_ERROR;
}
