// One byte of a register access: read from the slave or written to it.
#pragma once

#include <cstdint>

#include "interface/biss/controlCommunication/control_communication_flow.h"

namespace biss {

/// One byte read: CDM 1 while the slave is busy and 0 in the frame of its start bit (CDM
/// position 0), then 12 frames with CDM 0 whose CDS are data bits 7..0 and CRC bits 3..0.
/// The start bit must come within 20 frames.
class ReadRegisterCommunicationPart : public ControlCommunicationFlow {
public:
    ReadRegisterCommunicationPart() = default;
    ReadRegisterCommunicationPart(const ReadRegisterCommunicationPart&) = default;
    ReadRegisterCommunicationPart& operator=(const ReadRegisterCommunicationPart&) = default;

    bool isComplete() const override;
    bool isLast() const override;
    bool isFirst() const override;
    bool firstCdm() const override;
    std::tuple<bool, bool> nextCdsDependentCdm() const override;
    std::uint32_t nextCdsIndependentCdmBits(unsigned char* buffer, std::uint32_t length) const override;
    std::uint32_t nextCdsIgnoredCdmBits(unsigned char* buffer, std::uint32_t length) const override;
    void lastReceivedCds(bool cds) override;
    bool isCdsRelevant() const override;
    bool isCdsFlowRelevant() const override;
    /// Not possible for read data: std::runtime_error.
    bool nextCdsIgnoredCdm() const override;
    void ignoreLastCds() override;

    /// Advances one step without a CDS; not possible while waiting for the start bit.
    void skipLastCds();

    std::uint8_t getRegisterData() const { return data; }
    /// The received CRC is the control CRC of the received byte.
    bool isCrcOk() const;

private:
    std::uint32_t cdmIndex = 0;
    std::uint32_t cdsIndex = 0;
    std::uint8_t data = 0;
    std::uint8_t crc = 0;
    bool first = true;
    std::uint32_t waitCount = 0;
};

/// One byte written: CDM 1 while the slave is busy and data bit 7 in the frame of its start bit,
/// then data bits 6..0, CRC bits 3..0 and 0; the slave echoes every data and CRC bit one frame
/// later. The start bit must come within 20 frames.
class WriteRegisterCommunicationPart : public ControlCommunicationFlow {
public:
    explicit WriteRegisterCommunicationPart(std::uint8_t data);
    WriteRegisterCommunicationPart(const WriteRegisterCommunicationPart&) = default;
    WriteRegisterCommunicationPart& operator=(const WriteRegisterCommunicationPart&) = default;

    bool isComplete() const override;
    bool isLast() const override;
    bool isFirst() const override;
    bool firstCdm() const override;
    std::tuple<bool, bool> nextCdsDependentCdm() const override;
    std::uint32_t nextCdsIndependentCdmBits(unsigned char* buffer, std::uint32_t length) const override;
    std::uint32_t nextCdsIgnoredCdmBits(unsigned char* buffer, std::uint32_t length) const override;
    void lastReceivedCds(bool cds) override;
    bool isCdsRelevant() const override;
    bool isCdsFlowRelevant() const override;
    bool nextCdsIgnoredCdm() const override;
    /// Takes the start bit as received at once.
    void ignoreLastCds() override;

    void skipLastCds();

private:
    bool dataBit(unsigned bit) const { return (data >> bit) & 1u; }
    bool crcBit(unsigned bit) const { return (crc >> bit) & 1u; }

    std::uint32_t cdmIndex = 0;
    std::uint32_t cdsIndex = 0;
    std::uint8_t data;
    std::uint8_t crc;
    bool first = true;
    std::uint32_t waitCount = 0;
};

}  // namespace biss
