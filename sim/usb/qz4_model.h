// The simulated QZ4 BiSS master chip behind a simulated RU4Z/VO5Z adapter: its register map,
// the instruction register (BREAK, INIT, single control frames, automatic frames), the
// register-access and command engine, and the eight single-cycle data channels, all running on
// the simulated BiSS bus.
//
// Time: the chip has no clock of its own. A started instruction runs to its end at once, unless
// a knob keeps it running for some reads of the instruction register (or for ever); automatic
// frames run one per cycle of a multi-cycle read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/biss/bus.h"
#include "usb/qz4_chip.h"

namespace sim::usb {

/// Register addresses and bits of the chip.
namespace qz4reg {
constexpr std::uint8_t kScdata = 0x00;         // 0x00-0x3F: eight bytes per data channel
constexpr std::uint8_t kRdata = 0x80;          // 0x80-0xBF: bytes of a register access; 0x80 is IDS
constexpr std::uint8_t kChannelConfig = 0xC0;  // 0xC0-0xDF: four registers per data channel
constexpr std::uint8_t kRegAddress = 0xE2;     // WNR (7), REGADR (6:0)
constexpr std::uint8_t kRegCount = 0xE3;       // REGNUM (5:0)
constexpr std::uint8_t kRegControl =
    0xE5;  // CTS (7), REGVERS (6), SLAVEID (5:3) or CMD (5:4), IDA_TEST (3), EN_MO (1), HOLDCDM (0)
constexpr std::uint8_t kClocks = 0xE6;     // FREQR (7:5), FREQS (4:0)
constexpr std::uint8_t kFrameRate = 0xE8;  // FREQAGS
constexpr std::uint8_t kMoBusy = 0xE9;
constexpr std::uint8_t kRevision = 0xEA;
constexpr std::uint8_t kVersion = 0xEB;
constexpr std::uint8_t kProtocol = 0xED;     // CFGCH2 (3:2), CFGCH1 (1:0)
constexpr std::uint8_t kActuators = 0xEF;    // ACTnSENS: bit n - 1 for data channel n
constexpr std::uint8_t kStatus = 0xF0;       // nERR, nAGSERR, nDELAYERR, nSCDERR, nREGERR, REGEND, -, EOT
constexpr std::uint8_t kValid14 = 0xF1;      // SVALID1-4 in bits 1, 3, 5, 7
constexpr std::uint8_t kValid58 = 0xF2;      // SVALID5-8
constexpr std::uint8_t kRegStatus = 0xF3;    // CDMTIMEOUT (7), CDSSEL (6), REGBYTES (5:0)
constexpr std::uint8_t kInstruction = 0xF4;  // BREAK, HOLDBANK, SWBANK, INIT, INSTR (3:1), AGS
constexpr std::uint8_t kSlaveLines = 0xF8;   // CDS2 (3), SL2 (2), CDS1 (1), SL1 (0)
constexpr std::uint8_t kBankFails = 0xFB;

constexpr std::uint8_t kNErr = 0x80;
constexpr std::uint8_t kNAgsErr = 0x40;
constexpr std::uint8_t kNDelayErr = 0x20;
constexpr std::uint8_t kNScdErr = 0x10;
constexpr std::uint8_t kNRegErr = 0x08;
constexpr std::uint8_t kRegEnd = 0x04;
constexpr std::uint8_t kEot = 0x01;
/// The four active-low error flags that a finished job reports.
constexpr std::uint8_t kErrorFlags = kNAgsErr | kNDelayErr | kNScdErr | kNRegErr;

constexpr std::uint8_t kBreak = 0x80;
constexpr std::uint8_t kInit = 0x10;
constexpr std::uint8_t kInstrMask = 0x0E;
constexpr std::uint8_t kAgs = 0x01;
}  // namespace qz4reg

class SIM_USB_API Qz4Model : public Qz4Chip {
public:
    static constexpr std::uint8_t kDefaultVersion = 0x01;
    static constexpr std::uint8_t kDefaultRevision = 0x04;
    /// Frames the engine waits for a slave's start bit before it gives the access up.
    static constexpr std::uint32_t kStartBitFrames = 20;

    struct Counters {
        std::uint64_t frames = 0;           // every frame on the bus
        std::uint64_t singleFrames = 0;     // INSTR 1 to 3
        std::uint64_t automaticFrames = 0;  // AGS, one per cycle
        std::uint64_t inits = 0;
        std::uint64_t breaks = 0;
        std::uint64_t registerAccesses = 0;  // INSTR 4 with CTS 1
        std::uint64_t commands = 0;          // INSTR 4 with CTS 0
    };

    explicit Qz4Model(sim::biss::Bus& bus = sim::biss::defaultBus());

    std::uint8_t readRegister(std::uint8_t address) override;
    void writeRegister(std::uint8_t address, std::uint8_t value) override;
    /// One automatic frame while AGS is on.
    void runCycle() override;

    // ---- control ----
    void setIdentity(std::uint8_t version, std::uint8_t revision);
    /// Line delay that INIT measures, in quarter clock periods (reported in register 0x00).
    void setLineDelay(std::uint8_t quarterClocks) { lineDelay_ = quarterClocks; }
    /// A started INIT or INSTR stays running until the instruction register has been read this
    /// many times (the adapter's read-back of a write counts); 0: it ends at once.
    void setBusyReads(std::uint32_t reads) { busyReads_ = reads; }
    /// While set, a started INIT or INSTR never ends but by BREAK; once cleared, a job still
    /// running ends at the next read of the instruction register.
    void setHang(bool hang) { hang_ = hang; }
    /// The next `jobs` finished jobs (INIT, frames, accesses, commands, automatic frames) report
    /// the active-low error flags in `flags` (bits of register 0xF0) as 0.
    void forceErrors(std::uint8_t flags, std::uint32_t jobs);
    /// A damaged register: the bits of `mask` read as those of `level`, whatever was written.
    void setStuckBits(std::uint8_t address, std::uint8_t mask, std::uint8_t level);

    const Counters& counters() const { return counters_; }
    void clearCounters() { counters_ = Counters{}; }
    /// The CDM bits ("0"/"1") of the frames of the last finished job, lead-in included.
    const std::string& cdmTrace() const { return cdmTrace_; }

private:
    enum class Job { None, Init, Frame, Access };

    void writeInstruction(std::uint8_t value);
    void start(Job job, std::uint8_t instr);
    void complete();
    void finish(std::uint8_t flags, bool registerEnd);

    /// One frame with the CDM chosen by the CDS of the same frame; returns the CDS.
    bool controlFrame(bool cdmIfCdsLow, bool cdmIfCdsHigh);
    /// The same with the slaves' single-cycle data.
    sim::biss::FrameResult dataFrame(bool cdmIfCdsLow, bool cdmIfCdsHigh);
    void sent(bool cdm);
    /// 14 frames with CDM 0, which end any control communication of the slaves.
    void leadIn();
    /// The lead-in, the start bit, the 11 header bits (CTS first) and their CRC; returns the
    /// slaves' identification bits (bit k: the CDS of header frame k, k < 9).
    std::uint32_t sendHeader(std::uint32_t header);

    std::uint8_t runInit();
    std::uint8_t runSingleFrame(std::uint8_t instr);
    std::uint8_t runRegisterAccess();
    std::uint8_t runCommand();
    /// Puts a frame's single-cycle data into the channel registers; returns the error flags.
    std::uint8_t takeSingleCycleData(const sim::biss::FrameResult& frame);
    /// Whether a frame of this many bits fits into the programmed frame period.
    bool fitsFramePeriod(std::uint32_t lineBits) const;

    sim::biss::Bus& bus_;
    std::array<std::uint8_t, 256> registers_{};
    std::array<std::uint8_t, 256> stuckMask_{};
    std::array<std::uint8_t, 256> stuckLevel_{};
    std::uint8_t instructionBits_ = 0;  // HOLDBANK, SWBANK and AGS as last written

    Job job_ = Job::None;
    std::uint8_t jobInstr_ = 0;
    std::uint32_t readsLeft_ = 0;

    std::uint8_t lineDelay_ = 0;
    std::uint32_t busyReads_ = 0;
    bool hang_ = false;
    std::uint8_t forcedFlags_ = 0;
    std::uint32_t forcedJobs_ = 0;
    Counters counters_;
    std::string cdmTrace_;
};

}  // namespace sim::usb
