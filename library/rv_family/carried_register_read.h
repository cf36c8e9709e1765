// The register read that an RV-family sensor read carries in the control bits of the following
// BiSS frames (BISS_ReadSCD with mode 1), and what each sensor frame does with it.
//
// The value arrives some frames later, when the host may address another slave already; the
// image then stands for that slave and must not take a value of the one before. Such a value is
// dropped, and the same register is asked of the addressed slave with the next frame: a chip's
// cycle of registers moves on only past a register whose value was stored. RV16, RV8 and RV
// differ only in their cycle, in how a value goes into their image, and in whether the frames
// are BiSS (which re-ask) or SSI (which carry no control bits).
#pragma once

#include <cstdint>
#include <optional>

#include "library/common/biss_calls.h"

namespace chip_library {

/// The read-along state a chip object keeps: 1 when the coming sensor frame asks for a register,
/// the register it asks for, and the frames read since a read was last asked again or completed.
struct ReadAlongState {
    std::uint32_t& request;
    std::uint32_t& address;
    std::uint32_t& frames;
};

/// One sensor frame just read with BISS_ReadSCD.
struct ReadAlongFrame {
    std::uint32_t addressed;  ///< the slave the host addresses
    bool read;                ///< the frame read succeeded
    bool done;                ///< the carried read completed with it
    bool biss;                ///< BiSS frames; SSI frames carry no register read
};

class CarriedRegisterRead {
public:
    /// Frames read without a completed carried read, past which the read is asked again.
    static constexpr std::uint32_t kPatience = 100;

    /// A read of register `address` asked of slave `slave`; it replaces one asked before, which
    /// the master withdraws.
    void asked(std::uint32_t slave, std::uint32_t address) {
        pending_ = true;
        slave_ = slave;
        address_ = address;
    }

    /// After `frame`: a completed value read from the addressed slave is fetched from the link
    /// (`biss`, `handle`) and stored with `store(register, value)`, and `state.address` moves on
    /// to `next(state.address)`; a completed value of another slave is dropped and the address
    /// stays, so the same register is asked of the addressed slave. BiSS frames then ask again
    /// (`state.request` 1), also when no read has completed for more than kPatience frames.
    template <class Next, class Store>
    void frameRead(const ReadAlongFrame& frame, const ReadAlongState& state, BissCalls& biss, int handle,
                   Next next, Store store) {
        state.request = 0;
        ++state.frames;
        if (frame.biss && !frame.done && state.frames > kPatience) {
            state.request = 1;
            state.frames = 0;
            return;
        }
        if (!frame.done || !frame.read) {
            return;
        }
        if (const std::optional<std::uint32_t> address = completed(frame.addressed)) {
            std::uint32_t value = 0;
            biss.GetComParam(handle, biss_id::kRegisterValue, &value);
            store(*address, value);
            state.address = next(state.address);
        }
        if (frame.biss) {
            state.request = 1;
            state.frames = 0;
        }
    }

private:
    /// The register a completed read belongs to in the image of slave `addressed`, or none when it
    /// was asked of another slave (or nothing was asked). The read is over either way.
    std::optional<std::uint32_t> completed(std::uint32_t addressed) {
        const bool belongs = pending_ && slave_ == addressed;
        pending_ = false;
        return belongs ? std::optional<std::uint32_t>(address_) : std::nullopt;
    }

    bool pending_ = false;
    std::uint32_t slave_ = 0;
    std::uint32_t address_ = 0;
};

}  // namespace chip_library
