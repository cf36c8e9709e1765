// A BiSS C command: CTS 0, IDA, command number and CRC, answered with the selected slaves' IDA bits.
#pragma once

#include <cstdint>

#include "interface/biss/controlCommunication/control_communication_flow.h"

namespace biss {

/// CDM positions: 0 CTS 0, 1..8 IDA bits 0..7, 9 and 10 command bits 1 and 0, 11..14 CRC bits
/// 3..0, 15 1, then with an IDA: 16..22 0, 23 1, 24 0 (26 frames, the CDS of frames 17 to 24
/// answering the IDA); without (IDA 0, all slaves): 1 and 0 (19 frames).
class CommandCommunicationFlow : public ControlCommunicationFlow {
public:
    CommandCommunicationFlow(std::uint8_t ida, std::uint8_t command);
    CommandCommunicationFlow(const CommandCommunicationFlow&) = default;
    CommandCommunicationFlow& operator=(const CommandCommunicationFlow&) = default;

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
    /// Not implemented for commands: std::runtime_error.
    bool nextCdsIgnoredCdm() const override;
    void ignoreLastCds() override;

    void skipLastCds();

    std::uint16_t getIdl() const { return idl; }
    /// The CDS bits answering the IDA, bit 0 first received.
    std::uint8_t getIda() const { return receivedIda; }

private:
    void step(bool cds, bool record);
    bool cdmBit() const;

    std::uint32_t cdmIndex = 0;
    std::uint32_t cdsIndex = 0;
    std::uint8_t ida;
    std::uint8_t command;
    std::uint16_t idl = 0;
    std::uint8_t receivedIda = 0;
    std::uint8_t crc;
};

}  // namespace biss
