// A register read, register write or command carried bit by bit in the CDM and CDS bits of
// successive BiSS C frames.
#pragma once

#include <cstdint>
#include <tuple>

#include "common/bitvector/bit_vector.h"

namespace biss {

/// The state machine of one control communication.
///
/// Frames are counted from the start-bit frame (frame 0, CDM `firstCdm()`), which at least 14
/// frames with CDM 0 precede. Every later frame is one step: the driver sends the CDM of the
/// current position (a choice by the CDS of the same frame: `cdmIfCDSLow`, `cdmIfCDSHigh`) and
/// hands the CDS received in that frame to `lastReceivedCds`. The CDS of the start-bit frame is
/// not handed over.
class ControlCommunicationFlow {
public:
    /// The last CDS has been consumed; nothing more may be fed.
    virtual bool isComplete() const = 0;
    /// The CDM sequence is exhausted; only CDS bits remain.
    virtual bool isLast() const = 0;
    /// No CDS has been consumed yet.
    virtual bool isFirst() const = 0;
    /// The CDM of the start-bit frame.
    virtual bool firstCdm() const = 0;
    /// The CDM choice (`cdmIfCDSLow`, `cdmIfCDSHigh`) of the current position.
    virtual std::tuple<bool, bool> nextCdsDependentCdm() const = 0;
    /// How many coming CDM bits can be sent without waiting for a CDS; with a buffer (one byte 0
    /// or 1 per bit, at most `length` written) also the bits. Length 0: no limit.
    virtual std::uint32_t nextCdsIndependentCdmBits(unsigned char* buffer, std::uint32_t length) const = 0;
    /// The same for a driver that ignores every CDS: all remaining CDM bits.
    virtual std::uint32_t nextCdsIgnoredCdmBits(unsigned char* buffer, std::uint32_t length) const = 0;
    /// Consumes, checks and records the CDS of the current step, and advances.
    virtual void lastReceivedCds(bool cds) = 0;
    /// The CDS of the current step is checked or collected.
    virtual bool isCdsRelevant() const = 0;
    /// The CDS of the current step decides the CDM bits that follow.
    virtual bool isCdsFlowRelevant() const = 0;
    /// The CDM of the current position for a driver that ignores the CDS.
    virtual bool nextCdsIgnoredCdm() const = 0;
    /// Advances one step as if the CDS had been received and ignored.
    virtual void ignoreLastCds() = 0;
    virtual ~ControlCommunicationFlow() = default;

    /// CRC-4 of control communication: x^4 + x + 1, start value 0, most significant (first
    /// transmitted, highest index) bit first, sent inverted.
    static std::uint8_t calculateCRC(const BitVector<>& bits);
    static const BitVector<>& crcPolynomial();
    static const BitVector<>& crcStartValue();
    static const BitVector<>& crcPostXor();

protected:
    ControlCommunicationFlow() = default;
    ControlCommunicationFlow(const ControlCommunicationFlow&) = default;
    ControlCommunicationFlow& operator=(const ControlCommunicationFlow&) = default;

    /// Look-ahead on a copy of the concrete flow: the run of CDM bits whose choice does not
    /// depend on the CDS and after which no CDS decides what follows.
    template <typename Flow>
    std::uint32_t computeNextCdsIndependentCdmBits(unsigned char* buffer, std::uint32_t length) const {
        if (isComplete()) {
            return 0;
        }
        Flow copy(static_cast<const Flow&>(*this));
        std::uint32_t count = 0;
        for (;;) {
            const auto [low, high] = copy.nextCdsDependentCdm();
            if (low != high || copy.isCdsFlowRelevant()) {
                break;
            }
            if (buffer && count < length) {
                buffer[count] = low ? 1 : 0;
            }
            ++count;
            copy.skipLastCds();
            if (copy.isComplete() || (length != 0 && count >= length)) {
                break;
            }
        }
        return count;
    }

    /// Look-ahead for a driver that ignores every CDS: all remaining CDM bits.
    template <typename Flow>
    std::uint32_t computeNextCdsIgnoredCdmBits(unsigned char* buffer, std::uint32_t length) const {
        if (isComplete()) {
            return 0;
        }
        Flow copy(static_cast<const Flow&>(*this));
        std::uint32_t count = 0;
        for (;;) {
            const bool cdm = copy.nextCdsIgnoredCdm();
            if (buffer && count < length) {
                buffer[count] = cdm ? 1 : 0;
            }
            ++count;
            copy.ignoreLastCds();
            if (copy.isComplete() || (length != 0 && count >= length)) {
                break;
            }
        }
        return count;
    }
};

/// The low `count` bits of `value` as a bit vector, value bit 0 at index 0 (so the highest of
/// them is the first transmitted).
BitVector<> controlBits(std::uint32_t value, std::uint32_t count);

}  // namespace biss
