// A GX chip object's way over a BiSS master: register bytes of one slave, the word window
// (registers 0x5C..0x5F), the access byte (register 0x61 = word 0x42), the link set-up for the
// three link modes with the QZ3 master set-up, and the per-slave records of slave detection.
//
// Every function answers a GX result code: a BiSS status goes through `convertBissStatus`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "library/common/biss_calls.h"
#include "library/common/link_codes.h"
#include "library/common/setup_calls.h"
#include "library/gx_family/gx_data_class.h"

namespace gx {

/// How the master's frames are set up.
enum LinkMode : int {
    kLinkRegisters = 0,  // register access in the control bits of BiSS-C frames
    kLinkPositions = 1,  // single-cycle data of the chip
    kLinkSsi = 2,        // register writes to a chip that is still in SSI mode
};

/// The access code a GX chip expects in word 0x42 before it takes register writes.
inline constexpr std::uint32_t kAccessCode = 0x5A;
/// Word 0x42 travels as the single byte of BiSS register 0x61.
inline constexpr std::uint32_t kAccessWord = 0x42;

/// CRC polynomials of the GX chips' single-cycle data, with their top bit.
inline constexpr std::uint32_t kCrc6 = 0x43;
inline constexpr std::uint32_t kCrc16 = 0x190D9;

/// BiSS register addresses of a GX chip.
namespace reg {
inline constexpr std::uint32_t kBank = 0x40;
inline constexpr std::uint32_t kIdentity = 0x48;  // id low, id high, revision low, revision high
inline constexpr std::uint32_t kWindowAddressLow = 0x5C;
inline constexpr std::uint32_t kWindowAddressHigh = 0x5D;
inline constexpr std::uint32_t kWindowDataLow = 0x5E;
inline constexpr std::uint32_t kWindowDataHigh = 0x5F;
inline constexpr std::uint32_t kAccess = 0x61;
inline constexpr std::uint32_t kCommandAnswer = 0x76;
inline constexpr std::uint32_t kCommand = 0x77;
}  // namespace reg

/// Frame set-up of one data channel.
struct ChannelFrame {
    std::uint32_t polynomial = 0;
    std::uint32_t inverted = 0;
    std::uint32_t length = 64;
    bool operator==(const ChannelFrame&) const = default;
};

/// What slave detection learnt of the slaves on the line, indexes 0..7 (the frames of the chips it
/// found are kept with every other word of theirs that shapes a frame, gx::FrameRecords).
struct SlaveRecords {
    std::array<std::uint8_t, 8> enableMarker{};  // the access code once word 0x42 holds it
    std::array<std::uint8_t, 8> chipFlag{};      // 1: the slave answered as a chip of the family
    std::array<std::uint8_t, 8> missing{};       // 1: the last count did not find the slave there
    bool counted = false;                        // a count was made on the adapter the handle is on

    /// A chip of the family that the last count found at slave k.
    bool foundChip(std::uint32_t k) const {
        return k < chipFlag.size() && chipFlag[k] != 0 && missing[k] == 0;
    }
};

/// The data channel of slave k among n slaves (channel 0 while none are counted).
inline std::uint32_t channelOf(std::uint32_t slaveCount, std::uint32_t slave) {
    return slaveCount == 0 ? 0 : slaveCount - 1 - slave;
}

/// Whether the value a host gives configuration value `index` is one the BiSS masters take, at the
/// indices behind a link set-up, alike in GX29 and GX39: 5 and 6 the clock codes in BiSS and SSI
/// mode, 7 the frame-rate code, 8 the clock enable. Any value at the other indices.
inline bool linkConfigTaken(std::uint32_t index, std::uint32_t value) {
    constexpr std::uint32_t kBissClock = 5, kSsiClock = 6, kFrameRate = 7, kClockEnable = 8;
    switch (index) {
        case kBissClock:
        case kSsiClock:
            return chip_library::link_codes::clockCode(value);
        case kFrameRate:
            return chip_library::link_codes::frameRateCode(value);
        case kClockEnable:
            return chip_library::link_codes::clockEnableValue(value);
        default:
            return true;
    }
}

/// Everything one link set-up reads.
struct LinkSettings {
    int mode = kLinkRegisters;
    bool ssi = false;                 // the chip is in SSI mode
    std::uint32_t clockBiss = 0;      // communication parameter 4 in BiSS mode
    std::uint32_t clockSsi = 0;       // communication parameter 4 in SSI mode
    std::uint32_t frameRate = 0;      // communication parameter 6
    std::uint32_t clockEnable = 0;    // communication parameter 3
    std::uint32_t masterVersion = 0;  // QZ3 master set-up
    std::uint32_t masterRevision = 0;
    bool interfaceSelected = false;  // the interface recorded when the set-up started
    std::uint32_t slaveCount = 0;
    std::uint32_t slaveIndex = 0;
    /// Position frames: the frame of each slave's data channel, by slave id.
    std::array<ChannelFrame, 8> frames{};
};

class BissLink {
public:
    /// `calls` and `handle` belong to the chip object and outlive the link.
    BissLink(chip_library::BissCalls* calls, const int& handle) : calls_(calls), handle_(handle) {}

    // ---- Register bytes of one slave (register protocol 0) -------------------------------------
    int writeByte(std::uint32_t slave, std::uint32_t address, std::uint32_t value);
    /// Writes `count` bytes (one per element) to consecutive registers in one transfer.
    int writeBytes(std::uint32_t slave, std::uint32_t address, std::uint32_t count,
                   const std::uint32_t* values);
    /// Reads `count` bytes (one per element) into `values`.
    int readBytes(std::uint32_t slave, std::uint32_t address, std::uint32_t count, std::uint32_t* values);

    // ---- The word window ----------------------------------------------------------------------
    /// 0x5C, 0x5D := the address, 0x5E, 0x5F := the value; one byte per transfer, the first
    /// failure returned.
    int writeWindow(std::uint32_t slave, std::uint32_t address, std::uint16_t value);
    /// 0x5C := the address low byte, 0x5D := its high byte when `sendHigh`, then two bytes from
    /// 0x5E; `value` is written only on success.
    int readWindow(std::uint32_t slave, std::uint32_t address, bool sendHigh, std::uint16_t* value);
    /// Word 0x42: register 0x61 := the value's low byte.
    int writeAccess(std::uint32_t slave, std::uint16_t value);
    /// Word 0x42: one byte from register 0x61, high byte 0.
    int readAccess(std::uint32_t slave, std::uint16_t* value);

    // ---- Link set-up -----------------------------------------------------------------------------
    /// Sets the master up for one link mode; the first failing status, mapped. The register-access
    /// and SSI-write frames leave no data channel beyond the register-access frame's three carrying
    /// data, whatever set-up the master held before (a position set-up of a longer line, or one
    /// made for another master).
    int configure(const LinkSettings& settings);
    /// Whether the master holds a set-up of the settings' mode and, for position frames, the frame
    /// of every channel as the settings give it: the last set-up, written to the master whole. A
    /// set-up that failed does not count, nor a position set-up that wrote neither the master
    /// registers nor the master parameters (no interface recorded yet) or whose master registers
    /// did not answer.
    bool holds(const LinkSettings& settings) const;
    /// Forgets the set-up the master holds: a setting it was made with has changed (clock, frame
    /// rate, interface, the chip's mode), or a position read on it failed, so the next set-up is
    /// made whole.
    void forget() { held_.reset(); }

private:
    void setChannel(chip_library::SetupCalls& setup, std::uint32_t channel, const ChannelFrame& frame,
                    bool startValue);

    /// What the set-up the master holds was made for.
    struct HeldSetUp {
        int mode = kLinkRegisters;
        std::array<ChannelFrame, 8> channels{};  // position frames only, by data channel
        bool operator==(const HeldSetUp&) const = default;
    };
    static HeldSetUp heldSetUpOf(const LinkSettings& settings);

    chip_library::BissCalls* calls_;
    const int& handle_;
    std::optional<HeldSetUp> held_;
};

/// A chip object's link set-up: nothing is sent while the master holds `settings`. A
/// re-configuration marked pending in the data class (a changed setting) first forgets what the
/// master holds. The link mode and the pending mark are kept in the chip data's internal values,
/// where the chip object's design has them: the mark stays set while the master does not hold the
/// set-up, so that the next transfer makes it again.
template <typename Data>
int setUpLink(BissLink& link, Data& data, int mode, const LinkSettings& settings) {
    if (data.internal(kReconfigurationPending) != 0) {
        link.forget();
    }
    if (link.holds(settings)) {
        return kOk;
    }
    data.SetInternalValue(kLinkModeApplied, mode);
    const int result = link.configure(settings);
    data.SetInternalValue(kReconfigurationPending, link.holds(settings) ? 0 : 1);
    return result;
}

}  // namespace gx
