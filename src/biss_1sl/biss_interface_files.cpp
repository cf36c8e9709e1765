/*
 * Saves and loads register bytes as Intel HEX, dumps the master's registers as text and stores or
 * applies the connection's configuration as XML. Each save builds its complete text in memory and
 * hands it to writeWholeFile as the last step, so a failure while building it never reaches the
 * file. Loading registers checks the whole requested range against the file before the first byte
 * goes to the caller.
 */
#include "biss_1sl/biss_interface_files.h"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "biss_1sl/biss_call.h"
#include "biss_1sl/biss_xml_config.h"
#include "biss_1sl/file_access.h"
#include "common/utilities.h"
#include "interface/intelhex/intel_hex.h"
#include "interface/intelhex/intel_hex_parser.h"
#include "interface/intelhex/intel_hex_text.h"

using biss_1sl::call::dispatch;
using biss_1sl::call::requirePointers;
using zemo::BISS_Dll::BISSConnection;

namespace {

constexpr std::uint64_t ADDRESS_SPACE = std::uint64_t{1} << 32;
constexpr std::uint32_t BYTES_PER_RECORD = 16;

// The sum is formed in 64 bits, since in 32 bits it would wrap. Start 0xFFFFFFFF with count 1
// reaches exactly 2^32 and is accepted; count 2 is refused.
void checkRange(std::uint32_t start, std::uint32_t count) {
    if (std::uint64_t{start} + count > ADDRESS_SPACE) {
        throw zemo::InvalidAddress("Register range beyond the 32-bit address space");
    }
}

fileFormat::IntelHex::AddressMap readRegisterFile(const std::string& name) {
    // Reading stays outside the try block, so a file that cannot be read keeps its own error and
    // only a parsing failure becomes InvalidFile.
    const std::string text = biss_1sl::readWholeFile(name);
    try {
        std::istringstream in(text);
        fileFormat::IntelHex hex;
        in >> hex;
        return hex.getData();
    } catch (const std::exception&) {
        throw zemo::InvalidFile("Invalid Intel HEX file: " + name);
    }
}

/// Whether the blocks hold every address from start to end - 1.
bool covers(const fileFormat::IntelHex::AddressMap& blocks, std::uint64_t start, std::uint64_t end) {
    // next is the lowest address not yet known to be held. The walk relies on blocks in ascending
    // order of address, where a block starting beyond next proves a gap. With blocks 0x00 to 0x0F
    // and 0x10 to 0x1F and a range from 0x08 to 0x17, next goes 0x08, 0x10, 0x20 and the range is
    // covered. An empty range counts as covered, even without blocks.
    std::uint64_t next = start;
    for (const auto& [address, bytes] : blocks) {
        if (next >= end) {
            break;
        }
        if (address > next) {
            return false;
        }
        // The maximum keeps next from moving back when a block ends before the range or lies
        // inside an earlier one.
        next = std::max<std::uint64_t>(next, std::uint64_t{address} + bytes.size());
    }
    return next >= end;
}

/// One row of the master dump: a register and its name.
struct DumpRow {
    std::uint8_t address;
    std::string name;
};

// Lists the registers in the order of the dump's lines. The rows run without a gap from 0xC0 to
// 0xEF, followed by 0xF5 alone; 0xF0 to 0xF4 are not dumped.
std::vector<DumpRow> dumpRows() {
    std::vector<DumpRow> rows;
    for (unsigned s = 1; s <= 8; ++s) {
        // Each slave takes four registers: slave 1 starts at 0xC0, slave 2 at 0xC4 and slave 8 at
        // 0xDC, which ends at 0xDF just below the common registers.
        const auto base = static_cast<std::uint8_t>(0xC0 + 4 * (s - 1));
        const std::string slave = "SL" + std::to_string(s);
        rows.push_back({base, slave + " / Config Sensor Data"});
        rows.push_back({static_cast<std::uint8_t>(base + 1), slave + " / Config Sensor Data CRC"});
        rows.push_back({static_cast<std::uint8_t>(base + 2), slave + " / Config Data Conversion"});
        rows.push_back({static_cast<std::uint8_t>(base + 3), slave + " / Reserved"});
    }
    rows.push_back({0xE0, "Reserved"});
    rows.push_back({0xE1, "Reserved"});
    rows.push_back({0xE2, "WNR / REGADR"});
    rows.push_back({0xE3, "REGADR"});
    rows.push_back({0xE4, "CHSEL"});
    rows.push_back({0xE5, "Slave ID"});
    rows.push_back({0xE6, "Frequency Division"});
    rows.push_back({0xE7, "Reserved"});
    rows.push_back({0xE8, "Frequency Division AGS"});
    for (unsigned address = 0xE9; address <= 0xEF; ++address) {
        rows.push_back({static_cast<std::uint8_t>(address), "Reserved"});
    }
    rows.push_back({0xF5, "CLKENI (Test Modes)"});
    return rows;
}

std::string hexByte(std::uint8_t value) {
    return zemo::to_hex_string<std::uint8_t, 2>(value, 2, zemo::HexUpperDigits, "0x");
}

}  // namespace

int BISS_SaveRegister(int handle, const char* fileName, std::uint32_t startAddress, std::uint32_t count,
                      const std::uint32_t* values) {
    const std::string name = biss_1sl::call::fileName(fileName);
    return dispatch(handle, [&](BISSConnection&) {
        if (count != 0) {
            requirePointers(values);
        }
        checkRange(startAddress, count);
        fileFormat::IntelHex::AddressMap blocks;
        // For a count of 0 the map stays empty, because indexing it would already create an empty
        // block, and values may be null.
        if (count != 0) {
            std::vector<std::uint8_t>& bytes = blocks[startAddress];
            bytes.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                bytes.push_back(static_cast<std::uint8_t>(values[i] & 0xFF));
            }
        }
        const fileFormat::IntelHex hex(blocks, fileFormat::intelHex::IntelHexVariant::I32HEX,
                                       BYTES_PER_RECORD);
        biss_1sl::writeWholeFile(name, fileFormat::to_string(hex));
    });
}

int BISS_LoadRegister(int handle, const char* fileName, std::uint32_t startAddress, std::uint32_t count,
                      std::uint32_t* values) {
    const std::string name = biss_1sl::call::fileName(fileName);
    return dispatch(handle, [&](BISSConnection&) {
        if (count != 0) {
            requirePointers(values);
        }
        checkRange(startAddress, count);
        const fileFormat::IntelHex::AddressMap blocks = readRegisterFile(name);
        const std::uint64_t end = std::uint64_t{startAddress} + count;
        // A count of 0 is covered by definition, so end - 1 in the message is only formed for a
        // non-empty range.
        if (!covers(blocks, startAddress, end)) {
            throw zemo::InvalidFile("Register file " + name + " does not hold the addresses " +
                                    std::to_string(startAddress) + " to " + std::to_string(end - 1));
        }
        // Every entry is covered: nothing fails from here on, so the caller's array is written
        // directly, later blocks overwriting earlier ones where they overlap.
        for (const auto& [address, bytes] : blocks) {
            // Cuts the block to the requested range. For start 0x100, count 4 and a block of 8
            // bytes at 0xFE, a runs from 0x100 to 0x103 and bytes[2] to bytes[5] land in values[0]
            // to values[3]. A block wholly outside gives first >= last and copies nothing.
            const std::uint64_t first = std::max<std::uint64_t>(address, startAddress);
            const std::uint64_t last = std::min<std::uint64_t>(std::uint64_t{address} + bytes.size(), end);
            for (std::uint64_t a = first; a < last; ++a) {
                values[a - startAddress] = bytes[a - address];
            }
        }
    });
}

int BISS_SaveMasterConfig(int handle, const char* fileName) {
    const std::string name = biss_1sl::call::fileName(fileName);
    return dispatch(handle, [&](BISSConnection& c) {
        std::string text;
        for (const DumpRow& row : dumpRows()) {
            // Every row costs one register read from the master, reserved ones included. If one
            // throws, the file has not been touched yet.
            const std::uint32_t value = c.biss().readBissMasterRegisterValue(row.address);
            text += "Adr.: " + hexByte(row.address) +
                    "\tValue: " + hexByte(static_cast<std::uint8_t>(value)) + "\t" + row.name + "\r\n";
        }
        biss_1sl::writeWholeFile(name, text);
    });
}

int BISS_SaveDLLConfig(int handle, const char* fileName) {
    const std::string name = biss_1sl::call::fileName(fileName);
    return dispatch(handle, [&](BISSConnection& c) {
        biss_1sl::writeWholeFile(name, biss_lib::saveConfigToXmlString(c.biss()));
    });
}

int BISS_LoadDLLConfig(int handle, const char* fileName) {
    const std::string name = biss_1sl::call::fileName(fileName);
    return dispatch(handle, [&](BISSConnection& c) {
        // The file is read completely before the loader sees the connection, so an unreadable file
        // cannot change the configuration.
        biss_lib::loadConfigFromXmlString(biss_1sl::readWholeFile(name), c.biss());
    });
}
