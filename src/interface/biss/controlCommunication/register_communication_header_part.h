// The addressing header of a register access: CTS, slave id, address and CRC, 16 steps.
#pragma once

#include <cstdint>

#include "interface/biss/controlCommunication/control_communication_flow.h"

namespace biss {

/// CDM positions 0 to 15: CTS 1, slave id bits 2..0, address bits 6..0, CRC bits 3..0, 0.
/// The CDS of steps 0 to 8 are the IDL bits 0 to 8 (the addressed slave must answer 1 in its
/// own step); those of steps 9 to 15 are ignored.
class RegisterCommunicationHeaderPart : public ControlCommunicationFlow {
public:
    RegisterCommunicationHeaderPart(std::uint8_t slaveId, std::uint8_t address);
    RegisterCommunicationHeaderPart(std::uint8_t slaveId, std::uint8_t address, bool ignoreCds);
    RegisterCommunicationHeaderPart(const RegisterCommunicationHeaderPart&) = default;
    RegisterCommunicationHeaderPart& operator=(const RegisterCommunicationHeaderPart&) = default;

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
    void ignoreLastCds() override;

    /// Advances one step without a CDS; nothing once complete.
    void skipLastCds();

    std::uint16_t getIdl() const { return idl; }

private:
    enum class Step { Record, Ignore, Skip };
    void step(bool cds, Step mode);

    std::uint32_t cdmIndex = 0;
    std::int32_t cdsIndex = 0;
    std::uint8_t slaveId;
    std::uint8_t address;
    std::uint16_t idl = 0;
    std::uint8_t crc;
    bool ignoreCds;
};

}  // namespace biss
