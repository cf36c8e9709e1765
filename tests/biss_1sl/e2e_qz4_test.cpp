// The BISS_ functions end to end over the simulated RU4Z and VO5Z adapters (libusb, QZ4 chip,
// BiSS bus).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "biss_1sl/biss_interface.h"
#include "common/vt_exception.h"
#include "sim/control.h"
#include "support/fake_time_source.h"

namespace {

// Both simulated adapters share this USB vendor id; the product id tells them apart.
constexpr std::uint16_t VENDOR = 0x1209;

// One parameter set of the suite: the number given to BISS_SetInterface and the USB identity under
// which the simulated device has to appear for that number.
struct Adapter {
    std::uint32_t interfaceNumber;
    std::uint16_t productId;
    const char* manufacturer;
    const char* product;
};

/// The simulated slave's data: 24-bit position, nE and nW, CRC 0x43 sent inverted.
constexpr std::uint32_t SLAVE_CHANNEL_LENGTH = 26 + 6;

// Runs each test for both QZ4 adapters. SetUp puts one slave on the bus and plugs in one adapter,
// but leaves the selection to the test, so that the selection itself can be tested. Tests that
// read data call select and then configureSlaveChannel, in that order. TearDown checks after each
// test that closing the connection leaves no USB handle or context open.
class Qz4EndToEnd : public ::testing::TestWithParam<Adapter> {
protected:
    void SetUp() override {
        // Every poll moves time on a little, so that waits on the chip end without real waiting.
        clock.setTick(std::chrono::microseconds(100));
        sim_biss_reset();
        sim_biss_attach_slave(0);
        sim_usb_reset();
        // Has to come before the adapter is added, as it applies only to adapters added later.
        sim_qz4_use_for_new_adapters(1);
        // The returned index is kept so that a test can unplug this adapter, plug it in again or
        // count its requests.
        adapter = sim_usb_add_adapter(VENDOR, GetParam().productId, GetParam().manufacturer,
                                      GetParam().product, "QZ4-0042");
        ASSERT_EQ(BISS_Open(&h), 0);
    }
    void TearDown() override {
        EXPECT_EQ(BISS_Close(h), 0);
        sim_usb_counters c{};
        // Read after BISS_Close, so that the connection had its chance to release everything, and
        // before the simulator is reset.
        sim_usb_get_counters(&c);
        EXPECT_EQ(c.handles_open, 0) << "closing the connection closes the adapter";
        EXPECT_EQ(c.contexts_open, 0);
        sim_usb_reset();
        sim_biss_reset();
    }
    std::uint32_t com(BISS_ComParamEnum id) {
        std::uint32_t v = 0xDEAD;
        EXPECT_EQ(BISS_GetComParam(h, id, &v), 0);
        return v;
    }
    // An empty serial number accepts any adapter of the right kind.
    void select() { ASSERT_EQ(BISS_SetInterface(h, GetParam().interfaceNumber, ""), 0); }
    // Describes the slave's frame to the master. The first three calls set parameters of the
    // connection, and BISS_WriteMasterParams then sends them to the chip. It needs a selected
    // adapter, and it is repeated after a new selection.
    void configureSlaveChannel() {
        ASSERT_EQ(BISS_SetFrameParam(h, 0, eBISS_DATACH_LENGTH, SLAVE_CHANNEL_LENGTH), 0);
        ASSERT_EQ(BISS_SetFrameParam(h, 0, eBISS_CRC_POLYNOMIAL, 0x43), 0);
        ASSERT_EQ(BISS_SetFrameParam(h, 0, eBISS_CRC_INVERTED, 1), 0);
        ASSERT_EQ(BISS_WriteMasterParams(h), 0);
    }

    test_support::FakeTimeSource clock;
    int adapter = -1;
    int h = 0;
};

TEST_P(Qz4EndToEnd, SelectingTheAdapterRecordsItsIdentity) {
    // Set before the selection, because the version and revision are recorded while the adapter is
    // being selected.
    sim_qz4_set_identity(adapter, 0x01, 0x04);
    select();
    std::uint32_t number = 0;
    EXPECT_EQ(BISS_GetInterface(h, &number), 0);
    EXPECT_EQ(number, GetParam().interfaceNumber);
    EXPECT_EQ(com(eBISS_MASTER_VERSION), 0x01u);
    EXPECT_EQ(com(eBISS_MASTER_REVISION), 0x04u);
    EXPECT_EQ(com(eBISS_MAX_REGCNT), 64u);
    EXPECT_EQ(com(eBISS_MAX_DATACHCNT), 8u);
    char text[BISS_INTERFACE_INFO_SIZE];
    EXPECT_EQ(BISS_GetInterfaceInfo(h, 0, text), 0);
    // Text 0 is the serial number the adapter was plugged in with; of text 1 only its presence is
    // checked.
    EXPECT_STREQ(text, "QZ4-0042");
    EXPECT_EQ(BISS_GetInterfaceInfo(h, 1, text), 0);
    EXPECT_STRNE(text, "");

    // Interface 0 releases the adapter and forgets its texts; the limits stay.
    ASSERT_EQ(BISS_SetInterface(h, 0, ""), 0);
    sim_usb_counters c{};
    sim_usb_get_counters(&c);
    EXPECT_EQ(c.handles_open, 0);
    EXPECT_EQ(BISS_GetInterfaceInfo(h, 0, text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(com(eBISS_MAX_REGCNT), 64u);
}

// An adapter of the right kind is plugged in, but its serial number does not match. The search has
// to close whatever it opened on the way, the USB context included.
TEST_P(Qz4EndToEnd, AnAbsentAdapterIsNotFoundAndLeavesNothingOpen) {
    EXPECT_EQ(BISS_SetInterface(h, GetParam().interfaceNumber, "NOT-THERE"), 3);
    EXPECT_NE(DllCore.eventStatus().Details(), "");
    // Starts at 9 so that the 0 below must have been written by the call.
    std::uint32_t number = 9;
    EXPECT_EQ(BISS_GetInterface(h, &number), 0);
    EXPECT_EQ(number, 0u);
    sim_usb_counters c{};
    sim_usb_get_counters(&c);
    EXPECT_EQ(c.handles_open, 0);
    EXPECT_EQ(c.contexts_open, 0);

    // The failed attempt leaves the connection usable: the same handle selects the adapter under
    // its real serial number.
    EXPECT_EQ(BISS_SetInterface(h, GetParam().interfaceNumber, "QZ4-0042"), 0);
}

// By the whole serial number only, an adapter whose serial number ends with the text (1QZ4-0042 for
// QZ4-0042) is not opened: it gets no request (its QZ4 neither started nor read), and with no other
// the selection finds no adapter. BISS_SetInterface takes it as the adapter's open finds one.
TEST_P(Qz4EndToEnd, ByTheWholeSerialNumberNoAdapterWhoseSerialNumberEndsWithItIsOpened) {
    struct Case {
        const char* name;
        bool ownPlugged;  ///< QZ4-0042, found before the other one
        const char* requested;
        bool whole;
        int status;
        const char* opened;  ///< the serial number of the adapter opened
    };
    // Both serial numbers end with QZ4-0042, but only one equals it. The text 0042 ends both and
    // equals neither, so the search by the whole number fails although two adapters are present.
    const Case cases[] = {
        {"as the open finds it", false, "QZ4-0042", false, 0, "1QZ4-0042"},
        {"by the whole serial number", false, "QZ4-0042", true, 3, ""},
        {"both plugged in", true, "QZ4-0042", true, 0, "QZ4-0042"},
        {"both plugged in, by the end of both", true, "0042", true, 3, ""},
    };
    const int alike = sim_usb_add_adapter(VENDOR, GetParam().productId, GetParam().manufacturer,
                                          GetParam().product, "1QZ4-0042");
    const auto selectBy = GetParam().interfaceNumber;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the adapter of the previous case first, so that its texts and interface number
        // cannot be mistaken for results of this one.
        ASSERT_EQ(BISS_SetInterface(h, 0, ""), 0);
        if (c.ownPlugged) {
            sim_usb_plug(adapter);
        } else {
            sim_usb_unplug(adapter);
        }
        // Cleared after the release and the plugging, so that the count below covers this
        // selection only.
        sim_usb_clear_requests(adapter);
        sim_usb_clear_requests(alike);
        const int status = c.whole ? BISS_SetInterfaceByWholeSerial(h, selectBy, c.requested)
                                   : BISS_SetInterface(h, selectBy, c.requested);
        EXPECT_EQ(status, c.status);
        char text[BISS_INTERFACE_INFO_SIZE] = {};
        EXPECT_EQ(BISS_GetInterfaceInfo(h, 0, text), 0);
        EXPECT_STREQ(text, c.opened);
        const bool alikeOpened = std::string(c.opened) == "1QZ4-0042";
        // The texts alone would not show that the other adapter had been opened briefly and closed
        // again; its request count does.
        EXPECT_EQ(sim_usb_request_count(alike) != 0, alikeOpened) << "requests sent to 1QZ4-0042";
        std::uint32_t number = 9;
        EXPECT_EQ(BISS_GetInterface(h, &number), 0);
        // A failed selection leaves the connection on interface 0.
        EXPECT_EQ(number, c.status == 0 ? selectBy : 0u);
    }
    sim_usb_plug(adapter);
}

TEST_P(Qz4EndToEnd, SingleCycleDataAndFrameBursts) {
    select();
    configureSlaveChannel();
    std::uint32_t high[BISS_MAX_DATA_CHANNELS] = {};
    std::uint32_t low[BISS_MAX_DATA_CHANNELS] = {};
    std::uint32_t crcOk = 0;
    // Covers a mixed pattern and both extremes. The two status bits are 1 and sit below the
    // position: 0x123456 gives 0x48D15B.
    for (const std::uint32_t position : {0x123456u, 0xFFFFFFu, 0u}) {
        sim_biss_set_position(0, position);
        ASSERT_EQ(BISS_ReadSCD(h, high, low, &crcOk, 0, nullptr), 0);
        EXPECT_EQ(low[0], (position << 2) | 0x3) << std::hex << position;
        EXPECT_EQ(crcOk, 1u);
    }
    // The slave now sends its CRC plain while the channel still expects it inverted, so the read
    // must fail and clear the channel's CRC bit.
    sim_biss_set_scd_format(0, 24, 1, 1, 0x43, 0, 0, 0, 0);
    EXPECT_EQ(BISS_ReadSCD(h, high, low, &crcOk, 0, nullptr), 15);
    EXPECT_EQ(crcOk, 0u);
    // Back to the inverted CRC, as the burst below needs good frames.
    sim_biss_set_scd_format(0, 24, 1, 1, 0x43, 0, 1, 0, 0);

    ASSERT_EQ(BISS_SetComParam(h, eBISS_FREQ_AGS, 99), 0);  // 10 kHz
    sim_biss_set_position(0, 0xABCDEF);
    std::vector<std::uint32_t> fh(20), fl(20), stamps(20), words(20);
    ASSERT_EQ(BISS_ReadSCDFrames(h, 20, fh.data(), fl.data(), stamps.data(), words.data()), 0);
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(fl[i], (0xABCDEFu << 2) | 0x3) << i;
        // A gap in the numbers would mean a frame lost within the burst.
        EXPECT_EQ(stamps[i], stamps[0] + i) << "consecutive frame numbers";
    }
    std::uint32_t stamp = 0;
    // Index 19 is the last of the 20 frames. The connection keeps the burst, so a single frame can
    // be fetched again with the same stamp.
    ASSERT_EQ(BISS_GetSCDFrame(h, 19, high, low, &stamp, nullptr), 0);
    EXPECT_EQ(stamp, stamps[19]);
}

TEST_P(Qz4EndToEnd, SlaveAndMasterRegisters) {
    select();
    configureSlaveChannel();
    std::vector<std::uint32_t> values(64);
    for (std::uint32_t i = 0; i < 64; ++i) {
        // Steps of 7 modulo 256 make all 64 values different, so a shifted or repeated block is
        // noticed. The last one is 442 - 256 = 186.
        values[i] = (i * 7 + 1) & 0xFF;
    }
    // The count is both input and output: the number of registers asked for, then the number
    // transferred.
    std::uint32_t count = 64;
    ASSERT_EQ(BISS_WriteSlaveRegister(h, 0, 0, 0x00, &count, values.data()), 0);
    EXPECT_EQ(count, 64u);
    std::uint8_t stored = 0;
    // Looks at the last register of the block directly in the simulator, so the write is proved
    // without relying on the library's read.
    sim_biss_get_register(0, 0x3F, &stored);
    EXPECT_EQ(stored, values[63]);

    // The fill value does not fit into a byte, so an entry that was not read cannot pass for
    // register data.
    std::vector<std::uint32_t> read(64, 0xEEEE);
    count = 64;
    ASSERT_EQ(BISS_ReadSlaveRegister(h, 0, 0, 0x00, &count, read.data()), 0);
    EXPECT_EQ(count, 64u);
    EXPECT_EQ(read, values);

    // The slave refuses nothing here, but a slave that is gone gives a register failure.
    sim_biss_set_absent(0, 1);
    count = 1;
    EXPECT_NE(BISS_ReadSlaveRegister(h, 0, 0, 0x00, &count, read.data()), 0);
    sim_biss_set_absent(0, 0);

    EXPECT_EQ(BISS_WriteMasterRegister(h, 0xE8, 0x12), 0);
    std::uint32_t value = 0;
    EXPECT_EQ(BISS_ReadMasterRegister(h, 0xEB, &value), 0);
    // The chip's register 0xEB holds the version, so a direct read has to agree with the value
    // recorded at the selection.
    EXPECT_EQ(value, com(eBISS_MASTER_VERSION));
}

TEST_P(Qz4EndToEnd, AnUnpluggedAdapterIsAUsbFailureAndTheNextSelectionRecovers) {
    select();
    configureSlaveChannel();
    sim_usb_unplug(adapter);
    std::uint32_t high[BISS_MAX_DATA_CHANNELS] = {};
    std::uint32_t low[BISS_MAX_DATA_CHANNELS] = {};
    std::uint32_t crcOk = 0;
    const int status = BISS_ReadSCD(h, high, low, &crcOk, 0, nullptr);
    // Compared with the id of the exception type, not with a literal, so the test follows the type
    // if its number changes.
    EXPECT_EQ(status, zemo::UsbError(std::string()).Id());
    EXPECT_EQ(DllCore.getPointer(h)->errorLog().LastEntry().Id(), status);
    std::uint32_t count = 1;
    std::array<std::uint32_t, 1> read{};
    // Register access has to report the lost adapter with the same status as reading single-cycle
    // data.
    EXPECT_EQ(BISS_ReadSlaveRegister(h, 0, 0, 0x00, &count, read.data()), status);
    sim_usb_plug(adapter);
    // Plugging in again is followed by a new selection and by writing the master parameters once
    // more, before data is read.
    select();
    configureSlaveChannel();
    EXPECT_EQ(BISS_ReadSCD(h, high, low, &crcOk, 0, nullptr), 0);
}

// The lambda names everything but interface 5 VO5Z. A third adapter would need a branch of its
// own, since GoogleTest rejects duplicate names in a suite.
INSTANTIATE_TEST_SUITE_P(Adapters, Qz4EndToEnd,
                         ::testing::Values(Adapter{5, 0x0003, "Vt-Design", "Lanternix"},
                                           Adapter{6, 0x3101, "Maker", "VO5Z"}),
                         [](const auto& info) { return info.param.interfaceNumber == 5 ? "RU4Z" : "VO5Z"; });

}  // namespace
