// Register read and register write of one BiSS C slave over the control bits.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "interface/biss/controlCommunication/control_communication_flow.h"
#include "interface/biss/controlCommunication/register_communication_header_part.h"
#include "interface/biss/controlCommunication/register_communication_parts.h"

namespace biss {

/// Header, read bit 1, write bit 0, then one byte part per register with a frame between two
/// bytes in which the slave may end the read (CDS 1). Bytes with a wrong CRC end the read with
/// "Data CRC fail"; the bytes read before are kept.
class ReadSlaveRegisterCommunicationFlow : public ControlCommunicationFlow {
public:
    ReadSlaveRegisterCommunicationFlow(std::uint8_t slaveId, std::uint8_t address, std::uint8_t count);
    ReadSlaveRegisterCommunicationFlow(std::uint8_t slaveId, std::uint8_t address, std::uint8_t count,
                                       bool ignoreCds);
    ReadSlaveRegisterCommunicationFlow(const ReadSlaveRegisterCommunicationFlow& other);
    ReadSlaveRegisterCommunicationFlow& operator=(const ReadSlaveRegisterCommunicationFlow& other);

    bool isComplete() const override;
    bool isLast() const override;
    bool isFirst() const override;
    bool firstCdm() const override;
    std::tuple<bool, bool> nextCdsDependentCdm() const override;
    std::uint32_t nextCdsIndependentCdmBits(unsigned char* buffer, std::uint32_t length) const override;
    /// Read data cannot be taken with the CDS ignored: std::runtime_error unless complete.
    std::uint32_t nextCdsIgnoredCdmBits(unsigned char* buffer, std::uint32_t length) const override;
    void lastReceivedCds(bool cds) override;
    bool isCdsRelevant() const override;
    bool isCdsFlowRelevant() const override;
    bool nextCdsIgnoredCdm() const override;
    void ignoreLastCds() override;

    /// Advances without checks (a byte is taken without its CRC check); nothing once complete.
    void skipLastCds();

    std::uint16_t getIdl() const { return header.getIdl(); }
    /// The bytes completely and correctly read so far.
    const std::vector<std::uint8_t>& getRegisterData() const { return registerData; }

private:
    enum class Step { Record, Ignore, Skip };
    void step(bool cds, Step mode);
    void decision(bool slaveEnds);

    std::uint32_t cdmPhase = 0;
    std::uint32_t cdsPhase = 0;
    std::uint8_t slaveId;
    std::uint8_t address;
    std::uint32_t count;
    RegisterCommunicationHeaderPart header;
    std::vector<std::uint8_t> registerData;
    std::unique_ptr<ReadRegisterCommunicationPart> part;
};

/// Header, read bit 0, write bit 1, then one byte part per register with a frame before every
/// further byte in which the slave may end the write (CDS 1).
class WriteSlaveRegisterCommunicationFlow : public ControlCommunicationFlow {
public:
    /// Throws std::out_of_range for an empty byte list.
    WriteSlaveRegisterCommunicationFlow(std::uint8_t slaveId, std::uint8_t address,
                                        std::vector<std::uint8_t> data);
    WriteSlaveRegisterCommunicationFlow(const WriteSlaveRegisterCommunicationFlow& other);
    WriteSlaveRegisterCommunicationFlow& operator=(const WriteSlaveRegisterCommunicationFlow& other);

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

    void skipLastCds();

    std::uint16_t getIdl() const { return header.getIdl(); }
    /// The number of bytes completely written.
    std::uint32_t getWriteRegisterCount() const { return writeRegisterCount; }

private:
    enum class Step { Record, Ignore, Skip };
    void step(bool cds, Step mode);

    std::uint32_t cdmPhase = 0;
    std::uint32_t cdsPhase = 0;
    std::uint8_t slaveId;
    std::uint8_t address;
    std::vector<std::uint8_t> registerData;
    std::uint32_t writeRegisterCount = 0;
    RegisterCommunicationHeaderPart header;
    std::unique_ptr<WriteRegisterCommunicationPart> part;
};

}  // namespace biss
