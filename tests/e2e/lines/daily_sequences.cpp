// The daily sequences of the six chip libraries (daily_sequences.h).
#include "daily_sequences.h"

#include <stdlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "chip_flows.h"
#include "e2e/gx_family/gx_chip_line.h"
#include "library_line_chips.h"
#include "sim/control.h"
#include "sim/control_hid.h"
#include "sim/control_nl.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"

namespace test_daily {

using test_flows::Flow;
using test_flows::FlowLibrary;
using test_flows::State;
using test_support::LineChip;
using test_support::SimAdapter;

const Desk kDesks[5] = {
    {"ZI3V", Desk::Kind::kBiss, &test_support::kZi3v},
    {"RU4Z", Desk::Kind::kBiss, &test_support::kRu4z},
    {"VO5Z", Desk::Kind::kBiss, &test_support::kVo5z},
    {"HID", Desk::Kind::kHid, nullptr},
    {"SPI", Desk::Kind::kSpi, nullptr},
};

bool exact(const Desk& desk) {
    return desk.biss != &test_support::kZi3v;
}

namespace {

// ---- Digests ----------------------------------------------------------------------------------------

/// A 32-bit FNV-1a digest of what is added to it.
class Digest {
public:
    void add(std::int64_t value) {
        for (int i = 0; i < 8; ++i) {
            byte(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
        }
    }
    void add(const std::string& text) {
        for (const char c : text) {
            byte(static_cast<std::uint8_t>(c));
        }
        byte(0);
    }
    void add(const State& state) {
        for (const test_flows::Value& v : state.values) {
            add(v.group);
            add(v.what);
            add(v.value);
            add(v.text);
        }
    }
    std::string text() const {
        char out[9];
        std::snprintf(out, sizeof out, "%08x", hash_);
        return out;
    }

private:
    void byte(std::uint8_t b) {
        hash_ ^= b;
        hash_ *= 16777619u;
    }
    std::uint32_t hash_ = 2166136261u;
};

/// What a step gave the host: its outputs.
struct Gave {
    std::vector<std::int64_t> values;
    void add(std::int64_t value) { values.push_back(value); }
    std::string text() const {
        if (values.empty()) {
            return "-";
        }
        Digest d;
        for (const std::int64_t v : values) {
            d.add(v);
        }
        return d.text();
    }
};

// ---- Traffic ----------------------------------------------------------------------------------------

void clearTraffic(const Desk& desk) {
    switch (desk.kind) {
        case Desk::Kind::kHid:
            sim_hid_clear_counters();
            break;
        case Desk::Kind::kSpi:
            sim_ftdi_clear_counters();
            break;
        case Desk::Kind::kBiss:
            desk.biss->clearCounters();
            break;
    }
}

Traffic trafficOf(const Desk& desk) {
    if (desk.kind == Desk::Kind::kHid) {
        sim_hid_counters c{};
        sim_hid_get_counters(&c);
        return {c.output_reports, c.input_reports, c.round_trips, 0, c.output_bytes, c.input_bytes};
    }
    if (desk.kind == Desk::Kind::kSpi || desk.biss == &test_support::kZi3v) {
        sim_ftdi_counters c{};
        sim_ftdi_get_counters(&c);
        return {c.writes, c.reads, c.round_trips, 0, c.bytes_written, c.bytes_read};
    }
    sim_usb_counters c{};
    sim_usb_get_counters(&c);
    return {c.out_transfers, c.in_transfers, c.round_trips, c.requests, c.out_bytes, c.in_bytes};
}

}  // namespace

// ---- The libraries ----------------------------------------------------------------------------------

/// A library as the sequence runs it: its line adapter (library_line_chips.h) with its calls
/// (library_calls.h), its flows (chip_flows.h), and what the sequence's steps write of it.
struct DailyLibrary {
    const LineChip* chip;
    /// The desk of the adapter the library has of its own (`LibraryCalls::selectOwn`): the GX HID
    /// adapter, NL's SPI cable; none for the RV family.
    std::optional<Desk::Kind> own;
    /// The register the steps write and get, and the whole-register parameter they get and set.
    unsigned writtenRegister;
    std::uint32_t param;
    /// The GX libraries' outputs: a parameter as a high and a low word, the fields of a position
    /// read over the HID adapter as ints (which the step sets to -7 first; NL's sensor record to
    /// 0xA5A5A5A5).
    bool gxOutputs;

    const test_support::LibraryCalls& calls() const { return chip->calls; }
    const char* name() const { return chip->calls.name; }
    bool drives(const Desk& desk) const {
        return desk.kind == Desk::Kind::kBiss ? calls().drives(*desk.biss) : own == desk.kind;
    }
    const FlowLibrary& flows() const {
        for (const FlowLibrary* library : test_flows::kFlowLibraries) {
            if (std::string(library->chip->name()) == name()) {
                return *library;
            }
        }
        return *test_flows::kFlowLibraries[0];
    }
};

namespace {

constexpr unsigned kBlock = 4;
constexpr unsigned kFileRegisters = 8;

// The sequences' lines are of chips set up alike, as they power up: their traffic is pinned.
const test_lines::Rv16Line kRv16Line(test_lines::Chips::kAlike);
const test_lines::Rv8Line kRv8Line(test_lines::Chips::kAlike);
const test_lines::RvLine kRvLine(test_lines::Chips::kAlike);
const test_lines::NlLine kNlLine(test_lines::Chips::kAlike);
const test_lines::Gx29Line kGx29Line(test_lines::Chips::kAlike);
const test_lines::Gx39Line kGx39Line(test_lines::Chips::kAlike);

// RV16, RV8 and RV: the line adapter's register written with read-back and its whole-register
// parameter. NL: the unbanked register 66 written, parameter 8 (register 3 of bank 0).
const DailyLibrary kRv16{&kRv16Line, std::nullopt, 12, eRV16_PARAM_45, false};
const DailyLibrary kRv8{&kRv8Line, std::nullopt, 10, eRV8_PARAM_26, false};
const DailyLibrary kRv{&kRvLine, std::nullopt, 12, eRV_PARAM_27, false};
const DailyLibrary kGx29{&kGx29Line, Desk::Kind::kHid, kGx29Line.verifiedRegister(), 245, true};
const DailyLibrary kGx39{&kGx39Line, Desk::Kind::kHid, kGx39Line.verifiedRegister(), 168, true};
const DailyLibrary kNl{&kNlLine, Desk::Kind::kSpi, 66, 8, false};

const DailyLibrary* const kLibraries[] = {&kRv16, &kRv8, &kRv, &kGx29, &kGx39, &kNl};

// ---- The steps of a library's own -----------------------------------------------------------------

/// The count of the line: a GX handle took the chips' revision in the step before; NL's line
/// adapter keeps the slaves its detection found, for the slave count.
int countLine(const DailyLibrary& library, int h) {
    if (library.calls().useRevision != nullptr) {
        std::uint32_t found = 0;
        return library.calls().countLine(h, &found);
    }
    return library.chip->detect(h);
}

/// A position read over the HID adapter or the SPI cable: its outputs (GX's signed).
int ownPosition(const DailyLibrary& library, int h, Gave& g) {
    const test_support::LibraryCalls& calls = library.calls();
    std::vector<std::uint32_t> outputs(calls.ownPositionOutputs,
                                       library.gxOutputs ? static_cast<std::uint32_t>(-7) : 0xA5A5A5A5u);
    const int r = calls.readOwnPosition(h, outputs.data());
    for (const std::uint32_t v : outputs) {
        g.add(library.gxOutputs ? static_cast<std::int64_t>(static_cast<int>(v)) : std::int64_t{v});
    }
    return r;
}

/// Four registers from the id register on: the count read where the library tells it, and the
/// values.
int readBlock(const DailyLibrary& library, int h, Gave& g) {
    const test_support::LibraryCalls& calls = library.calls();
    std::uint32_t count = kBlock;
    std::array<std::uint32_t, kBlock> values{};
    const int r = calls.readRegisters(h, library.chip->idRegister(), &count, values.data());
    if (calls.readCountReported) {
        g.add(count);
    }
    for (const std::uint32_t v : values) {
        g.add(v);
    }
    return r;
}

/// The register written to the chip without read-back.
int writeRegister(const DailyLibrary& library, int h, unsigned value) {
    std::uint32_t count = 1;
    const std::uint32_t values[] = {value};
    return library.calls().writeRegisters(h, library.writtenRegister, &count, values);
}

int getRegister(const DailyLibrary& library, int h, Gave& g) {
    std::uint32_t value = 0;
    const int r = library.calls().getRegister(h, library.writtenRegister, &value);
    g.add(value);
    return r;
}

int getParam(const DailyLibrary& library, int h, Gave& g) {
    std::uint64_t value = 0;
    const int r = library.calls().getParam(h, library.param, &value);
    if (library.gxOutputs) {
        g.add(static_cast<std::int64_t>(value >> 32));
        g.add(static_cast<std::int64_t>(value & 0xFFFFFFFFu));
    } else {
        g.add(static_cast<std::int64_t>(value));
    }
    return r;
}

/// Registers 0..7 with values 0x60.. into a register file, and read back from it.
int saveRegister(const DailyLibrary& library, int h, const char* file) {
    std::array<std::uint32_t, kFileRegisters> values{};
    for (unsigned i = 0; i < kFileRegisters; ++i) {
        values[i] = 0x60 + i;
    }
    return library.calls().saveRegisters(h, file, 0, kFileRegisters, values.data());
}

int loadRegister(const DailyLibrary& library, int h, const char* file, Gave& g) {
    std::uint32_t count = kFileRegisters;
    std::array<std::uint32_t, kFileRegisters> values{};
    const int r = library.calls().loadRegisters(h, file, 0, &count, values.data());
    g.add(count);
    for (const std::uint32_t v : values) {
        g.add(v);
    }
    return r;
}

// ---- Power-up -----------------------------------------------------------------------------------------

/// Every simulator as at power-up, then the desk with a fresh line of `chips` of the library: on
/// a BiSS adapter as the line tables put it there (library_line_chips.h), behind the HID adapter
/// one chip a channel (a single-sensor adapter for one), on the SPI cable one chip.
void powerUp(const Run& run) {
    sim_ftdi_reset();
    sim_zi3v_reset();
    sim_usb_reset();
    sim_hid_reset();
    sim_biss_reset();
    sim_gx_reset();
    const LineChip& chip = *run.library->chip;
    switch (run.desk->kind) {
        case Desk::Kind::kBiss:
            test_support::powerUpLine(chip, *run.desk->biss, run.chips);
            break;
        case Desk::Kind::kHid: {
            // The serial number's first four characters name the kind.
            const int adapter = run.chips > 1 ? sim_hid_add_adapter(SIM_HID_KIND_B, "000J-00000001")
                                              : sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001");
            if (run.chips > 1) {
                sim_hid_set_channels(adapter, static_cast<int>(run.chips));
            }
            for (unsigned id = 0; id < run.chips; ++id) {
                const int n = chip.calls.attachHidChip(adapter, static_cast<int>(id));
                const test_gx::LineChip& kind = test_gx::kLineChips[0];
                sim_gx_set_word(n, 0x0018, kind.multiturnNibbles);
                sim_gx_set_word(n, 0x001A, kind.flags);
                sim_gx_set_word(n, 0x0028, kind.dataLength);
                sim_gx_set_word(n, static_cast<std::uint16_t>(chip.idRegister()),
                                static_cast<std::uint16_t>(0x50 + id));
                sim_gx_set_position(n, static_cast<std::uint32_t>(test_gx::lineSingleturn(id)),
                                    static_cast<std::uint32_t>(test_gx::lineMultiturn(id)));
            }
            break;
        }
        case Desk::Kind::kSpi:
            sim_nl_attach_spi();
            sim_nl_set_sensor(SIM_NL_SPI, test_lines::NlLine::multiturn(0), test_lines::NlLine::singleturn(0),
                              0, 0, 0);
            sim_nl_set_register(SIM_NL_SPI, 0, 120, 0x50);
            break;
    }
}

/// Every register of every chip of the desk's line from the simulation (the flows' view of three
/// chips on the BiSS bus or behind the HID adapter, and the chip on the SPI cable).
State chipState(const Run& run) {
    State s;
    run.library->flows().chips(s);
    if (run.desk->kind == Desk::Kind::kSpi) {
        s.group = "SPI chip";
        for (unsigned bank = 0; bank < 16; ++bank) {
            for (unsigned address = 0; address < 128; ++address) {
                if (bank > 0 && address >= 64) {
                    break;
                }
                std::uint8_t value = 0;
                sim_nl_get_register(SIM_NL_SPI, bank, address, &value);
                s.add("bank " + std::to_string(bank) + " register " + std::to_string(address), value);
            }
        }
    }
    return s;
}

/// A folder of its own for the files of a run, removed afterwards.
class RunFolder {
public:
    RunFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "daily-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~RunFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    std::string file(const char* name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

/// The steps of a run, each with its traffic and the state it left.
class Recorder {
public:
    explicit Recorder(const Run& run) : run_(run) {}

    /// Runs `call` (its code; what it gives into its Gave) as the next step; `file`: the file it
    /// writes, whose bytes the line digests.
    void step(const std::string& name, const std::function<int(Gave&)>& call, const std::string& file = {}) {
        clearTraffic(*run_.desk);
        Gave gave;
        const int code = call(gave);
        StepLine line;
        line.library = run_.library->name();
        line.desk = run_.desk->name;
        line.chips = run_.chips;
        line.index = static_cast<int>(lines_.size()) + 1;
        line.step = name;
        line.code = code;
        line.traffic = trafficOf(*run_.desk);
        line.gave = gave.text();
        Digest chips;
        chips.add(chipState(run_));
        line.chipState = chips.text();
        if (h_ > 0) {
            State image;
            run_.library->flows().image(image, h_);
            Digest d;
            d.add(image);
            line.image = d.text();
        }
        if (!file.empty()) {
            Digest d;
            d.add(std::filesystem::exists(file) ? test_support::readFile(file) : std::string("no file"));
            line.file = d.text();
        }
        lines_.push_back(line);
    }
    void handle(int h) { h_ = h; }
    std::vector<StepLine> lines() const { return lines_; }

private:
    const Run& run_;
    int h_ = 0;
    std::vector<StepLine> lines_;
};

/// What a position read of the line adapter gave: its outputs written, the position and the
/// values of every chip it gives.
int linePosition(const LineChip& chip, int h, Gave& g) {
    const test_support::MarkedRead read = chip.markedRead(h, true);
    g.add(read.written);
    g.add(read.position);
    for (const test_support::ReadValue& v : read.values) {
        g.add(v.got);
    }
    return read.result;
}

/// The procedures that set a chip up at the middle slave of three first: on a line of one they
/// would put a second chip on it.
bool needsTheMiddleChip(const Flow& flow) {
    const std::string name = flow.name;
    return name == "Zap" || name == "CalibrationAdjustment";
}

bool flowRuns(const Run& run, const Flow& flow) {
    if (run.chips == 1 && needsTheMiddleChip(flow)) {
        return false;
    }
    if (run.desk->kind == Desk::Kind::kBiss) {
        return run.library->flows().runs(flow, *run.desk->biss);
    }
    // GX29's I2C bridge is reached over BiSS alone.
    return std::string(flow.name) != "I2cWrite";
}

}  // namespace

// ---- The sequence -------------------------------------------------------------------------------------

std::vector<StepLine> runDaily(const Run& run) {
    const DailyLibrary& library = *run.library;
    const LineChip& chip = *library.chip;
    const Desk& desk = *run.desk;
    const bool overBiss = desk.kind == Desk::Kind::kBiss;
    const bool spi = desk.kind == Desk::Kind::kSpi;
    // On a BiSS line the middle chip is the host's; behind the HID adapter the first channel, as a
    // parameter write there leaves the handle with that channel alone.
    const unsigned addressed = run.chips > 1 && overBiss ? 1 : 0;
    const unsigned another = addressed == 0 ? 1 : 0;
    const unsigned last = run.chips - 1;
    RunFolder folder;
    Recorder rec(run);
    powerUp(run);

    int h = 0;
    const auto address = [&](unsigned slave) {
        rec.step("address-" + std::to_string(slave), [&](Gave&) { return chip.calls.address(h, slave); });
    };
    const auto position = [&] {
        rec.step("position-read",
                 [&](Gave& g) { return overBiss ? linePosition(chip, h, g) : ownPosition(library, h, g); });
    };
    const auto readId = [&] {
        rec.step("register-read", [&](Gave& g) {
            std::uint32_t value = 0;
            const int r = chip.calls.readRegister(h, chip.idRegister(), &value);
            g.add(value);
            return r;
        });
    };

    // The adapter selected and the line learnt.
    rec.step("open", [&](Gave&) { return chip.calls.open(&h); });
    rec.handle(h);
    if (overBiss && !chip.detectsLine()) {
        rec.step("slave-count", [&](Gave&) { return chip.calls.tellSlaveCount(h, run.chips); });
    }
    if (!spi) {
        address(addressed);
    }
    rec.step("select",
             [&](Gave&) { return overBiss ? chip.calls.select(h, *desk.biss) : chip.calls.selectOwn(h); });
    if (chip.calls.useRevision != nullptr) {
        rec.step("revision", [&](Gave&) { return chip.calls.useRevision(h); });
    }
    if (desk.kind == Desk::Kind::kHid) {
        rec.step("slave-count", [&](Gave&) { return chip.calls.tellSlaveCount(h, run.chips); });
    }
    if (spi) {
        // The chip on the cable has no line to count: its parameters tell its frame.
        rec.step("params-read", [&](Gave&) { return chip.calls.readParams(h); });
    } else {
        rec.step("count", [&](Gave& g) {
            const int r = countLine(library, h);
            g.add(chip.slaveCount(h));
            return r;
        });
        address(addressed);
    }

    // Positions of the addressed chip and of another.
    position();
    if (run.chips > 1) {
        address(another);
        position();
        address(addressed);
    }

    // Registers.
    readId();
    rec.step("register-read-block", [&](Gave& g) { return readBlock(library, h, g); });
    rec.step("register-write", [&](Gave&) { return writeRegister(library, h, 0x21); });
    rec.step("register-write-verified", [&](Gave&) { return chip.writeVerified(h, 0x22); });
    rec.step("register-set-image", [&](Gave&) {
        return chip.calls.setRegister(h, library.writtenRegister, 0x23, test_support::kImageOnly);
    });
    rec.step("register-get", [&](Gave& g) { return getRegister(library, h, g); });

    // Another slave: its registers and position, then the host's slave again.
    if (run.chips > 1) {
        address(last);
        readId();
        rec.step("register-write-verified", [&](Gave&) { return chip.writeVerified(h, 0x24); });
        position();
        address(addressed);
    }

    // Parameters.
    rec.step("params-read", [&](Gave&) { return chip.calls.readParams(h); });
    if (chip.calls.readParam != nullptr) {
        rec.step("param-read", [&](Gave&) { return chip.calls.readParam(h, library.param); });
    }
    rec.step("param-get", [&](Gave& g) { return getParam(library, h, g); });
    rec.step("param-set-image",
             [&](Gave&) { return chip.calls.setParam(h, library.param, 0x31, test_support::kImageOnly); });
    rec.step("param-set-chip",
             [&](Gave&) { return chip.calls.setParam(h, library.param, 0x32, test_support::kToTheChip); });
    rec.step("param-set-verified",
             [&](Gave&) { return chip.calls.setParam(h, library.param, 0x33, test_support::kReadBack); });
    rec.step("params-write", [&](Gave&) { return chip.calls.writeParams(h, 0); });

    // Files.
    const std::string params = folder.file("params.hex");
    const std::string registers = folder.file("registers.hex");
    rec.step(
        "params-save", [&](Gave&) { return chip.calls.saveParams(h, params.c_str()); }, params);
    rec.step("params-load", [&](Gave&) { return chip.calls.loadParams(h, params.c_str()); });
    rec.step(
        "register-save", [&](Gave&) { return saveRegister(library, h, registers.c_str()); }, registers);
    rec.step("register-load", [&](Gave& g) { return loadRegister(library, h, registers.c_str(), g); });

    // The procedures that change the host's settings for their own work, each after the host's
    // settings and followed by the host's own write of a setting it changed (which brings a GX chip
    // back to BiSS after the parameter write in SSI mode).
    for (const Flow& flow : library.flows().flows) {
        if (!flowRuns(run, flow)) {
            continue;
        }
        if (flow.setUp != nullptr) {
            rec.step(std::string(flow.name) + "-host", [&](Gave&) { return flow.setUp(h); });
        }
        rec.step(flow.name, [&](Gave&) { return flow.run(h); });
        rec.step(std::string(flow.name) + "-host-write", [&](Gave&) { return flow.hostWrite(h); });
    }
    test_flows::releaseFlowObjects();

    rec.step("close", [&](Gave&) { return chip.calls.close(h); });
    return rec.lines();
}

// ---- Runs and lines ----------------------------------------------------------------------------------

std::string runName(const Run& run) {
    return std::string(run.library->name()) + "_" + run.desk->name + "_" + std::to_string(run.chips);
}

std::vector<Run> runs() {
    std::vector<Run> all;
    for (const DailyLibrary* library : kLibraries) {
        for (const Desk& desk : kDesks) {
            if (!library->drives(desk)) {
                continue;
            }
            if (desk.kind != Desk::Kind::kSpi) {
                all.push_back({library, &desk, 3});
            }
            all.push_back({library, &desk, 1});
        }
    }
    return all;
}

std::string StepLine::text() const {
    char index[16];
    std::snprintf(index, sizeof index, "%02d", this->index);
    std::ostringstream out;
    out << library << " " << desk << " " << chips << " " << index << " " << step << " code=" << code
        << " writes=" << traffic.writes << " reads=" << traffic.reads << " trips=" << traffic.roundTrips
        << " requests=" << traffic.requests << " out=" << traffic.bytesOut << " in=" << traffic.bytesIn
        << " gave=" << gave << " regs=" << chipState << " image=" << image << " file=" << file;
    return out.str();
}

std::string StepLine::key() const {
    char index[16];
    std::snprintf(index, sizeof index, "%02d", this->index);
    return library + " " + desk + " " + std::to_string(chips) + " " + index + " " + step;
}

std::optional<StepLine> StepLine::parse(const std::string& text) {
    std::istringstream in(text);
    StepLine line;
    std::string index;
    if (!(in >> line.library >> line.desk >> line.chips >> index >> line.step)) {
        return std::nullopt;
    }
    line.index = std::atoi(index.c_str());
    std::string field;
    int fields = 0;
    while (in >> field) {
        const std::size_t eq = field.find('=');
        if (eq == std::string::npos) {
            return std::nullopt;
        }
        const std::string name = field.substr(0, eq);
        const std::string value = field.substr(eq + 1);
        const auto number = [&] { return std::strtoull(value.c_str(), nullptr, 10); };
        if (name == "code") {
            line.code = std::atoi(value.c_str());
        } else if (name == "writes") {
            line.traffic.writes = number();
        } else if (name == "reads") {
            line.traffic.reads = number();
        } else if (name == "trips") {
            line.traffic.roundTrips = number();
        } else if (name == "requests") {
            line.traffic.requests = number();
        } else if (name == "out") {
            line.traffic.bytesOut = number();
        } else if (name == "in") {
            line.traffic.bytesIn = number();
        } else if (name == "gave") {
            line.gave = value;
        } else if (name == "regs") {
            line.chipState = value;
        } else if (name == "image") {
            line.image = value;
        } else if (name == "file") {
            line.file = value;
        } else {
            return std::nullopt;
        }
        ++fields;
    }
    if (fields != 11) {
        return std::nullopt;
    }
    return line;
}

}  // namespace test_daily
