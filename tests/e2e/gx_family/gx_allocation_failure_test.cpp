// The GX libraries under memory exhaustion. First the register image: it keeps its words in pages
// allocated when a word of the page first gets a value other than 0; the pages of the parameter
// blocks exist from the start. When a page cannot be allocated the export reports the
// out-of-memory failure as the libraries map it (13), the image stays as it was, and the same
// write succeeds once memory is there again. Then the table of support/allocation_failure_table.h
// over both libraries and every adapter each drives: selection, revision, parameters and
// registers, positions and files.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sim/control.h"
#include "sim/control_gx.h"
#include "sim/control_gx29.h"
#include "sim/control_gx39.h"
#include "support/allocation_failure_table.h"
#include "support/library_calls_gx29.h"
#include "support/library_calls_gx39.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"

namespace {

namespace allocation = test_support::allocation;
using allocation::Export;
using test_support::LibraryCalls;
using test_support::SimAdapter;

/// The out-of-memory status of the BiSS layer, as GX29 and GX39 report it.
constexpr int kOutOfMemory = 13;

/// A parameter word of both chips that takes any value: GX29 parameter 33, GX39 parameter 12.
constexpr unsigned kWord = 0x0016;

/// What the tests know of one GX library beside its calls (support/library_calls.h).
struct Library {
    const LibraryCalls& calls;
    /// Counts the allocations of this library from now on (support/allocation_failure.h).
    void (*scope)();
    unsigned wordParameter;  ///< the parameter of kWord
    /// Sets the image up for the chip's position frame (before a BiSS position read); null: nothing.
    void (*describeFrame)(int h);
};

const void* address(auto function) {
    return reinterpret_cast<const void*>(function);
}

/// hidapi's entry points of the simulated HID adapters (sim/hid/lib), which the loaded library
/// reached by its own link to hidapi: a module of their own beside the adapters.
const void* simulatedHidapi() {
    void* loaded = dlopen("libhidapi-hidraw.so.0", RTLD_LAZY | RTLD_NOLOAD);
    return loaded == nullptr ? nullptr : dlsym(loaded, "hid_open_path");
}

void scopeTo(const void* libraryFunction) {
    allocation::setScope(libraryFunction,
                         {address(&sim_ftdi_reset), address(&sim_usb_reset), address(&sim_biss_reset),
                          address(&sim_hid_reset), simulatedHidapi(), address(&sim_gx_reset),
                          address(&sim_gx29_attach_biss), address(&sim_gx39_attach_biss)});
}

const Library kGx29{
    test_support::kGx29Calls,
    [] { scopeTo(address(test_support::library_calls::Gx29Exports::api().GX29_Open)); },
    33,
    [](int h) {
        // 12 multiturn bits, 2^26 steps, 40 data bits; a new link set-up.
        const LibraryCalls& gx29 = test_support::kGx29Calls;
        gx29.setParam(h, 34, 3, test_support::kImageOnly);
        gx29.setParam(h, 46, 39, test_support::kImageOnly);
        gx29.setLinkCode(h, test_support::kFrameRate, 124);
    },
};

const Library kGx39{
    test_support::kGx39Calls,
    [] { scopeTo(address(test_support::library_calls::Gx39Exports::api().GX39_Open)); },
    12,
    nullptr,
};

const std::vector<const Library*>& libraries() {
    static const std::vector<const Library*> all = {&kGx29, &kGx39};
    return all;
}

TEST(GxAllocationFailure, AFailedPageAllocationIsReportedAndChangesNothing) {
    constexpr std::uint32_t kOutsideTheBlocks = 0x2000;
    constexpr std::uint32_t kInABlock = 0x4006;
    for (const Library* lib : libraries()) {
        const LibraryCalls& calls = lib->calls;
        SCOPED_TRACE(calls.name);
        lib->scope();
        int h = 0;
        ASSERT_EQ(calls.open(&h), 0);

        // The page's allocation is the one allocation of the write: it fails.
        allocation::arm(1);
        EXPECT_EQ(calls.setRegister(h, kOutsideTheBlocks, 0x1234, test_support::kImageOnly), kOutOfMemory);
        EXPECT_TRUE(allocation::failed());
        allocation::disarm();
        int code = 0;
        EXPECT_EQ(calls.getLastError(h, &code, nullptr, nullptr), 0);
        EXPECT_EQ(code, kOutOfMemory);
        EXPECT_EQ(calls.image(h, kOutsideTheBlocks), 0u);

        // Words of the parameter blocks, and 0 anywhere, are stored without allocating.
        allocation::arm(1);
        EXPECT_NE(calls.setRegister(h, kInABlock, 0x00E9, test_support::kImageOnly), kOutOfMemory);
        EXPECT_EQ(calls.setRegister(h, kOutsideTheBlocks + 0x200, 0, test_support::kImageOnly), 0);
        EXPECT_FALSE(allocation::failed());
        allocation::disarm();

        EXPECT_EQ(calls.setRegister(h, kOutsideTheBlocks, 0x1234, test_support::kImageOnly), 0);
        EXPECT_EQ(calls.image(h, kOutsideTheBlocks), 0x1234u);
        EXPECT_EQ(calls.close(h), 0);
    }
}

/// A library on one of its links: a BiSS adapter, or the GX HID adapter (adapter null).
struct Link {
    std::string name;
    const Library* library;
    const SimAdapter* adapter;
};

using Case = allocation::Case<Link>;

/// Failure points per export: 40, fewer for the calls that run the parameter blocks over a BiSS
/// adapter (tens of thousands of allocations, over the ZI3V hundreds of thousands, where each
/// register word travels in the control bits of frames). Every selection of a BiSS adapter waits
/// 300 ms, and a failure point of the selection costs three of them.
constexpr allocation::Limits kLimits{40, 800000};
constexpr allocation::Limits kLimitsOfABissSelection{24};

allocation::Limits limitsOf(const Case& c) {
    return c.adapter.adapter != nullptr && std::string(c.exportName) == "SetInterface"
               ? kLimitsOfABissSelection
               : kLimits;
}

class GxAllocationTable : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        const Link& link = GetParam().adapter;
        link.library->scope();
        sim_biss_reset();
        sim_gx_reset();
        sim_hid_reset();
        if (link.adapter == nullptr) {
            test_support::sim_adapters::prepareHid();
            chip = calls.attachHidChip(test_support::sim_adapters::hidAdapter, 0);
        } else {
            test_support::prepareForLoadedLibrary(*link.adapter);
            chip = calls.attachChip(0);
        }
        ASSERT_GE(chip, 0);
        ASSERT_EQ(calls.open(&h), 0);
        ASSERT_EQ(select(), 0);
        ASSERT_EQ(calls.useRevision(h), 0);
        ASSERT_EQ(calls.readParams(h), 0);
    }
    void TearDown() override {
        EXPECT_EQ(calls.close(h), 0);
        sim_gx_reset();
        sim_biss_reset();
        sim_hid_reset();
    }
    /// The adapter of the link, as LibraryCalls::selected gives it.
    unsigned adapterNumber() const {
        const Link& link = GetParam().adapter;
        return link.adapter == nullptr ? test_support::kOwnAdapter : link.adapter->interfaceNumber;
    }
    int select() {
        const Link& link = GetParam().adapter;
        return link.adapter == nullptr ? calls.selectOwn(h) : calls.select(h, *link.adapter);
    }
    /// A word of the addressed chip, into `value`, which a read that fails leaves as it was.
    int readWord(unsigned address, int* value) {
        auto word = static_cast<std::uint32_t>(*value);
        const int r = calls.readRegister(h, address, &word);
        *value = static_cast<int>(word);
        return r;
    }
    std::uint16_t chipWord(std::uint16_t address) const {
        std::uint16_t value = 0;
        sim_gx_get_word(chip, address, &value);
        return value;
    }
    /// The HID adapter's position (multiturn untouched), or the fields of a BiSS position.
    int readPosition(int* position, int* multiturnField) {
        *position = *multiturnField = -1;
        std::array<std::uint32_t, test_support::kMostPositionOutputs> outputs{};
        if (GetParam().adapter.adapter == nullptr) {
            outputs[0] = static_cast<std::uint32_t>(*position);
            const int r = calls.readOwnPosition(h, outputs.data());
            *position = static_cast<int>(outputs[0]);
            return r;
        }
        outputs[0] = static_cast<std::uint32_t>(*multiturnField);
        outputs[1] = static_cast<std::uint32_t>(*position);
        const int r = calls.readPosition(h, outputs.data());
        *multiturnField = static_cast<int>(outputs[0]);
        *position = static_cast<int>(outputs[1]);
        return r;
    }
    /// A different word for every round.
    static std::uint16_t word(int round) { return static_cast<std::uint16_t>(0x1200 + round % 64); }

    std::vector<Export> exports() {
        const std::string params = folder.file("params.hex");
        const std::string registers = folder.file("registers.hex");
        const bool hid = GetParam().adapter.adapter == nullptr;
        return {
            {"SetInterface", [this](int) { calls.deselect(h); }, [this] { return select(); },
             [this](int) {
                 int value = 0;
                 return calls.selected(h) == adapterNumber() && readWord(kWord, &value) == 0;
             }},
            {"UseRevision", [](int) {}, [this] { return calls.useRevision(h); },
             [this](int) {
                 unsigned revision = 0;
                 calls.valueOfUsedRevision(h, &revision);
                 return revision == calls.revision;
             }},
            {"ReadParams", [this](int round) { sim_gx_set_word(chip, kWord, word(round)); },
             [this] { return calls.readParams(h); },
             [this](int round) { return calls.image(h, kWord) == word(round); }},
            {"WriteParams",
             [this](int round) {
                 calls.setRegister(h, kWord, word(round), test_support::kImageOnly);
                 sim_gx_set_word(chip, kWord, 0);
             },
             [this] { return calls.writeParams(h, 1); },
             [this](int round) { return chipWord(kWord) == word(round); }},
            {"SetParam", [this](int) { sim_gx_set_word(chip, kWord, 0); },
             [this] { return calls.setParam(h, lib.wordParameter, 0x5A5A, test_support::kToTheChip); },
             [this](int) { return chipWord(kWord) == 0x5A5A; }},
            {"ReadRegister", [this](int round) { sim_gx_set_word(chip, kWord, word(round)); },
             [this] {
                 value = -1;
                 return readWord(kWord, &value);
             },
             [this](int round) { return value == word(round); }},
            {"WriteRegister", [this](int) { sim_gx_set_word(chip, kWord, 0); },
             [this] {
                 std::uint32_t count = 1;
                 const std::uint32_t written = 0x5A5A;
                 return calls.writeRegisters(h, kWord, &count, &written);
             },
             [this](int) { return chipWord(kWord) == 0x5A5A; }},
            {"Position",
             [this, hid](int round) {
                 if (!hid && lib.describeFrame != nullptr) {
                     lib.describeFrame(h);
                 }
                 sim_gx_set_position(chip, word(round), 7);
             },
             [this] { return readPosition(&value, &multiturn); },
             [this](int) {
                 // The fields of this round's position, as an undisturbed read gives them.
                 int again = -1, againMultiturn = -1;
                 return readPosition(&again, &againMultiturn) == 0 && again == value &&
                        againMultiturn == multiturn;
             }},
            {"SaveParams", [params](int) { std::remove(params.c_str()); },
             [this, params] { return calls.saveParams(h, params.c_str()); },
             allocation::sameFileEachTime(params)},
            {"LoadParams",
             [this, params](int round) {
                 calls.setRegister(h, kWord, word(round), test_support::kImageOnly);
                 calls.saveParams(h, params.c_str());
                 calls.setRegister(h, kWord, 0, test_support::kImageOnly);
             },
             [this, params] { return calls.loadParams(h, params.c_str()); },
             [this](int round) { return calls.image(h, kWord) == word(round); }},
            {"SaveRegister", [registers](int) { std::remove(registers.c_str()); },
             [this, registers] {
                 const std::uint32_t values[2] = {0x12, 0x34};
                 return calls.saveRegisters(h, registers.c_str(), 30, 2, values);
             },
             allocation::sameFileEachTime(registers)},
            {"LoadRegister",
             [this, registers](int round) {
                 const std::uint32_t stored = word(round) & 0xFF;
                 calls.saveRegisters(h, registers.c_str(), 30, 1, &stored);
             },
             [this, registers] {
                 std::uint32_t count = 1;
                 auto loaded = static_cast<std::uint32_t>(-1);
                 const int r = calls.loadRegisters(h, registers.c_str(), 30, &count, &loaded);
                 value = static_cast<int>(loaded);
                 return r;
             },
             [this](int round) { return value == (word(round) & 0xFF); }},
        };
    }

    const Library& lib = *GetParam().adapter.library;
    const LibraryCalls& calls = lib.calls;
    int h = 0;
    int chip = -1;
    int value = -1;
    int multiturn = -1;
    test_support::TempFolder folder;
};

TEST_P(GxAllocationTable, AFailedAllocationIsAFailureOrNeededForNothingAndTheHandleGoesOn) {
    const std::vector<Export> all = exports();
    if (const Export* e = allocation::findExport(all, GetParam().exportName)) {
        allocation::expectEveryFailureHonest(*e, GetParam().adapter.name, limitsOf(GetParam()));
    }
}

std::vector<Case> cases() {
    // The files touch no adapter: they are tried on the HID link alone.
    const std::vector<const char*> linkExports = {"SetInterface",  "UseRevision", "ReadParams",
                                                  "WriteParams",   "SetParam",    "ReadRegister",
                                                  "WriteRegister", "Position"};
    const std::vector<const char*> fileExports = {"SaveParams", "LoadParams", "SaveRegister", "LoadRegister"};
    std::vector<Case> all;
    for (const Library* lib : libraries()) {
        const Link hid{std::string(lib->calls.name) + "_HID", lib, nullptr};
        for (const auto& names : {linkExports, fileExports}) {
            const auto some = allocation::cases(std::vector<Link>{hid}, names);
            all.insert(all.end(), some.begin(), some.end());
        }
        for (const SimAdapter& adapter : test_support::kSimAdapters) {
            if (!lib->calls.drives(adapter)) {
                continue;
            }
            const Link link{std::string(lib->calls.name) + "_" + adapter.name, lib, &adapter};
            const auto some = allocation::cases(std::vector<Link>{link}, linkExports);
            all.insert(all.end(), some.begin(), some.end());
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Links, GxAllocationTable, ::testing::ValuesIn(cases()), allocation::CaseName());

}  // namespace
