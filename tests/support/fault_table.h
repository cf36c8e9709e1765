// The fault table of a chip library over the simulated adapters: each fault knob is turned on, a
// few exports run on an open handle, the knob is turned off, and the same handle must work again.
// Each row prints its result code, the library's last-error text and the call time (read by
// people, not asserted). A chip library gives its handle, its exports and its own codes for a
// failed USB link and for failed answers of the chip.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sim/control.h"
#include "support/sim_adapters.h"

namespace test_support::fault_table {

/// What an export gives while a fault is on, where that is fixed. A fault of a single call may
/// also be overcome within the export, giving success.
enum class Expect { UsbLink, ChipAnswers, Success, Any };

/// One fault: how to turn it on and off on each kind of adapter (null: the adapter has no such
/// fault), and whether the host selects the interface again after it (an adapter unplugged).
struct Fault {
    const char* name;
    void (*onZi3v)();
    void (*offZi3v)();
    void (*onQz4)();
    void (*offQz4)();
    Expect expect;
    bool reselect = false;
    /// The GX HID adapter's knobs (sim/hid), on sim_adapters::hidAdapter through sim_adapters::hid.
    void (*onHid)() = nullptr;
    void (*offHid)() = nullptr;
    /// A fault of the FTDI bridge itself (the ZI3V knobs), which a cable on the bridge's own SPI
    /// port meets as well; the others lie in the BiSS master, line or slave.
    bool bridge = false;
};

/// The links a fault table runs over: the three BiSS adapters, the GX HID adapter, and the FTDI
/// bridge driven as an SPI port (no BiSS master).
enum class Link { Zi3v, Qz4, Hid, BridgeSpi };

namespace detail {

constexpr std::uint32_t kFtIoError = 4;
constexpr std::uint32_t kFtDeviceNotFound = 2;
constexpr int kLibusbIo = -1;

inline void unplugBridge(unsigned times) {
    for (const char* call :
         {"FT_Write", "FT_Read", "FT_GetQueueStatus", "FT_Purge", "FT_SetTimeouts", "FT_GetStatus"}) {
        sim_ftdi_fail_call(call, 0, times, kFtDeviceNotFound);
    }
}

inline void nothing() {}

inline void hidFault(int fault, int count) {
    sim_adapters::hid.fault(sim_adapters::hidAdapter, fault, count);
}

}  // namespace detail

inline const std::vector<Fault>& faults() {
    using detail::nothing;
    using sim_adapters::usbAdapter;
    static const std::vector<Fault> all{
        {"lost answers", [] { sim_ftdi_drop_answers(1); }, [] { sim_ftdi_drop_answers(0); },
         [] { sim_usb_drop_answers(usbAdapter, 1000); }, [] { sim_usb_drop_answers(usbAdapter, 0); },
         Expect::ChipAnswers, false, [] { detail::hidFault(SIM_HID_FAULT_NO_REPLY, -1); },
         [] { detail::hidFault(SIM_HID_FAULT_NO_REPLY, 0); }, true},
        {"one write fails", [] { sim_ftdi_fail_call("FT_Write", 0, 1, detail::kFtIoError); }, nothing,
         [] { sim_usb_fail_out(usbAdapter, detail::kLibusbIo, 1); }, nothing, Expect::UsbLink, false,
         [] { detail::hidFault(SIM_HID_FAULT_FAILING_WRITE, 1); }, nothing, true},
        {"one read fails", [] { sim_ftdi_fail_call("FT_Read", 0, 1, detail::kFtIoError); }, nothing,
         [] { sim_usb_fail_in(usbAdapter, detail::kLibusbIo, 1); }, nothing, Expect::UsbLink, false,
         [] { detail::hidFault(SIM_HID_FAULT_FAILING_READ, 1); }, nothing, true},
        {"one queue status fails", [] { sim_ftdi_fail_call("FT_GetQueueStatus", 0, 1, detail::kFtIoError); },
         nothing, nullptr, nullptr, Expect::UsbLink, false, nullptr, nullptr, true},
        {"short write", [] { sim_ftdi_short_write(0, 1, 2); }, nothing,
         [] { sim_usb_short_out(usbAdapter, 1); }, nothing, Expect::Any, false,
         [] { detail::hidFault(SIM_HID_FAULT_SHORT_WRITE, 1); }, nothing, true},
        // Every read hands out one byte, fewer than the bridge reported waiting.
        {"short reads", [] { sim_ftdi_short_read(0, 1000000, 1); }, [] { sim_ftdi_short_read(0, 0, 0); },
         nullptr, nullptr, Expect::UsbLink, false, nullptr, nullptr, true},
        {"corrupt answers", nullptr, nullptr,
         [] {
             const std::uint8_t junk[] = {0x03, 0x00, 0x15, 0x19, 0x41, 0x00,
                                          0xF0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
             sim_usb_inject_in(usbAdapter, junk, sizeof junk);
         },
         nothing, Expect::Any, false, [] { detail::hidFault(SIM_HID_FAULT_WRONG_MARKER, 1); }, nothing},
        // Faults of the HID adapter's report exchange alone: a short input report, the reply to
        // the report before (its sequence byte), a reply that comes after the read's time-out
        // and waits in the input queue, and a report the adapter sends unasked.
        {"short answer", nullptr, nullptr, nullptr, nullptr, Expect::UsbLink, false,
         [] { sim_adapters::hid.replyLength(sim_adapters::hidAdapter, 40, 1); }, nothing},
        {"stale answer", nullptr, nullptr, nullptr, nullptr, Expect::UsbLink, false,
         [] { detail::hidFault(SIM_HID_FAULT_LATE_REPLY, 1); }, nothing},
        {"late answer", nullptr, nullptr, nullptr, nullptr, Expect::UsbLink, false,
         [] { detail::hidFault(SIM_HID_FAULT_DELAYED_REPLY, 1); }, nothing},
        {"unasked report", nullptr, nullptr, nullptr, nullptr, Expect::UsbLink, false,
         [] {
             const std::uint8_t noise[16] = {0xFF, 0xFF, 0xFF, 0xFF};
             sim_adapters::hid.inject(sim_adapters::hidAdapter, noise, sizeof noise);
         },
         nothing},
        {"fragmented answers", nullptr, nullptr, [] { sim_usb_fragment_in(usbAdapter, 3); },
         [] { sim_usb_fragment_in(usbAdapter, 0); }, Expect::Success},
        {"hung master", [] { sim_qz3_set_hang(1); }, [] { sim_qz3_set_hang(0); },
         [] { sim_qz4_set_hang(usbAdapter, 1); }, [] { sim_qz4_set_hang(usbAdapter, 0); }, Expect::Any},
        {"stuck line", [] { sim_qz3_set_line_stuck(1); }, [] { sim_qz3_set_line_stuck(0); }, nullptr, nullptr,
         Expect::Any},
        {"CRC errors", [] { sim_biss_set_read_crc_fault(0, 0); }, [] { sim_biss_set_read_crc_fault(0, -1); },
         [] { sim_biss_set_read_crc_fault(0, 0); }, [] { sim_biss_set_read_crc_fault(0, -1); }, Expect::Any},
        {"busy slave", [] { sim_biss_set_busy_frames(0, 2000); }, [] { sim_biss_set_busy_frames(0, 0); },
         [] { sim_biss_set_busy_frames(0, 2000); }, [] { sim_biss_set_busy_frames(0, 0); }, Expect::Any},
        {"slave gone", [] { sim_biss_set_absent(0, 1); }, [] { sim_biss_set_absent(0, 0); },
         [] { sim_biss_set_absent(0, 1); }, [] { sim_biss_set_absent(0, 0); }, Expect::Any},
        {"disconnect", [] { detail::unplugBridge(1000000); }, [] { detail::unplugBridge(0); },
         [] { sim_usb_unplug(usbAdapter); }, [] { sim_usb_plug(usbAdapter); }, Expect::UsbLink, true,
         [] { sim_adapters::hid.unplug(sim_adapters::hidAdapter); },
         [] { sim_adapters::hid.plug(sim_adapters::hidAdapter); }, true},
    };
    return all;
}

/// An export tried under each fault.
struct Export {
    const char* name;
    std::function<int()> call;
    /// The export sets the master's registers up before it asks the chip, and fails when they do
    /// not answer: answers that do not come are missed there first, which the BiSS layer reports as
    /// a failed USB link.
    bool mastersFirst = false;
};

/// A chip library's handle, opened and selected on the adapter under test.
struct Chip {
    std::vector<Export> exports;  ///< the first one also checks the handle after every fault
    std::function<int()> select;  ///< selects the adapter again
    std::function<std::string()> lastText;
    int usbLinkCode;
    int chipAnswersCode;
    /// Whether a result counts as working (some reads also succeed with a notice).
    std::function<bool(int)> works = [](int code) { return code == 0; };
    /// Rows known to give another code or to leave the handle failing, not yet mended: printed,
    /// not checked, and the adapter is selected again after them.
    std::function<bool(const std::string& fault, const std::string& exportName)> open =
        [](const std::string&, const std::string&) { return false; };
};

/// Runs every fault the link has against every export of the chip, printing the link's name.
inline void run(const char* linkName, Link link, const Chip& chip) {
    const auto timed = [&chip](const Export& e, std::string& text, double& seconds) {
        const auto start = std::chrono::steady_clock::now();
        const int code = e.call();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        text = code != 0 ? chip.lastText() : std::string();
        return code;
    };
    for (const Fault& fault : faults()) {
        const bool zi3v = link == Link::Zi3v || (link == Link::BridgeSpi && fault.bridge);
        auto on = fault.onHid;
        auto off = fault.offHid;
        if (zi3v) {
            on = fault.onZi3v;
            off = fault.offZi3v;
        } else if (link == Link::Qz4) {
            on = fault.onQz4;
            off = fault.offQz4;
        } else if (link != Link::Hid) {
            on = nullptr;
        }
        if (on == nullptr) {
            continue;
        }
        for (const Export& e : chip.exports) {
            SCOPED_TRACE(std::string(fault.name) + " / " + e.name);
            std::string text;
            double seconds = 0;
            on();
            const int code = timed(e, text, seconds);
            off();
            const bool known = chip.open(fault.name, e.name);
            std::printf("%-5s | %-22s | %-12s | %3d | %6.3f s | %s%s\n", linkName, fault.name, e.name, code,
                        seconds, text.c_str(), known ? " (open)" : "");
            if (known) {
                ASSERT_EQ(chip.select(), 0) << chip.lastText();
                ASSERT_TRUE(chip.works(chip.exports.front().call())) << chip.lastText();
                continue;
            }
            if (code != 0) {
                switch (fault.expect) {
                    case Expect::UsbLink:
                        EXPECT_EQ(code, chip.usbLinkCode) << text;
                        break;
                    case Expect::ChipAnswers:
                        EXPECT_EQ(code, e.mastersFirst ? chip.usbLinkCode : chip.chipAnswersCode) << text;
                        break;
                    case Expect::Success:
                        ADD_FAILURE() << code << " " << text;
                        break;
                    case Expect::Any:
                        break;
                }
            }
            if (fault.reselect) {
                ASSERT_EQ(chip.select(), 0) << chip.lastText();
            }
            const int after = timed(e, text, seconds);
            EXPECT_TRUE(chip.works(after)) << "after the fault: " << after << " " << text;
            EXPECT_TRUE(chip.works(chip.exports.front().call()));
        }
    }
}

/// Runs every fault a simulated BiSS adapter has against every export of the chip.
inline void run(const SimAdapter& adapter, const Chip& chip) {
    run(adapter.name, adapter.prepare == kZi3v.prepare ? Link::Zi3v : Link::Qz4, chip);
}

}  // namespace test_support::fault_table
