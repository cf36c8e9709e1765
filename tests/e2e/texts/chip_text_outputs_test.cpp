// The texts the six chip libraries write into a caller's buffer, through their exports loaded as
// hosts load them, over the simulated adapters: the adapter information (the adapter's serial
// number and driver version, the GX HID adapter's version), the last error and the GX parameter
// file's annotation. Where the text's length is in the hands of the host or the adapter (a serial
// number, an annotation line), it is tried at exactly the capacity the header gives and one
// character over; where the library makes the text, at the longest the host can bring about. The
// caller's buffer has the capacity and a canary byte after it, which the export must leave alone;
// the same call into a heap buffer of exactly the capacity lets the address sanitizer see a write
// past it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/gx29_1sl/gx29_api.h"
#include "e2e/gx39_1sl/gx39_api.h"
#include "e2e/nl_1sl/nl_api.h"
#include "rv16_api.h"
#include "rv8_api.h"
#include "rv_api.h"
#include "sim/control.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"
#include "support/loaded_library.h"

namespace {

using test_support::kRu4z;

// ---- The libraries, loaded once per program and kept, as a host keeps its chip library -----------

const test_support::Rv16Api& rv16() {
    return test_support::loadedOnce<test_support::Rv16Api>(RV16_LIBRARY);
}
const test_support::Rv8Api& rv8() {
    return test_support::loadedOnce<test_support::Rv8Api>(RV8_LIBRARY);
}
const test_support::RvApi& rv() {
    return test_support::loadedOnce<test_support::RvApi>(RV_LIBRARY);
}
const test_support::Gx29Api& gx29() {
    return test_support::loadedOnce<test_support::Gx29Api>(GX29_LIBRARY);
}
const test_support::Gx39Api& gx39() {
    return test_support::loadedOnce<test_support::Gx39Api>(GX39_LIBRARY);
}
const test_support::NlApi& nl() {
    return test_support::loadedOnce<test_support::NlApi>(NL_LIBRARY);
}

// ---- The rows -------------------------------------------------------------------------------------

/// The export that writes the text, into `buffer`; its result.
using Write = std::function<int(char* buffer)>;
/// Runs the checks on the export once the stage is set.
using Check = std::function<void(const Write&)>;

/// One text output of one library, with its text at one length.
struct Row {
    std::string name;
    /// The caller's buffer, as the library's header gives it.
    std::size_t capacity;
    /// The text where it comes from.
    std::string source;
    /// What the caller's buffer holds after the export.
    std::string expected;
    /// Puts `source` where the text comes from, opens and readies a handle, runs `check` on the
    /// export and closes the handle.
    std::function<void(const std::string& source, const Check& check)> stage;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

/// A text of `length` characters that starts with `head` and shows where it was cut.
std::string textOf(std::size_t length, const std::string& head = "") {
    std::string text = head;
    for (std::size_t i = text.size(); i < length; ++i) {
        text += static_cast<char>('a' + i % 26);
    }
    return text.substr(0, length);
}

/// A RU4Z whose serial number is `serial`, as the only adapter on the desk (else as
/// test_support::kRu4z prepares it).
void prepareRu4z(const std::string& serial) {
    test_support::prepareForLoadedLibrary(kRu4z);
    sim_usb_reset();
    sim_qz4_use_for_new_adapters(1);
    test_support::sim_adapters::usbAdapter =
        sim_usb_add_adapter(0x1209, 0x0003, "Vt-Design", "Lanternix", serial.c_str());
    sim_qz4_set_identity(test_support::sim_adapters::usbAdapter, 0x44, 0x01);
}

/// The libusb version whose text is the longest the adapter takes (major version 1).
const std::string kLongestDriverVersion = "libusb1.65535.65535";

/// What every library's handle offers the rows: open, close, the RU4Z selected, the adapter
/// information and the last error.
struct Library {
    const char* name;
    std::size_t infoSize;
    std::size_t errorSize;
    int (*open)(int* h);
    int (*close)(int h);
    int (*selectRu4z)(int h);
    int (*interfaceInfo)(int h, int kind, char* text);
    int (*lastError)(int h, char* text);
};

const Library kRv16{
    "RV16",
    RV16_INTERFACE_INFO_SIZE,
    RV16_ERROR_TEXT_SIZE,
    [](int* h) { return rv16().RV16_Open(h); },
    [](int h) { return rv16().RV16_Close(h); },
    [](int h) { return rv16().RV16_SetInterface(h, eRV16_INTERFACE_RU4Z, ""); },
    [](int h, int kind, char* text) {
        return rv16().RV16_GetInterfaceInfo(h, static_cast<std::uint32_t>(kind), text);
    },
    [](int h, char* text) {
        RV16_ErrorEnum code = eRV16_OK;
        RV16_ErrorTypeEnum type = eRV16_ERRTYPE_NONE;
        return rv16().RV16_GetLastError(h, &code, &type, text);
    },
};
const Library kRv8{
    "RV8",
    RV8_INTERFACE_INFO_SIZE,
    RV8_ERROR_TEXT_SIZE,
    [](int* h) { return rv8().RV8_Open(h); },
    [](int h) { return rv8().RV8_Close(h); },
    [](int h) { return rv8().RV8_SetInterface(h, eRV8_INTERFACE_RU4Z, ""); },
    [](int h, int kind, char* text) {
        return rv8().RV8_GetInterfaceInfo(h, static_cast<std::uint32_t>(kind), text);
    },
    [](int h, char* text) {
        std::int32_t code = 0, type = 0;
        return rv8().RV8_GetLastError(h, &code, &type, text);
    },
};
const Library kRv{
    "RV",
    RV_INTERFACE_INFO_SIZE,
    RV_ERROR_TEXT_SIZE,
    [](int* h) { return rv().RV_Open(h); },
    [](int h) { return rv().RV_Close(h); },
    [](int h) { return rv().RV_SetInterface(h, eRV_INTERFACE_RU4Z, ""); },
    [](int h, int kind, char* text) {
        return rv().RV_GetInterfaceInfo(h, static_cast<std::uint32_t>(kind), text);
    },
    [](int h, char* text) {
        RV_ErrorEnum code = eRV_OK;
        RV_ErrorTypeEnum type = eRV_ERRTYPE_NONE;
        return rv().RV_GetLastError(h, &code, &type, text);
    },
};
const Library kGx29{
    "GX29",
    GX29_INTERFACE_INFO_SIZE,
    GX29_ERROR_TEXT_SIZE,
    [](int* h) { return gx29().GX29_Open(h); },
    [](int h) { return gx29().GX29_Close(h); },
    [](int h) { return gx29().GX29_SetInterface(h, eGX29_INTERFACE_RU4Z, ""); },
    [](int h, int kind, char* text) { return gx29().GX29_GetInterfaceInfo(h, kind, text); },
    [](int h, char* text) {
        int code = 0, type = 0;
        return gx29().GX29_GetLastError(h, &code, &type, text);
    },
};
const Library kGx39{
    "GX39",
    GX39_INTERFACE_INFO_SIZE,
    GX39_ERROR_TEXT_SIZE,
    [](int* h) { return gx39().GX39_Open(h); },
    [](int h) { return gx39().GX39_Close(h); },
    [](int h) { return gx39().GX39_SetInterface(h, eGX39_INTERFACE_RU4Z, ""); },
    [](int h, int kind, char* text) { return gx39().GX39_GetInterfaceInfo(h, kind, text); },
    [](int h, char* text) {
        int code = 0, type = 0;
        return gx39().GX39_GetLastError(h, &code, &type, text);
    },
};
const Library kNl{
    "NL",
    NL_INTERFACE_INFO_SIZE,
    NL_ERROR_TEXT_SIZE,
    [](int* h) { return nl().NL_Open(h); },
    [](int h) { return nl().NL_Close(h); },
    [](int h) { return nl().NL_SetInterface(h, eNL_INTERFACE_RU4Z); },
    [](int h, int kind, char* text) {
        return nl().NL_GetInterfaceInfo(h, static_cast<std::uint32_t>(kind), text);
    },
    [](int h, char* text) {
        std::int32_t code = 0, type = 0;
        return nl().NL_GetLastError(h, &code, &type, text);
    },
};
const Library* const kLibraries[] = {&kRv16, &kRv8, &kRv, &kGx29, &kGx39, &kNl};

/// A handle of `library`, open for `body`, which gets it.
void withHandle(const Library& library, const std::function<void(int h)>& body) {
    int h = 0;
    ASSERT_EQ(library.open(&h), 0);
    body(h);
    EXPECT_EQ(library.close(h), 0);
}

/// The handle's last error text, for the message of a step that failed.
std::string lastError(const Library& library, int h) {
    std::vector<char> text(library.errorSize + 1, '\0');
    library.lastError(h, text.data());
    return text.data();
}

/// The adapter's serial number (kind 0) through a RU4Z whose serial is `source`.
Row serialNumber(const Library& library, std::size_t length) {
    const std::string source = textOf(length, "SN-");
    return {std::string(library.name) + "_SerialNumber_" + std::to_string(length), library.infoSize, source,
            source.substr(0, library.infoSize - 1),
            [&library](const std::string& serial, const Check& check) {
                prepareRu4z(serial);
                withHandle(library, [&](int h) {
                    ASSERT_EQ(library.selectRu4z(h), 0) << lastError(library, h);
                    check([&](char* text) { return library.interfaceInfo(h, 0, text); });
                });
            }};
}

/// The driver version (kind 1) of a RU4Z over a libusb of the longest version.
Row driverVersion(const Library& library) {
    return {std::string(library.name) + "_DriverVersion", library.infoSize, kLongestDriverVersion,
            kLongestDriverVersion, [&library](const std::string&, const Check& check) {
                prepareRu4z("QZ4-0042");
                sim_usb_set_version(1, 0xFFFF, 0xFFFF);
                withHandle(library, [&](int h) {
                    ASSERT_EQ(library.selectRu4z(h), 0) << lastError(library, h);
                    check([&](char* text) { return library.interfaceInfo(h, 1, text); });
                });
            }};
}

/// The last error at its longest: what `provoke` brings about on a handle, with a RU4Z on the desk
/// and what `arrange` put on its line.
Row longestLastError(const Library& library, const std::string& what, const std::string& text,
                     std::function<void()> arrange, std::function<void(int h)> provoke) {
    return {std::string(library.name) + "_LastError_" + what, library.errorSize, text, text,
            [&library, arrange, provoke](const std::string&, const Check& check) {
                prepareRu4z("QZ4-0042");
                sim_biss_reset();
                arrange();
                withHandle(library, [&](int h) {
                    provoke(h);
                    check([&](char* buffer) { return library.lastError(h, buffer); });
                });
            }};
}

/// The RV family's notices of corrected registers, the longest texts of their last errors: RV16's
/// naming registers 4 and 15, RV8's and RV's naming registers 2 and 15.
const std::string kRv16Corrected =
    "Corrected invalid RAM value according to the chip's specification. Corrected registers: \n 0x04 \n "
    "0x0F ";
const std::string kRv8RvCorrected =
    "Corrected invalid RAM value according to the Vt specification. Affected registers: \nAdr: 0x02\nAdr: "
    "0x0F";

/// The words a GX image corrects (each value of 0xFFFF), in rising order: twenty of them.
constexpr std::uint16_t kGxCorrectedWords[] = {0x000C, 0x001E, 0x0022, 0x0200, 0x0400, 0x070C, 0x070E,
                                               0x400A, 0x400C, 0x400E, 0x4010, 0x4012, 0x4014, 0x4016,
                                               0x4018, 0x401A, 0x401C, 0x4030, 0x4032, 0x4038};

/// The GX notice of corrected words, listing the first `count` of kGxCorrectedWords.
std::string gxCorrected(std::size_t count) {
    std::string text = "Corrected invalid RAM value according to the Vt specification. Affected registers: ";
    for (std::size_t i = 0; i < count; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "\n 0x%04X ", kGxCorrectedWords[i]);
        text += line;
    }
    return text;
}

/// A GX library's handle with a revision in use (`useRevision`) and `count` corrected words
/// stored in its image (`setWord`, image only): the notice lists them, as far as whole lines fit
/// the buffer (`listed`).
Row gxCorrectedWords(const Library& library, std::size_t count, std::size_t listed, int (*useRevision)(int h),
                     int (*setWord)(int h, unsigned address)) {
    const std::string expected = gxCorrected(listed);
    return {std::string(library.name) + "_LastError_" + std::to_string(count) + "CorrectedWords",
            library.errorSize, gxCorrected(count), expected,
            [&library, count, useRevision, setWord](const std::string&, const Check& check) {
                withHandle(library, [&](int h) {
                    ASSERT_EQ(useRevision(h), 0);
                    for (std::size_t i = 0; i < count; ++i) {
                        ASSERT_EQ(setWord(h, kGxCorrectedWords[i]), 21) << std::hex << kGxCorrectedWords[i];
                    }
                    check([&](char* buffer) { return library.lastError(h, buffer); });
                });
            }};
}

/// A GX parameter file whose annotation line is `source`, loaded.
Row gxAnnotation(const Library& library, std::size_t capacity, std::size_t length, int (*useRevision)(int h),
                 int (*save)(int h, const char* file, const char* text),
                 int (*load)(int h, const char* file, char* text)) {
    const std::string source = textOf(length, "#AN ");
    return {std::string(library.name) + "_Annotation_" + std::to_string(length), capacity, source,
            source.substr(0, capacity - 1),
            [&library, useRevision, save, load](const std::string& annotation, const Check& check) {
                test_support::TempFolder folder;
                const std::string file = folder.file("params.hex");
                withHandle(library, [&](int h) {
                    ASSERT_EQ(useRevision(h), 0);
                    ASSERT_EQ(save(h, file.c_str(), annotation.c_str()), 0);
                    check([&](char* buffer) { return load(h, file.c_str(), buffer); });
                });
            }};
}

/// The GX HID adapter's version text (kind 2) of an adapter of the highest version.
Row gxHidVersion(const Library& library, int (*selectHid)(int h)) {
    return {std::string(library.name) + "_HidAdapterVersion", library.infoSize, "0x0000FFFF", "0x0000FFFF",
            [&library, selectHid](const std::string&, const Check& check) {
                sim_hid_reset();
                sim_hid_set_version(sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001"), 0xFFFF);
                withHandle(library, [&](int h) {
                    ASSERT_EQ(selectHid(h), 0) << lastError(library, h);
                    check([&](char* text) { return library.interfaceInfo(h, 2, text); });
                });
            }};
}

std::vector<Row> rows() {
    std::vector<Row> table;
    for (const Library* library : kLibraries) {
        table.push_back(serialNumber(*library, library->infoSize));
        table.push_back(serialNumber(*library, library->infoSize + 1));
        table.push_back(driverVersion(*library));
    }
    // The RV family's longest: the notice of the two registers a parameter read corrects.
    table.push_back(longestLastError(
        kRv16, "CorrectedRegisters", kRv16Corrected,
        [] {
            sim_rv16_attach(0);
            sim_biss_set_register(0, 4, 0x00);
            sim_biss_set_register(0, 15, 0xFF);
        },
        [](int h) {
            ASSERT_EQ(kRv16.selectRu4z(h), 0);
            EXPECT_EQ(rv16().RV16_ReadParams(h), eRV16_CORRECTED_REGISTERS);
        }));
    table.push_back(longestLastError(
        kRv8, "CorrectedRegisters", kRv8RvCorrected,
        [] {
            sim_rv8_attach(0);
            sim_biss_set_register(0, 2, 0x00);
            sim_biss_set_register(0, 15, 0xFF);
        },
        [](int h) {
            ASSERT_EQ(kRv8.selectRu4z(h), 0);
            EXPECT_EQ(rv8().RV8_ReadParams(h), eRV8_CORRECTED_REGISTERS);
        }));
    table.push_back(longestLastError(
        kRv, "CorrectedRegisters", kRv8RvCorrected,
        [] {
            sim_rv_attach(0);
            sim_biss_set_register(0, 2, 0x12);
            sim_biss_set_register(0, 15, 0x7F);
        },
        [](int h) {
            ASSERT_EQ(kRv.selectRu4z(h), 0);
            EXPECT_EQ(rv().RV_ReadParams(h), eRV_CORRECTED_REGISTERS);
        }));
    // NL's longest text a host meets: no adapter where it selects one.
    table.push_back(longestLastError(
        kNl, "AdapterNotFound",
        "Check wire connections and power supply. The interface driver used may have the wrong version.",
        [] { sim_usb_reset(); }, [](int h) { EXPECT_EQ(kNl.selectRu4z(h), eNL_INTERFACE_NOT_FOUND); }));

    // The GX libraries: the notice of corrected words, which grows a line a word, and the
    // parameter file's annotation and the HID adapter's version.
    auto gx29Revision = [](int h) { return gx29().GX29_UseRevision(h, SIM_GX29_REVISION); };
    auto gx39Revision = [](int h) { return gx39().GX39_UseRevision(h, SIM_GX39_REVISION); };
    // 19 words make 254 characters; the twentieth line does not fit.
    for (const auto& [count, listed] : {std::pair<std::size_t, std::size_t>{19, 19}, {20, 19}}) {
        table.push_back(gxCorrectedWords(kGx29, count, listed, gx29Revision, [](int h, unsigned address) {
            return gx29().GX29_SetRegister(h, address, 0xFFFF, eGX29_IMAGE_ONLY);
        }));
        table.push_back(gxCorrectedWords(kGx39, count, listed, gx39Revision, [](int h, unsigned address) {
            return gx39().GX39_SetRegister(h, address, 0xFFFF, eGX39_IMAGE_ONLY);
        }));
    }
    for (const std::size_t length : {GX29_ANNOTATION_SIZE, GX29_ANNOTATION_SIZE + 1}) {
        table.push_back(gxAnnotation(
            kGx29, GX29_ANNOTATION_SIZE, length, gx29Revision,
            [](int h, const char* file, const char* text) { return gx29().GX29_SaveParams(h, file, text); },
            [](int h, const char* file, char* text) { return gx29().GX29_LoadParams(h, file, text); }));
    }
    for (const std::size_t length : {GX39_ANNOTATION_SIZE, GX39_ANNOTATION_SIZE + 1}) {
        table.push_back(gxAnnotation(
            kGx39, GX39_ANNOTATION_SIZE, length,
            [](int h) {
                // Every word goes through the image's rules, so that the saved image loads again
                // (a fresh image breaks the fixed pattern of word 0x0000).
                if (const int r = gx39().GX39_UseRevision(h, SIM_GX39_REVISION); r != 0) {
                    return r;
                }
                for (unsigned address = 0; address < 0x4100; address += 2) {
                    gx39().GX39_SetRegister(h, address, (address * 0x0123u + 0x4567u) & 0xFFFFu,
                                            eGX39_IMAGE_ONLY);
                }
                return 0;
            },
            [](int h, const char* file, const char* text) { return gx39().GX39_SaveParams(h, file, text); },
            [](int h, const char* file, char* text) { return gx39().GX39_LoadParams(h, file, text); }));
    }
    table.push_back(gxHidVersion(
        kGx29, [](int h) { return gx29().GX29_SetInterface(h, eGX29_INTERFACE_HID_MODE1, ""); }));
    table.push_back(
        gxHidVersion(kGx39, [](int h) { return gx39().GX39_SetInterface(h, eGX39_INTERFACE_HID, ""); }));
    return table;
}

/// The characters of `buffer` before its first zero, looking no further than `capacity` bytes.
std::string textIn(const char* buffer, std::size_t capacity) {
    return std::string(buffer, std::find(buffer, buffer + capacity, '\0'));
}

/// What a buffer holds before the export.
constexpr char kCanary = '\x5A';

class TextOutput : public ::testing::TestWithParam<Row> {};

TEST_P(TextOutput, FillsNoMoreThanTheCallersBuffer) {
    const Row& row = GetParam();
    ASSERT_EQ(row.source.size() < row.capacity, row.expected == row.source) << "a row that cuts or not";
    row.stage(row.source, [&](const Write& write) {
        std::vector<char> guarded(row.capacity + 1, kCanary);
        ASSERT_EQ(write(guarded.data()), 0);
        EXPECT_EQ(guarded[row.capacity], kCanary) << "the byte past the buffer";
        EXPECT_NE(std::find(guarded.data(), guarded.data() + row.capacity, '\0'),
                  guarded.data() + row.capacity)
            << "no terminating zero within the buffer";
        EXPECT_EQ(textIn(guarded.data(), row.capacity), row.expected);

        const std::unique_ptr<char[]> exact(new char[row.capacity]);
        std::memset(exact.get(), kCanary, row.capacity);
        ASSERT_EQ(write(exact.get()), 0);
        EXPECT_EQ(textIn(exact.get(), row.capacity), row.expected);
    });
}

INSTANTIATE_TEST_SUITE_P(SixLibraries, TextOutput, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
