// The RV16 library over each simulated adapter under one fault at a time: each knob is turned
// on, a few exports run on the open handle, the knob is turned off, and the same handle must work
// again. Each row prints its result code, the text RV16_GetLastError gives, and the longest call
// time (read by people, not asserted).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "rv16_api.h"
#include "sim/control.h"
#include "support/sim_adapters.h"

namespace {

using test_support::Rv16Api;
using test_support::SimAdapter;
using test_support::sim_adapters::usbAdapter;

Rv16Api& api() {
    static Rv16Api loaded(E2E_LIBRARY);
    return loaded;
}

bool isZi3v(const SimAdapter& adapter) {
    return adapter.interfaceNumber == 4;
}

constexpr std::uint32_t kFtIoError = 4;
constexpr std::uint32_t kFtDeviceNotFound = 2;
constexpr int kLibusbIo = -1;
constexpr int kLibusbNoDevice = -4;

const char* const kBridgeCalls[] = {"FT_Write", "FT_Read",        "FT_GetQueueStatus",
                                    "FT_Purge", "FT_SetTimeouts", "FT_GetStatus"};

void unplugBridge(unsigned times) {
    for (const char* call : kBridgeCalls) {
        sim_ftdi_fail_call(call, 0, times, kFtDeviceNotFound);
    }
}

/// One fault: how to turn it on and off on each kind of adapter (null: the adapter has no such
/// fault), the code an export gives under it where that is fixed (-1: not fixed; a fault of a
/// single call may also be overcome within the export, giving 0), and whether the host selects
/// the interface again after it (an adapter that was unplugged).
struct Fault {
    const char* name;
    void (*onZi3v)();
    void (*offZi3v)();
    void (*onQz4)();
    void (*offQz4)();
    int code;
    bool reselect = false;
};

void nothing() {}

const Fault kFaults[] = {
    {"lost answers", [] { sim_ftdi_drop_answers(1); }, [] { sim_ftdi_drop_answers(0); },
     [] { sim_usb_drop_answers(usbAdapter, 1000); }, [] { sim_usb_drop_answers(usbAdapter, 0); },
     eRV16_COMM_FAILED},
    {"one write fails", [] { sim_ftdi_fail_call("FT_Write", 0, 1, kFtIoError); }, nothing,
     [] { sim_usb_fail_out(usbAdapter, kLibusbIo, 1); }, nothing, eRV16_USB_ERROR},
    {"one read fails", [] { sim_ftdi_fail_call("FT_Read", 0, 1, kFtIoError); }, nothing,
     [] { sim_usb_fail_in(usbAdapter, kLibusbIo, 1); }, nothing, eRV16_USB_ERROR},
    {"one queue status fails", [] { sim_ftdi_fail_call("FT_GetQueueStatus", 0, 1, kFtIoError); }, nothing,
     nullptr, nullptr, eRV16_USB_ERROR},
    {"short write", [] { sim_ftdi_short_write(0, 1, 2); }, nothing, [] { sim_usb_short_out(usbAdapter, 1); },
     nothing, -1},
    {"corrupt answers", nullptr, nullptr,
     [] {
         const std::uint8_t junk[] = {0x03, 0x00, 0x15, 0x19, 0x41, 0x00, 0xF0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
         sim_usb_inject_in(usbAdapter, junk, sizeof junk);
     },
     nothing, -1},
    {"fragmented answers", nullptr, nullptr, [] { sim_usb_fragment_in(usbAdapter, 3); },
     [] { sim_usb_fragment_in(usbAdapter, 0); }, 0},
    {"hung master", [] { sim_qz3_set_hang(1); }, [] { sim_qz3_set_hang(0); },
     [] { sim_qz4_set_hang(usbAdapter, 1); }, [] { sim_qz4_set_hang(usbAdapter, 0); }, -1},
    {"stuck line", [] { sim_qz3_set_line_stuck(1); }, [] { sim_qz3_set_line_stuck(0); }, nullptr, nullptr,
     -1},
    {"CRC errors", [] { sim_biss_set_read_crc_fault(0, 0); }, [] { sim_biss_set_read_crc_fault(0, -1); },
     [] { sim_biss_set_read_crc_fault(0, 0); }, [] { sim_biss_set_read_crc_fault(0, -1); }, -1},
    {"busy slave", [] { sim_biss_set_busy_frames(0, 2000); }, [] { sim_biss_set_busy_frames(0, 0); },
     [] { sim_biss_set_busy_frames(0, 2000); }, [] { sim_biss_set_busy_frames(0, 0); }, -1},
    {"slave gone", [] { sim_biss_set_absent(0, 1); }, [] { sim_biss_set_absent(0, 0); },
     [] { sim_biss_set_absent(0, 1); }, [] { sim_biss_set_absent(0, 0); }, -1},
    {"disconnect", [] { unplugBridge(1000000); }, [] { unplugBridge(0); }, [] { sim_usb_unplug(usbAdapter); },
     [] { sim_usb_plug(usbAdapter); }, eRV16_USB_ERROR, true},
};

struct Outcome {
    int code = 0;
    std::string text;
    double seconds = 0;
};

class Rv16FaultTable : public ::testing::TestWithParam<SimAdapter> {
protected:
    void SetUp() override {
        sim_biss_reset();
        GetParam().prepare();
        ASSERT_EQ(sim_rv16_attach(0), 0);
        ASSERT_EQ(rv.RV16_Open(&h), 0);
        select();
    }
    void TearDown() override {
        EXPECT_EQ(rv.RV16_Close(h), 0);
        sim_biss_reset();
    }
    void select() {
        ASSERT_EQ(rv.RV16_SetInterface(h, interfaceId(), ""), 0) << lastText();
        ASSERT_EQ(rv.RV16_ReadParams(h), 0) << lastText();
    }
    RV16_InterfaceEnum interfaceId() const { return test_support::rv16Interface(GetParam()); }
    std::string lastText() {
        RV16_ErrorEnum code{};
        RV16_ErrorTypeEnum type{};
        char text[RV16_ERROR_TEXT_SIZE] = {};
        rv.RV16_GetLastError(h, &code, &type, text);
        return text;
    }

    /// The exports each fault is tried with.
    struct Export {
        const char* name;
        int (*call)(Rv16Api& rv, int h);
    };
    static constexpr std::array<Export, 3> kExports{{
        {"ReadParams", [](Rv16Api& rv, int h) { return rv.RV16_ReadParams(h); }},
        {"ReadRegister",
         [](Rv16Api& rv, int h) {
             std::uint32_t count = 4;
             std::array<std::uint32_t, 4> values{};
             return rv.RV16_ReadRegister(h, 0, &count, values.data());
         }},
        {"ReadSens",
         [](Rv16Api& rv, int h) {
             std::array<std::uint32_t, RV16_MAX_SLAVES> positions{}, errors{}, warnings{};
             std::uint32_t status = 0, ports = 0, gain = 0;
             return rv.RV16_ReadSens(h, positions.data(), errors.data(), warnings.data(), &status, &ports,
                                     &gain);
         }},
    }};

    Outcome run(const Export& e) {
        const auto start = std::chrono::steady_clock::now();
        Outcome outcome;
        outcome.code = e.call(rv, h);
        outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (outcome.code != 0) {
            outcome.text = lastText();
        }
        return outcome;
    }

    Rv16Api& rv = api();
    int h = 0;
};

TEST_P(Rv16FaultTable, EachFaultGivesItsCodeAndTheSameHandleWorksOnceItIsCleared) {
    const bool zi3v = isZi3v(GetParam());
    for (const Fault& fault : kFaults) {
        const auto on = zi3v ? fault.onZi3v : fault.onQz4;
        const auto off = zi3v ? fault.offZi3v : fault.offQz4;
        if (on == nullptr) {
            continue;
        }
        for (const Export& e : kExports) {
            SCOPED_TRACE(std::string(fault.name) + " / " + e.name);
            on();
            const Outcome faulted = run(e);
            off();
            std::printf("%-5s | %-22s | %-12s | %3d | %6.3f s | %s\n", GetParam().name, fault.name, e.name,
                        faulted.code, faulted.seconds, faulted.text.c_str());
            if (fault.code >= 0 && faulted.code != 0) {
                EXPECT_EQ(faulted.code, fault.code) << faulted.text;
            }
            if (fault.reselect) {
                ASSERT_EQ(rv.RV16_SetInterface(h, interfaceId(), ""), 0) << lastText();
            }
            const Outcome after = run(e);
            EXPECT_EQ(after.code, 0) << "after the fault: " << after.text;
            EXPECT_EQ(run(kExports[0]).code, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Adapters, Rv16FaultTable, ::testing::ValuesIn(test_support::kSimAdapters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
