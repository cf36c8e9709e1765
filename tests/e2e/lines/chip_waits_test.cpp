// The long waits the chip libraries ask for, by what each call asked (passed_waits.h), not by the
// clock: the program lets them pass at once (with every wait longer than a poll's pace; the calls
// here ask for no other). A GX selection of a BiSS adapter, or of none, waits
// 300 ms after the BiSS layer's selection, whatever that gave; one of the GX HID adapter waits
// nothing. Opening the ZI3V waits 100 ms for its bridge to settle, in every library, and a GX
// selection of it waits both. GX29 waits 1 s before it starts the chip's boot loader, and not when
// its firmware file cannot be read; NL's command 0x10 takes the chip one second. A selection of
// the RU4Z or VO5Z, or an NL command the chip is polled for, waits nothing long.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sim/control.h"
#include "support/library_calls_gx29.h"
#include "support/library_calls_gx39.h"
#include "support/library_calls_nl.h"
#include "support/library_calls_rv.h"
#include "support/library_calls_rv16.h"
#include "support/library_calls_rv8.h"
#include "support/passed_waits.h"
#include "support/sim_adapters.h"
#include "support/tree_path.h"

namespace {

using test_support::LibraryCalls;
using test_support::SimAdapter;
namespace exports = test_support::library_calls;

/// Where the handle's adapter stands: a BiSS adapter with a chip of the library at slave 0, the
/// RU4Z's place with no adapter plugged in, or the library's own adapter with a chip of it: the GX
/// HID adapter (the chip behind channel 0), NL's SPI cable.
enum class Desk { kZi3v, kRu4z, kVo5z, kNoRu4z, kOwn };

const SimAdapter& biss(Desk desk) {
    switch (desk) {
        case Desk::kZi3v:
            return test_support::kZi3v;
        case Desk::kVo5z:
            return test_support::kVo5z;
        default:
            return test_support::kRu4z;
    }
}

using Call = int (*)(const LibraryCalls& library, int h, Desk desk);

int selectIt(const LibraryCalls& library, int h, Desk desk) {
    return desk == Desk::kOwn ? library.selectOwn(h) : library.select(h, biss(desk));
}
int selectNone(const LibraryCalls& library, int h, Desk) {
    return library.deselect(h);
}
std::string firmware(const char* name) {
    return test_support::treePath(GX29_FIRMWARE_DIR) + "/" + name;
}
int flashFirmware(const LibraryCalls&, int h, Desk) {
    return exports::Gx29Exports::api().GX29_FlashFirmware(h, firmware("end_mid_chunk.hex").c_str());
}
int flashNoFile(const LibraryCalls&, int h, Desk) {
    return exports::Gx29Exports::api().GX29_FlashFirmware(h, firmware("none.hex").c_str());
}
int commandOneSecond(const LibraryCalls&, int h, Desk) {
    return exports::NlExports::api().NL_ExecuteCommand(h, 0x10);
}
int commandEepromToRegisters(const LibraryCalls&, int h, Desk) {
    return exports::NlExports::api().NL_ExecuteCommand(h, 0x40);
}

struct Row {
    const char* name;
    const LibraryCalls* library;
    Desk desk;
    /// Whether the handle selects the desk's adapter before the call.
    bool selected;
    Call call;
    int code;
    /// The long waits the call asks for, in order, in milliseconds.
    std::vector<std::int64_t> waits;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

const std::vector<Row>& rows() {
    using test_support::kGx29Calls;
    using test_support::kGx39Calls;
    using test_support::kNlCalls;
    using test_support::kRv16Calls;
    using test_support::kRv8Calls;
    using test_support::kRvCalls;
    static const std::vector<Row> all = {
        {"GX29_SelectsTheRu4z", &kGx29Calls, Desk::kRu4z, false, selectIt, 0, {300}},
        {"GX29_SelectsTheVo5z", &kGx29Calls, Desk::kVo5z, false, selectIt, 0, {300}},
        {"GX29_SelectsTheZi3v", &kGx29Calls, Desk::kZi3v, false, selectIt, 0, {100, 300}},
        {"GX29_SelectsTheZi3vAgain", &kGx29Calls, Desk::kZi3v, true, selectIt, 0, {100, 300}},
        {"GX29_SelectsNone", &kGx29Calls, Desk::kRu4z, false, selectNone, 0, {300}},
        {"GX29_SelectsNoneAfterTheRu4z", &kGx29Calls, Desk::kRu4z, true, selectNone, 0, {300}},
        {"GX29_SelectsAnRu4zNotPluggedIn", &kGx29Calls, Desk::kNoRu4z, false, selectIt, 3, {300}},
        {"GX29_SelectsTheHidAdapter", &kGx29Calls, Desk::kOwn, false, selectIt, 0, {}},
        {"GX39_SelectsTheVo5z", &kGx39Calls, Desk::kVo5z, false, selectIt, 0, {300}},
        {"GX39_SelectsNone", &kGx39Calls, Desk::kVo5z, false, selectNone, 0, {300}},
        {"GX39_SelectsAnRu4zNotPluggedIn", &kGx39Calls, Desk::kNoRu4z, false, selectIt, 3, {300}},
        {"GX39_SelectsTheHidAdapter", &kGx39Calls, Desk::kOwn, false, selectIt, 0, {}},
        {"GX29_StartsTheBootLoader", &kGx29Calls, Desk::kRu4z, true, flashFirmware, 0, {1000}},
        {"GX29_FlashesNoFile", &kGx29Calls, Desk::kRu4z, true, flashNoFile, 10, {}},
        {"RV16_SelectsTheZi3v", &kRv16Calls, Desk::kZi3v, false, selectIt, 0, {100}},
        {"RV16_SelectsTheRu4z", &kRv16Calls, Desk::kRu4z, false, selectIt, 0, {}},
        {"RV8_SelectsTheZi3v", &kRv8Calls, Desk::kZi3v, false, selectIt, 0, {100}},
        {"RV_SelectsTheZi3v", &kRvCalls, Desk::kZi3v, false, selectIt, 0, {100}},
        {"RV_SelectsTheVo5z", &kRvCalls, Desk::kVo5z, false, selectIt, 0, {}},
        {"NL_SelectsTheZi3v", &kNlCalls, Desk::kZi3v, false, selectIt, 0, {100}},
        {"NL_SelectsItsSpiCable", &kNlCalls, Desk::kOwn, false, selectIt, 0, {}},
        {"NL_CommandTakingASecond", &kNlCalls, Desk::kRu4z, true, commandOneSecond, 0, {1000}},
        {"NL_CommandPolledFor", &kNlCalls, Desk::kRu4z, true, commandEepromToRegisters, 0, {}},
    };
    return all;
}

class LibraryWaits : public testing::TestWithParam<Row> {};

TEST_P(LibraryWaits, AreTheOnesItsCallAsksFor) {
    const Row& row = GetParam();
    const LibraryCalls& library = *row.library;
    sim_biss_reset();
    if (row.desk == Desk::kOwn) {
        if (library.attachHidChip != nullptr) {
            test_support::sim_adapters::prepareHid();
            ASSERT_GE(library.attachHidChip(test_support::sim_adapters::hidAdapter, 0), 0);
        } else {
            sim_ftdi_reset();
            sim_usb_reset();
            ASSERT_EQ(sim_nl_attach_spi(), 0);
        }
    } else {
        test_support::prepareForLoadedLibrary(biss(row.desk));
        if (library.prepareAdapter != nullptr) {
            library.prepareAdapter(biss(row.desk));
        }
        if (row.desk == Desk::kNoRu4z) {
            sim_usb_reset();
        } else {
            ASSERT_GE(library.attachChip(0), 0);
        }
    }
    int h = 0;
    ASSERT_EQ(library.open(&h), 0);
    if (row.selected) {
        ASSERT_EQ(selectIt(library, h, row.desk), 0) << library.lastError(h);
    }
    test_support::passed_waits::takeAsked();

    EXPECT_EQ(row.call(library, h, row.desk), row.code) << library.lastError(h);
    std::vector<std::int64_t> asked;
    for (const std::chrono::microseconds wait : test_support::passed_waits::takeAsked()) {
        // Whole milliseconds, as the libraries ask for them: a remainder shows.
        asked.push_back(wait.count() % 1000 == 0 ? wait.count() / 1000 : -wait.count());
    }
    EXPECT_EQ(asked, row.waits) << "the long waits asked for, in ms";
    EXPECT_EQ(library.close(h), 0);
    sim_biss_reset();
}

INSTANTIATE_TEST_SUITE_P(Libraries, LibraryWaits, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
