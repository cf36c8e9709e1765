/*
 * Runs a whole register read or write of one slave with two phase counters, one for the CDM to
 * send and one for the CDS to receive. The CDM counter runs ahead, because the slave answers a bit
 * one frame later. Each received, ignored or skipped CDS goes through step(), which passes header
 * and byte frames to the part objects and advances the counters; the query methods only read that
 * state. A slave may end an access early without an exception, so a caller has to compare the
 * number of bytes done with the number it asked for.
 */
#include "interface/biss/controlCommunication/slave_register_communication_flows.h"

#include <stdexcept>

#include "common/communication_exceptions.h"

namespace biss {

namespace {

// CDS phases: 0 header, 1 read-bit echo, 2 write-bit echo, 3 byte, 4 frame after a byte,
// 5 last frame of a read, 6 complete.
constexpr std::uint32_t kHeader = 0;
constexpr std::uint32_t kReadBit = 1;
constexpr std::uint32_t kWriteBit = 2;
constexpr std::uint32_t kByte = 3;
constexpr std::uint32_t kAfterByte = 4;
constexpr std::uint32_t kLastFrame = 5;
constexpr std::uint32_t kComplete = 6;
// CDM phases are numbered separately from the CDS phases: 0 header, 1 read bit, 2 write bit, 3
// start of a byte, 4 inside a byte, 5 and 6 zeros after it, 7 the end.
constexpr std::uint32_t kLastCdmPhase = 7;

[[noreturn]] void throwCompleted() {
    throw std::overflow_error("call lastReceivedCds on completed communication part");
}

// What the read flow and the write flow share.

// The header phase: the step goes to the header; the CDM phase moves on each time the header
// reports its last CDM position after it (so once at position 15 and once on its final step),
// the CDS phase once the header is complete.
template <typename Step>
void stepHeader(RegisterCommunicationHeaderPart& header, bool cds, Step mode, std::uint32_t& cdmPhase,
                std::uint32_t& cdsPhase) {
    // Each flow has its own private Step enum, which is why the type is a template parameter; both
    // must offer Record and Ignore.
    if (mode == Step::Record) {
        header.lastReceivedCds(cds);
    } else if (mode == Step::Ignore) {
        header.ignoreLastCds();
    } else {
        header.skipLastCds();
    }
    if (header.isLast()) {
        ++cdmPhase;
    }
    // By now the CDM phase has been raised twice and stands at 2 while the CDS phase becomes 1.
    // The following phases keep this lead of one.
    if (header.isComplete()) {
        cdsPhase = kReadBit;
    }
}

template <typename Part>
bool cdsRelevant(std::uint32_t cdsPhase, const RegisterCommunicationHeaderPart& header, const Part& part) {
    // The last frame of a read and the completed state fall to the default, as their CDS is not
    // looked at.
    switch (cdsPhase) {
        case kHeader:
            return header.isCdsRelevant();
        case kByte:
            return part.isCdsRelevant();
        case kReadBit:
        case kWriteBit:
        case kAfterByte:
            return true;
        default:
            return false;
    }
}

// Inside a byte the part decides; in the frame after a byte the slave may end the access.
template <typename Part>
bool cdsFlowRelevant(std::uint32_t cdsPhase, const Part& part) {
    // The echoes of the read and write bit are relevant but not flow relevant: a wrong one throws,
    // and a right one leads to the same next phase as a skipped one.
    if (cdsPhase == kByte) {
        return part.isCdsFlowRelevant();
    }
    return cdsPhase == kAfterByte;
}

}  // namespace

// ---- ReadSlaveRegisterCommunicationFlow --------------------------------------------------------

ReadSlaveRegisterCommunicationFlow::ReadSlaveRegisterCommunicationFlow(std::uint8_t slaveId,
                                                                       std::uint8_t address,
                                                                       std::uint8_t count)
    : ReadSlaveRegisterCommunicationFlow(slaveId, address, count, false) {}

// The first part is created here, long before its first bit, because the relevance queries
// dereference it in every phase, the header included.
ReadSlaveRegisterCommunicationFlow::ReadSlaveRegisterCommunicationFlow(std::uint8_t slaveId,
                                                                       std::uint8_t address,
                                                                       std::uint8_t count, bool ignoreCds)
    : slaveId(slaveId),
      address(address),
      count(count),
      header(slaveId, address, ignoreCds),
      part(std::make_unique<ReadRegisterCommunicationPart>()) {
    registerData.reserve(count);
}

// The part is cloned with its bit position and collected bits, so a copy taken in the middle of a
// byte can be stepped on without touching the source.
ReadSlaveRegisterCommunicationFlow::ReadSlaveRegisterCommunicationFlow(
    const ReadSlaveRegisterCommunicationFlow& other)
    : ControlCommunicationFlow(other),
      cdmPhase(other.cdmPhase),
      cdsPhase(other.cdsPhase),
      slaveId(other.slaveId),
      address(other.address),
      count(other.count),
      header(other.header),
      registerData(other.registerData),
      part(std::make_unique<ReadRegisterCommunicationPart>(*other.part)) {}

ReadSlaveRegisterCommunicationFlow& ReadSlaveRegisterCommunicationFlow::operator=(
    const ReadSlaveRegisterCommunicationFlow& other) {
    if (this != &other) {
        // Both allocations come before the first member changes, so if one of them fails this flow
        // keeps its old state.
        auto newPart = std::make_unique<ReadRegisterCommunicationPart>(*other.part);
        std::vector<std::uint8_t> newData = other.registerData;
        cdmPhase = other.cdmPhase;
        cdsPhase = other.cdsPhase;
        slaveId = other.slaveId;
        address = other.address;
        count = other.count;
        header = other.header;
        registerData = std::move(newData);
        part = std::move(newPart);
    }
    return *this;
}

bool ReadSlaveRegisterCommunicationFlow::isComplete() const {
    return cdsPhase == kComplete;
}

bool ReadSlaveRegisterCommunicationFlow::isLast() const {
    return cdmPhase == kLastCdmPhase;
}

// Holds for the whole header, not just for its first frame.
bool ReadSlaveRegisterCommunicationFlow::isFirst() const {
    return cdsPhase == kHeader;
}

bool ReadSlaveRegisterCommunicationFlow::firstCdm() const {
    return true;
}

// The pair holds the CDM for a CDS of 0 and for a CDS of 1. Only the header and the byte part can
// return two different values.
std::tuple<bool, bool> ReadSlaveRegisterCommunicationFlow::nextCdsDependentCdm() const {
    switch (cdmPhase) {
        case 0:
            return header.nextCdsDependentCdm();
        case 1:
            return {true, true};  // read bit
        case 2:
            return {false, false};  // write bit
        case 3:
            return {true, true};  // start of a byte
        case 4:
            return part->nextCdsDependentCdm();
        default:
            return {false, false};
    }
}

std::uint32_t ReadSlaveRegisterCommunicationFlow::nextCdsIndependentCdmBits(unsigned char* buffer,
                                                                            std::uint32_t length) const {
    return computeNextCdsIndependentCdmBits<ReadSlaveRegisterCommunicationFlow>(buffer, length);
}

std::uint32_t ReadSlaveRegisterCommunicationFlow::nextCdsIgnoredCdmBits(unsigned char* buffer,
                                                                        std::uint32_t length) const {
    return computeNextCdsIgnoredCdmBits<ReadSlaveRegisterCommunicationFlow>(buffer, length);
}

// Handles the frame after a byte. The size of registerData is the progress counter, so the
// finished byte must have been stored before this runs.
void ReadSlaveRegisterCommunicationFlow::decision(bool slaveEnds) {
    // An early end completes the read normally, with fewer than count bytes in registerData.
    if (slaveEnds) {
        cdsPhase = kComplete;
        cdmPhase = kLastCdmPhase;
    } else if (registerData.size() < count) {
        // A fresh part is already in place, so the CDM phase only has to go from 3 to 4 to hand
        // the sending over to it.
        cdsPhase = kByte;
        cdmPhase = 4;
    } else {
        // The CDM phase goes from 6 to 7 here, so isLast() is true while one more frame is still
        // to be taken.
        cdsPhase = kLastFrame;
        ++cdmPhase;
    }
}

// With count 2, once the header and both echoes are through, the CDS phase runs 3, 4, 3, 4, 5, 6,
// while the CDM phase runs 4, 5, 3, 4, 5, 6, 7.
void ReadSlaveRegisterCommunicationFlow::step(bool cds, Step mode) {
    switch (cdsPhase) {
        case kHeader:
            stepHeader(header, cds, mode, cdmPhase, cdsPhase);
            break;
        case kReadBit:
            // The slave must echo the read bit as 1 and, in the next frame, the write bit as 0.
            // Only Record has a real CDS to check; the other modes pass false as a placeholder.
            if (mode == Step::Record && !cds) {
                throw biss::exception::RegisterAccessFailed();
            }
            cdsPhase = kWriteBit;
            ++cdmPhase;
            break;
        case kWriteBit:
            if (mode == Step::Record && cds) {
                throw biss::exception::RegisterAccessFailed();
            }
            cdsPhase = kByte;
            ++cdmPhase;
            break;
        case kByte:
            if (mode == Step::Ignore) {
                throw biss::exception::NotSupported("ignoreLastCds makes no sense with read data");
            }
            // Skipping throws while the part still waits for its start bit, so a look-ahead has to
            // stop at that point.
            if (mode == Step::Record) {
                part->lastReceivedCds(cds);
            } else {
                part->skipLastCds();
            }
            // Reached with one frame of the byte left; the CDM phase becomes 5 and the remaining
            // CDM is 0.
            if (part->isLast()) {
                ++cdmPhase;
            }
            if (part->isComplete()) {
                // The check comes before the byte is stored, so a byte with a wrong CRC never
                // enters registerData and the earlier ones stay.
                if (mode == Step::Record && !part->isCrcOk()) {
                    throw biss::exception::RegisterCommunicationFailed("Data CRC fail");
                }
                registerData.push_back(part->getRegisterData());
                cdsPhase = kAfterByte;
                // More bytes to come: the used part is replaced, since its indices and bits cannot
                // be reset, and the CDM phase returns to 3 to send the 1 that opens the next byte.
                // After the last byte it goes from 5 to 6 instead.
                if (registerData.size() < count) {
                    part = std::make_unique<ReadRegisterCommunicationPart>();
                    cdmPhase = 3;
                } else {
                    ++cdmPhase;
                }
            }
            break;
        case kAfterByte:
            // Without a recorded CDS the slave is taken to continue.
            decision(mode == Step::Record && cds);
            break;
        case kLastFrame:
            // The decision before has already set 7, which the condition keeps from being passed.
            if (cdmPhase <= 6) {
                ++cdmPhase;
            }
            cdsPhase = kComplete;
            break;
        default:
            // Skipping past the end is harmless here, whereas recording or ignoring a CDS after
            // completion throws. The write flow throws in all three modes.
            if (mode != Step::Skip) {
                throwCompleted();
            }
            break;
    }
}

void ReadSlaveRegisterCommunicationFlow::lastReceivedCds(bool cds) {
    step(cds, Step::Record);
}

void ReadSlaveRegisterCommunicationFlow::ignoreLastCds() {
    step(false, Step::Ignore);
}

void ReadSlaveRegisterCommunicationFlow::skipLastCds() {
    step(false, Step::Skip);
}

// What is sent during a read depends on the slave's start bits, so there is no CDM that holds
// without the CDS.
bool ReadSlaveRegisterCommunicationFlow::nextCdsIgnoredCdm() const {
    throw std::runtime_error("not implemented");
}

bool ReadSlaveRegisterCommunicationFlow::isCdsRelevant() const {
    return cdsRelevant(cdsPhase, header, *part);
}

bool ReadSlaveRegisterCommunicationFlow::isCdsFlowRelevant() const {
    return cdsFlowRelevant(cdsPhase, *part);
}

// ---- WriteSlaveRegisterCommunicationFlow -------------------------------------------------------

WriteSlaveRegisterCommunicationFlow::WriteSlaveRegisterCommunicationFlow(std::uint8_t slaveId,
                                                                         std::uint8_t address,
                                                                         std::vector<std::uint8_t> data)
    : slaveId(slaveId),
      address(address),
      registerData(std::move(data)),
      header(slaveId, address),
      part(std::make_unique<WriteRegisterCommunicationPart>(registerData.at(0))) {}

// As in the read flow, the part is cloned because a unique_ptr cannot be shared; the copy
// continues at the same bit of the same byte.
WriteSlaveRegisterCommunicationFlow::WriteSlaveRegisterCommunicationFlow(
    const WriteSlaveRegisterCommunicationFlow& other)
    : ControlCommunicationFlow(other),
      cdmPhase(other.cdmPhase),
      cdsPhase(other.cdsPhase),
      slaveId(other.slaveId),
      address(other.address),
      registerData(other.registerData),
      writeRegisterCount(other.writeRegisterCount),
      header(other.header),
      part(std::make_unique<WriteRegisterCommunicationPart>(*other.part)) {}

WriteSlaveRegisterCommunicationFlow& WriteSlaveRegisterCommunicationFlow::operator=(
    const WriteSlaveRegisterCommunicationFlow& other) {
    if (this != &other) {
        // Cloned before any member is assigned, for the same reason as in the read flow.
        auto newPart = std::make_unique<WriteRegisterCommunicationPart>(*other.part);
        std::vector<std::uint8_t> newData = other.registerData;
        cdmPhase = other.cdmPhase;
        cdsPhase = other.cdsPhase;
        slaveId = other.slaveId;
        address = other.address;
        registerData = std::move(newData);
        writeRegisterCount = other.writeRegisterCount;
        header = other.header;
        part = std::move(newPart);
    }
    return *this;
}

bool WriteSlaveRegisterCommunicationFlow::isComplete() const {
    return cdsPhase == kComplete;
}

bool WriteSlaveRegisterCommunicationFlow::isLast() const {
    return cdmPhase == kLastCdmPhase;
}

bool WriteSlaveRegisterCommunicationFlow::isFirst() const {
    return cdsPhase == kHeader;
}

bool WriteSlaveRegisterCommunicationFlow::firstCdm() const {
    return true;
}

// Phases 1 and 2 send 0 and 1, the reverse of a read; this pair of bits tells the slave which
// access is meant.
std::tuple<bool, bool> WriteSlaveRegisterCommunicationFlow::nextCdsDependentCdm() const {
    switch (cdmPhase) {
        case 0:
            return header.nextCdsDependentCdm();
        case 1:
            return {false, false};  // read bit
        case 2:
            return {true, true};  // write bit
        case 3:
            return {true, true};  // start of a byte
        case 4:
            return part->nextCdsDependentCdm();
        default:
            return {false, false};
    }
}

// Gives the CDM on the assumption that the slave starts each byte at once. In phase 4 at position
// 0 that is data bit 7, where nextCdsDependentCdm would still offer a 1 for a busy slave.
bool WriteSlaveRegisterCommunicationFlow::nextCdsIgnoredCdm() const {
    switch (cdmPhase) {
        case 0:
            return header.nextCdsIgnoredCdm();
        case 1:
            return false;
        case 2:
        case 3:
            return true;
        case 4:
            return part->nextCdsIgnoredCdm();
        default:
            return false;
    }
}

std::uint32_t WriteSlaveRegisterCommunicationFlow::nextCdsIndependentCdmBits(unsigned char* buffer,
                                                                             std::uint32_t length) const {
    return computeNextCdsIndependentCdmBits<WriteSlaveRegisterCommunicationFlow>(buffer, length);
}

std::uint32_t WriteSlaveRegisterCommunicationFlow::nextCdsIgnoredCdmBits(unsigned char* buffer,
                                                                         std::uint32_t length) const {
    return computeNextCdsIgnoredCdmBits<WriteSlaveRegisterCommunicationFlow>(buffer, length);
}

// With two bytes, once the header and both echoes are through, the CDS phase runs 3, 4, 3, 6,
// while the CDM phase runs 4, 5, 3, 4, 5, 7. Unlike a read, there is no extra frame after the last
// byte.
void WriteSlaveRegisterCommunicationFlow::step(bool cds, Step mode) {
    switch (cdsPhase) {
        case kHeader:
            stepHeader(header, cds, mode, cdmPhase, cdsPhase);
            break;
        case kReadBit:
            // The echoes are the reverse of a read: 0 for the read bit and then 1 for the write
            // bit.
            if (mode == Step::Record && cds) {
                throw biss::exception::RegisterAccessFailed();
            }
            cdsPhase = kWriteBit;
            ++cdmPhase;
            break;
        case kWriteBit:
            if (mode == Step::Record && !cds) {
                throw biss::exception::RegisterAccessFailed();
            }
            cdsPhase = kByte;
            ++cdmPhase;
            break;
        case kByte:
            // Record compares the echoes and may throw, Ignore also takes the start bit for
            // granted, and Skip throws while the start bit is pending.
            if (mode == Step::Record) {
                part->lastReceivedCds(cds);
            } else if (mode == Step::Ignore) {
                part->ignoreLastCds();
            } else {
                part->skipLastCds();
            }
            if (part->isLast()) {
                ++cdmPhase;
            }
            if (part->isComplete()) {
                // A wrong echo throws inside the part before this line, so with Record only bytes
                // echoed correctly are counted. With Ignore or Skip the count shows just the bytes
                // stepped through.
                ++writeRegisterCount;
                // The count doubles as the index of the next byte: after the first of two bytes it
                // is 1, and registerData[1] goes into the new part.
                if (writeRegisterCount < registerData.size()) {
                    part = std::make_unique<WriteRegisterCommunicationPart>(registerData[writeRegisterCount]);
                    cdsPhase = kAfterByte;
                    cdmPhase = 3;
                } else {
                    cdsPhase = kComplete;
                    cdmPhase = kLastCdmPhase;
                }
            }
            break;
        case kAfterByte:
            // The bytes not yet sent are dropped and no exception is thrown;
            // getWriteRegisterCount() then stays below the number of bytes given.
            if (mode == Step::Record && cds) {
                // The slave ends the write.
                cdsPhase = kComplete;
                cdmPhase = kLastCdmPhase;
            } else {
                // The part for this byte was created when the one before it was completed, so only
                // the phases change here.
                cdsPhase = kByte;
                cdmPhase = 4;
            }
            break;
        default:
            throwCompleted();
    }
}

void WriteSlaveRegisterCommunicationFlow::lastReceivedCds(bool cds) {
    step(cds, Step::Record);
}

// The false is a placeholder that step() does not evaluate in this mode.
void WriteSlaveRegisterCommunicationFlow::ignoreLastCds() {
    step(false, Step::Ignore);
}

void WriteSlaveRegisterCommunicationFlow::skipLastCds() {
    step(false, Step::Skip);
}

bool WriteSlaveRegisterCommunicationFlow::isCdsRelevant() const {
    return cdsRelevant(cdsPhase, header, *part);
}

// True at the start bit of a byte and in the frame between two bytes, the two places where the
// slave decides how the write goes on.
bool WriteSlaveRegisterCommunicationFlow::isCdsFlowRelevant() const {
    return cdsFlowRelevant(cdsPhase, *part);
}

}  // namespace biss
