// The QZ4 master: slave register access and commands through the chip's register-access
// engine, the chip's own registers, and the queue of asynchronous accesses that single-cycle
// reads carry along frame by frame.
#include <stdexcept>
#include <string>

#include "adapter/biss/master/qz4/qz4.h"
#include "common/utilities.h"
#include "interface/biss/controlCommunication/slave_register_communication_flows.h"

namespace biss::master {

namespace {

using Q = Qz4ParameterMap;

// One read of this register gives readStatus the flags that Status takes apart.
constexpr std::uint8_t kStatusRegister = 0xF0;
// Data byte i of a slave access lies in the chip's register 0x80 + i, for writes as well as for
// reads.
constexpr std::uint8_t kDataBuffer = 0x80;
// Used by the bit by bit write and by the queue alike; for the queue, leadInFrames_ counts up to
// this value and then stays there until the front entry changes.
constexpr std::uint32_t kLeadInFrames = 14;
// Codes for the INSTR parameter. Writing one starts the chip on it, and INSTR reading 0 again is
// what the waits below take as done.
constexpr std::uint8_t kInstrCdm1 = 1;
constexpr std::uint8_t kInstrCdm0 = 2;
constexpr std::uint8_t kInstrInvertedCds = 3;
constexpr std::uint8_t kInstrAccess = 4;

constexpr const char* kInstrTimeout =
    "send command: wait for reset parameter INSTR (in the BiSS Master IP) has a timeout";
constexpr const char* kRegendTimeout =
    "send command: wait for set parameter REGEND (in the BiSS Master IP) has a timeout";
constexpr const char* kBissBTimeout = "No reaction from BiSS-B slave (timeout)";
constexpr const char* kCdmModeUnsupported = "Control communication: CDS dependent CDM mode not supported";

#if defined(BISS_RV_FAMILY)
// The RV8 and RV libraries: BiSS B writes take the BiSS C sequence, reads wait as long for
// either protocol, and the status judgement has no rule of its own for BiSS B.
constexpr bool kRvFamily = true;
#else
constexpr bool kRvFamily = false;
#endif
#if defined(BISS_RV_LIBRARY)
// The RV library also writes early chips through their own access, never frame by frame.
constexpr bool kFrameByFrameWrites = false;
#else
constexpr bool kFrameByFrameWrites = true;
#endif

/// The INSTR code of one control frame for a CDM choice (CDM if the CDS is low, if it is high).
std::uint8_t instructionOf(bool cdmIfCdsLow, bool cdmIfCdsHigh) {
    // The pair lists the CDM wanted for either value of the CDS: (true, true) gives CDM 1 and
    // (false, false) gives CDM 0 whatever the slave sends.
    if (cdmIfCdsLow && cdmIfCdsHigh) {
        return kInstrCdm1;
    }
    if (!cdmIfCdsLow && !cdmIfCdsHigh) {
        return kInstrCdm0;
    }
    // Here the two choices differ, so (true, false) is the inverted CDS, which the chip can form
    // by itself within the frame.
    if (cdmIfCdsLow) {
        return kInstrInvertedCds;
    }
    // What is left is (false, true), a CDM equal to the CDS, for which there is no instruction
    // code here. The throw comes before anything is written to INSTR.
    throw biss::exception::CommunicationFailed(kCdmModeUnsupported);
}

// Called before an access touches the chip or the queue, so a bad argument leaves both as they
// were. Slave IDs run from 0 to 7 and register addresses from 0x00 to 0x7F.
void checkSlaveAccess(std::uint8_t slaveId, std::uint8_t address) {
    if (slaveId > 7) {
        throw std::invalid_argument("Invalid BiSS slave ID (is " + std::to_string(slaveId) + ")");
    }
    if ((address & 0x80) != 0) {
        throw std::invalid_argument("Invalid BiSS register address (is " + std::to_string(address) + ")");
    }
}

std::string addressText(std::uint8_t address) {
    return zemo::to_hex_string<std::uint8_t, 2>(address, 2, zemo::HexUpperDigits, "0x");
}

// The error flags of one status read, so that they all belong to the same moment. They are active
// low: a true member means that this error is absent.
struct Status {
    bool nRegErr;
    bool nAgsErr;
    bool nDelayErr;
    bool nScdErr;

    explicit Status(const Qz4::Registers& registers)
        : nRegErr(registers.getParameter(Q::nREGERR) != 0),
          nAgsErr(registers.getParameter(Q::nAGSERR) != 0),
          nDelayErr(registers.getParameter(Q::nDELAYERR) != 0),
          nScdErr(registers.getParameter(Q::nSCDERR) != 0) {}

    /// The slave refused the access (or never started it).
    bool refused() const { return !nRegErr && (!nAgsErr || !nDelayErr); }
    // Unlike refused(), this also counts a single-cycle data error and takes no account of
    // nRegErr.
    bool frameTrouble() const { return !nAgsErr || !nDelayErr || !nScdErr; }
};

}  // namespace

// ---- shared pieces ----

template <typename Failure>
void Qz4::waitOrFail(const Field& field, unsigned long long expected, std::uint32_t timeoutMs, Stop stop,
                     const Failure& failure) {
    // The failure to report is chosen by the caller; only the time-out of the wait is turned into
    // it, other exceptions pass through. On a time-out the chip is brought to rest as far as stop
    // asks, in the order AGS off, BREAK, INIT.
    try {
        waitForParameter(field, expected, timeoutMs, 0);
    } catch (const WaitForParameterTimeout&) {
        // Callers that pass Stop::Break have not switched AGS on, so there is nothing to switch
        // off for them.
        if (stop != Stop::Break) {
            writeParameter(Q::AGS, 0);
        }
        writeParameter(Q::BREAK, 1);
        // The INIT is started but not waited for here. The flag makes the next access look after
        // it through stopInitLeftRunning.
        if (stop == Stop::AgsBreakInit) {
            writeParameter(Q::INIT, 1);
            initLeftRunning_ = true;
        }
        // Failure is deduced from the argument, so the exception leaves with its concrete type and
        // handlers for, say, CommunicationFailed still match.
        throw failure;
    }
}

// Called at the start of slave accesses, commands and control frames. With the flag down it costs
// no exchange with the chip.
void Qz4::stopInitLeftRunning() {
    if (!initLeftRunning_) {
        return;
    }
    // A master busy with the INIT would drop the next instruction and then look done.
    if (readParameter(Q::INIT) != 0) {
        // The flag only tells that an INIT was started; the BREAK is sent just when the chip still
        // reports it running.
        writeParameter(Q::BREAK, 1);
    }
    // Cleared last: if the read or the BREAK above throws, the flag stays up and the next access
    // tries again.
    initLeftRunning_ = false;
}

// Collects the settings common to reads and writes in memory only. The caller adds REGVERS, INSTR
// and, where it is used, AGS, and sends the result.
Qz4::Registers Qz4::accessSettings(bool write, std::uint8_t slaveId, std::uint8_t address,
                                   std::size_t count) const {
    Registers settings;
    settings.setParameter(Q::WNR, write ? 1 : 0);
    settings.setParameter(Q::REGADR, address);
    // REGNUM holds the count less one, so 4 bytes give 3. A count of 0 would wrap around, which is
    // why callers must pass at least 1.
    settings.setParameter(Q::REGNUM, count - 1);
    settings.setParameter(Q::CTS, 1);
    settings.setParameter(Q::SLAVEID, slaveId);
    settings.setParameter(Q::EN_MO, 0);
    settings.setParameter(Q::FREQAGS, frameRateCode_);
    // Holding the CDM applies to writes alone; a read leaves HOLDCDM out of its settings.
    if (write && holdCdm_) {
        settings.setParameter(Q::HOLDCDM, 1);
    }
    return settings;
}

// All flags come from a single register read, so no flag can change between looking at one and the
// next.
Qz4::Registers Qz4::readStatus() {
    return controller_->readQz4Registers({kStatusRegister});
}

// ---- slave register writes ----

std::uint32_t Qz4::writeSlaveRegisters(unsigned char slaveId, unsigned char address,
                                       const std::vector<unsigned char>& bytes) {
    // Both argument checks come before the queue is touched, so a rejected call does not push a
    // queued access forward.
    checkSlaveAccess(slaveId, address);
    if (bytes.empty()) {
        throw std::invalid_argument("No register data to write");
    }
    // A queued access may be half sent over the same control channel, so the front one is run to
    // its end first. Entries behind it stay queued.
    completeAsynchronousControlCommunication();
    stopInitLeftRunning();
    if (bytes.size() <= REGNUM_MAX) {
        return writeSlaveRegisterPiece(slaveId, address, bytes);
    }
    std::uint32_t written = 0;
    // Longer data goes out in pieces the chip can take. With 2 * REGNUM_MAX + 5 bytes there are
    // three pieces, the last one of 5 bytes.
    for (std::size_t offset = 0; offset < bytes.size(); offset += REGNUM_MAX) {
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
        const std::vector<unsigned char> piece(
            first,
            first + static_cast<std::ptrdiff_t>(std::min<std::size_t>(REGNUM_MAX, bytes.size() - offset)));
        std::uint32_t count = 0;
        try {
            // The call comes back with at most REGNUM_MAX bytes, so it takes the direct path above
            // and recurses no further. It also checks the start address of the piece and lets
            // another queued access finish between two pieces.
            count = writeSlaveRegisters(slaveId, static_cast<std::uint8_t>(address + offset), piece);
        } catch (const biss::exception::RegisterAccessFailed&) {
            // A refusal of the first piece means nothing was written and is passed on. A later one
            // is reported as a short count, so the caller learns how far the write came. Other
            // exceptions are passed on from any piece.
            if (offset == 0) {
                throw;
            }
            return written;
        }
        written += count;
        // The slave stopped inside this piece; going on with the next would leave a gap of
        // unwritten registers.
        if (count < piece.size()) {
            break;
        }
    }
    return written;
}

void Qz4::writeSlaveRegistersViaReducedBissFrames(unsigned char slaveId, unsigned char address,
                                                  const std::vector<unsigned char>& bytes) {
    // Takes the same path as writeSlaveRegisters, with the same exceptions, but the count of
    // written bytes is dropped: a short write is not visible to this caller.
    writeSlaveRegisters(slaveId, address, bytes);
}

// Writes 1 to REGNUM_MAX bytes and returns how many the slave took. The data is loaded into the
// chip first, then the settings, then the instruction; at the end the chip's flags and its byte
// count decide between success, refusal and a broken exchange.
std::uint32_t Qz4::writeSlaveRegisterPiece(std::uint8_t slaveId, std::uint8_t address,
                                           const std::vector<unsigned char>& bytes) {
    const auto count = static_cast<std::uint32_t>(bytes.size());
    // Revisions up to 3 count as early. This matters only together with holdCdm_, in the choice of
    // path below.
    const bool early = readParameter(Q::REVISION) <= 3;
    Registers data;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        data.setRegisterValue(static_cast<std::uint8_t>(kDataBuffer + i), bytes[i]);
    }
    // The data buffer must be filled before the instruction is given, because the chip sends from
    // it on its own.
    controller_->writeQz4Registers(data);
    Registers settings = accessSettings(true, slaveId, address, bytes.size());
    Registers status;

    const bool bissB = registerProtocol_ == RegisterProtocol::BISS_B;
    if (kRvFamily || !bissB) {
        // In the RV family BiSS B takes this branch too, and only REGVERS tells the two protocols
        // apart.
        settings.setParameter(Q::REGVERS, bissB ? 0 : 1);
        controller_->writeQz4Registers(settings);
        if (kFrameByFrameWrites && early && holdCdm_) {
            // Early chips cannot hold the CDM in their own access: the frames go one by one.
            controller_->writeQz4Registers(settings);
            writeSlaveRegistersBitByBit(slaveId, address, bytes);
        } else {
            // The same settings are sent again, now with the instruction and AGS added; it is this
            // second write that starts the access.
            settings.setParameter(Q::INSTR, kInstrAccess);
            settings.setParameter(Q::AGS, 1);
            controller_->writeQz4Registers(settings);
            // The time limit grows with the data: 4 bytes allow the time of 14 * 4 + 19 = 75
            // frames. INSTR falling to 0 is awaited first, then REGEND, and a missing REGEND is
            // answered with an INIT as well.
            waitOrFail(Q::INSTR, 0, framesTimeoutMs(14 * count + 19), Stop::AgsBreak,
                       biss::exception::CommunicationFailed(kInstrTimeout));
            waitOrFail(Q::REGEND, 1, 100, Stop::AgsBreakInit,
                       biss::exception::CommunicationFailed(kRegendTimeout));
        }
        // The status is taken before AGS is switched off, so that the flags judged below are those
        // of this access.
        status = readStatus();
        writeParameter(Q::AGS, 0);
    } else {
        // BiSS B outside the RV family runs without AGS and without waiting for REGEND; INSTR
        // falling to 0 is its only sign of the end, and a time-out is reported as a slave that
        // does not react.
        settings.setParameter(Q::REGVERS, 0);
        controller_->writeQz4Registers(settings);
        settings.setParameter(Q::INSTR, kInstrAccess);
        controller_->writeQz4Registers(settings);
        waitOrFail(Q::INSTR, 0, framesTimeoutMs(14 * count + 19), Stop::Break,
                   biss::exception::RegisterCommunicationFailed(kBissBTimeout));
        status = readStatus();
    }

    // The count the chip reports is believed only once its flags show no error.
    const auto registerBytes = static_cast<std::uint32_t>(readParameter(Q::REGBYTES));
    const Status flags(status);
    // A register error together with an AGS or delay error counts as a refusal by the slave, which
    // the splitting loop in writeSlaveRegisters may turn into a short count. A register error
    // without them is a communication failure and ends the whole write.
    if (!flags.nRegErr) {
        // For BiSS B no refusal is told apart: a register error of either kind is a communication
        // failure.
        if (!kRvFamily && bissB) {
            throw biss::exception::RegisterCommunicationFailed();
        }
        if (flags.refused()) {
            throw biss::exception::RegisterAccessFailed("Write access fail to register address: " +
                                                        addressText(address));
        }
        throw biss::exception::RegisterCommunicationFailed();
    }
    // The register access itself shows no error here, but the frames around it did, so its result
    // is not used.
    if (flags.frameTrouble()) {
        throw biss::exception::CommunicationFailed();
    }
    // A byte count of 0 without error flags is taken as everything written, and a higher count is
    // capped. For 8 bytes, a report of 0 gives 8, 3 gives 3 and 12 gives 8.
    return registerBytes != 0 ? std::min(registerBytes, count) : count;
}

// Sends the access one control frame at a time, with the flow supplying the CDM bits. The CDS
// answers are not looked at, so this method does not notice a refusal; the caller judges the
// chip's flags afterwards.
void Qz4::writeSlaveRegistersBitByBit(std::uint8_t slaveId, std::uint8_t address,
                                      const std::vector<unsigned char>& bytes) {
    biss::WriteSlaveRegisterCommunicationFlow flow(slaveId, address, bytes);
    // The slaves take a start bit only after 14 frames with CDM 0.
    for (std::uint32_t k = 0; k < kLeadInFrames; ++k) {
        holdCdmControlFrame(false);
    }
    holdCdmControlFrame(flow.firstCdm());
    while (!flow.isComplete()) {
        // The order matters: the flow gives the CDM for this frame, the frame is sent, and
        // ignoreLastCds then moves the flow on, without which the loop would not come to its end.
        holdCdmControlFrame(flow.nextCdsIgnoredCdm());
        flow.ignoreLastCds();
    }
}

// Sends one frame with a fixed CDM and returns once the chip has taken it. A BREAK follows after
// success too; on a time-out waitOrFail has sent its own and thrown before that line.
void Qz4::holdCdmControlFrame(bool cdm) {
    writeParameter(Q::INSTR, cdm ? kInstrCdm1 : kInstrCdm0);
    waitOrFail(Q::INSTR, 0, 100, Stop::Break, biss::exception::CommunicationFailed(kInstrTimeout));
    writeParameter(Q::BREAK, 1);
}

// ---- slave register reads ----

std::vector<unsigned char> Qz4::readSlaveRegisters(unsigned char slaveId, unsigned char address,
                                                   unsigned char count) {
    checkSlaveAccess(slaveId, address);
    completeAsynchronousControlCommunication();
    stopInitLeftRunning();
    // A count of 0 asks for 128 registers, the whole address range from 0x00 to 0x7F.
    const std::uint32_t wanted = count == 0 ? 128 : count;
    if (wanted <= REGNUM_MAX) {
        return readSlaveRegisterPiece(slaveId, address, wanted);
    }
    std::vector<unsigned char> bytes;
    for (std::uint32_t offset = 0; offset < wanted; offset += REGNUM_MAX) {
        const std::uint32_t size = std::min<std::uint32_t>(REGNUM_MAX, wanted - offset);
        std::vector<unsigned char> piece;
        try {
            // The size passed on is at least 1 here, so it cannot be mistaken for the 0 that
            // stands for 128.
            piece = readSlaveRegisters(slaveId, static_cast<std::uint8_t>(address + offset),
                                       static_cast<std::uint8_t>(size));
        } catch (const biss::exception::RegisterAccessFailed&) {
            // As with writes, a refusal after the first piece ends the read with the bytes
            // gathered so far.
            if (offset == 0) {
                throw;
            }
            return bytes;
        }
        // An empty piece means that the exchange failed without a clear refusal. In a read of
        // several pieces this is an error and the earlier bytes are discarded, whereas a read of
        // one piece hands the empty result to its caller.
        if (piece.empty()) {
            throw biss::exception::RegisterCommunicationFailed();
        }
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        // After a short piece the next bytes would no longer follow on, and their position in the
        // result would not match their address.
        if (piece.size() < size) {
            break;
        }
    }
    return bytes;
}

// Reads 1 to REGNUM_MAX bytes: settings, instruction, wait, then the byte count and finally the
// data buffer. An empty result stands for a register error that is not a refusal.
std::vector<unsigned char> Qz4::readSlaveRegisterPiece(std::uint8_t slaveId, std::uint8_t address,
                                                       std::uint32_t count) {
    Registers settings = accessSettings(false, slaveId, address, count);
    Registers status;
    if (registerProtocol_ == RegisterProtocol::BISS_C) {
        settings.setParameter(Q::REGVERS, 1);
        controller_->writeQz4Registers(settings);
        settings.setParameter(Q::INSTR, kInstrAccess);
        settings.setParameter(Q::AGS, 1);
        controller_->writeQz4Registers(settings);
        // Outside the RV family a read is given more time than a write: 4 bytes allow 23 * 4 + 19
        // = 111 frames, against 75 in the RV family.
        const std::uint32_t instrTimeout = framesTimeoutMs((kRvFamily ? 14 : 23) * count + 19);
        waitOrFail(Q::INSTR, 0, instrTimeout, Stop::AgsBreakInit,
                   biss::exception::CommunicationFailed(kInstrTimeout));
        waitOrFail(Q::REGEND, 1, 100, Stop::AgsBreakInit,
                   biss::exception::CommunicationFailed(kRegendTimeout));
        status = readStatus();
        writeParameter(Q::AGS, 0);
    } else {
        settings.setParameter(Q::REGVERS, 0);
        controller_->writeQz4Registers(settings);
        settings.setParameter(Q::INSTR, kInstrAccess);
        controller_->writeQz4Registers(settings);
        // Both forms wait equally long; they differ only in the exception a time-out becomes.
        if (kRvFamily) {
            waitOrFail(Q::INSTR, 0, framesTimeoutMs(14 * count + 19), Stop::Break,
                       biss::exception::CommunicationFailed(kInstrTimeout));
        } else {
            waitOrFail(Q::INSTR, 0, framesTimeoutMs(14 * count + 19), Stop::Break,
                       biss::exception::RegisterCommunicationFailed(kBissBTimeout));
        }
        status = readStatus();
    }

    auto received = static_cast<std::uint32_t>(readParameter(Q::REGBYTES));
    // Unlike in a write, a count above 0 is accepted without looking at the flags, since bytes
    // that did arrive can be returned. The flags decide only when the chip reports none.
    if (received == 0) {
        const Status flags(status);
        if (!flags.nRegErr) {
            if (!kRvFamily && registerProtocol_ == RegisterProtocol::BISS_B) {
                return {};
            }
            if (flags.refused()) {
                throw biss::exception::RegisterAccessFailed("Read access fail to register address: " +
                                                            addressText(address));
            }
            return {};
        }
        if (flags.frameTrouble()) {
            throw biss::exception::CommunicationFailed();
        }
        // No bytes reported, yet no error either: all bytes asked for are taken as received.
        received = count;
    }
    // Never more bytes than asked for, whatever the chip reports.
    received = std::min(received, count);
    std::vector<std::uint8_t> addresses;
    // For 3 received bytes this asks for registers 0x80, 0x81 and 0x82.
    for (std::uint32_t i = 0; i < received; ++i) {
        addresses.push_back(static_cast<std::uint8_t>(kDataBuffer + i));
    }
    const Registers data = controller_->readQz4Registers(addresses);
    std::vector<unsigned char> bytes;
    for (const std::uint8_t a : addresses) {
        // The lookup goes by address because the answer may hold registers that were not asked
        // for; one missing from it is left out of the result.
        const auto found = data.find(a);
        if (found != data.end()) {
            bytes.push_back(found->second);
        }
    }
    return bytes;
}

// ---- commands ----

void Qz4::sendCommand(unsigned char ida, unsigned char command) {
    // Commands run from 0 to 3. The check stands before the queue is touched, as in the register
    // accesses.
    if (command > 3) {
        throw std::invalid_argument("Invalid BiSS command (is " + std::to_string(command) + ")");
    }
    completeAsynchronousControlCommunication();
    stopInitLeftRunning();
    Registers settings;
    settings.setParameter(Q::EN_MO, 0);
    settings.setParameter(Q::IDA_TEST, ida == 0 ? 1 : 0);
    settings.setParameter(Q::CMD, command);
    settings.setParameter(Q::REGVERS, registerProtocol_ == RegisterProtocol::BISS_B ? 0 : 1);
    settings.setParameter(Q::FREQAGS, frameRateCode_);
    // The chip sends IDS from its highest bit: the IDA goes out bit 0 first.
    settings.setParameter(Q::IDS, zemo::reverse<std::uint8_t, 8>(ida));
    // For ida 0x01 the settings now carry 0x80 in IDS. They are written once without the
    // instruction and then again with it, which starts the command.
    controller_->writeQz4Registers(settings);
    settings.setParameter(Q::INSTR, kInstrAccess);
    settings.setParameter(Q::AGS, 1);
    controller_->writeQz4Registers(settings);
    // A command has no data that would lengthen it, so both waits use a fixed limit.
    waitOrFail(Q::INSTR, 0, 100, Stop::AgsBreak, biss::exception::CommunicationFailed(kInstrTimeout));
    waitOrFail(Q::REGEND, 1, 100, Stop::AgsBreakInit, biss::exception::CommunicationFailed(kRegendTimeout));
    const Status flags(readStatus());
    writeParameter(Q::AGS, 0);
    // No refusal is singled out here as it is for registers: a register error is a communication
    // failure whatever the other flags say.
    if (!flags.nRegErr) {
        throw biss::exception::RegisterCommunicationFailed();
    }
    if (flags.frameTrouble()) {
        throw biss::exception::CommunicationFailed();
    }
}

void Qz4::sendCommandViaReducedBissFrames(unsigned char ida, unsigned char command) {
    // The same path as sendCommand, with the same waits and exceptions.
    sendCommand(ida, command);
}

// ---- the master's own registers ----

void Qz4::writeMasterRegister(unsigned char address, unsigned char value) {
    // Goes straight to the chip: neither the queued access nor an INIT left running is dealt with
    // first.
    Registers registers;
    registers.setRegisterValue(address, value);
    controller_->writeQz4Registers(registers);
}

void Qz4::writeMasterRegister(const std::map<unsigned char, unsigned char>& registers) {
    if (registers.empty()) {
        throw std::invalid_argument("No master registers to write");
    }
    Registers map;
    map.insert(registers.begin(), registers.end());
    controller_->writeQz4Registers(map);
}

unsigned char Qz4::readMasterRegister(unsigned char address) {
    // If the answer lacks the register, at() throws std::out_of_range instead of giving a made-up
    // value.
    return controller_->readQz4Registers({address}).at(address);
}

std::map<unsigned char, unsigned char> Qz4::readMasterRegister(unsigned char address, unsigned int count) {
    if (count > 128) {
        throw std::out_of_range("register count to height (is " + std::to_string(count) + ")");
    }
    if (count == 0) {
        throw std::invalid_argument("No master registers to read");
    }
    std::vector<std::uint8_t> addresses;
    for (unsigned int i = 0; i < count; ++i) {
        // Addresses wrap after 0xFF: start 0xFE with count 4 reads 0xFE, 0xFF, 0x00 and 0x01.
        addresses.push_back(static_cast<std::uint8_t>(address + i));
    }
    // The answer is handed on as it came, so it can also contain the status register that an
    // adapter adds of its own accord.
    const Registers registers = controller_->readQz4Registers(addresses);
    return registers.registers();
}

// ---- control frames and the asynchronous queue ----

bool Qz4::sendControlCommunication(bool cdmIfCdsLow, bool cdmIfCdsHigh) {
    // Sends exactly one control frame and returns the CDS bit received in it. The queue's counters
    // are left alone; whoever sends a frame for a queued flow must advance them.
    stopInitLeftRunning();
    writeParameter(Q::INSTR, instructionOf(cdmIfCdsLow, cdmIfCdsHigh));
    waitOrFail(Q::INSTR, 0, framesTimeoutMs(26), Stop::Break,
               biss::exception::CommunicationFailed(kInstrTimeout));
    // CDS1 is read only after INSTR has fallen to 0; earlier it could still be the bit of the
    // frame before.
    return readParameter(Q::CDS1) != 0;
}

void Qz4::startAsynchronousWriteSlaveRegisters(unsigned char slaveId, unsigned char address,
                                               std::vector<unsigned char> bytes,
                                               std::function<void(unsigned int)> done) {
    auto flow =
        std::make_shared<biss::WriteSlaveRegisterCommunicationFlow>(slaveId, address, std::move(bytes));
    // Only queues the write. The frames are sent later, by frameStepInstruction and frameStepAfter
    // or by completeAsynchronousControlCommunication. The callback gets the written count, and the
    // false marks an entry that withdrawQueuedReads must leave alone.
    queue_.push_back({flow,
                      [done = std::move(done)](Flow* finished) {
                          if (done) {
                              done(static_cast<biss::WriteSlaveRegisterCommunicationFlow*>(finished)
                                       ->getWriteRegisterCount());
                          }
                      },
                      false});
}

void Qz4::startAsynchronousReadSlaveRegisters(unsigned char slaveId, unsigned char address,
                                              unsigned char count,
                                              std::function<void(std::vector<unsigned char>)> done) {
    auto flow = std::make_shared<biss::ReadSlaveRegisterCommunicationFlow>(slaveId, address, count);
    // Whoever reads along the sensor frames waits for the newest read only. A read asked for
    // before (and asked again after a register access, a re-initialisation or a read that took
    // too many frames) is never waited for; on a link whose frames keep failing nothing advances
    // the queue, and such reads would pile up in it until the link came back.
    withdrawQueuedReads();
    // The cast in the callback is valid because the entry holds the very flow created above. The
    // true lets a later read request withdraw this one, in which case its callback is not called.
    queue_.push_back(
        {flow,
         [done = std::move(done)](Flow* finished) {
             if (done) {
                 done(static_cast<biss::ReadSlaveRegisterCommunicationFlow*>(finished)->getRegisterData());
             }
         },
         true});
}

// Takes the reads out and keeps the writes in their order: write, read, read becomes write. When a
// write is at the front, the two counters belong to it and stay as they are.
void Qz4::withdrawQueuedReads() {
    if (!queue_.empty() && queue_.front().read && flowFrames_ != 0) {
        // The front read is half sent: the next flow starts over with a full lead-in of frames
        // with CDM 0, which also ends the half-sent access in the slave. A read still in its
        // lead-in has sent nothing of its own: the read queued next goes on with that lead-in.
        flowFrames_ = 0;
        leadInFrames_ = 0;
    }
    std::erase_if(queue_, [](const QueueEntry& entry) { return entry.read; });
}

void Qz4::startAsynchronousSendCommand(unsigned char, unsigned char, std::function<void(unsigned short)>) {
    throw std::runtime_error("not implemented");
}

// Chooses the instruction for the next frame without changing anything. frameStepAfter must follow
// once for that frame, since it alone moves the counters and the flow on; asking twice in between
// gives the same answer.
std::uint8_t Qz4::frameStepInstruction() const {
    // A flow in its last CDM position only waits for its last CDS: the line carries CDM 0, and
    // the next flow starts after a lead-in of its own.
    if (queue_.empty() || queue_.front().flow->isLast()) {
        return kInstrCdm0;
    }
    const Flow& flow = *queue_.front().flow;
    if (flowFrames_ == 0) {
        // During the lead-in this is CDM 0, and once 14 lead-in frames have gone out it is the
        // flow's first CDM. Neither depends on the CDS, so both halves of the pair are equal.
        const bool cdm = leadInFrames_ >= kLeadInFrames && flow.firstCdm();
        return instructionOf(cdm, cdm);
    }
    const auto [low, high] = flow.nextCdsDependentCdm();
    return instructionOf(low, high);
}

void Qz4::frameStepAfter(const Registers& results) {
    // With nothing queued the counters do not move, so the lead-in of a later access starts from
    // its own first frame.
    if (queue_.empty()) {
        return;
    }
    Flow& flow = *queue_.front().flow;
    // While flowFrames_ is 0 the frame belonged to the lead-in or carried the first CDM, and its
    // CDS is no answer to the flow.
    if (flowFrames_ != 0) {
        try {
            flow.lastReceivedCds(results.getParameter(Q::CDS1) != 0);
        } catch (const std::exception&) {
            // The access failed: it leaves the queue without its callback, which would take what
            // it had gathered (no bytes, or fewer than asked) for what the slave holds.
            removeFrontEntry();
            return;
        }
    }
    // Calls 1 to 14 raise leadInFrames_ to 14. The 15th, for the frame with the first CDM, sets
    // flowFrames_ to 1, and from the 16th on the CDS goes to the flow.
    if (leadInFrames_ < kLeadInFrames) {
        ++leadInFrames_;
    } else {
        ++flowFrames_;
    }
    if (flow.isComplete()) {
        // The entry is gone after this, and flow may refer to a destroyed object, so nothing may
        // use it from here on.
        finishFrontEntry();
    }
}

// The queue must not be empty. Both counters describe the front entry, so they go back to 0 with
// it and the next one begins with a full lead-in.
Qz4::QueueEntry Qz4::removeFrontEntry() {
    QueueEntry entry = std::move(queue_.front());
    queue_.pop_front();
    flowFrames_ = 0;
    leadInFrames_ = 0;
    return entry;
}

void Qz4::finishFrontEntry() {
    // The entry leaves the queue before its callback runs, so the callback may queue a new access,
    // and a callback that throws does not leave a finished entry behind. The local copy keeps the
    // flow alive meanwhile.
    QueueEntry entry = removeFrontEntry();
    entry.done(entry.flow.get());
}

// Blocks until the front access is done, sending its remaining frames one by one. It picks up from
// the counters, so an access begun by the frame steps goes on where it stood. Later entries are
// not run.
void Qz4::completeAsynchronousControlCommunication() {
    if (queue_.empty()) {
        return;
    }
    Flow& flow = *queue_.front().flow;
    try {
        while (!flow.isComplete()) {
            bool low = false;
            bool high = false;
            if (flowFrames_ == 0) {
                // The same choice as in frameStepInstruction: CDM 0 during the lead-in, then the
                // first CDM, regardless of the CDS.
                low = high = leadInFrames_ >= kLeadInFrames && flow.firstCdm();
            } else {
                std::tie(low, high) = flow.nextCdsDependentCdm();
            }
            const bool cds = sendControlCommunication(low, high);
            if (flowFrames_ != 0) {
                flow.lastReceivedCds(cds);
            }
            // Counted only after the frame has been sent and its CDS accepted, in the same steps
            // as frameStepAfter.
            if (leadInFrames_ < kLeadInFrames) {
                ++leadInFrames_;
            } else {
                ++flowFrames_;
            }
        }
    } catch (const std::exception&) {
        // The access failed: it leaves the queue without its callback.
        removeFrontEntry();
        // A failure of the frames themselves ends here as well as one reported by the flow;
        // neither reaches the caller, whose own access then goes ahead.
        return;
    }
    // A separate try, because the entry has already left the queue when the callback throws; the
    // handler above would remove the next entry as well.
    try {
        finishFrontEntry();
    } catch (const std::exception&) {
        // A failing callback must not fail the access that completed the queue.
    }
}

void Qz4::terminateCurrentAsynchronousControlCommunication() {
    // Drops the front entry without calling its callback; the entries behind it stay.
    if (!queue_.empty()) {
        queue_.pop_front();
    }
    // Reset even for an empty queue, so that the next flow is sure to begin with its lead-in.
    flowFrames_ = 0;
    leadInFrames_ = 0;
}

void Qz4::terminateAsynchronousControlCommunication() {
    // Every entry goes, each without its callback.
    queue_.clear();
    flowFrames_ = 0;
    leadInFrames_ = 0;
}

}  // namespace biss::master
