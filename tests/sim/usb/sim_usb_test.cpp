// The simulated adapter against the package protocol as the adapter documents it: requests
// are written out byte by byte here, never built by the driver.
#include <gtest/gtest.h>
#include <libusb.h>

#include <string>
#include <vector>

#include "sim/control_usb.h"
#include "usb/qz4_chip.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kVendor = 0x1234;
constexpr std::uint8_t kOut = 0x02;
constexpr std::uint8_t kIn = 0x81;

sim_usb_counters counters() {
    sim_usb_counters c{};
    sim_usb_get_counters(&c);
    return c;
}

class SimUsb : public ::testing::Test {
protected:
    void SetUp() override {
        sim_usb_reset();
        ASSERT_EQ(libusb_init(&context_), 0);
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            libusb_close(handle_);
        }
        libusb_exit(context_);
        const auto c = counters();
        EXPECT_EQ(c.handles_open, 0);
        EXPECT_EQ(c.device_lists_open, 0);
        EXPECT_EQ(c.config_descriptors_open, 0);
        EXPECT_EQ(c.interfaces_claimed, 0);
        sim_usb_reset();
    }

    /// Adds an adapter and opens it, claimed, on alternate setting 1.
    int openAdapter(const char* serial = "S1") {
        const int adapter = sim_usb_add_adapter(kVendor, 3, "Vt-Design", "Lanternix", serial);
        handle_ = libusb_open_device_with_vid_pid(context_, kVendor, 3);
        EXPECT_NE(handle_, nullptr);
        EXPECT_EQ(libusb_claim_interface(handle_, 0), 0);
        EXPECT_EQ(libusb_set_interface_alt_setting(handle_, 0, 1), 0);
        return adapter;
    }
    int send(const Bytes& package) {
        int moved = 0;
        const int rc = libusb_interrupt_transfer(handle_, kOut, const_cast<std::uint8_t*>(package.data()),
                                                 static_cast<int>(package.size()), &moved, 100);
        return rc == 0 ? moved : rc;
    }
    /// One IN transfer of up to `length` bytes; the bytes, or empty on a time-out.
    Bytes receive(int length = 512, int* result = nullptr) {
        Bytes buffer(static_cast<std::size_t>(length));
        int moved = 0;
        const int rc = libusb_interrupt_transfer(handle_, kIn, buffer.data(), length, &moved, 100);
        if (result != nullptr) {
            *result = rc;
        }
        buffer.resize(static_cast<std::size_t>(moved));
        return buffer;
    }

    libusb_context* context_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
};

TEST_F(SimUsb, DescriptorsShowInterfaceZeroWithItsEndpointsOnAlternateSettingOne) {
    sim_usb_add_adapter(kVendor, 0x3101, "Maker", "VO5Z", "  7  ");
    libusb_device** list = nullptr;
    ASSERT_EQ(libusb_get_device_list(context_, &list), 1);
    libusb_device_descriptor device{};
    ASSERT_EQ(libusb_get_device_descriptor(list[0], &device), 0);
    EXPECT_EQ(device.idVendor, kVendor);
    EXPECT_EQ(device.idProduct, 0x3101);
    EXPECT_NE(device.iSerialNumber, 0);
    libusb_config_descriptor* config = nullptr;
    ASSERT_EQ(libusb_get_config_descriptor(list[0], 0, &config), 0);
    ASSERT_EQ(config->bNumInterfaces, 1);
    ASSERT_EQ(config->interface[0].num_altsetting, 2);
    const libusb_interface_descriptor& setting = config->interface[0].altsetting[1];
    ASSERT_EQ(setting.bNumEndpoints, 2);
    EXPECT_EQ(setting.endpoint[0].bEndpointAddress, kIn);
    EXPECT_EQ(setting.endpoint[0].bmAttributes & 3, LIBUSB_TRANSFER_TYPE_INTERRUPT);
    EXPECT_EQ(setting.endpoint[1].bEndpointAddress, kOut);
    libusb_free_config_descriptor(config);

    ASSERT_EQ(libusb_open(list[0], &handle_), 0);
    libusb_free_device_list(list, 1);
    unsigned char text[4];
    // Strings are cut to the buffer, with a terminating zero.
    EXPECT_EQ(libusb_get_string_descriptor_ascii(handle_, device.iSerialNumber, text, sizeof text), 3);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "  7");
    // Endpoints exist only once the interface is claimed and alternate setting 1 chosen.
    EXPECT_EQ(send({0, 0, 0x15, 0x19, 0xFF, 0xFF, 0xFF, 0xFF}), LIBUSB_ERROR_NOT_FOUND);
    ASSERT_EQ(libusb_claim_interface(handle_, 0), 0);
    EXPECT_EQ(send({0, 0, 0x15, 0x19, 0xFF, 0xFF, 0xFF, 0xFF}), LIBUSB_ERROR_NOT_FOUND);
    ASSERT_EQ(libusb_set_interface_alt_setting(handle_, 0, 1), 0);
    EXPECT_EQ(send({0, 0, 0x15, 0x19, 0xFF, 0xFF, 0xFF, 0xFF}), 8);
    // A second opener of the same adapter finds the interface taken.
    libusb_device_handle* other = libusb_open_device_with_vid_pid(context_, kVendor, 0x3101);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(libusb_claim_interface(other, 0), LIBUSB_ERROR_BUSY);
    libusb_close(other);
}

TEST_F(SimUsb, ReadRequestIsAnsweredWithThePairsAndTheStatusRegister) {
    const int adapter = openAdapter();
    sim_usb_set_register(adapter, 0x41, 0xA1);
    sim_usb_set_register(adapter, 0x42, 0xA2);
    sim_usb_set_register(adapter, 0xF0, 0xF9);
    // Mode 1 (byte 2 high nibble), RS-485 power and BiSS error flag (byte 2 bits 0 and 2),
    // disable FIFO, 5 V and 12 V (byte 3 bits 0, 3 and 4); byte 0: four data bytes.
    ASSERT_EQ(send({0x04, 0x00, 0x15, 0x19, 0x41, 0x00, 0x42, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}), 12);
    // Byte 0 of an answer is one less than its data bytes: three pairs, 0xF0 last.
    EXPECT_EQ(receive(),
              (Bytes{0x05, 0x00, 0x15, 0x19, 0x41, 0xA1, 0x42, 0xA2, 0xF0, 0xF9, 0xFF, 0xFF, 0xFF, 0xFF}));

    // Reading only the status register: an 8-byte request, a one-pair answer.
    ASSERT_EQ(send({0x00, 0x00, 0x15, 0x19, 0xFF, 0xFF, 0xFF, 0xFF}), 8);
    EXPECT_EQ(receive(), (Bytes{0x01, 0x00, 0x15, 0x19, 0xF0, 0xF9, 0xFF, 0xFF, 0xFF, 0xFF}));
    int rc = 0;
    EXPECT_TRUE(receive(512, &rc).empty());
    EXPECT_EQ(rc, LIBUSB_ERROR_TIMEOUT);
}

TEST_F(SimUsb, WriteRequestWritesAndAnswersOnePairMore) {
    const int adapter = openAdapter();
    // Mode 2 with TTL (byte 3 bit 7).
    ASSERT_EQ(send({0x04, 0x00, 0x25, 0x99, 0xE6, 0x04, 0xE8, 0x7C, 0xFF, 0xFF, 0xFF, 0xFF}), 12);
    EXPECT_EQ(sim_usb_get_register(adapter, 0xE6), 0x04);
    EXPECT_EQ(sim_usb_get_register(adapter, 0xE8), 0x7C);
    EXPECT_EQ(receive(),
              (Bytes{0x05, 0x00, 0x25, 0x99, 0xE6, 0x04, 0xE8, 0x7C, 0xF0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(SimUsb, RequestLogNamesTheRegistersOfEachPackage) {
    const int adapter = openAdapter();
    sim_usb_clear_requests(adapter);
    ASSERT_EQ(send({0x04, 0x00, 0x15, 0x19, 0x41, 0x00, 0x42, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}), 12);
    ASSERT_EQ(send({0x04, 0x00, 0x25, 0x99, 0xE6, 0x04, 0xE8, 0x7C, 0xFF, 0xFF, 0xFF, 0xFF}), 12);
    // The status register alone, named by none; then a control package (reset asynchronous).
    ASSERT_EQ(send({0x00, 0x00, 0x15, 0x19, 0xFF, 0xFF, 0xFF, 0xFF}), 8);
    ASSERT_EQ(send({0x00, 0x00, 0x15, 0x39, 0xFF, 0xFF, 0xFF, 0xFF}), 8);
    auto named = [adapter](std::size_t index) {
        Bytes registers(sim_usb_request_registers(adapter, index, nullptr, 0));
        EXPECT_EQ(sim_usb_request_registers(adapter, index, registers.data(), registers.size()),
                  registers.size());
        return registers;
    };
    EXPECT_EQ(named(0), (Bytes{0x41, 0x42}));
    EXPECT_EQ(named(1), (Bytes{0xE6, 0xE8}));
    EXPECT_EQ(named(2), Bytes{});
    EXPECT_EQ(named(3), Bytes{});
    EXPECT_EQ(named(4), Bytes{});
    std::uint8_t first = 0;
    EXPECT_EQ(sim_usb_request_registers(adapter, 1, &first, 1), 2u);
    EXPECT_EQ(first, 0xE6);
}

TEST_F(SimUsb, MultiCycleReadStreamsTimestampedPaddedAnswersUntilTheNextPackage) {
    const int adapter = openAdapter();
    sim_usb_set_register(adapter, 0x00, 0x11);
    // Four addresses and five filler pairs; mode 9 with timestamps (byte 2 bit 1).
    const Bytes request{18, 0x00, 0x97, 0x19, 0x00, 0,    0x01, 0,    0x02, 0,    0x03, 0,    0x04,
                        0,  0x05, 0,    0x06, 0,    0x07, 0,    0x08, 0,    0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(send(request), static_cast<int>(request.size()));
    int rc = 0;
    const Bytes stream = receive(64, &rc);
    EXPECT_EQ(rc, LIBUSB_ERROR_OVERFLOW);  // more is waiting
    ASSERT_EQ(stream.size(), 64u);
    // Answers of 32 bytes: header, timestamp, ten pairs (0xF0 added), end mark.
    for (std::uint32_t cycle = 0; cycle < 2; ++cycle) {
        const Bytes answer(stream.begin() + 32 * cycle, stream.begin() + 32 * (cycle + 1));
        EXPECT_EQ(answer[0], 19);
        EXPECT_EQ(answer[2], 0x97);
        EXPECT_EQ((Bytes(answer.begin() + 4, answer.begin() + 8)),
                  (Bytes{0, 0, 0, static_cast<std::uint8_t>(cycle)}));
        EXPECT_EQ(answer[8], 0x00);
        EXPECT_EQ(answer[9], 0x11);
        EXPECT_EQ(answer[26], 0xF0);
        EXPECT_EQ((Bytes(answer.end() - 4, answer.end())), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    }
    // A control package (reset asynchronous, byte 3 bit 5) stops the stream and is not answered;
    // resetting the timestamp generator (byte 3 bit 6) restarts the frame numbers.
    ASSERT_EQ(send({0x00, 0x00, 0x15, 0x79, 0xFF, 0xFF, 0xFF, 0xFF}), 8);
    EXPECT_TRUE(receive(512, &rc).empty());
    EXPECT_EQ(rc, LIBUSB_ERROR_TIMEOUT);
    EXPECT_EQ(sim_usb_timestamp(adapter), 0u);
    EXPECT_EQ(counters().control_packages, 1u);
}

TEST_F(SimUsb, FaultKnobsShapeTheStream) {
    const int adapter = openAdapter();
    const Bytes statusRead{0x00, 0x00, 0x15, 0x19, 0xFF, 0xFF, 0xFF, 0xFF};
    const Bytes answer{0x01, 0x00, 0x15, 0x19, 0xF0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    int rc = 0;

    sim_usb_drop_answers(adapter, 1);
    ASSERT_EQ(send(statusRead), 8);
    EXPECT_TRUE(receive(512, &rc).empty());

    sim_usb_delay_answer(adapter, 2);
    ASSERT_EQ(send(statusRead), 8);
    EXPECT_TRUE(receive().empty());
    EXPECT_TRUE(receive().empty());
    EXPECT_EQ(receive(), answer);

    sim_usb_fragment_in(adapter, 4);
    ASSERT_EQ(send(statusRead), 8);
    EXPECT_EQ(receive(), (Bytes{0x01, 0x00, 0x15, 0x19}));
    sim_usb_fragment_in(adapter, 0);
    EXPECT_EQ(receive(), (Bytes{0xF0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));

    sim_usb_short_out(adapter, 1);
    EXPECT_EQ(send(statusRead), 4);
    EXPECT_TRUE(receive().empty());

    sim_usb_fail_out(adapter, LIBUSB_ERROR_TIMEOUT, 1);
    EXPECT_EQ(send(statusRead), LIBUSB_ERROR_TIMEOUT);
    EXPECT_EQ(send(statusRead), 8);
    EXPECT_EQ(receive(), answer);

    // IN transfers by their outcome: one that fails moves nothing, and the answer waits for the next.
    const int inCodes[] = {0, LIBUSB_ERROR_IO};
    sim_usb_in_sequence(adapter, inCodes, 2);
    ASSERT_EQ(send(statusRead), 8);
    EXPECT_EQ(receive(), answer);
    ASSERT_EQ(send(statusRead), 8);
    EXPECT_TRUE(receive(512, &rc).empty());
    EXPECT_EQ(rc, LIBUSB_ERROR_IO);
    EXPECT_EQ(receive(), answer);

    // Over the endpoint's 196 bytes, and packages without a proper end mark, are refused.
    EXPECT_EQ(send(Bytes(197, 0)), LIBUSB_ERROR_IO);
    EXPECT_EQ(send({0x00, 0x00, 0x15, 0x19, 0xFF, 0xFF, 0xFF, 0xFE}), 8);
    EXPECT_TRUE(receive().empty());
    EXPECT_EQ(counters().malformed_packages, 2u);

    sim_usb_unplug(adapter);
    EXPECT_EQ(send(statusRead), LIBUSB_ERROR_NO_DEVICE);
    libusb_release_interface(handle_, 0);
}

// A device that left the bus and came back is a new device: the handle opened before stays gone,
// its claim with it, and a handle opened anew works.
TEST_F(SimUsb, AHandleOpenedBeforeAnUnplugStaysGoneAfterThePlugAndANewOneWorks) {
    const int adapter = openAdapter();
    const Bytes statusRead{0x00, 0x00, 0x15, 0x19, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(send(statusRead), 8);
    ASSERT_FALSE(receive().empty());
    sim_usb_unplug(adapter);
    EXPECT_EQ(send(statusRead), LIBUSB_ERROR_NO_DEVICE);
    sim_usb_plug(adapter);
    EXPECT_EQ(send(statusRead), LIBUSB_ERROR_NO_DEVICE);
    libusb_device_handle* stale = handle_;
    handle_ = libusb_open_device_with_vid_pid(context_, kVendor, 3);
    ASSERT_NE(handle_, nullptr);
    EXPECT_EQ(libusb_claim_interface(handle_, 0), 0) << "the old handle's claim went with the device";
    EXPECT_EQ(libusb_set_interface_alt_setting(handle_, 0, 1), 0);
    EXPECT_EQ(send(statusRead), 8);
    EXPECT_FALSE(receive().empty());
    // Closing the old handle leaves the new one's claim.
    EXPECT_EQ(libusb_release_interface(stale, 0), LIBUSB_ERROR_NO_DEVICE);
    libusb_close(stale);
    EXPECT_EQ(send(statusRead), 8);
    EXPECT_FALSE(receive().empty());
    libusb_release_interface(handle_, 0);
}

TEST_F(SimUsb, BulkEndpointsRefuseInterruptTransfersAndCountersSeeRoundTrips) {
    const int adapter = sim_usb_add_adapter(kVendor, 3, "Vt-Design", "Lanternix", "S1");
    sim_usb_set_endpoint_types(adapter, LIBUSB_TRANSFER_TYPE_BULK, LIBUSB_TRANSFER_TYPE_BULK);
    handle_ = libusb_open_device_with_vid_pid(context_, kVendor, 3);
    ASSERT_EQ(libusb_claim_interface(handle_, 0), 0);
    ASSERT_EQ(libusb_set_interface_alt_setting(handle_, 0, 1), 0);
    Bytes statusRead{0x00, 0x00, 0x15, 0x19, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(send(statusRead), LIBUSB_ERROR_IO);
    sim_usb_clear_counters();
    int moved = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(libusb_bulk_transfer(handle_, kOut, statusRead.data(), 8, &moved, 100), 0);
        Bytes buffer(64);
        ASSERT_EQ(libusb_bulk_transfer(handle_, kIn, buffer.data(), 64, &moved, 100), 0);
        EXPECT_EQ(moved, 10);
    }
    const auto c = counters();
    EXPECT_EQ(c.out_transfers, 3u);
    EXPECT_EQ(c.in_transfers, 3u);
    EXPECT_EQ(c.round_trips, 3u);
    EXPECT_EQ(c.out_bytes, 24u);
    EXPECT_EQ(c.in_bytes, 30u);
    EXPECT_EQ(c.bulk_transfers, 6u);
    EXPECT_EQ(sim_usb_request_count(adapter), 3u);
    libusb_release_interface(handle_, 0);
}

TEST_F(SimUsb, AChipModelPlugsInBehindTheAdapter) {
    struct Counting : sim::usb::Qz4RegisterFile {
        void runCycle() override { writeRegister(0x00, static_cast<std::uint8_t>(readRegister(0x00) + 1)); }
    };
    const int adapter = openAdapter();
    ASSERT_TRUE(sim::usb::attachQz4(adapter, std::make_shared<Counting>()));
    ASSERT_EQ(send({0x02, 0x00, 0x95, 0x19, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}), 10);
    // Answers of 12 bytes without timestamp: header, register 0x00, 0xF0, end mark.
    const Bytes stream = receive(24);
    ASSERT_EQ(stream.size(), 24u);
    // Each cycle runs the chip once before its registers are read.
    EXPECT_EQ(stream[5], 0x01);
    EXPECT_EQ(stream[5 + 12], 0x02);
    libusb_release_interface(handle_, 0);
}

}  // namespace
