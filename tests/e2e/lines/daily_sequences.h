// The daily sequence of each chip library as a host runs it, over each adapter it drives, on a
// line of three chips and on a line of one: the adapter selected, the line counted, positions
// read (of the addressed chip and of another), registers and parameters read and written (in the
// image only and to the chip), the parameter and register files saved and loaded, another slave
// addressed, every procedure of the library that changes the host's settings for its own work
// (chip_flows.h), and Close. Each step gives one line: its code, the USB traffic it made and a
// digest of what it gave and of the state it left (every chip register of the line from the
// simulation, the library's image, the file it wrote), so that two builds' runs compare line by
// line (daily_sequences_program.cpp, scripts/compare-daily) and a pinned run is a test
// (daily_sequences_test.cpp).
//
// The program runs against another build tree too, so this code calls only what every build of
// the simulators offers: the adapters' counters and resets, the chips' attach and register
// controls; no lost transfers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test_support {
struct SimAdapter;
}

namespace test_daily {

/// Where a line hangs: a BiSS adapter (ZI3V, RU4Z, VO5Z), the GX HID adapter (a chip behind each
/// channel) or NL's direct SPI cable (one chip on the FTDI bridge's SPI bus).
struct Desk {
    enum class Kind { kBiss, kHid, kSpi };
    const char* name;
    Kind kind;
    /// The BiSS adapter; null for the others.
    const test_support::SimAdapter* biss;
};

extern const Desk kDesks[5];

/// Whether a desk's traffic is the same in every run: not the ZI3V's, whose bridge lets the host's
/// clock pass for its master, so that the status polls of a wait follow the host's time.
bool exact(const Desk& desk);

/// USB traffic of one step: writes (FT_Write, OUT transfers, output reports), reads (FT_Read, IN
/// transfers, input reports), the reads that followed a write, the QZ4's requests, bytes out and in.
struct Traffic {
    std::uint64_t writes = 0;
    std::uint64_t reads = 0;
    std::uint64_t roundTrips = 0;
    std::uint64_t requests = 0;
    std::uint64_t bytesOut = 0;
    std::uint64_t bytesIn = 0;
    bool operator==(const Traffic&) const = default;
};

/// One step of a sequence as it is printed: the run (library, desk, chips), the step's number and
/// name, its code, its traffic, and the digests (8 hexadecimal digits, "-" for none) of what it
/// gave, the chips, the image and the file it wrote.
struct StepLine {
    std::string library;
    std::string desk;
    unsigned chips = 0;
    int index = 0;
    std::string step;
    int code = 0;
    Traffic traffic;
    std::string gave = "-";
    std::string chipState = "-";
    std::string image = "-";
    std::string file = "-";

    /// The line as printed: "RV16 RU4Z 3 07 register-read code=0 writes=... regs=... file=-".
    std::string text() const;
    /// A printed line read back; none for a line of another form.
    static std::optional<StepLine> parse(const std::string& line);
    /// What names the step among the runs: library, desk, chips, number and name.
    std::string key() const;
};

struct DailyLibrary;

/// One run of a sequence: a library on a desk with a line of `chips`.
struct Run {
    const DailyLibrary* library;
    const Desk* desk;
    unsigned chips;
};

/// "RV16_RU4Z_3".
std::string runName(const Run& run);

/// Every run: each library over each desk it drives, with a line of three (where the desk carries
/// more than one chip) and a line of one.
std::vector<Run> runs();

/// The sequence of `run` from power-up, one line a step.
std::vector<StepLine> runDaily(const Run& run);

}  // namespace test_daily
