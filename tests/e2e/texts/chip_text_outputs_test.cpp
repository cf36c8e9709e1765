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

#include "sim/control.h"
#include "support/library_calls_gx29.h"
#include "support/library_calls_gx39.h"
#include "support/library_calls_nl.h"
#include "support/library_calls_rv.h"
#include "support/library_calls_rv16.h"
#include "support/library_calls_rv8.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"

namespace {

using test_support::kRu4z;

// ---- The libraries: their calls (support/library_calls.h) ------------------------------------------

using test_support::LibraryCalls;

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

const LibraryCalls* const kLibraries[] = {&test_support::kRv16Calls, &test_support::kRv8Calls,
                                          &test_support::kRvCalls,   &test_support::kGx29Calls,
                                          &test_support::kGx39Calls, &test_support::kNlCalls};

/// The handle's last error text into `text`, the export's result.
int lastErrorInto(const LibraryCalls& library, int h, char* text) {
    int code = 0, type = 0;
    return library.getLastError(h, &code, &type, text);
}

/// Selects the RU4Z.
int selectRu4z(const LibraryCalls& library, int h) {
    return library.select(h, kRu4z);
}

/// A handle of `library`, open for `body`, which gets it.
void withHandle(const LibraryCalls& library, const std::function<void(int h)>& body) {
    int h = 0;
    ASSERT_EQ(library.open(&h), 0);
    body(h);
    EXPECT_EQ(library.close(h), 0);
}

/// The handle's last error text, for the message of a step that failed.
std::string lastError(const LibraryCalls& library, int h) {
    std::vector<char> text(library.errorTextSize + 1, '\0');
    lastErrorInto(library, h, text.data());
    return text.data();
}

/// The adapter's serial number (kind 0) through a RU4Z whose serial is `source`.
Row serialNumber(const LibraryCalls& library, std::size_t length) {
    const std::string source = textOf(length, "SN-");
    return {std::string(library.name) + "_SerialNumber_" + std::to_string(length), library.interfaceInfoSize,
            source, source.substr(0, library.interfaceInfoSize - 1),
            [&library](const std::string& serial, const Check& check) {
                prepareRu4z(serial);
                withHandle(library, [&](int h) {
                    ASSERT_EQ(selectRu4z(library, h), 0) << lastError(library, h);
                    check([&](char* text) { return library.getInterfaceInfo(h, 0, text); });
                });
            }};
}

/// The driver version (kind 1) of a RU4Z over a libusb of the longest version.
Row driverVersion(const LibraryCalls& library) {
    return {std::string(library.name) + "_DriverVersion", library.interfaceInfoSize, kLongestDriverVersion,
            kLongestDriverVersion, [&library](const std::string&, const Check& check) {
                prepareRu4z("QZ4-0042");
                sim_usb_set_version(1, 0xFFFF, 0xFFFF);
                withHandle(library, [&](int h) {
                    ASSERT_EQ(selectRu4z(library, h), 0) << lastError(library, h);
                    check([&](char* text) { return library.getInterfaceInfo(h, 1, text); });
                });
            }};
}

/// The last error at its longest: what `provoke` brings about on a handle, with a RU4Z on the desk
/// and what `arrange` put on its line.
Row longestLastError(const LibraryCalls& library, const std::string& what, const std::string& text,
                     std::function<void()> arrange, std::function<void(int h)> provoke) {
    return {std::string(library.name) + "_LastError_" + what, library.errorTextSize, text, text,
            [&library, arrange, provoke](const std::string&, const Check& check) {
                prepareRu4z("QZ4-0042");
                sim_biss_reset();
                arrange();
                withHandle(library, [&](int h) {
                    provoke(h);
                    check([&](char* buffer) { return lastErrorInto(library, h, buffer); });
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

/// A GX library's handle with a revision in use and `count` corrected words stored in its image
/// (each 0xFFFF, image only): the notice lists them, as far as whole lines fit the buffer
/// (`listed`).
Row gxCorrectedWords(const LibraryCalls& library, std::size_t count, std::size_t listed) {
    const std::string expected = gxCorrected(listed);
    return {std::string(library.name) + "_LastError_" + std::to_string(count) + "CorrectedWords",
            library.errorTextSize, gxCorrected(count), expected,
            [&library, count](const std::string&, const Check& check) {
                withHandle(library, [&](int h) {
                    ASSERT_EQ(library.useRevision(h), 0);
                    for (std::size_t i = 0; i < count; ++i) {
                        ASSERT_EQ(
                            library.setRegister(h, kGxCorrectedWords[i], 0xFFFF, test_support::kImageOnly),
                            21)
                            << std::hex << kGxCorrectedWords[i];
                    }
                    check([&](char* buffer) { return lastErrorInto(library, h, buffer); });
                });
            }};
}

/// A GX parameter file whose annotation line is `source`, saved on a handle with its revision in use
/// (`prepare`) and loaded.
Row gxAnnotation(const LibraryCalls& library, std::size_t length, int (*prepare)(int h)) {
    const std::string source = textOf(length, "#AN ");
    const std::size_t capacity = library.annotationSize;
    return {std::string(library.name) + "_Annotation_" + std::to_string(length), capacity, source,
            source.substr(0, capacity - 1),
            [&library, prepare](const std::string& annotation, const Check& check) {
                test_support::TempFolder folder;
                const std::string file = folder.file("params.hex");
                withHandle(library, [&](int h) {
                    ASSERT_EQ(prepare(h), 0);
                    ASSERT_EQ(library.saveAnnotated(h, file.c_str(), annotation.c_str()), 0);
                    check([&](char* buffer) { return library.loadAnnotated(h, file.c_str(), buffer); });
                });
            }};
}

/// The GX HID adapter's version text (kind 2) of an adapter of the highest version.
Row gxHidVersion(const LibraryCalls& library) {
    return {std::string(library.name) + "_HidAdapterVersion", library.interfaceInfoSize, "0x0000FFFF",
            "0x0000FFFF", [&library](const std::string&, const Check& check) {
                sim_hid_reset();
                sim_hid_set_version(sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001"), 0xFFFF);
                withHandle(library, [&](int h) {
                    ASSERT_EQ(library.selectOwn(h), 0) << lastError(library, h);
                    check([&](char* text) { return library.getInterfaceInfo(h, 2, text); });
                });
            }};
}

std::vector<Row> rows() {
    std::vector<Row> table;
    for (const LibraryCalls* library : kLibraries) {
        table.push_back(serialNumber(*library, library->interfaceInfoSize));
        table.push_back(serialNumber(*library, library->interfaceInfoSize + 1));
        table.push_back(driverVersion(*library));
    }
    // The RV family's longest: the notice of the two registers a parameter read corrects.
    table.push_back(longestLastError(
        test_support::kRv16Calls, "CorrectedRegisters", kRv16Corrected,
        [] {
            sim_rv16_attach(0);
            sim_biss_set_register(0, 4, 0x00);
            sim_biss_set_register(0, 15, 0xFF);
        },
        [](int h) {
            ASSERT_EQ(selectRu4z(test_support::kRv16Calls, h), 0);
            EXPECT_EQ(test_support::kRv16Calls.readParams(h), eRV16_CORRECTED_REGISTERS);
        }));
    table.push_back(longestLastError(
        test_support::kRv8Calls, "CorrectedRegisters", kRv8RvCorrected,
        [] {
            sim_rv8_attach(0);
            sim_biss_set_register(0, 2, 0x00);
            sim_biss_set_register(0, 15, 0xFF);
        },
        [](int h) {
            ASSERT_EQ(selectRu4z(test_support::kRv8Calls, h), 0);
            EXPECT_EQ(test_support::kRv8Calls.readParams(h), eRV8_CORRECTED_REGISTERS);
        }));
    table.push_back(longestLastError(
        test_support::kRvCalls, "CorrectedRegisters", kRv8RvCorrected,
        [] {
            sim_rv_attach(0);
            sim_biss_set_register(0, 2, 0x12);
            sim_biss_set_register(0, 15, 0x7F);
        },
        [](int h) {
            ASSERT_EQ(selectRu4z(test_support::kRvCalls, h), 0);
            EXPECT_EQ(test_support::kRvCalls.readParams(h), eRV_CORRECTED_REGISTERS);
        }));
    // NL's longest text a host meets: no adapter where it selects one.
    table.push_back(longestLastError(
        test_support::kNlCalls, "AdapterNotFound",
        "Check wire connections and power supply. The interface driver used may have the wrong version.",
        [] { sim_usb_reset(); },
        [](int h) { EXPECT_EQ(selectRu4z(test_support::kNlCalls, h), eNL_INTERFACE_NOT_FOUND); }));

    // The GX libraries: the notice of corrected words, which grows a line a word, and the
    // parameter file's annotation and the HID adapter's version.
    // 19 words make 254 characters; the twentieth line does not fit.
    for (const auto& [count, listed] : {std::pair<std::size_t, std::size_t>{19, 19}, {20, 19}}) {
        table.push_back(gxCorrectedWords(test_support::kGx29Calls, count, listed));
        table.push_back(gxCorrectedWords(test_support::kGx39Calls, count, listed));
    }
    for (const std::size_t length : {GX29_ANNOTATION_SIZE, GX29_ANNOTATION_SIZE + 1}) {
        table.push_back(gxAnnotation(test_support::kGx29Calls, length, test_support::kGx29Calls.useRevision));
    }
    for (const std::size_t length : {GX39_ANNOTATION_SIZE, GX39_ANNOTATION_SIZE + 1}) {
        table.push_back(gxAnnotation(test_support::kGx39Calls, length, [](int h) {
            // Every word goes through the image's rules, so that the saved image loads again (a
            // fresh image breaks the fixed pattern of word 0x0000).
            const LibraryCalls& gx39 = test_support::kGx39Calls;
            if (const int r = gx39.useRevision(h); r != 0) {
                return r;
            }
            for (unsigned address = 0; address < 0x4100; address += 2) {
                gx39.setRegister(h, address, (address * 0x0123u + 0x4567u) & 0xFFFFu,
                                 test_support::kImageOnly);
            }
            return 0;
        }));
    }
    table.push_back(gxHidVersion(test_support::kGx29Calls));
    table.push_back(gxHidVersion(test_support::kGx39Calls));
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
