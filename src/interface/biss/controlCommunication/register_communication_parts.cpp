/*
 * Steps the control-bit exchange for one register byte, frame by frame: a wait for the slave's
 * start bit, then eight data bits and four CRC bits. The caller asks for the CDM of a frame and
 * then reports that frame's CDS, or passes over it with the ignore or skip variant; these calls
 * move both indices together. Reading collects the bits and leaves the CRC check to isCrcOk, while
 * writing compares each echo as it arrives and throws on a mismatch. Stepping never sets an index
 * back, so a further byte needs a new object.
 */
#include "interface/biss/controlCommunication/register_communication_parts.h"

#include <stdexcept>

#include "common/communication_exceptions.h"

namespace biss {

namespace {

// Position 0 is the start bit; as CDS positions, 1 to 8 carry data and 9 to 12 the CRC, and index
// 13 means that all are done.
constexpr std::uint32_t kLastCdm = 12;
constexpr std::uint32_t kComplete = 13;
constexpr std::uint32_t kMaxWaitFrames = 20;
constexpr const char* kWaitTimeout = "Wait for slave busy timeout. CDS S bit set not set to high";
constexpr const char* kCompleted = "call lastReceivedCds on completed communication part";

[[noreturn]] void throwCompleted() {
    throw std::overflow_error(kCompleted);
}

// CDS position 0 of both parts: waiting for the slave's start bit. Every frame spent here counts,
// that of the start bit included; the part whose slave has not started within 20 frames throws
// its time-out in the 21st, whatever the CDS.
template <typename Timeout>
void waitForStartBit(bool cds, std::uint32_t& cdsIndex, std::uint32_t& cdmIndex, bool& first,
                     std::uint32_t& waitCount) {
    // A CDS of 0 leaves both indices at 0, so the next frame asks for the same position again.
    if (cds) {
        cdsIndex = 1;
        cdmIndex = 1;
    }
    first = false;
    // A start bit in frame 20 passes, as 20 > 20 is false. In frame 21 the throw comes after the
    // indices may already have moved.
    if (++waitCount > kMaxWaitFrames) {
        throw Timeout(kWaitTimeout);
    }
}

// One step without a CDS, as the look-ahead takes it; not possible at the start bit.
void skipStep(std::uint32_t& cdsIndex, std::uint32_t& cdmIndex) {
    // How many frames the wait takes is up to the slave, so the position after this step cannot be
    // known without the CDS.
    if (cdsIndex == 0) {
        throw biss::exception::CommunicationFailed("skipLastCds is not possible for the 'S' bit");
    }
    if (cdsIndex >= kComplete) {
        throwCompleted();
    }
    ++cdsIndex;
    ++cdmIndex;
}

}  // namespace

// ---- ReadRegisterCommunicationPart -------------------------------------------------------------

bool ReadRegisterCommunicationPart::isComplete() const {
    return cdsIndex == kComplete;
}

// True for one position only, since the final step moves the index on to 13. The slave flows test
// it after every step and so move their CDM phase once per byte.
bool ReadRegisterCommunicationPart::isLast() const {
    return cdmIndex == kLastCdm;
}

bool ReadRegisterCommunicationPart::isFirst() const {
    return first;
}

bool ReadRegisterCommunicationPart::firstCdm() const {
    return true;
}

// The first value is the CDM to send if this frame's CDS is 0, the second if it is 1.
std::tuple<bool, bool> ReadRegisterCommunicationPart::nextCdsDependentCdm() const {
    if (cdmIndex == 0) {
        return {true, false};  // 1 while the slave is busy, 0 in the frame of its start bit
    }
    return {false, false};
}

std::uint32_t ReadRegisterCommunicationPart::nextCdsIndependentCdmBits(unsigned char* buffer,
                                                                       std::uint32_t length) const {
    return computeNextCdsIndependentCdmBits<ReadRegisterCommunicationPart>(buffer, length);
}

std::uint32_t ReadRegisterCommunicationPart::nextCdsIgnoredCdmBits(unsigned char* buffer,
                                                                   std::uint32_t length) const {
    return computeNextCdsIgnoredCdmBits<ReadRegisterCommunicationPart>(buffer, length);
}

// For the byte 0xA5 the indices 1, 3, 6 and 8 carry a 1 and set bits 7, 5, 2 and 0: 128 + 32 + 4 +
// 1 = 165.
void ReadRegisterCommunicationPart::lastReceivedCds(bool cds) {
    if (cdsIndex == 0) {
        waitForStartBit<biss::exception::RegisterAccessFailed>(cds, cdsIndex, cdmIndex, first, waitCount);
    } else if (cdsIndex <= 8) {
        // Bits are only set and never cleared here, so the result relies on data and crc starting
        // at 0.
        if (cds) {
            data = static_cast<std::uint8_t>(data | (1u << (8 - cdsIndex)));
        }
        ++cdsIndex;
        ++cdmIndex;
    } else if (cdsIndex <= 12) {
        if (cds) {
            crc = static_cast<std::uint8_t>(crc | (1u << (12 - cdsIndex)));
        }
        ++cdsIndex;
        ++cdmIndex;
    } else {
        throwCompleted();
    }
}

void ReadRegisterCommunicationPart::skipLastCds() {
    skipStep(cdsIndex, cdmIndex);
}

bool ReadRegisterCommunicationPart::nextCdsIgnoredCdm() const {
    throw std::runtime_error("not implemented");
}

void ReadRegisterCommunicationPart::ignoreLastCds() {
    throw std::runtime_error("not implemented");
}

bool ReadRegisterCommunicationPart::isCdsRelevant() const {
    return cdsIndex < kComplete;
}

// Only the start bit decides which position comes next; later bits are stored and the index moves
// on by one whatever their value.
bool ReadRegisterCommunicationPart::isCdsFlowRelevant() const {
    return cdsIndex == 0;
}

// Meaningful only after completion, because until then data and crc hold just the bits received so
// far. Skipped bits count as 0.
bool ReadRegisterCommunicationPart::isCrcOk() const {
    return crc == calculateCRC(controlBits(data, 8));
}

// ---- WriteRegisterCommunicationPart ------------------------------------------------------------

WriteRegisterCommunicationPart::WriteRegisterCommunicationPart(std::uint8_t data)
    : data(data), crc(calculateCRC(controlBits(data, 8))) {}

bool WriteRegisterCommunicationPart::isComplete() const {
    return cdsIndex == kComplete;
}

bool WriteRegisterCommunicationPart::isLast() const {
    return cdmIndex == kLastCdm;
}

bool WriteRegisterCommunicationPart::isFirst() const {
    return first;
}

bool WriteRegisterCommunicationPart::firstCdm() const {
    return true;
}

// Data bit 7 already goes out at position 0, so position 7 sends bit 0, position 8 CRC bit 3 and
// position 11 CRC bit 0. Position 12 sends 0 while the echo of CRC bit 0 comes in.
bool WriteRegisterCommunicationPart::nextCdsIgnoredCdm() const {
    if (cdmIndex <= 7) {
        return dataBit(7 - cdmIndex);
    }
    if (cdmIndex <= 11) {
        return crcBit(11 - cdmIndex);
    }
    return false;
}

std::tuple<bool, bool> WriteRegisterCommunicationPart::nextCdsDependentCdm() const {
    if (cdmIndex == 0) {
        return {true, dataBit(7)};  // 1 while the slave is busy, data bit 7 with its start bit
    }
    // Past the start bit the CDS no longer influences what is sent, so both cases get the same
    // bit.
    const bool cdm = nextCdsIgnoredCdm();
    return {cdm, cdm};
}

std::uint32_t WriteRegisterCommunicationPart::nextCdsIndependentCdmBits(unsigned char* buffer,
                                                                        std::uint32_t length) const {
    return computeNextCdsIndependentCdmBits<WriteRegisterCommunicationPart>(buffer, length);
}

std::uint32_t WriteRegisterCommunicationPart::nextCdsIgnoredCdmBits(unsigned char* buffer,
                                                                    std::uint32_t length) const {
    return computeNextCdsIgnoredCdmBits<WriteRegisterCommunicationPart>(buffer, length);
}

// Index 1 expects data bit 7, which went out at CDM position 0; hence 8 - cdsIndex here against 7
// - cdmIndex when sending. A wrong echo throws before the indices move.
void WriteRegisterCommunicationPart::lastReceivedCds(bool cds) {
    if (cdsIndex == 0) {
        waitForStartBit<biss::exception::RegisterCommunicationFailed>(cds, cdsIndex, cdmIndex, first,
                                                                      waitCount);
    } else if (cdsIndex <= 8) {
        // The slave echoes each bit one frame later.
        if (cds != dataBit(8 - cdsIndex)) {
            throw biss::exception::RegisterCommunicationFailed(
                "Register write fail: send DATA bit != received DATA bit");
        }
        ++cdsIndex;
        ++cdmIndex;
    } else if (cdsIndex <= 12) {
        if (cds != crcBit(12 - cdsIndex)) {
            throw biss::exception::RegisterCommunicationFailed(
                "Register write fail: send CRC bit != received CRC bit");
        }
        ++cdsIndex;
        ++cdmIndex;
    } else {
        throwCompleted();
    }
}

// No echo is compared and no waiting frame is counted, so completion reached this way does not
// show that the slave took the byte.
void WriteRegisterCommunicationPart::ignoreLastCds() {
    if (cdsIndex == 0) {
        cdsIndex = 1;
        cdmIndex = 1;
        first = false;
        return;
    }
    if (cdsIndex >= kComplete) {
        throwCompleted();
    }
    ++cdsIndex;
    ++cdmIndex;
}

void WriteRegisterCommunicationPart::skipLastCds() {
    skipStep(cdsIndex, cdmIndex);
}

bool WriteRegisterCommunicationPart::isCdsRelevant() const {
    return cdsIndex < kComplete;
}

bool WriteRegisterCommunicationPart::isCdsFlowRelevant() const {
    return cdsIndex == 0;
}

}  // namespace biss
