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

#include "gx29_api.h"
#include "gx39_api.h"
#include "sim/control.h"
#include "sim/control_gx.h"
#include "sim/control_gx29.h"
#include "sim/control_gx39.h"
#include "support/allocation_failure_table.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"

namespace {

namespace allocation = test_support::allocation;
using allocation::Export;
using test_support::SimAdapter;

/// The out-of-memory status of the BiSS layer, as GX29 and GX39 report it.
constexpr int kOutOfMemory = 13;

/// A parameter word of both chips that takes any value: GX29 parameter 33, GX39 parameter 12.
constexpr unsigned kWord = 0x0016;

/// What the tests call of one GX library, with the library's own argument types wrapped.
struct Library {
    const char* name;
    /// Counts the allocations of this library from now on (support/allocation_failure.h).
    void (*scope)();
    int (*open)(int*);
    int (*close)(int);
    int (*lastError)(int, int*, int*, char*);
    int hidInterface;
    /// The library's number of a BiSS adapter.
    int (*bissInterface)(const SimAdapter&);
    std::vector<const SimAdapter*> bissAdapters;
    unsigned revision;
    unsigned wordParameter;  ///< the parameter of kWord
    int (*attachBiss)(unsigned);
    int (*attachHid)(int, int);
    std::function<int(int, int)> setInterface;
    std::function<int(int)> interface;
    std::function<int(int, unsigned)> useRevision;
    std::function<unsigned(int)> usedRevision;
    std::function<int(int)> readParams;
    std::function<int(int)> writeParamsVerified;
    std::function<int(int, unsigned, unsigned, unsigned)> setParam;
    /// Stores a word in the image only (write mode 0).
    std::function<int(int, std::uint32_t, std::uint32_t)> setImageWord;
    std::function<std::uint32_t(int, std::uint32_t)> imageWord;
    std::function<int(int, unsigned, int*)> readWord;
    std::function<int(int, unsigned, int)> writeWord;
    /// The HID adapter's position, or over BiSS the singleturn and multiturn fields.
    std::function<int(int, int*)> readPosition;
    std::function<int(int, int*, int*)> readBissPosition;
    /// Sets the image up for the chip's position frame (before a BiSS position read).
    std::function<void(int)> describeFrame;
    std::function<int(int, const char*)> saveParams;
    std::function<int(int, const char*)> loadParams;
    std::function<int(int, const char*, unsigned, unsigned, const int*)> saveRegister;
    std::function<int(int, const char*, unsigned, unsigned*, int*)> loadRegister;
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

const test_support::Gx29Api& gx29() {
    return test_support::loadedOnce<test_support::Gx29Api>(GX29_LIBRARY);
}
const test_support::Gx39Api& gx39() {
    return test_support::loadedOnce<test_support::Gx39Api>(GX39_LIBRARY);
}

const Library& gx29Library() {
    static const Library library = [] {
        const auto& a = gx29();
        return Library{
            "GX29",
            [] { scopeTo(address(gx29().GX29_Open)); },
            a.GX29_Open,
            a.GX29_Close,
            a.GX29_GetLastError,
            eGX29_INTERFACE_HID_MODE1,
            [](const SimAdapter& adapter) { return static_cast<int>(adapter.interfaceNumber) - 1; },
            {&test_support::kZi3v, &test_support::kRu4z, &test_support::kVo5z},
            0x9041,
            33,
            sim_gx29_attach_biss,
            sim_gx29_attach_hid,
            [&a](int h, int i) { return a.GX29_SetInterface(h, i, ""); },
            [&a](int h) {
                int i = -1;
                return a.GX29_GetInterface(h, &i) == 0 ? i : -1;
            },
            [&a](int h, unsigned r) { return a.GX29_UseRevision(h, r); },
            [&a](int h) {
                unsigned r = 0;
                a.GX29_ValueOfUsedRevision(h, &r);
                return r;
            },
            [](int h) { return gx29().GX29_ReadParams(h); },
            [](int h) { return gx29().GX29_WriteParams(h, 1, 0); },
            [](int h, unsigned p, unsigned v, unsigned mode) {
                return gx29().GX29_SetParam(h, p, 0, v, mode);
            },
            [&a](int h, std::uint32_t w, std::uint32_t v) {
                return a.GX29_SetRegister(h, w, static_cast<int>(v), 0);
            },
            [&a](int h, std::uint32_t w) {
                int v = -1;
                EXPECT_EQ(a.GX29_GetRegister(h, w, &v), 0);
                return static_cast<std::uint32_t>(v);
            },
            [&a](int h, unsigned w, int* v) {
                const int count = 1;
                return a.GX29_ReadRegister(h, w, &count, v);
            },
            [&a](int h, unsigned w, int v) {
                const int count = 1;
                return a.GX29_WriteRegister(h, w, &count, &v);
            },
            [](int h, int* p) { return gx29().GX29_ReadPosition(h, p, nullptr, nullptr, nullptr); },
            [](int h, int* multiturn, int* singleturn) {
                return gx29().GX29_ReadBissPosition(h, multiturn, singleturn, nullptr, nullptr, nullptr);
            },
            [&a](int h) {
                // 12 multiturn bits, 2^26 steps, 40 data bits; a new link set-up.
                gx29().GX29_SetParam(h, 34, 0, 3, 0);
                gx29().GX29_SetParam(h, 46, 0, 39, 0);
                a.GX29_SetConfig(h, 7, 124);
            },
            [&a](int h, const char* f) { return a.GX29_SaveParams(h, f, nullptr); },
            [&a](int h, const char* f) {
                char annotation[GX29_ANNOTATION_SIZE];
                return a.GX29_LoadParams(h, f, annotation);
            },
            [&a](int h, const char* f, unsigned first, unsigned count, const int* v) {
                return a.GX29_SaveRegister(h, f, first, &count, v);
            },
            [&a](int h, const char* f, unsigned first, unsigned* count, int* v) {
                return a.GX29_LoadRegister(h, f, first, count, v);
            },
        };
    }();
    return library;
}

const Library& gx39Library() {
    static const Library library = [] {
        const auto& a = gx39();
        return Library{
            "GX39",
            [] { scopeTo(address(gx39().GX39_Open)); },
            a.GX39_Open,
            a.GX39_Close,
            a.GX39_GetLastError,
            eGX39_INTERFACE_HID,
            [](const SimAdapter& adapter) { return static_cast<int>(adapter.interfaceNumber) - 3; },
            {&test_support::kRu4z, &test_support::kVo5z},
            0x1031,
            12,
            sim_gx39_attach_biss,
            sim_gx39_attach_hid,
            [&a](int h, int i) { return a.GX39_SetInterface(h, static_cast<unsigned>(i), ""); },
            [&a](int h) {
                int i = -1;
                return a.GX39_GetInterface(h, &i) == 0 ? i : -1;
            },
            [&a](int h, unsigned r) { return a.GX39_UseRevision(h, r); },
            [&a](int h) {
                unsigned r = 0;
                a.GX39_ValueOfUsedRevision(h, &r);
                return r;
            },
            [&a](int h) { return a.GX39_ReadParams(h); },
            [&a](int h) { return a.GX39_WriteParams(h, 1, 0); },
            [&a](int h, unsigned p, unsigned v, unsigned mode) { return a.GX39_SetParam(h, p, 0, v, mode); },
            [&a](int h, std::uint32_t w, std::uint32_t v) { return a.GX39_SetRegister(h, w, v, 0); },
            [&a](int h, std::uint32_t w) {
                unsigned v = 0xFFFFFFFFu;
                EXPECT_EQ(a.GX39_GetRegister(h, w, &v), 0);
                return v;
            },
            [&a](int h, unsigned w, int* v) {
                const unsigned count = 1;
                return a.GX39_ReadRegister(h, w, &count, v);
            },
            [&a](int h, unsigned w, int v) {
                const unsigned count = 1;
                return a.GX39_WriteRegister(h, w, &count, &v);
            },
            [&a](int h, int* p) {
                int fields[3] = {};
                return a.GX39_ReadPosition(h, p, &fields[0], &fields[1], &fields[2]);
            },
            [&a](int h, int* multiturn, int* singleturn) {
                int fields[3] = {};
                return a.GX39_ReadBissPosition(h, multiturn, singleturn, &fields[0], &fields[1], &fields[2]);
            },
            [](int) {},
            [&a](int h, const char* f) { return a.GX39_SaveParams(h, f, nullptr); },
            [&a](int h, const char* f) {
                char annotation[GX39_ANNOTATION_SIZE];
                return a.GX39_LoadParams(h, f, annotation);
            },
            [&a](int h, const char* f, unsigned first, unsigned count, const int* v) {
                return a.GX39_SaveRegister(h, f, first, &count, v);
            },
            [&a](int h, const char* f, unsigned first, unsigned* count, int* v) {
                return a.GX39_LoadRegister(h, f, first, count, v);
            },
        };
    }();
    return library;
}

const std::vector<const Library*>& libraries() {
    static const std::vector<const Library*> all = {&gx29Library(), &gx39Library()};
    return all;
}

TEST(GxAllocationFailure, AFailedPageAllocationIsReportedAndChangesNothing) {
    constexpr std::uint32_t kOutsideTheBlocks = 0x2000;
    constexpr std::uint32_t kInABlock = 0x4006;
    for (const Library* lib : libraries()) {
        SCOPED_TRACE(lib->name);
        lib->scope();
        int h = 0;
        ASSERT_EQ(lib->open(&h), 0);

        // The page's allocation is the one allocation of the write: it fails.
        allocation::arm(1);
        EXPECT_EQ(lib->setImageWord(h, kOutsideTheBlocks, 0x1234), kOutOfMemory);
        EXPECT_TRUE(allocation::failed());
        allocation::disarm();
        int code = 0;
        EXPECT_EQ(lib->lastError(h, &code, nullptr, nullptr), 0);
        EXPECT_EQ(code, kOutOfMemory);
        EXPECT_EQ(lib->imageWord(h, kOutsideTheBlocks), 0u);

        // Words of the parameter blocks, and 0 anywhere, are stored without allocating.
        allocation::arm(1);
        EXPECT_NE(lib->setImageWord(h, kInABlock, 0x00E9), kOutOfMemory);
        EXPECT_EQ(lib->setImageWord(h, kOutsideTheBlocks + 0x200, 0), 0);
        EXPECT_FALSE(allocation::failed());
        allocation::disarm();

        EXPECT_EQ(lib->setImageWord(h, kOutsideTheBlocks, 0x1234), 0);
        EXPECT_EQ(lib->imageWord(h, kOutsideTheBlocks), 0x1234u);
        EXPECT_EQ(lib->close(h), 0);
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
            chip = lib.attachHid(test_support::sim_adapters::hidAdapter, 0);
        } else {
            test_support::prepareForLoadedLibrary(*link.adapter);
            chip = lib.attachBiss(0);
        }
        ASSERT_GE(chip, 0);
        ASSERT_EQ(lib.open(&h), 0);
        ASSERT_EQ(select(), 0);
        ASSERT_EQ(lib.useRevision(h, lib.revision), 0);
        ASSERT_EQ(lib.readParams(h), 0);
    }
    void TearDown() override {
        EXPECT_EQ(lib.close(h), 0);
        sim_gx_reset();
        sim_biss_reset();
        sim_hid_reset();
    }
    int interfaceNumber() const {
        const Link& link = GetParam().adapter;
        return link.adapter == nullptr ? lib.hidInterface : lib.bissInterface(*link.adapter);
    }
    int select() { return lib.setInterface(h, interfaceNumber()); }
    std::uint16_t chipWord(std::uint16_t address) const {
        std::uint16_t value = 0;
        sim_gx_get_word(chip, address, &value);
        return value;
    }
    /// The HID adapter's position (multiturn untouched), or the fields of a BiSS position.
    int readPosition(int* position, int* multiturnField) {
        *position = *multiturnField = -1;
        return GetParam().adapter.adapter == nullptr ? lib.readPosition(h, position)
                                                     : lib.readBissPosition(h, multiturnField, position);
    }
    /// A different word for every round.
    static std::uint16_t word(int round) { return static_cast<std::uint16_t>(0x1200 + round % 64); }

    std::vector<Export> exports() {
        const std::string params = folder.file("params.hex");
        const std::string registers = folder.file("registers.hex");
        const bool hid = GetParam().adapter.adapter == nullptr;
        return {
            {"SetInterface", [this](int) { lib.setInterface(h, 0); }, [this] { return select(); },
             [this](int) {
                 int value = 0;
                 return lib.interface(h) == interfaceNumber() && lib.readWord(h, kWord, &value) == 0;
             }},
            {"UseRevision", [](int) {}, [this] { return lib.useRevision(h, lib.revision); },
             [this](int) { return lib.usedRevision(h) == lib.revision; }},
            {"ReadParams", [this](int round) { sim_gx_set_word(chip, kWord, word(round)); },
             [this] { return lib.readParams(h); },
             [this](int round) { return lib.imageWord(h, kWord) == word(round); }},
            {"WriteParams",
             [this](int round) {
                 lib.setImageWord(h, kWord, word(round));
                 sim_gx_set_word(chip, kWord, 0);
             },
             [this] { return lib.writeParamsVerified(h); },
             [this](int round) { return chipWord(kWord) == word(round); }},
            {"SetParam", [this](int) { sim_gx_set_word(chip, kWord, 0); },
             [this] { return lib.setParam(h, lib.wordParameter, 0x5A5A, 1); },
             [this](int) { return chipWord(kWord) == 0x5A5A; }},
            {"ReadRegister", [this](int round) { sim_gx_set_word(chip, kWord, word(round)); },
             [this] {
                 value = -1;
                 return lib.readWord(h, kWord, &value);
             },
             [this](int round) { return value == word(round); }},
            {"WriteRegister", [this](int) { sim_gx_set_word(chip, kWord, 0); },
             [this] { return lib.writeWord(h, kWord, 0x5A5A); },
             [this](int) { return chipWord(kWord) == 0x5A5A; }},
            {"Position",
             [this, hid](int round) {
                 if (!hid) {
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
             [this, params] { return lib.saveParams(h, params.c_str()); },
             allocation::sameFileEachTime(params)},
            {"LoadParams",
             [this, params](int round) {
                 lib.setImageWord(h, kWord, word(round));
                 lib.saveParams(h, params.c_str());
                 lib.setImageWord(h, kWord, 0);
             },
             [this, params] { return lib.loadParams(h, params.c_str()); },
             [this](int round) { return lib.imageWord(h, kWord) == word(round); }},
            {"SaveRegister", [registers](int) { std::remove(registers.c_str()); },
             [this, registers] {
                 const int values[2] = {0x12, 0x34};
                 return lib.saveRegister(h, registers.c_str(), 30, 2, values);
             },
             allocation::sameFileEachTime(registers)},
            {"LoadRegister",
             [this, registers](int round) {
                 const int stored = word(round) & 0xFF;
                 lib.saveRegister(h, registers.c_str(), 30, 1, &stored);
             },
             [this, registers] {
                 unsigned count = 1;
                 value = -1;
                 return lib.loadRegister(h, registers.c_str(), 30, &count, &value);
             },
             [this](int round) { return value == (word(round) & 0xFF); }},
        };
    }

    const Library& lib = *GetParam().adapter.library;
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
        const Link hid{std::string(lib->name) + "_HID", lib, nullptr};
        for (const auto& names : {linkExports, fileExports}) {
            const auto some = allocation::cases(std::vector<Link>{hid}, names);
            all.insert(all.end(), some.begin(), some.end());
        }
        for (const SimAdapter* adapter : lib->bissAdapters) {
            const Link link{std::string(lib->name) + "_" + adapter->name, lib, adapter};
            const auto some = allocation::cases(std::vector<Link>{link}, linkExports);
            all.insert(all.end(), some.begin(), some.end());
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Links, GxAllocationTable, ::testing::ValuesIn(cases()), allocation::CaseName());

}  // namespace
