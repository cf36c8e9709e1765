/*
 * Turns register accesses and commands into frames of a master that lets the caller choose the
 * CDM. A normal access sends the lead-in, builds a flow and has executeCommandFlow send the flow's
 * bits and feed back the received CDS until the flow is complete. The reduced-frame methods step
 * the flow themselves, one frame per bit and without a CDS. The flow holds the results, so
 * register accesses create it outside their try block and can still return what was gathered
 * before a failure.
 */
#include "interface/biss/controlCommunication/control_communication_emulation.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <tuple>

#include "common/communication_exceptions.h"
#include "interface/biss/controlCommunication/command_communication_flow.h"
#include "interface/biss/controlCommunication/slave_register_communication_flows.h"

namespace biss {

namespace {

constexpr std::uint32_t kBurstFrames = 64;
constexpr unsigned kLeadInFrames = 14;
constexpr std::size_t kPendingReserved = 17;

// Such a burst carries one fixed CDM per frame, so a choice that still depends on the CDS cannot
// go into it.
void checkEqualMembers(const std::tuple<bool, bool>& choice) {
    if (std::get<0>(choice) != std::get<1>(choice)) {
        throw std::logic_error("cdmIfCDSLow == cdmIfCDSHigh");
    }
}

}  // namespace

template <typename Flow>
void executeCommandFlow(Flow& flow, PackageBasedMultiCycleDataI* master, bool cdsIgnoring) {
    std::array<unsigned char, kBurstFrames> cdm{};
    std::array<unsigned char, kBurstFrames> cds{};
    // Bits the flow has already stepped past but the master has not yet been given, possibly led
    // by the start bit.
    std::vector<std::tuple<bool, bool>> pending;
    pending.reserve(kPendingReserved);
    bool startSent = false;

    // One burst: the start bit if not yet sent, the pending bits, then as many of the flow's next
    // bits as fit. Hands the CDS (or, with every CDS ignored, the step) of each answered frame
    // of the flow to the flow; those of the start bit and the pending bits are not the flow's.
    auto sendBurst = [&](auto fillFlowBits, auto takeFrame) {
        std::uint32_t p = 0;
        if (!startSent) {
            cdm[p++] = flow.firstCdm() ? 1 : 0;
            startSent = true;
        }
        for (const auto& choice : pending) {
            checkEqualMembers(choice);
            if (p == kBurstFrames) {
                throw std::logic_error("p < kBurstFrames");
            }
            cdm[p++] = std::get<0>(choice) ? 1 : 0;
        }
        pending.clear();
        // Length 0 would mean no limit: a full buffer takes no flow bits.
        const std::uint32_t n = p < kBurstFrames ? fillFlowBits(cdm.data() + p, kBurstFrames - p) : 0;
        const std::uint32_t sent = p + n;
        // A master cannot have answered more frames than it was given.
        const std::uint32_t answered =
            std::min(master->sendCdsIndependentCDMBurst(cdm.data(), cds.data(), sent), sent);
        // Starts at p because the start bit is no step of the flow and the pending bits were
        // stepped when queued. Unanswered frames do not advance the flow: with p = 1, sent = 26
        // and 20 answered, it moves 19 steps.
        for (std::uint32_t i = p; i < answered; ++i) {
            takeFrame(cds[i] != 0);
        }
    };

    // Whether any bit can go into a burst: a look-ahead of length 1 answers that without walking
    // the rest of the flow.
    if (!cdsIgnoring) {
        while (!flow.isComplete()) {
            if (flow.nextCdsIndependentCdmBits(nullptr, 1) != 0) {
                sendBurst(
                    [&](unsigned char* buffer, std::uint32_t length) {
                        return flow.nextCdsIndependentCdmBits(buffer, length);
                    },
                    [&](bool bit) { flow.lastReceivedCds(bit); });
                if (flow.isComplete()) {
                    break;
                }
            }
            // Still unsent when the flow's first bit could not go into a burst; queuing the start
            // bit here keeps it in front.
            if (!startSent) {
                pending.emplace_back(flow.firstCdm(), flow.firstCdm());
                startSent = true;
            }
            const std::tuple<bool, bool> choice = flow.nextCdsDependentCdm();
            if (flow.isCdsRelevant()) {
                // Queued bits come earlier in the flow, so they must leave first or the slaves
                // would see the CDM bits out of order.
                if (!pending.empty()) {
                    master->sendCDMBurst(pending.data(), static_cast<unsigned int>(pending.size()));
                    pending.clear();
                }
                master->sendCDSDependentedCDM(std::get<0>(choice), std::get<1>(choice));
                // The CDS belongs to the frame just sent, so it is fetched before another frame
                // replaces it.
                flow.lastReceivedCds(master->getLastCDS());
            } else {
                checkEqualMembers(choice);
                // Nothing needs this frame's CDS, so the bit can wait and share a later burst
                // while the flow steps on at once.
                pending.push_back(choice);
                flow.ignoreLastCds();
            }
        }
    } else {
        while (!flow.isComplete()) {
            if (flow.nextCdsIgnoredCdmBits(nullptr, 1) != 0) {
                sendBurst([&](unsigned char* buffer,
                              std::uint32_t length) { return flow.nextCdsIgnoredCdmBits(buffer, length); },
                          [&](bool) { flow.ignoreLastCds(); });
                if (flow.isComplete()) {
                    break;
                }
            }
            // Reached when a burst did not finish the flow. With 100 flow bits and each frame
            // answered, the first burst takes the start bit and 63 of them, one is queued here,
            // and the second burst takes that one and the last 36.
            const bool bit = flow.nextCdsIgnoredCdm();
            pending.emplace_back(bit, bit);
            flow.ignoreLastCds();
        }
    }
    // The flow can complete on a step whose bit was only queued; without this send those last bits
    // would be lost.
    if (!pending.empty()) {
        master->sendCDMBurst(pending.data(), static_cast<unsigned int>(pending.size()));
    }
}

// The template body is visible only in this source file, so a further flow type needs its own line
// here to link.
template void executeCommandFlow<ReadSlaveRegisterCommunicationFlow>(ReadSlaveRegisterCommunicationFlow&,
                                                                     PackageBasedMultiCycleDataI*, bool);
template void executeCommandFlow<WriteSlaveRegisterCommunicationFlow>(WriteSlaveRegisterCommunicationFlow&,
                                                                      PackageBasedMultiCycleDataI*, bool);
template void executeCommandFlow<CommandCommunicationFlow>(CommandCommunicationFlow&,
                                                           PackageBasedMultiCycleDataI*, bool);

ControlCommunicationEmulation::ControlCommunicationEmulation(PackageBasedMultiCycleDataI* master)
    : ControlCommunicationEmulation(master, false) {}

ControlCommunicationEmulation::ControlCommunicationEmulation(PackageBasedMultiCycleDataI* master,
                                                             bool cdsIgnoring)
    : master(master), cdsIgnoring(cdsIgnoring) {}

void ControlCommunicationEmulation::leadIn() {
    std::array<std::tuple<bool, bool>, kLeadInFrames> zeros;
    zeros.fill({false, false});
    master->sendCDMBurst(zeros.data(), kLeadInFrames);
}

void ControlCommunicationEmulation::reducedLeadIn() {
    for (unsigned i = 0; i < kLeadInFrames; ++i) {
        master->sendReducedFrameCDM(false);
    }
}

void ControlCommunicationEmulation::sendCDM(bool cdm) {
    master->sendCDSDependentedCDM(cdm, cdm);
}

std::uint32_t ControlCommunicationEmulation::writeSlaveRegisters(unsigned char slaveId, unsigned char address,
                                                                 std::vector<unsigned char> const& data) {
    // Returning before the lead-in means an empty write sends no frame.
    if (data.empty()) {
        return 0;
    }
    leadIn();
    WriteSlaveRegisterCommunicationFlow flow(slaveId, address, data);
    try {
        executeCommandFlow(flow, master, cdsIgnoring);
    } catch (const biss::exception::RegisterCommunicationFailed& e) {
        // A failure after two complete registers returns 2 instead of throwing, so callers must
        // compare the count with data.size().
        if (flow.getWriteRegisterCount() == 0) {
            throw biss::exception::RegisterAccessFailed(e.what());
        }
    }
    return flow.getWriteRegisterCount();
}

std::vector<unsigned char> ControlCommunicationEmulation::readSlaveRegisters(unsigned char slaveId,
                                                                             unsigned char address,
                                                                             unsigned char count) {
    leadIn();
    ReadSlaveRegisterCommunicationFlow flow(slaveId, address, count, true);
    try {
        // Reads take their data from the CDS, so it is respected even if the object was built with
        // cdsIgnoring.
        executeCommandFlow(flow, master, false);
    } catch (const biss::exception::RegisterAccessFailed& e) {
        if (flow.getRegisterData().empty()) {
            throw biss::exception::RegisterAccessFailed(e.what());
        }
    } catch (const biss::exception::RegisterCommunicationFailed&) {
        // "Data CRC fail" or a missing IDL bit: the bytes read so far are the result.
    }
    // Can be shorter than count, or empty after a communication failure that was caught above, so
    // callers must check the size.
    return flow.getRegisterData();
}

unsigned char ControlCommunicationEmulation::sendCommand(unsigned char ida, unsigned char command) {
    leadIn();
    CommandCommunicationFlow flow(ida, command);
    executeCommandFlow(flow, master, false);
    // With IDA 0 no answer bits are collected and the result is 0.
    return flow.getIda();
}

void ControlCommunicationEmulation::writeSlaveRegistersViaReducedBissFrames(
    unsigned char slaveId, unsigned char address, std::vector<unsigned char> const& data) {
    if (data.empty()) {
        return;
    }
    reducedLeadIn();
    WriteSlaveRegisterCommunicationFlow flow(slaveId, address, data);
    // The start bit is sent separately because it is no step of the flow. After it, each frame
    // needs exactly one step, or the same bit would go out again. No CDS is read, so the caller
    // learns nothing about whether the slave took the data.
    master->sendReducedFrameCDM(flow.firstCdm());
    while (!flow.isComplete()) {
        master->sendReducedFrameCDM(flow.nextCdsIgnoredCdm());
        flow.ignoreLastCds();
    }
}

void ControlCommunicationEmulation::sendCommandViaReducedBissFrames(unsigned char ida,
                                                                    unsigned char command) {
    reducedLeadIn();
    CommandCommunicationFlow flow(ida, command);
    master->sendReducedFrameCDM(flow.firstCdm());
    while (!flow.isComplete()) {
        // The command flow has no CDS-ignored sequence: this throws "not implemented".
        master->sendReducedFrameCDM(flow.nextCdsIgnoredCdm());
        flow.ignoreLastCds();
    }
}

}  // namespace biss
