// The simulated QZ3 BiSS master chip as an SPI device: its register space, its SPI frames
// (0x02 write, 0x03 read, 0x05 status, 0x07 instruction), its instructions and the BiSS frames it
// runs on the simulated BiSS bus.
//
// Time is bus time: the bridge reports every clocked command, and a frame or access that the
// chip runs ends once enough bus time has passed. Nothing here reads the host clock; the host's
// own waits reach the chip through `advance` (from the host's test clock, or from the bridge when
// it follows the host clock between transfers).
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "sim/biss/bus.h"

namespace sim::qz3 {

/// Register addresses of the chip.
namespace reg {
constexpr std::uint8_t kScdFirst = 0x00;       // 0x00-0x17: single-cycle data of channels 1 to 3
constexpr std::uint8_t kRdataFirst = 0x80;     // 0x80-0x9F: register-data buffer
constexpr std::uint8_t kChannelConfig = 0xC0;  // 0xC0-0xCB: four registers per channel
constexpr std::uint8_t kRegAddress = 0xE2;     // WNR (7), REGADR (6:0)
constexpr std::uint8_t kRegCount = 0xE3;       // REGNUM (4:0)
constexpr std::uint8_t kRegSlave = 0xE5;       // REGVERS (6), SLAVEID (5:3)
constexpr std::uint8_t kClocks = 0xE6;         // FREQR (7:5), FREQS (4:0)
constexpr std::uint8_t kFrameRate = 0xE8;      // FREQAGS
constexpr std::uint8_t kRevision = 0xEA;
constexpr std::uint8_t kVersion = 0xEB;
constexpr std::uint8_t kProtocol = 0xED;   // SELSSI1 (1), BISSMOD1 (0)
constexpr std::uint8_t kStatus = 0xF0;     // nERR, nWDERR, -, nSENSERR, nREGERR, REGEND, -, EOT
constexpr std::uint8_t kValid = 0xF1;      // SVALID3 (5), SVALID2 (3), SVALID1 (1)
constexpr std::uint8_t kRegStatus = 0xF3;  // CDMTIMEOUT (7), REG (6), REGBYTES (4:0)
constexpr std::uint8_t kInstruction =
    0xF4;                             // BREAK, UCREADSENS, SWRAMBANK, INIT, REGCMD, GETSENS0, GETSENS1, AGS
constexpr std::uint8_t kLine = 0xF5;  // MAVS (5), MAFS (4)
constexpr std::uint8_t kSlaveLine = 0xF8;  // SL1 (0)
}  // namespace reg

namespace instr {
constexpr std::uint8_t kBreak = 0x80;
constexpr std::uint8_t kSwRamBank = 0x20;
constexpr std::uint8_t kInit = 0x10;
constexpr std::uint8_t kRegCmd = 0x08;
constexpr std::uint8_t kGetSens0 = 0x04;
constexpr std::uint8_t kGetSens1 = 0x02;
constexpr std::uint8_t kAgs = 0x01;
}  // namespace instr

class Chip {
public:
    static constexpr std::uint8_t kDefaultVersion = 0x11;
    static constexpr std::uint8_t kDefaultRevision = 0x02;

    explicit Chip(sim::biss::Bus& bus);

    // ---- the SPI side, in bus order ----
    void select(bool selected);
    std::uint8_t exchange(std::uint8_t mosi);
    /// Bus time passed (whether or not the chip is selected).
    void clocked(std::uint64_t clocks, double hertz);
    /// Time passing without bus traffic (the host waiting between transfers).
    void advance(double seconds);

    // ---- control ----
    /// Power-on state: registers 0, no instruction running, EOT set, bus time 0.
    void reset();
    void setIdentity(std::uint8_t version, std::uint8_t revision);
    /// A register as a read frame would return it now.
    std::uint8_t peek(std::uint8_t address);
    /// While set, no frame, initialisation or register access ever ends (only BREAK stops them).
    void setHang(bool hang) { hang_ = hang; }
    /// A slave holding its line low: frames do not end and SL1 reads 0 until the MA line has
    /// been forced through one reduced frame.
    void setLineStuck(bool stuck) { lineStuck_ = stuck; }
    /// A damaged register: the bits of `mask` read as those of `level`, whatever was written.
    void setStuckBits(std::uint8_t address, std::uint8_t mask, std::uint8_t level);

    std::uint64_t frameCount() const { return frames_; }
    std::uint64_t reducedFrameCount() const { return reducedFrames_; }
    /// The CDM of the last BiSS frame the chip ran.
    bool lastCdm() const { return lastCdm_; }
    double now() const { return now_; }

private:
    enum class JobKind { Frame, AutoFrame, Init, RegisterAccess };
    struct Job {
        explicit Job(JobKind k) : kind(k) {}
        JobKind kind;
        bool cdmIfCdsLow = false;
        bool cdmIfCdsHigh = false;
        double start = 0.0;
        double end = 0.0;
    };

    void writeRegister(std::uint8_t address, std::uint8_t value);
    std::uint8_t readRegister(std::uint8_t address);
    std::uint8_t registerValue(std::uint8_t address);
    void instruction(std::uint8_t value);
    void forceLine(std::uint8_t value);

    /// Ends what has run its time and starts what is waiting, up to the current bus time.
    void settle();
    void startNext(double at);
    void startFrame(Job job, double at);
    void finishFrame();
    void runRegisterAccess();
    void finish(const Job& job);
    void stopAll();

    double masterClock() const;
    double frameRate() const;
    double frameDuration() const;
    bool anySlavePresent() const;

    sim::biss::Bus& bus_;
    std::array<std::uint8_t, 256> ram_{};
    std::array<std::uint8_t, 256> stuckMask_{};
    std::array<std::uint8_t, 256> stuckLevel_{};
    std::uint8_t version_ = kDefaultVersion;
    std::uint8_t revision_ = kDefaultRevision;

    // SPI frame decoding.
    bool selected_ = false;
    unsigned byteIndex_ = 0;
    std::uint8_t opcode_ = 0;
    std::uint8_t address_ = 0;

    // Instructions and their state; the slaves' answers in the frame that runs or ran last.
    std::optional<Job> running_;
    std::vector<Job> pending_;
    sim::biss::FrameResult frame_;
    bool ags_ = false;
    bool swRamBank_ = false;
    double nextAutoFrame_ = 0.0;

    // Status.
    bool eot_ = true;
    bool nSensErr_ = true;
    bool nRegErr_ = true;
    bool nWdErr_ = true;
    std::uint8_t valid_ = 0;
    bool cds_ = false;
    std::uint8_t regBytes_ = 0;
    bool newData_ = false;

    // MA line forcing: level changes while forced, clock pulses seen, level after the pulses.
    bool maLevel_ = true;
    unsigned maPulses_ = 0;
    std::optional<bool> maHold_;

    bool hang_ = false;
    bool lineStuck_ = false;
    double now_ = 0.0;
    std::uint64_t frames_ = 0;
    std::uint64_t reducedFrames_ = 0;
    bool lastCdm_ = false;
};

}  // namespace sim::qz3
