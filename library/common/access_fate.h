// What the status of a register access of a slave says about where the access went: through, no
// good answer on a link that works, refused before anything was sent, or lost on the way. One
// table for the six chip libraries, by the status ids of the BiSS layer (`BissCalls`), the same
// over the ZI3V, the RU4Z and the VO5Z.
//
// How each adapter's driver reports an access:
// - An access that gets no good answer: the master runs the whole access and reports that no slave
//   answered it as it should: no start bit in the control bits within the wait of the emulation
//   (ZI3V's QZ3), no register bytes with the slave error flags (the QZ4 of the RU4Z and VO5Z). The
//   BiSS layer gives 24 (no register bytes came, "register communication failed") or 14 (the
//   access was rejected: no byte of a write was taken, or the master's error flags for a read).
//   The master cannot tell why: no chip at that position, a chip busy for longer than the wait, a
//   header the line corrupted (no slave takes it), a corrupted answer or echo, a write taken in part
//   all give the same. So 14 and 24 never say that a write did not land, only that no good answer
//   came. A sensor frame, or the start of the communication (InitBissComm), that no slave answers
//   with a start bit gives 13: the line gave no good answer, on an adapter that works; a register
//   access never gives it.
// - A USB transfer that fails (a write to the adapter, or the read of its answer): the adapter
//   driver raises the failure at once and the access ends there; the BiSS layer gives 8. An answer
//   the adapter does not send in time (the FTDI bridge's wait for response data, libusb's transfer
//   time-out), a wait for the master that runs out (INSTR or REGEND not reset) and an answer the
//   driver cannot parse give 15. A lost transfer never gives 14 or 24: each of those needs the
//   master's report of a finished access, which a lost transfer never delivers. (The ZI3V's status
//   polling absorbs a lost read of a poll: the access then goes through with 0.)
// - The BiSS layer refuses some calls before anything is sent (no adapter selected, a slave id,
//   address or count out of range, an invalid handle): 1, 4, 5, 6, 7 and 16.
// Any other status (out of memory, a frame rate the master cannot keep, ...) is taken as a lost
// transfer: the access may have reached the chip.
#pragma once

namespace chip_library {

/// Where one register access of a slave went, by the status the BiSS layer gave for it.
enum class AccessFate {
    /// Status 0: the access went through.
    done,
    /// The adapter and its master ran the access and no good answer came: no chip at that
    /// position, a busy chip, a corrupted header, answer or echo. A write may or may not have
    /// landed; a count takes the position as the end of its line.
    noGoodAnswer,
    /// The BiSS layer refused the call before anything was sent; nothing reached the link.
    notSent,
    /// A USB transfer, the adapter or the master failed during the access: it may or may not have
    /// reached the chip, and says nothing about whether a chip is there.
    transferFailed,
};

/// The fate of a slave register access that gave the BiSS status `status`.
constexpr AccessFate accessFate(int status) {
    switch (status) {
        case 0:
            return AccessFate::done;
        case 13:  // no start bit from the line (a frame, the start of the communication)
        case 14:  // the access rejected: no byte taken as it should be
        case 24:  // no register bytes: no good answer
            return AccessFate::noGoodAnswer;
        case 1:   // invalid handle
        case 4:   // no interface selected
        case 5:   // register protocol or slave id out of range, a null pointer
        case 6:   // register address out of range
        case 7:   // value out of range
        case 16:  // register count out of range
            return AccessFate::notSent;
        default:
            return AccessFate::transferFailed;
    }
}

}  // namespace chip_library
