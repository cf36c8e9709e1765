/*
 * Steps through the header that opens a register access, sending slave id, address and CRC while
 * checking the IDL answers. cdsIndex counts the nine IDL steps, then rests at 9 while cdmIndex
 * alone walks to the end. No CDM bit depends on a CDS, so a driver may send the whole header
 * ahead; a missing slave is then noticed only when the received CDS are passed to lastReceivedCds.
 */
#include "interface/biss/controlCommunication/register_communication_header_part.h"

#include <stdexcept>

#include "common/communication_exceptions.h"

namespace biss {

namespace {
constexpr std::int32_t kLastIdlStep = 8;
constexpr std::int32_t kComplete = 10;
constexpr std::uint32_t kLastCdm = 15;
}  // namespace

RegisterCommunicationHeaderPart::RegisterCommunicationHeaderPart(std::uint8_t slaveId, std::uint8_t address)
    : RegisterCommunicationHeaderPart(slaveId, address, false) {}

// Bits above the 3-bit slave id and the 7-bit address are masked off, matching what
// nextCdsIgnoredCdm sends. Slave 2 with address 0x45 gives 0x545 as CRC input.
RegisterCommunicationHeaderPart::RegisterCommunicationHeaderPart(std::uint8_t slaveId, std::uint8_t address,
                                                                 bool ignoreCds)
    : slaveId(slaveId),
      address(address),
      // CTS 1, slave id, address: 11 bits, the first sent highest.
      crc(calculateCRC(controlBits(1u << 10 | (slaveId & 0x7u) << 7 | (address & 0x7Fu), 11))),
      ignoreCds(ignoreCds) {}

bool RegisterCommunicationHeaderPart::isComplete() const {
    return cdsIndex == kComplete;
}

bool RegisterCommunicationHeaderPart::isLast() const {
    return cdmIndex == kLastCdm;
}

bool RegisterCommunicationHeaderPart::isFirst() const {
    return cdsIndex == 0;
}

bool RegisterCommunicationHeaderPart::firstCdm() const {
    return true;
}

bool RegisterCommunicationHeaderPart::nextCdsIgnoredCdm() const {
    if (cdmIndex == 0) {
        return true;  // CTS: register access
    }
    // Slave id 5 (binary 101) sends 1, 0, 1 at positions 1 to 3.
    if (cdmIndex <= 3) {
        return (slaveId >> (3 - cdmIndex)) & 1u;
    }
    if (cdmIndex <= 10) {
        return (address >> (10 - cdmIndex)) & 1u;
    }
    if (cdmIndex <= 14) {
        return (crc >> (14 - cdmIndex)) & 1u;
    }
    return false;
}

std::tuple<bool, bool> RegisterCommunicationHeaderPart::nextCdsDependentCdm() const {
    const bool cdm = nextCdsIgnoredCdm();
    return {cdm, cdm};
}

std::uint32_t RegisterCommunicationHeaderPart::nextCdsIndependentCdmBits(unsigned char* buffer,
                                                                         std::uint32_t length) const {
    return computeNextCdsIndependentCdmBits<RegisterCommunicationHeaderPart>(buffer, length);
}

std::uint32_t RegisterCommunicationHeaderPart::nextCdsIgnoredCdmBits(unsigned char* buffer,
                                                                     std::uint32_t length) const {
    return computeNextCdsIgnoredCdmBits<RegisterCommunicationHeaderPart>(buffer, length);
}

void RegisterCommunicationHeaderPart::step(bool cds, Step mode) {
    if (cdsIndex >= kComplete) {
        if (mode == Step::Skip) {
            return;
        }
        throw std::overflow_error("call lastReceivedCds on completed communication part");
    }
    if (cdsIndex <= kLastIdlStep) {
        // A 0 is an error only in the addressed slave's own step, for slave 2 at cdsIndex 2; zeros
        // in other steps just leave their IDL bit clear. The throw comes before the counters move,
        // so the flow stays on that step and keeps the earlier IDL bits.
        if (mode == Step::Record) {
            if (cds) {
                idl = static_cast<std::uint16_t>(idl | (1u << cdsIndex));
            } else if (cdsIndex == slaveId && slaveId <= 7) {
                throw biss::exception::RegisterCommunicationFailed();
            }
        }
        ++cdsIndex;
        ++cdmIndex;
        return;
    }
    // cdsIndex 9: the rest of the header, CDS ignored.
    if (cdmIndex == kLastCdm) {
        // cdmIndex is left at 15, so isLast() still holds after completion.
        cdsIndex = kComplete;
    } else {
        ++cdmIndex;
    }
}

void RegisterCommunicationHeaderPart::lastReceivedCds(bool cds) {
    step(cds, Step::Record);
}

void RegisterCommunicationHeaderPart::ignoreLastCds() {
    step(false, Step::Ignore);
}

void RegisterCommunicationHeaderPart::skipLastCds() {
    step(false, Step::Skip);
}

bool RegisterCommunicationHeaderPart::isCdsRelevant() const {
    // ignoreCds changes only this answer. Whether a step checks the CDS depends on the method
    // called: lastReceivedCds still does, ignoreLastCds does not.
    return !ignoreCds && cdsIndex >= 0 && cdsIndex <= kLastIdlStep;
}

bool RegisterCommunicationHeaderPart::isCdsFlowRelevant() const {
    return false;
}

}  // namespace biss
