/*
 * Walks a BiSS C command with two counters: cdmIndex picks the next bit to send, cdsIndex tells
 * what the received bit means. They advance together while CDS bits are collected; through the
 * command bits and CRC only cdmIndex moves. The CRC is worked out once, at construction.
 * Look-ahead steps a copy through skipLastCds, so asking for coming bits leaves the real flow
 * where it was.
 */
#include "interface/biss/controlCommunication/command_communication_flow.h"

#include <stdexcept>

namespace biss {

namespace {

constexpr std::uint32_t kComplete = 19;
constexpr std::uint32_t kLastCdm = 24;

// CTS 0, IDA bit 0 to bit 7, command bit 1, bit 0: 11 bits, the first sent highest.
std::uint32_t commandBits(std::uint8_t ida, std::uint8_t command) {
    std::uint32_t bits = 0;  // CTS
    // The IDA goes in lowest bit first because cdmBit sends it that way, and the CRC must cover
    // the bits in sending order. IDA 0x01 with command 2 gives 0x80 after the loop and 0x202 on
    // return.
    for (unsigned bit = 0; bit < 8; ++bit) {
        bits = bits << 1 | ((ida >> bit) & 1u);
    }
    return bits << 2 | (command & 0x3u);
}

}  // namespace

CommandCommunicationFlow::CommandCommunicationFlow(std::uint8_t ida, std::uint8_t command)
    : ida(ida), command(command), crc(calculateCRC(controlBits(commandBits(ida, command), 11))) {}

bool CommandCommunicationFlow::isComplete() const {
    return cdsIndex == kComplete;
}

bool CommandCommunicationFlow::isLast() const {
    return cdmIndex == kLastCdm;
}

bool CommandCommunicationFlow::isFirst() const {
    return cdsIndex == 0;
}

bool CommandCommunicationFlow::firstCdm() const {
    return true;
}

bool CommandCommunicationFlow::cdmBit() const {
    if (cdmIndex == 0) {
        return false;  // CTS: command
    }
    if (cdmIndex <= 8) {
        return (ida >> (cdmIndex - 1)) & 1u;
    }
    // Command 2 (binary 10) sends 1 at position 9 and 0 at position 10.
    if (cdmIndex <= 10) {
        return (command >> (10 - cdmIndex)) & 1u;
    }
    if (cdmIndex <= 14) {
        return (crc >> (14 - cdmIndex)) & 1u;
    }
    return cdmIndex == 15 || cdmIndex == 23;
}

std::tuple<bool, bool> CommandCommunicationFlow::nextCdsDependentCdm() const {
    const bool cdm = cdmBit();
    return {cdm, cdm};
}

std::uint32_t CommandCommunicationFlow::nextCdsIndependentCdmBits(unsigned char* buffer,
                                                                  std::uint32_t length) const {
    return computeNextCdsIndependentCdmBits<CommandCommunicationFlow>(buffer, length);
}

std::uint32_t CommandCommunicationFlow::nextCdsIgnoredCdmBits(unsigned char* buffer,
                                                              std::uint32_t length) const {
    return computeNextCdsIgnoredCdmBits<CommandCommunicationFlow>(buffer, length);
}

// Skipping moves the counters exactly as recording does but leaves idl and receivedIda alone, so
// look-ahead and the real run pass the same positions.
void CommandCommunicationFlow::step(bool cds, bool record) {
    if (cdsIndex <= 8) {
        if (record && cds) {
            idl = static_cast<std::uint16_t>(idl | (1u << cdsIndex));
        }
        ++cdsIndex;
        ++cdmIndex;
    } else if (cdsIndex == 9) {
        // Command bits and CRC: CDS ignored.
        if (cdmIndex == 15) {
            cdsIndex = 10;
            if (ida == 0) {
                cdmIndex = 23;  // no IDA answers follow
                return;
            }
        }
        ++cdmIndex;
    } else if (cdsIndex <= 17) {
        // IDA 0 spends a single step here, at position 23, and goes on to 24: 18 steps follow the
        // start bit instead of 25.
        if (ida == 0) {
            cdsIndex = 18;
            cdmIndex = 24;
            return;
        }
        if (record && cds) {
            receivedIda = static_cast<std::uint8_t>(receivedIda | (1u << (cdsIndex - 10)));
        }
        ++cdsIndex;
        ++cdmIndex;
    } else if (cdsIndex == 18) {
        // cdmIndex stays at 24, so isLast() still holds once the flow is complete.
        cdsIndex = kComplete;
    } else {
        throw std::overflow_error("call lastReceivedCds on completed communication part");
    }
}

void CommandCommunicationFlow::lastReceivedCds(bool cds) {
    step(cds, true);
}

void CommandCommunicationFlow::skipLastCds() {
    step(false, false);
}

bool CommandCommunicationFlow::nextCdsIgnoredCdm() const {
    throw std::runtime_error("not implemented");
}

void CommandCommunicationFlow::ignoreLastCds() {
    throw std::runtime_error("not implemented");
}

bool CommandCommunicationFlow::isCdsRelevant() const {
    return cdsIndex <= 8 || (cdsIndex >= 10 && cdsIndex <= 17);
}

bool CommandCommunicationFlow::isCdsFlowRelevant() const {
    return false;
}

}  // namespace biss
