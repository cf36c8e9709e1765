// USB transfers of a simulated BiSS adapter that fail and move nothing: one of them, for the tables
// that lose each transfer of an operation in turn, or every one from some transfer on, as on an
// adapter pulled out. The adapters' counters tell how many transfers a call makes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/control.h"
#include "support/sim_adapters.h"

namespace test_support {

/// The USB transfers of one direction: writes (FT_Write of the ZI3V's bridge, OUT transfers of the
/// RU4Z or VO5Z) or reads of answers (FT_Read, IN transfers).
enum class UsbDirection { kWrite, kRead };

namespace lost_transfers {

/// The I/O errors a lost transfer gives: FT_IO_ERROR of the D2XX library, LIBUSB_ERROR_IO.
inline constexpr std::uint32_t kFtIoError = 4;
inline constexpr int kLibusbIo = -1;

/// What a table loses: `count` transfers from transfer `first` (from 0, counted from now), every
/// one from it on with `kOnward`; `first` -1 lets every transfer pass again.
inline constexpr int kOnward = -1;

/// Transfers of `direction` of the simulated FTDI bridge (the ZI3V's, or the one under NL's SPI
/// cable) fail from transfer `first` on: `count` of them, or every one with `kOnward`.
inline void bridge(UsbDirection direction, int first, int count) {
    const unsigned times = first < 0 ? 0 : count == kOnward ? 0xFFFFFFFFu : static_cast<unsigned>(count);
    sim_ftdi_fail_call(direction == UsbDirection::kWrite ? "FT_Write" : "FT_Read",
                       first < 0 ? 0 : static_cast<unsigned>(first), times, kFtIoError);
}

/// The same for the RU4Z or VO5Z prepared last. What the adapter had to send when a read fails
/// waits for the next read.
inline void qz4(UsbDirection direction, int first, int count) {
    const bool write = direction == UsbDirection::kWrite;
    const int usb = sim_adapters::usbAdapter;
    const bool onward = count == kOnward;
    std::vector<int> codes(first < 0 ? 0 : static_cast<std::size_t>(first + (onward ? 0 : count)), 0);
    if (first >= 0 && !onward) {
        std::fill(codes.begin() + first, codes.end(), kLibusbIo);
    }
    (write ? sim_usb_out_sequence : sim_usb_in_sequence)(usb, codes.data(), codes.size());
    if (onward || first < 0) {
        (write ? sim_usb_fail_out : sim_usb_fail_in)(usb, kLibusbIo, first >= 0 ? -1 : 0);
    }
}

inline void of(const SimAdapter& adapter, UsbDirection direction, int first, int count) {
    if (adapter.prepare == kZi3v.prepare) {
        bridge(direction, first, count);
    } else {
        qz4(direction, first, count);
    }
}

}  // namespace lost_transfers

/// Makes transfer `index` of `direction` (from 0, counted from now) of the adapter fail and move
/// nothing; on the RU4Z and VO5Z those of the adapter prepared last. `index` -1 lets every transfer
/// pass again.
inline void loseTransfer(const SimAdapter& adapter, UsbDirection direction, int index) {
    lost_transfers::of(adapter, direction, index, 1);
}

/// Makes `count` consecutive transfers of `direction` of the adapter fail and move nothing, from
/// transfer `first` on (counted from now): a burst of losses, the transfers after it taken again.
inline void loseTransfers(const SimAdapter& adapter, UsbDirection direction, int first, int count) {
    lost_transfers::of(adapter, direction, first, count);
}

/// Makes every transfer of `direction` of the adapter from transfer `first` on (counted from now)
/// fail and move nothing, until -1 lets them pass again.
inline void loseTransfersFrom(const SimAdapter& adapter, UsbDirection direction, int first) {
    lost_transfers::of(adapter, direction, first, lost_transfers::kOnward);
}

/// Makes write `index` (from 0, counted from now) of the adapter fail and move nothing
/// (`loseTransfer`). `index` -1 lets every write pass.
inline void loseWrite(const SimAdapter& adapter, int index) {
    loseTransfer(adapter, UsbDirection::kWrite, index);
}

/// Makes every write of the adapter from write `first` on fail (`loseTransfersFrom`); -1 lets them
/// pass again.
inline void loseWritesFrom(const SimAdapter& adapter, int first) {
    loseTransfersFrom(adapter, UsbDirection::kWrite, first);
}

/// Makes every FT_Write of the simulated FTDI bridge from write `first` on fail, whatever sits
/// behind it (the ZI3V's QZ3, or NL's chip on its SPI cable); -1 lets them pass again.
inline void loseBridgeWritesFrom(int first) {
    lost_transfers::bridge(UsbDirection::kWrite, first, lost_transfers::kOnward);
}

/// The transfers of `direction` of the adapter since its counters were last cleared.
inline int transfers(const SimAdapter& adapter, UsbDirection direction) {
    if (direction == UsbDirection::kWrite) {
        return static_cast<int>(adapter.traffic().writes);
    }
    if (adapter.prepare == kZi3v.prepare) {
        sim_ftdi_counters c{};
        sim_ftdi_get_counters(&c);
        return static_cast<int>(c.reads);
    }
    sim_usb_counters c{};
    sim_usb_get_counters(&c);
    return static_cast<int>(c.in_transfers);
}

/// The transfers of `direction` the adapter was asked for since its counters were last cleared,
/// the lost ones among them: a table tells by it that a loss it set up was reached.
inline int attempts(const SimAdapter& adapter, UsbDirection direction) {
    if (adapter.prepare != kZi3v.prepare) {
        return transfers(adapter, direction);  // the RU4Z's and VO5Z's counters count every one
    }
    std::string log(sim_ftdi_call_log(nullptr, 0), '\0');
    sim_ftdi_call_log(log.data(), log.size() + 1);
    const std::string_view name = direction == UsbDirection::kWrite ? "FT_Write" : "FT_Read";
    int calls = 0;
    for (std::size_t at = log.find(name); at != std::string::npos; at = log.find(name, at + name.size())) {
        ++calls;
    }
    return calls;
}

/// Clears the adapter's counters and its log of writes: the writes from now on are numbered from 0.
inline void clearWriteLog(const SimAdapter& adapter) {
    adapter.clearCounters();
    if (adapter.prepare != kZi3v.prepare) {
        sim_usb_clear_requests(sim_adapters::usbAdapter);
    }
}

/// The master registers that write `index` (since clearWriteLog) reached, in order: the QZ3's of an
/// FT_Write of the ZI3V, the QZ4's of an OUT transfer of the RU4Z or VO5Z.
inline std::vector<std::uint8_t> writeRegisters(const SimAdapter& adapter, int index) {
    const auto at = static_cast<std::size_t>(index);
    const bool zi3v = adapter.prepare == kZi3v.prepare;
    const std::size_t count = zi3v ? sim_qz3_write_registers(at, nullptr, 0)
                                   : sim_usb_request_registers(sim_adapters::usbAdapter, at, nullptr, 0);
    std::vector<std::uint8_t> registers(count);
    if (zi3v) {
        sim_qz3_write_registers(at, registers.data(), count);
    } else {
        sim_usb_request_registers(sim_adapters::usbAdapter, at, registers.data(), count);
    }
    return registers;
}

}  // namespace test_support
