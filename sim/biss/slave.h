// A simulated BiSS C slave: control communication in the CDM/CDS bits and single-cycle data.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "sim/biss/personality.h"
#include "sim/biss/register_file.h"
#include "sim/biss/single_cycle_data.h"

namespace sim::biss {

/// Misbehaviour to inject. Byte indexes count the bytes of one access from 0.
struct SlaveFaults {
    static constexpr std::uint32_t kNever = std::numeric_limits<std::uint32_t>::max();

    /// Frames the slave stays busy before the start bit of each byte (kNever: never starts).
    std::uint32_t busyFrames = 0;
    /// Flip the last CRC bit of this byte of a read.
    std::optional<std::uint32_t> flipReadCrcOfByte;
    /// Flip the last CRC bit of every byte read from this register address.
    std::optional<std::uint8_t> flipReadCrcAtAddress;
    /// Answer the inverse of the read bit (frame 17) or of the write bit (frame 18).
    bool invertReadBitEcho = false;
    bool invertWriteBitEcho = false;
    /// Flip one echo of a written byte: byte index, echo 0 to 11 (data bits 7..0, CRC bits 3..0).
    struct EchoFault {
        std::uint32_t byte;
        std::uint32_t echo;
    };
    std::optional<EchoFault> flipWriteEcho;
    /// End every access with the stop bit after this many bytes.
    std::optional<std::uint32_t> stopAfterBytes;
    /// Take a header that selects this slave as corrupted on the line: the slave stays idle, as
    /// every slave does on a header whose CRC fails.
    bool corruptHeader = false;
    /// Leave the line from the header of an access that selects this slave until the next access
    /// starts: no answer, no single-cycle data (a chip gone for a moment; with a window).
    bool vanish = false;
    /// The register accesses that select this slave to which the faults above apply, counted from 0
    /// when the window was set: `count` of them from access `first` (kNever: every one from it
    /// on). Without a window the faults apply to every access.
    struct Window {
        std::uint32_t first;
        std::uint32_t count;
    };
    std::optional<Window> window;
    /// A chip that stops answering for good: from access `from` on, counted as the window counts
    /// them (from when the window was last set, or from power-up without one), the slave never
    /// starts a byte (busy) or leaves the line as `vanish` does (`gone`), whatever the window; the
    /// faults above still apply to the accesses before it.
    struct Lasting {
        std::uint32_t from;
        bool gone;
    };
    std::optional<Lasting> lasting;
};

/// One register access whose header selected the slave, as the access log keeps it.
struct LoggedAccess {
    enum class Kind : std::uint8_t { read, write, dropped };
    /// A read, a write, or dropped: the header taken as corrupted, the slave gone from the line,
    /// or read and write bit alike.
    Kind kind;
    std::uint8_t address;
};

/// One slave on the bus, at a fixed id (its chain position, 0 to 7).
///
/// The slave follows the master's CDM bits: after at least 14 frames with CDM 0 a CDM 1 is a
/// start bit; then CTS, slave id, address and header CRC (register access) or IDA, command and
/// CRC (command). It answers its IDL bit in frame id + 1, echoes the read and write bits, holds
/// its start bit back for the busy frames, sends read bytes MSB first with their CRC-4, echoes
/// written bits one frame later and stops after a byte when the master sends CDM 0 in the frame
/// after it (or when it decides to stop itself). 14 frames with CDM 0 end any access.
class Slave {
public:
    explicit Slave(std::uint8_t id);

    std::uint8_t id() const { return id_; }

    RegisterFile& registers() { return registers_; }
    const RegisterFile& registers() const { return registers_; }

    void setPersonality(std::unique_ptr<Personality> personality);
    Personality* personality() const { return personality_.get(); }

    void setScdFormat(const ScdFormat& format);
    const ScdFormat& scdFormat() const { return format_; }
    void setPosition(std::uint64_t position) { position_ = position; }
    std::uint64_t position() const { return position_; }
    /// Active error and warning (sent as nE = 0, nW = 0).
    void setStatus(bool error, bool warning);
    /// The field sent after the status bits when the format has one.
    void setAdditional(std::uint64_t additional) { additional_ = additional; }

    SlaveFaults& faults() { return faults_; }
    /// Sets the fault window (`SlaveFaults::window`, none with nullopt): its accesses are counted
    /// from now.
    void setFaultWindow(std::optional<SlaveFaults::Window> window);
    /// Whether the slave is off the line for the access that runs (`SlaveFaults::vanish`).
    bool vanished() const { return vanished_; }
    /// An absent slave is not on the line at all. Becoming absent forgets any running access.
    void setAbsent(bool absent);
    bool absent() const { return absent_; }

    /// Commands that selected this slave, and the last one.
    std::uint32_t commandCount() const { return commandCount_; }
    std::uint8_t lastCommand() const { return lastCommand_; }
    /// Register reads that selected this slave (its id in the header, read bit 1 and write bit 0),
    /// and the address the last one started at.
    std::uint32_t readCount() const { return readCount_; }
    std::uint8_t lastReadAddress() const { return lastReadAddress_; }
    /// The register accesses that selected this slave since the log was cleared, in order (the
    /// first 2^20 of them).
    const std::vector<LoggedAccess>& accessLog() const { return log_; }
    void clearAccessLog() { log_.clear(); }

    /// First half of a frame: the CDS bit and the single-cycle data the slave sends.
    bool beginFrame();
    ScdWord singleCycleData() const;
    /// Second half: the CDM bit the master sent at the end of the frame.
    void endFrame(bool cdm);

private:
    enum class Phase { Idle, Header, ByteWait, ByteBody, Decision, CommandAnswer };

    void toIdle();
    void decodeHeader();
    void startByte();
    void finishByte(bool ok);
    /// Logs a register access that selected this slave and decides whether the faults apply to it.
    void selectedBy(std::uint8_t address);

    std::uint8_t id_;
    RegisterFile registers_;
    std::unique_ptr<Personality> personality_;
    ScdFormat format_;
    std::uint64_t position_ = 0;
    bool error_ = false;
    bool warning_ = false;
    std::uint64_t additional_ = 0;
    SlaveFaults faults_;
    bool absent_ = false;
    std::uint32_t commandCount_ = 0;
    std::uint8_t lastCommand_ = 0;
    std::uint32_t readCount_ = 0;
    std::uint8_t lastReadAddress_ = 0;
    std::vector<LoggedAccess> log_;
    /// Accesses that selected this slave since the fault window was set.
    std::uint32_t windowAccesses_ = 0;
    /// Whether the injected faults apply to the access that runs.
    bool faulted_ = true;
    /// Whether the access that runs meets the lasting fault (`SlaveFaults::lasting`).
    bool lasted_ = false;
    bool vanished_ = false;

    // Control communication.
    Phase phase_ = Phase::Idle;
    std::uint32_t zeroFrames_ = 0;  // consecutive frames with CDM 0
    std::uint32_t frame_ = 0;       // frames since the start bit (header and command answer)
    bool previousCdm_ = false;
    std::uint16_t header_ = 0;  // the 15 header bits, first received highest
    bool write_ = false;
    bool selected_ = false;
    std::uint8_t ida_ = 0;
    std::uint8_t address_ = 0;     // register of the current byte
    std::uint32_t byteIndex_ = 0;  // byte of the current access
    std::uint32_t busyLeft_ = 0;
    std::uint32_t bodyFrame_ = 0;  // 1 to 12 after the start bit
    std::uint16_t shift_ = 0;      // read: data and CRC to send; write: bits received
    bool stop_ = false;
};

/// CRC-4 of control communication (x^4 + x + 1, start 0, sent inverted) over `length` bits sent MSB first.
std::uint8_t controlCrc(std::uint32_t bits, std::uint32_t length);

}  // namespace sim::biss
