// The RU4Z/VO5Z controller against the simulated adapter (sim/usb), through the real libusb
// binding: every request below crosses the binding and the simulated USB stack. Built for both
// forms of the controller: the canonical one and the RV-family one (BISS_RV_FAMILY), which
// checks only the interface count and always uses interrupt transfers.
#include "adapter/biss/master/qz4/ru4z_usb_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/communication_exceptions.h"
#include "sim/control_usb.h"
#include "support/fake_time_source.h"
#include "usb/qz4_chip.h"

namespace {

using biss::master::controller::Ru4zUsbController;
using namespace biss::master::controller::ru4z_usb_controller;
using Bytes = std::vector<std::uint8_t>;
using Registers = Ru4zUsbController::Registers;

constexpr int kTimeout = -7;

#ifdef BISS_RV_FAMILY
constexpr bool kRvFamily = true;
#else
constexpr bool kRvFamily = false;
#endif

sim_usb_counters counters() {
    sim_usb_counters c{};
    sim_usb_get_counters(&c);
    return c;
}

Bytes request(int adapter, std::size_t index) {
    Bytes bytes(256);
    bytes.resize(sim_usb_request(adapter, index, bytes.data(), bytes.size()));
    return bytes;
}

Bytes lastRequest(int adapter) {
    return request(adapter, sim_usb_request_count(adapter) - 1);
}

/// An answer package as the adapter frames it: mode, pairs, end mark.
Bytes answer(std::uint8_t mode, const std::vector<std::pair<std::uint8_t, std::uint8_t>>& pairs) {
    Bytes bytes{static_cast<std::uint8_t>(2 * pairs.size() - 1), 0,
                static_cast<std::uint8_t>(mode << 4 | 0x05), 0x19};
    for (const auto& [address, value] : pairs) {
        bytes.push_back(address);
        bytes.push_back(value);
    }
    bytes.insert(bytes.end(), 4, 0xFF);
    return bytes;
}

/// The same package with byte `index` of its end mark (0 to 3) replaced by `value`.
Bytes withEndMarkByte(Bytes package, std::size_t index, std::uint8_t value) {
    package[package.size() - 4 + index] = value;
    return package;
}

template <typename E>
void expectThrowWithText(const std::function<void()>& action, const std::string& text) {
    try {
        action();
        ADD_FAILURE() << "no exception, expected: " << text;
    } catch (const E& e) {
        EXPECT_EQ(std::string(e.what()), text);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "other exception: " << e.what() << ", expected: " << text;
    }
}

/// A QZ4 whose status register counts its reads, so that answers can be told apart.
struct CountingStatus : sim::usb::Qz4RegisterFile {
    std::uint8_t readRegister(std::uint8_t address) override {
        if (address == STATUS_REGISTER) {
            writeRegister(address, static_cast<std::uint8_t>(Qz4RegisterFile::readRegister(address) + 1));
        }
        return Qz4RegisterFile::readRegister(address);
    }
};

class Ru4zController : public ::testing::Test {
protected:
    void SetUp() override { sim_usb_reset(); }
    void TearDown() override {
        controller_.reset();
        // Whatever happened, nothing of libusb stays open.
        const auto c = counters();
        EXPECT_EQ(c.handles_open, 0);
        EXPECT_EQ(c.interfaces_claimed, 0);
        EXPECT_EQ(c.device_lists_open, 0);
        EXPECT_EQ(c.config_descriptors_open, 0);
        EXPECT_EQ(c.contexts_open, 0);
        sim_usb_reset();
    }

    int addRu4z(const char* serial = "RU-0001") {
        return sim_usb_add_adapter(VENDOR_ID, PRODUCT_ID_RU4Z, "Vt-Design", "Lanternix", serial);
    }
    Ru4zUsbController& open(const std::string& serial = "") {
        controller_ = std::make_unique<Ru4zUsbController>(VENDOR_ID, PRODUCT_ID_RU4Z, serial);
        return *controller_;
    }

    std::unique_ptr<Ru4zUsbController> controller_;
};

// ---- opening ------------------------------------------------------------------------------------

TEST_F(Ru4zController, OpensClaimsAndReportsTheAdaptersOwnSerial) {
    addRu4z("ABC-123   ");
    auto& controller = open("123");
    EXPECT_EQ(controller.getSerial(), "ABC-123");
#ifndef BISS_RV_FAMILY
    EXPECT_TRUE(controller.isInEndpointInterruptTransfer());
    EXPECT_TRUE(controller.isOutEndpointInterruptTransfer());
#endif
    EXPECT_EQ(counters().interfaces_claimed, 1);
    EXPECT_EQ(Ru4zUsbController::getDriverVersionInfo(), "libusb1.0.26");
    sim_usb_set_version(1, 0, 21);
    EXPECT_EQ(Ru4zUsbController::getDriverVersionInfo(), "libusb1.0.21");
}

TEST_F(Ru4zController, EachOpeningFailureClosesTheAdapterAndSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(int adapter)> arrange;
        std::function<void()> open;
        std::string text;
    };
    using CF = usb::exception::CommunicationFailed;
    auto openRu4z = [] { Ru4zUsbController(VENDOR_ID, PRODUCT_ID_RU4Z, ""); };
    const Case cases[] = {
        // The search reads the device descriptor first; the read after opening fails.
        {"device descriptor",
         [](int a) { sim_usb_fail_call_after(a, SIM_USB_CALL_DEVICE_DESCRIPTOR, -1, 1, 1); }, openRu4z,
         "libusb get device descriptor failed, error: Input/Output Error"},
        {"config descriptor", [](int a) { sim_usb_fail_call(a, SIM_USB_CALL_CONFIG_DESCRIPTOR, -1, 1); },
         openRu4z, "libusb get config descriptor failed, error: Input/Output Error"},
        {"claim", [](int a) { sim_usb_fail_call(a, SIM_USB_CALL_CLAIM, -6, 1); }, openRu4z,
         "libusb claim interface failed, error: Resource busy"},
        {"alternate setting", [](int a) { sim_usb_fail_call(a, SIM_USB_CALL_ALT_SETTING, -9, 1); }, openRu4z,
         "libusb change to alternate setting 1 failed, error: Pipe error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_usb_reset();
        c.arrange(addRu4z());
        expectThrowWithText<CF>(c.open, c.text);
        EXPECT_EQ(counters().handles_open, 0);
        EXPECT_EQ(counters().interfaces_claimed, 0);
        EXPECT_EQ(counters().config_descriptors_open, 0);
    }
}

TEST_F(Ru4zController, ClaimRefusedForAccessAndWrongVersionAndMissingAdapter) {
    const int adapter = addRu4z("X1");
    sim_usb_fail_call(adapter, SIM_USB_CALL_CLAIM, -3, 1);
    expectThrowWithText<usb::exception::NoDeviceAccess>(
        [this] { open(); },
        "Can't open device (claim device interface), the device is probably used by another process.");
    sim_usb_set_version(2, 0, 0);
    expectThrowWithText<std::runtime_error>([this] { open(); }, "libusb version not supported");
    sim_usb_set_version(1, 0, 26);
    expectThrowWithText<usb::exception::DeviceNotFound>([this] { open("Y1"); },
                                                        "Device with serial: \"Y1\" not found!");
    sim_usb_unplug(adapter);
    expectThrowWithText<usb::exception::DeviceNotFound>([this] { open(); }, "Device not found!");
    EXPECT_EQ(counters().handles_open, 0);
}

TEST_F(Ru4zController, LabelsAreCheckedOnTheRu4zOnly) {
    struct Case {
        std::uint16_t product;
        const char* manufacturer;
        const char* label;
        std::string failure;  // empty: opens
    };
    const Case cases[] = {
        {PRODUCT_ID_RU4Z, "Vt-Design", "Lanternix", ""},
        {PRODUCT_ID_RU4Z, "Vt-Design ", "Lanternix",
         "Unexpected manufacturer label \"Vt-Design \" (\"Vt-Design\" expected)"},
        {PRODUCT_ID_RU4Z, "Vt-Design", "Lantern",
         "Unexpected product label \"Lantern\" (\"Lanternix\" expected)"},
        {PRODUCT_ID_VO5Z, "Other", "VO5Z", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        sim_usb_reset();
        sim_usb_add_adapter(VENDOR_ID, c.product, c.manufacturer, c.label, "S");
        if (c.failure.empty()) {
            EXPECT_NO_THROW(Ru4zUsbController(VENDOR_ID, c.product, ""));
        } else {
            expectThrowWithText<usb::exception::CommunicationFailed>(
                [&] { Ru4zUsbController(VENDOR_ID, c.product, ""); }, c.failure);
        }
        EXPECT_EQ(counters().handles_open, 0);
        EXPECT_EQ(counters().interfaces_claimed, 0);
    }
    // Another vendor's product 3 is not an RU4Z.
    sim_usb_reset();
    sim_usb_add_adapter(0x0483, PRODUCT_ID_RU4Z, "Someone", "Else", "S");
    EXPECT_NO_THROW(Ru4zUsbController(0x0483, PRODUCT_ID_RU4Z, ""));
}

TEST_F(Ru4zController, SearchPassesOverAdaptersItCannotReadOrOpen) {
    const int unreadable = addRu4z("A1");
    const int busy = addRu4z("B1");
    const int good = addRu4z("C1");
    sim_usb_fail_call(unreadable, SIM_USB_CALL_DEVICE_DESCRIPTOR, -1, 1);
    sim_usb_fail_call(busy, SIM_USB_CALL_OPEN, -3, 1);
    EXPECT_EQ(open().getSerial(), "C1");
    controller_.reset();
    sim_usb_fail_call(good, SIM_USB_CALL_SERIAL_STRING, -1, 1);
    expectThrowWithText<usb::exception::DeviceNotFound>([this] { open("C1"); },
                                                        "Device with serial: \"C1\" not found!");
}

// Each case opened as every selection opens, and by the whole serial number only (as a reconnect
// and a selection that takes the handle's adapter alone): that open takes none whose serial number
// only ends with the text, nor one that gives none, and sends nothing to those it passed over.
TEST_F(Ru4zController, SerialMatchesTheEndOfTheAdaptersSerial) {
    struct Case {
        const char* requested;
        std::vector<const char*> adapters;  // null: no serial-number string
        int chosen;                         // index into adapters, -1: none
        int chosenWhole;                    // the same by the whole serial number only
    };
    const Case cases[] = {
        {"123", {"AB123"}, 0, -1},
        {"123", {"123   "}, 0, 0},
        {"123", {"1234", "23", "X123"}, 2, -1},
        {"123", {"1234"}, -1, -1},
        {"123", {"23"}, -1, -1},
        {"123", {nullptr}, 0, -1},
        // One whose serial number is the text itself, wherever it is found; else the first.
        {"123", {"X123", "123"}, 1, 1},
        {"123", {nullptr, "123  "}, 1, 1},
        {"123", {"X123", "Y123"}, 0, -1},
        {"QZ4-0042", {"1QZ4-0042"}, 0, -1},
        {"QZ4-0042", {"1QZ4-0042", nullptr, "QZ4-0042"}, 2, 2},
        {"", {"first", "second"}, 0, 0},
        {"second", {"first", "second"}, 1, 1},
    };
    for (const auto& c : cases) {
        for (const bool whole : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.requested << (whole ? " (whole)" : ""));
            sim_usb_reset();
            for (const char* serial : c.adapters) {
                sim_usb_add_adapter(VENDOR_ID, PRODUCT_ID_VO5Z, "m", "p", serial);
            }
            const int chosen = whole ? c.chosenWhole : c.chosen;
            if (chosen < 0) {
                EXPECT_THROW(Ru4zUsbController(VENDOR_ID, PRODUCT_ID_VO5Z, c.requested, whole),
                             usb::exception::DeviceNotFound);
            } else {
                Ru4zUsbController controller(VENDOR_ID, PRODUCT_ID_VO5Z, c.requested, whole);
                const char* own = c.adapters[static_cast<std::size_t>(chosen)];
                std::string expected = own == nullptr ? "" : own;
                expected.erase(expected.find_last_not_of(' ') + 1);
                EXPECT_EQ(controller.getSerial(), expected);
                EXPECT_EQ(counters().handles_open, 1);
            }
            for (int adapter = 0; adapter < static_cast<int>(c.adapters.size()); ++adapter) {
                if (adapter != chosen) {
                    EXPECT_EQ(sim_usb_request_count(adapter), 0u) << "adapter " << adapter << " passed over";
                }
            }
        }
    }
}

// ---- register exchanges ---------------------------------------------------------------------------

TEST_F(Ru4zController, ReadRequestAndAnswerOnTheWire) {
    const int adapter = addRu4z();
    sim_usb_set_register(adapter, 0x41, 0xA1);
    sim_usb_set_register(adapter, 0x42, 0xA2);
    sim_usb_set_register(adapter, STATUS_REGISTER, 0xF9);
    auto& controller = open();
    const Registers registers = controller.readQz4Registers({0x41, 0x42});
    EXPECT_EQ(lastRequest(adapter),
              (Bytes{0x04, 0x00, 0x15, 0x19, 0x41, 0x00, 0x42, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(registers.registers(),
              (std::map<std::uint8_t, std::uint8_t>{{0x41, 0xA1}, {0x42, 0xA2}, {0xF0, 0xF9}}));
    EXPECT_EQ(registers.getTimestamp(), 0u);

    // The status register is never asked for: alone it makes the 8-byte request.
    const Registers status = controller.readQz4Registers({STATUS_REGISTER});
    EXPECT_EQ(lastRequest(adapter), (Bytes{0x00, 0x00, 0x15, 0x19, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(status.size(), 1u);
    controller.readQz4Registers({0x42, STATUS_REGISTER, 0x41});
    EXPECT_EQ(lastRequest(adapter),
              (Bytes{0x04, 0x00, 0x15, 0x19, 0x42, 0x00, 0x41, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));

    // TTL changes nothing until the next package, which carries it.
    const auto before = sim_usb_request_count(adapter);
    controller.enableTtl(true);
    EXPECT_TRUE(controller.isTtlEnabled());
    EXPECT_EQ(sim_usb_request_count(adapter), before);
    controller.readQz4Registers({0x41});
    EXPECT_EQ(lastRequest(adapter)[3], 0x99);

    // With no address there is nothing to look for in the answer.
    EXPECT_THROW(controller.readQz4Registers({}), std::out_of_range);
}

TEST_F(Ru4zController, ExchangesAreCutAt24RegistersAndTheFirstStatusWins) {
    const int adapter = addRu4z();
    ASSERT_TRUE(sim::usb::attachQz4(adapter, std::make_shared<CountingStatus>()));
    auto& controller = open();
    sim_usb_clear_requests(adapter);
    std::vector<std::uint8_t> addresses;
    for (std::uint8_t a = 0; a < 25; ++a) {
        addresses.push_back(static_cast<std::uint8_t>(0x80 + a));
        sim_usb_set_register(adapter, static_cast<std::uint8_t>(0x80 + a), a);
    }
    const std::uint8_t statusBefore = sim_usb_get_register(adapter, STATUS_REGISTER);
    const Registers read = controller.readQz4Registers(addresses);
    ASSERT_EQ(sim_usb_request_count(adapter), 2u);
    EXPECT_EQ(request(adapter, 0).size(), 56u);
    EXPECT_EQ(request(adapter, 0)[0], 48);
    EXPECT_EQ(request(adapter, 1), (Bytes{0x02, 0x00, 0x15, 0x19, 0x98, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(read.size(), 26u);
    EXPECT_EQ(read.at(0x98), 24);
    EXPECT_EQ(read.at(STATUS_REGISTER), statusBefore + 1);

    sim_usb_clear_requests(adapter);
    Registers writes;
    for (std::uint8_t a = 0; a < 25; ++a) {
        writes.setRegisterValue(static_cast<std::uint8_t>(0xC0 + a), static_cast<std::uint8_t>(0x10 + a));
    }
    const Registers written = controller.writeQz4Registers(writes);
    ASSERT_EQ(sim_usb_request_count(adapter), 2u);
    const Bytes first = request(adapter, 0);
    EXPECT_EQ((Bytes(first.begin(), first.begin() + 6)), (Bytes{48, 0x00, 0x25, 0x19, 0xC0, 0x10}));
    EXPECT_EQ(request(adapter, 1), (Bytes{0x02, 0x00, 0x25, 0x19, 0xD8, 0x28, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(sim_usb_get_register(adapter, 0xD8), 0x28);
    EXPECT_EQ(written.size(), 26u);
    EXPECT_EQ(written.at(STATUS_REGISTER), statusBefore + 3);
}

TEST_F(Ru4zController, StreamResynchronisesOnEndMarks) {
    struct Case {
        const char* name;
        Bytes before;  // bytes in the stream ahead of the answer
        bool answered;
    };
    const Case cases[] = {
        // An older package's tail: its own header announces 10 bytes, which do not end in an end mark.
        {"tail of an older package", {0x01, 0x00, 0x10, 0xFF, 0xFF, 0xFF, 0xFF}, true},
        {"tail with a long run of 0xFF", {0x01, 0x00, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true},
        {"unclaimed package of another mode", answer(2, {{0x10, 0x00}, {0xF0, 0x00}}), true},
        {"unclaimed package of another size", answer(1, {{0x10, 0x00}, {0x11, 0x00}, {0xF0, 0x00}}), true},
        // Without an end mark of their own, stray bytes take the answer with them up to its end mark.
        {"stray bytes without end mark", {0x03, 0x00, 0x15}, false},
        // An answer of the awaited mode and size is taken only with its whole end mark: one
        // wrong byte, and it goes with the answer behind it.
        {"awaited answer, first end-mark byte wrong",
         withEndMarkByte(answer(1, {{0x41, 0x66}, {0xF0, 0x00}}), 0, 0x00), false},
        {"awaited answer, third end-mark byte wrong",
         withEndMarkByte(answer(1, {{0x41, 0x66}, {0xF0, 0x00}}), 2, 0x7F), false},
        {"awaited answer, last end-mark byte wrong",
         withEndMarkByte(answer(1, {{0x41, 0x66}, {0xF0, 0x00}}), 3, 0x00), false},
        // A header of 0xFF bytes announces a package longer than anything that follows.
        {"header of 0xFF bytes",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x15},
         false},
        // More corrupt bytes than one read of the input takes.
        {"long corrupt answer",
         [] {
             Bytes bytes(9, 0xFF);
             bytes.resize(3000, 0x00);
             return bytes;
         }(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_usb_reset();
        const int adapter = addRu4z();
        sim_usb_set_register(adapter, 0x41, 0x5A);
        Ru4zUsbController controller(VENDOR_ID, PRODUCT_ID_RU4Z, "");
        sim_usb_inject_in(adapter, c.before.data(), c.before.size());
        if (c.answered) {
            EXPECT_EQ(controller.readQz4Registers({0x41}).at(0x41), 0x5A);
        } else {
            expectThrowWithText<usb::exception::Timeout>([&] { controller.readQz4Registers({0x41}); },
                                                         "libusb transfer timeout");
        }
        // Either way the next exchanges work.
        EXPECT_EQ(controller.readQz4Registers({0x41}).at(0x41), 0x5A);
        EXPECT_EQ(controller.readQz4Registers({0x41}).at(0x41), 0x5A);
    }
}

TEST_F(Ru4zController, AnswersAreFoundAcrossFragmentsAndWithEndMarkBytesInTheirData) {
    const int adapter = addRu4z();
    sim_usb_set_register(adapter, 0xFF, 0xFF);
    auto& controller = open();
    // Register 0xFF read twice holds FF FF FF FF in the data, ahead of the real end mark.
    const Registers registers = controller.readQz4Registers({0xFF, 0xFF});
    EXPECT_EQ(registers.at(0xFF), 0xFF);
    EXPECT_EQ(registers.size(), 2u);
    sim_usb_fragment_in(adapter, 3);
    EXPECT_EQ(controller.readQz4Registers({0xFF}).at(0xFF), 0xFF);
}

TEST_F(Ru4zController, LateAnswersOfTheSameSizeAreSkipped) {
    const int adapter = addRu4z();
    sim_usb_set_register(adapter, 0x41, 0x11);
    sim_usb_set_register(adapter, 0x42, 0x22);
    auto& controller = open();
    sim_usb_delay_answer(adapter, 1);
    expectThrowWithText<usb::exception::Timeout>([&] { controller.readQz4Registers({0x41}); },
                                                 "libusb transfer timeout");
    // The late answer to 0x41 arrives with the answer to 0x42; the read skips it.
    EXPECT_EQ(controller.readQz4Registers({0x42}).registers(),
              (std::map<std::uint8_t, std::uint8_t>{{0x42, 0x22}, {0xF0, 0x00}}));
    // Twenty stale answers and no real one: the request counts as lost after ten of them, and the
    // rest is dropped with it.
    sim_usb_drop_answers(adapter, 1);
    Bytes stale;
    for (int i = 0; i < 20; ++i) {
        const Bytes one = answer(1, {{0x41, 0x11}, {0xF0, 0x00}});
        stale.insert(stale.end(), one.begin(), one.end());
    }
    sim_usb_inject_in(adapter, stale.data(), stale.size());
    expectThrowWithText<biss::exception::CommunicationFailed>(
        [&] { controller.readQz4Registers({0x42}); }, "adapter communication error: Requested package lost.");
    EXPECT_EQ(controller.readQz4Registers({0x42}).at(0x42), 0x22);
}

TEST_F(Ru4zController, InFailuresEndTheExchangeAtOnce) {
    const int adapter = addRu4z();
    auto& controller = open();
    sim_usb_drop_answers(adapter, 1);
    expectThrowWithText<usb::exception::Timeout>([&] { controller.readQz4Registers({0x41}); },
                                                 "libusb transfer timeout");
    sim_usb_fail_in(adapter, -1, 1);
    expectThrowWithText<usb::exception::CommunicationFailed>([&] { controller.readQz4Registers({0x41}); },
                                                             "libusb transfer error: Input/Output Error");
    // The answer of the failed read is still queued; the next read skips it as stale.
    EXPECT_EQ(controller.readQz4Registers({0x42}).registers().count(0x42), 1u);
}

TEST_F(Ru4zController, ReadingTheInStreamInTransfersOfAtMostAGivenLength) {
    const int adapter = addRu4z();
    sim_usb_set_register(adapter, 0x41, 0x5A);
    auto& controller = open();
    // Two answers that no request waits for: 20 bytes in the IN stream, dropped once read whole.
    Bytes two = answer(2, {{0x10, 0x00}});
    const Bytes second = answer(1, {{0x11, 0x00}});
    two.insert(two.end(), second.begin(), second.end());
    struct Case {
        const char* name;
        std::function<std::uint32_t()> read;
        std::uint64_t transfers;
    };
    const Case cases[] = {
        // 6, 6, 6 and 2 bytes: the adapter has more than each of the first three took.
        {"at most 6 bytes", [&] { return controller.readPackagesFromAdapter(10, 6); }, 4},
        {"at most 20 bytes", [&] { return controller.readPackagesFromAdapter(10, 20); }, 1},
        // Above the free space of the input buffer: the free space.
        {"at most 4096 bytes", [&] { return controller.readPackagesFromAdapter(10, 4096); }, 1},
        {"the free space", [&] { return controller.readPackagesFromAdapter(10); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_usb_inject_in(adapter, two.data(), two.size());
        sim_usb_clear_counters();
        EXPECT_EQ(c.read(), two.size());
        EXPECT_EQ(counters().in_transfers, c.transfers);
        EXPECT_EQ(counters().in_bytes, two.size());
        // Nothing is left over: the next exchange gets its own answer.
        EXPECT_EQ(controller.readQz4Registers({0x41}).at(0x41), 0x5A);
    }
}

TEST_F(Ru4zController, AStreamOfForeignPackagesTimesOutAfter100Ms) {
    const int adapter = addRu4z();
    auto& controller = open();
    test_support::FakeTimeSource clock;
    clock.setTick(std::chrono::milliseconds(1));
    sim_usb_drop_answers(adapter, 1);
    sim_usb_flood(adapter, 1);
    EXPECT_THROW(controller.readQz4Registers({0x41}), biss::exception::Timeout);
    EXPECT_GE(clock.elapsed(), std::chrono::milliseconds(100));
    EXPECT_LT(clock.elapsed(), std::chrono::milliseconds(200));
    sim_usb_flood(adapter, 0);
    EXPECT_NO_THROW(controller.readQz4Registers({0x41}));
}

// ---- OUT failures and reconnecting ---------------------------------------------------------------

TEST_F(Ru4zController, OutFailures) {
    struct Case {
        const char* name;
        std::vector<int> outcomes;  // of the OUT transfers from the read's request on
        bool succeeds;
        std::function<void(const std::function<void()>&)> expectFailure;
        std::uint64_t controlPackages;
    };
    auto timeout = [](const std::function<void()>& read) {
        expectThrowWithText<usb::exception::Timeout>(read, "libusb bulk transfer (OUT endpoint) timeout");
    };
    const Case cases[] = {
        {"one time-out: reconnect and write again", {kTimeout}, true, nullptr, 1},
        {"time-out of the reconnect's control package", {kTimeout, kTimeout}, false, timeout, 0},
        {"time-out of the second write", {kTimeout, 0, kTimeout}, false, timeout, 1},
        {"unplugged",
         {-4},
         false,
         [](const std::function<void()>& read) {
             expectThrowWithText<usb::exception::DeviceDisconnected>(read, "Device disconnected");
         },
         0},
        {"other error",
         {-1},
         false,
         [](const std::function<void()>& read) {
             expectThrowWithText<usb::exception::CommunicationFailed>(
                 read, "libusb bulk transfer (OUT endpoint) error: Input/Output Error");
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_usb_reset();
        const int adapter = addRu4z();
        sim_usb_set_register(adapter, 0x41, 0x77);
        Ru4zUsbController controller(VENDOR_ID, PRODUCT_ID_RU4Z, "");
        sim_usb_out_sequence(adapter, c.outcomes.data(), c.outcomes.size());
        auto read = [&] { controller.readQz4Registers({0x41}); };
        if (c.succeeds) {
            EXPECT_EQ(controller.readQz4Registers({0x41}).at(0x41), 0x77);
        } else {
            c.expectFailure(read);
        }
        EXPECT_EQ(counters().control_packages, c.controlPackages);
        EXPECT_LE(counters().handles_open, 1);
    }
}

TEST_F(Ru4zController, ShortWriteAndLostAdapterOnReconnect) {
    const int adapter = addRu4z("S-9");
    auto& controller = open();
    sim_usb_short_out(adapter, 1);
    expectThrowWithText<usb::exception::CommunicationFailed>([&] { controller.readQz4Registers({0x41}); },
                                                             "Can't write the full data length to device");
    // The adapter cannot be opened again: the reconnect fails, also with another adapter plugged in
    // whose serial number ends with the one it had open, and later exchanges report the lost
    // device instead of using a closed one.
    addRu4z("1S-9");
    const int timeoutOnce[] = {kTimeout};
    sim_usb_out_sequence(adapter, timeoutOnce, 1);
    sim_usb_fail_call(adapter, SIM_USB_CALL_OPEN, -3, 1);
    expectThrowWithText<usb::exception::DeviceNotFound>([&] { controller.readQz4Registers({0x41}); },
                                                        "Device with serial: \"S-9\" not found!");
    EXPECT_EQ(counters().handles_open, 0);
    expectThrowWithText<usb::exception::DeviceDisconnected>([&] { controller.readQz4Registers({0x41}); },
                                                            "Device disconnected");
    // An explicit reconnect finds it again.
    controller.reconnect();
    EXPECT_EQ(controller.getSerial(), "S-9");
    EXPECT_NO_THROW(controller.readQz4Registers({0x41}));
}

TEST_F(Ru4zController, WritesLongerThanTheOutEndpointAreRefused) {
    const int adapter = addRu4z();
    auto& controller = open();
    std::vector<std::uint8_t> addresses(96, 0x00);
    expectThrowWithText<usb::exception::CommunicationFailed>(
        [&] { controller.readMultiCycleQz4Registers(addresses, 4, 0.001, 10); },
        "writeToAdapter error: data size bigger then endpoint (OUT) capacity");
    EXPECT_EQ(counters().malformed_packages, 0u);
    (void)adapter;
}

// ---- multi-cycle reads ---------------------------------------------------------------------------

TEST_F(Ru4zController, MultiCycleReadPadsAnswersToAPowerOfTwo) {
    const int adapter = addRu4z();
    sim_usb_set_register(adapter, 0x02, 0x22);
    auto& controller = open();
    sim_usb_clear_counters();
    const auto cycles = controller.readMultiCycleQz4Registers({0x00, 0x01, 0x02, 0x03}, 40, 0.001, 10);
    // Four addresses, five filler registers and the status register: 32-byte answers.
    EXPECT_EQ(lastRequest(adapter),
              (Bytes{18, 0x00, 0x97, 0x19, 0x00, 0,    0x01, 0,    0x02, 0,    0x03, 0,    0x04,
                     0,  0x05, 0,    0x06, 0,    0x07, 0,    0x08, 0,    0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_EQ(cycles.size(), 40u);
    // The first 1024 bytes (32 answers) are skipped; timestamps run on from there.
    for (std::size_t i = 0; i < cycles.size(); ++i) {
        EXPECT_EQ(cycles[i].getTimestamp(), 32 + i);
        EXPECT_EQ(cycles[i].size(), 10u);
        EXPECT_EQ(cycles[i].at(0x02), 0x22);
    }
    const auto c = counters();
    EXPECT_EQ(c.out_transfers, 1u);
    EXPECT_EQ(c.in_transfers, 1u);
}

TEST_F(Ru4zController, MultiCycleFillerFitsAroundTheAddresses) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> addresses;
        std::size_t requestLength;
    };
    std::vector<std::uint8_t> seventy;
    for (unsigned a = 0; a < 70; ++a) {
        seventy.push_back(static_cast<std::uint8_t>(a));
    }
    const Case cases[] = {
        {"status register asked for", {0x00, 0xF0}, 32 - 4},
        {"filler below the first address", {0x04, 0x06}, 32 - 6},
        {"only registers above the status register", {0xF1, 0xF2}, 32 - 6},
        {"padding would overflow the OUT endpoint: none", seventy, 8 + 140},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_usb_reset();
        const int adapter = addRu4z();
        Ru4zUsbController controller(VENDOR_ID, PRODUCT_ID_RU4Z, "");
        const auto cycles = controller.readMultiCycleQz4Registers(c.addresses, 8, 0.001, 10);
        const Bytes sent = lastRequest(adapter);
        EXPECT_EQ(sent.size(), c.requestLength);
        int statusPairs = 0;
        for (std::size_t i = 4; i + 4 < sent.size(); i += 2) {
            statusPairs += sent[i] == STATUS_REGISTER ? 1 : 0;
        }
        const bool asked =
            std::find(c.addresses.begin(), c.addresses.end(), STATUS_REGISTER) != c.addresses.end();
        EXPECT_EQ(statusPairs, asked ? 1 : 0);
        EXPECT_EQ(cycles.size(), 8u);
        for (const auto address : c.addresses) {
            EXPECT_EQ(cycles.back().registers().count(address), 1u);
        }
    }
}

TEST_F(Ru4zController, MultiCycleReadWithACyclePackageOfAWrongEndMarkFails) {
    const int adapter = addRu4z();
    auto& controller = open();
    // Cycle packages of four addresses (ten pairs with filler and status) ahead of the adapter's
    // own; the fourth one past the 1024 bytes that are skipped ends in FF FF FF 00.
    Bytes stream;
    for (int i = 0; i < 60; ++i) {
        std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs;
        for (std::uint8_t a = 0; a < 9; ++a) {
            pairs.emplace_back(a, 0);
        }
        pairs.emplace_back(STATUS_REGISTER, 0);
        const Bytes one = i == 40 ? withEndMarkByte(answer(9, pairs), 3, 0x00) : answer(9, pairs);
        stream.insert(stream.end(), one.begin(), one.end());
    }
    sim_usb_inject_in(adapter, stream.data(), stream.size());
    expectThrowWithText<biss::exception::CommunicationFailed>(
        [&] {
            controller.readMultiCycleQz4Registers({0x00, 0x01, 0x02, 0x03}, 8, 0.001, 10);
        },
        "adapter communication error: frame end incorrect");
    EXPECT_EQ(controller.readMultiCycleQz4Registers({0x00, 0x01, 0x02, 0x03}, 8, 0.001, 10).size(), 8u);
}

TEST_F(Ru4zController, MultiCycleReadWithoutEnoughCyclePackagesFails) {
    const int adapter = addRu4z();
    auto& controller = open();
    // A full read of other packages holds no cycle.
    Bytes foreign;
    while (foreign.size() < 4096) {
        const Bytes one = answer(2, {{0x10, 0x00}, {0xF0, 0x00}});
        foreign.insert(foreign.end(), one.begin(), one.end());
    }
    sim_usb_inject_in(adapter, foreign.data(), foreign.size());
    expectThrowWithText<biss::exception::CommunicationFailed>(
        [&] { controller.readMultiCycleQz4Registers({0x00}, 40, 0.001, 10); }, "adapter communication error");
    // An adapter that stops early leaves the last read waiting.
    controller.reset();
    sim_usb_set_multi_cycle_limit(adapter, 20);
    expectThrowWithText<usb::exception::Timeout>(
        [&] { controller.readMultiCycleQz4Registers({0x00}, 40, 0.001, 10); }, "libusb transfer timeout");
    EXPECT_NO_THROW(controller.readQz4Registers({0x00}));
}

// ---- reset and closing ---------------------------------------------------------------------------

TEST_F(Ru4zController, ResetSendsTwoControlPackagesAndDrains) {
    const int adapter = addRu4z();
    auto& controller = open();
    controller.readMultiCycleQz4Registers({0x00}, 4, 0.001, 10);
    controller.enableTtl(true);
    test_support::FakeTimeSource clock;
    sim_usb_clear_requests(adapter);
    controller.reset();
    ASSERT_EQ(sim_usb_request_count(adapter), 2u);
    // Reset asynchronous and the timestamp generator; then the generator alone. Never TTL.
    EXPECT_EQ(request(adapter, 0), (Bytes{0x00, 0x00, 0x15, 0x79, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(request(adapter, 1), (Bytes{0x00, 0x00, 0x15, 0x59, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_GE(clock.slept(), std::chrono::milliseconds(100));
    EXPECT_EQ(sim_usb_timestamp(adapter), 0u);
    EXPECT_NO_THROW(controller.readQz4Registers({0x00}));
}

TEST_F(Ru4zController, ClosingSwitchesThePowerOutputsOff) {
    const int adapter = addRu4z();
    open();
    sim_usb_clear_requests(adapter);
    controller_.reset();
    ASSERT_EQ(sim_usb_request_count(adapter), 2u);
    EXPECT_EQ(request(adapter, 0), (Bytes{0x00, 0x00, 0x14, 0x19, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(request(adapter, 1), (Bytes{0x00, 0x00, 0x14, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(counters().handles_open, 0);

    // An adapter that is gone still closes cleanly.
    open();
    sim_usb_unplug(adapter);
    controller_.reset();
    EXPECT_EQ(counters().handles_open, 0);
}

TEST_F(Ru4zController, DescriptorShapesAndTransferKindsPerForm) {
    struct Case {
        const char* name;
        int interfaces, alternateSettings, endpoints;
        std::uint8_t inType, outType;
        // Per form (canonical, RV family): the opening failure, else the failure of the first
        // register read, else empty for success.
        const char* canonical;
        const char* rvFamily;
    };
    constexpr std::uint8_t kBulk = 2;
    constexpr std::uint8_t kInterrupt = 3;
    const Case cases[] = {
        {"interrupt endpoints", 1, 2, 2, kInterrupt, kInterrupt, "", ""},
        // The simulated adapter refuses a transfer kind its descriptor does not announce.
        {"bulk endpoints", 1, 2, 2, kBulk, kBulk, "",
         "libusb bulk transfer (OUT endpoint) error: Input/Output Error"},
        // The RV form opens (its constructor makes no transfer); its first package write fails.
        {"no endpoints", 1, 2, 0, kInterrupt, kInterrupt,
         "Unexpected number of interface endpoints in device",
         "libusb bulk transfer (OUT endpoint) error: Entity not found"},
        // Without alternate setting 1 the RV form fails where it selects it.
        {"one alternate setting", 1, 1, 2, kInterrupt, kInterrupt,
         "Unexpected number of alternative settings of the device interface",
         "libusb change to alternate setting 1 failed, error: Entity not found"},
        {"two interfaces", 2, 2, 2, kInterrupt, kInterrupt, "Unexpected device interface count",
         "Unexpected device interface count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_usb_reset();
        const int adapter = addRu4z();
        sim_usb_set_shape(adapter, c.interfaces, c.alternateSettings, c.endpoints);
        sim_usb_set_endpoint_types(adapter, c.inType, c.outType);
        sim_usb_set_register(adapter, 0x41, 0x41);
        const std::string expected = kRvFamily ? c.rvFamily : c.canonical;
        try {
            auto& controller = open();
            sim_usb_clear_counters();
            EXPECT_EQ(controller.readQz4Registers({0x41}).at(0x41), 0x41);
            EXPECT_EQ(expected, "");
            // Every transfer is of the kind the form picks: the descriptor's, or always interrupt.
            const bool bulk = !kRvFamily && c.outType == kBulk;
            EXPECT_GT(bulk ? counters().bulk_transfers : counters().interrupt_transfers, 0u);
            EXPECT_EQ(bulk ? counters().interrupt_transfers : counters().bulk_transfers, 0u);
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
        controller_.reset();
    }
}

}  // namespace
