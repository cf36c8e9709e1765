/*
 * Finds a HID adapter by the shape and kind code of its serial number, opens it, and trades one
 * output report for one input report per command. Each request builder clears the caller's block,
 * places its fields, and hands it through exchange to HidAdapter_Transfer, which copies the reply
 * over the same block. The caller therefore reads results from the block it passed in, and must
 * save them before the next request. Exchanges on one adapter take turns under its lock, and a
 * sequence byte ties each reply to its request. Closing does not take that lock, so no exchange
 * may still be running then.
 */
#include "library/gx_family/hid/hid_adapter_device.h"

#include <hidapi.h>

#include <cstring>
#include <mutex>
#include <new>

namespace {

// hidapi wants the report ID in front of the data to write, hence one byte more than the input
// report.
constexpr std::size_t kOutputReport = 65;
constexpr std::size_t kInputReport = 64;
// Applies to each read. One exchange makes at most five, the first and four after stale replies,
// so it can hold the lock for about 5 × 200 = 1000 ms plus the write.
constexpr int kReadTimeoutMs = 200;
// Replies of earlier, timed-out exchanges one exchange drops at most before it gives up.
constexpr int kStaleRepliesDropped = 4;
constexpr std::uint8_t kReportMarker = 0x05;
// Length byte of the short commands (version, command 2) and of every other command.
constexpr std::uint8_t kShortLength = 1;
constexpr std::uint8_t kLongLength = 16;

constexpr std::size_t kSerialLength = 13;
constexpr std::size_t kKindCodeLength = 4;
constexpr std::size_t kSerialSeparator = 4;

// The fields of one enumerated adapter, or why it cannot be taken.
enum class Entry { kTaken, kSkipped };

// Copies the strings of an enumeration entry into `device`. An entry whose serial number is not
// of the adapter's shape, or whose manufacturer or product string cannot be read, is skipped.
Entry takeEntry(const hid_device_info& info, HidAdapterDevice& device) {
    // Checked first because neither a wstring_view nor a string can be built from a null pointer.
    if (info.path == nullptr || info.serial_number == nullptr || info.manufacturer_string == nullptr ||
        info.product_string == nullptr) {
        return Entry::kSkipped;
    }
    const std::wstring_view serial(info.serial_number);
    // The 13 characters are a four-character code, a dash and eight more: "0007-12345678" splits
    // into kind code "0007" and serial part "12345678".
    if (serial.size() != kSerialLength || serial[kSerialSeparator] != L'-') {
        return Entry::kSkipped;
    }
    // The record is reused for the whole list, so each taken entry overwrites all fields of the
    // one before it.
    device.path = info.path;
    device.kindCode.assign(serial.substr(0, kKindCodeLength));
    device.serialPart.assign(serial.substr(kSerialSeparator + 1));
    device.manufacturer = info.manufacturer_string;
    device.product = info.product_string;
    device.releaseNumber = info.release_number;
    return Entry::kTaken;
}

int exchange(HidAdapterDevice* device, HidAdapterCommand& block, std::uint8_t command, std::uint8_t length) {
    // The command id goes in last, so the builders place their fields from offset 1 on.
    block.bytes[0] = command;
    return HidAdapter_Transfer(device, block, length);
}

}  // namespace

const wchar_t* HidAdapter_KindCode(HidAdapterKind kind) {
    return kind == HidAdapterKindB ? L"000J" : L"0007";
}

// ---- Field packers ----------------------------------------------------------------------------

void HidAdapterCommand::put8(std::size_t offset, std::uint8_t value) {
    // at() throws std::out_of_range for an offset of 60 or more instead of writing past the block.
    bytes.at(offset) = value;
}

void HidAdapterCommand::put16(std::size_t offset, std::uint16_t value) {
    // Low byte first: put16(1, 0x0140) stores 0x40 at offset 1 and 0x01 at offset 2.
    put8(offset, static_cast<std::uint8_t>(value & 0xFFu));
    put8(offset + 1, static_cast<std::uint8_t>(value >> 8));
}

void HidAdapterCommand::put32(std::size_t offset, std::uint32_t value) {
    put16(offset, static_cast<std::uint16_t>(value & 0xFFFFu));
    put16(offset + 2, static_cast<std::uint16_t>(value >> 16));
}

std::uint8_t HidAdapterCommand::get8(std::size_t offset) const {
    return bytes.at(offset);
}

std::uint16_t HidAdapterCommand::get16(std::size_t offset) const {
    return static_cast<std::uint16_t>(get8(offset) | get8(offset + 1) << 8);
}

std::uint32_t HidAdapterCommand::get32(std::size_t offset) const {
    // The high word is widened to unsigned before the shift; as a promoted int, a word of 0x8000
    // or more would run into the sign bit.
    return get16(offset) | std::uint32_t{get16(offset + 2)} << 16;
}

// ---- Device search, open and close ------------------------------------------------------------

int HidAdapter_OpenDevice(std::uint16_t vendorId, std::uint16_t productId, const wchar_t* kindCode,
                          const wchar_t* serialPart, HidAdapterDevice*& device) {
    device = nullptr;
    // Not the nothrow form alone: the record's lock allocates too, and throws when it cannot.
    HidAdapterDevice* record = nullptr;
    try {
        record = new HidAdapterDevice;
    } catch (const std::bad_alloc&) {
        return HidAdapterDevice_NoMemory;
    }
    // hidapi returns null for an empty result and for a failed enumeration alike, so both come out
    // as not found.
    hid_device_info* list = hid_enumerate(vendorId, productId);
    if (list == nullptr) {
        delete record;
        return HidAdapterDevice_NotFound;
    }
    int result = HidAdapterDevice_NotFound;
    try {
        for (const hid_device_info* info = list; info != nullptr; info = info->next) {
            if (takeEntry(*info, *record) == Entry::kSkipped) {
                continue;
            }
            // The comparison is exact and the first match wins; a null serialPart accepts
            // whichever adapter of the kind is listed first.
            if (record->kindCode == kindCode && (serialPart == nullptr || record->serialPart == serialPart)) {
                result = HidAdapterDevice_Ok;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        result = HidAdapterDevice_NoMemory;
    }
    // Reached on every path, as the catch above keeps a failed string copy from skipping it. The
    // path was copied into the record, so it outlives the list.
    hid_free_enumeration(list);
    if (result == HidAdapterDevice_Ok) {
        record->hid = hid_open_path(record->path.c_str());
        if (record->hid == nullptr) {
            result = HidAdapterDevice_OpenFailed;
        }
    }
    // The record is still owned here; `device` keeps the null set on entry until everything has
    // succeeded.
    if (result != HidAdapterDevice_Ok) {
        delete record;
        return result;
    }
    device = record;
    return HidAdapterDevice_Ok;
}

int HidAdapter_CloseDevice(HidAdapterDevice* device) {
    if (device != nullptr) {
        if (device->hid != nullptr) {
            hid_close(device->hid);
        }
        delete device;
    }
    return HidAdapterDevice_Ok;
}

// ---- Exchange ---------------------------------------------------------------------------------

int HidAdapter_Transfer(HidAdapterDevice* device, HidAdapterCommand& block, std::uint8_t lengthByte) {
    if (device == nullptr || device->hid == nullptr) {
        return HidAdapterDevice_NoDevice;
    }
    // Byte 0 is the report ID, 0 for a device without numbered reports. The sequence byte at 3 is
    // filled in under the lock, and the block takes 5..64, which ends exactly at 65 bytes.
    std::uint8_t output[kOutputReport] = {0x00, kReportMarker, 0x00, 0x00, lengthByte};
    std::memcpy(output + 5, block.bytes.data(), HidAdapterCommand::kSize);
    std::uint8_t input[kInputReport] = {};
    int written = 0;
    int read = 0;
    std::uint8_t sent = 0;
    {
        // Covers the write, all reads and the sequence step, so two threads can neither share a
        // sequence byte nor read each other's reply.
        const std::lock_guard<platform::Lock> guard(device->lock);
        sent = device->sequence;
        output[3] = sent;
        written = hid_write(device->hid, output, kOutputReport);
        read = hid_read_timeout(device->hid, input, kInputReport, kReadTimeoutMs);
        // A reply that came only after an earlier read had timed out waits in the input queue
        // ahead of this one: it is dropped and the read goes on, or every later exchange would
        // take its predecessor's reply. When nothing else comes, the block keeps the old reply.
        for (int stale = 0;
             stale < kStaleRepliesDropped && written == static_cast<int>(kOutputReport) &&
             read == static_cast<int>(kInputReport) && input[0] == kReportMarker && input[2] != sent;
             ++stale) {
            // A separate buffer, so that a read that brings nothing leaves the last reply in
            // `input`.
            std::uint8_t next[kInputReport] = {};
            const int again = hid_read_timeout(device->hid, next, kInputReport, kReadTimeoutMs);
            // 0 is a time-out and -1 an error. `read` stays 64 and the old sequence byte stays in
            // `input`, so the last check below reports a bad reply.
            if (again <= 0) {
                break;
            }
            std::memcpy(input, next, kInputReport);
            read = again;
        }
        // Stepping on after a failure is what marks a late reply as stale: if 7 timed out, the
        // next exchange sends 8 and drops the reply carrying 7. The byte wraps from 255 to 0,
        // which the equality test tolerates.
        ++device->sequence;  // also after a failed exchange
    }
    // Done before the checks, so the request is gone from the block even on failure. The reply
    // payload starts at 4, not 5, because input carries no report ID here: 4 + 60 = 64.
    std::memcpy(block.bytes.data(), input + 4, HidAdapterCommand::kSize);
    // Tested before the write result: a failed write that also brings no reply gives BadReply, and
    // WriteFailed needs a full, marked report to have arrived.
    if (read != static_cast<int>(kInputReport) || input[0] != kReportMarker) {
        return HidAdapterDevice_BadReply;
    }
    if (written != static_cast<int>(kOutputReport)) {
        return HidAdapterDevice_WriteFailed;
    }
    if (input[2] != sent) {
        return HidAdapterDevice_BadReply;
    }
    return HidAdapterDevice_Ok;
}

// ---- Request builders -------------------------------------------------------------------------

int HidAdapter_CmdGetVersion(HidAdapterDevice* device, HidAdapterCommand& block) {
    // Builders clear the block first because it may still hold the previous reply, whose bytes
    // would otherwise go out as request fields.
    block = {};
    return exchange(device, block, HidAdapterCmd_GetVersion, kShortLength);
}

int HidAdapter_SendCommand2(HidAdapterDevice* device, HidAdapterCommand& block) {
    block = {};
    return exchange(device, block, HidAdapterCmd_NoPayload, kShortLength);
}

int HidAdapter_CmdSetMode(HidAdapterDevice* device, HidAdapterCommand& block, std::uint8_t mode) {
    block = {};
    block.put8(1, mode);
    return exchange(device, block, HidAdapterCmd_SetMode, kLongLength);
}

int HidAdapter_CmdSetValue(HidAdapterDevice* device, HidAdapterCommand& block, std::uint32_t value) {
    block = {};
    block.put32(1, value);
    return exchange(device, block, HidAdapterCmd_SetValue, kLongLength);
}

int HidAdapter_CmdStart(HidAdapterDevice* device, HidAdapterCommand& block) {
    block = {};
    return exchange(device, block, HidAdapterCmd_Start, kLongLength);
}

int HidAdapterB_CmdReadSlaveCount(HidAdapterDevice* device, HidAdapterCommand& block) {
    block = {};
    return exchange(device, block, HidAdapterCmd_SlaveCount, kLongLength);
}

namespace {

// A block addressed to the sensor of `channel`: the channel word for kind B.
HidAdapterCommand sensorBlock(const HidAdapterChannel& channel) {
    HidAdapterCommand block;
    if (channel.kind == HidAdapterKindB) {
        // With the word being slave index × 64, slave 5 gives 320 = 0x0140, sent as 0x40, 0x01.
        // Index 1023 gives 65472, the last that fits 16 bits.
        block.put16(1, channel.channelWord);
    }
    return block;
}

}  // namespace

int HidAdapter_CmdSensorRead(HidAdapterDevice* device, HidAdapterCommand& block,
                             const HidAdapterChannel& channel, std::uint8_t command) {
    block = sensorBlock(channel);
    return exchange(device, block, command, kLongLength);
}

int HidAdapter_CmdReadRegister(HidAdapterDevice* device, HidAdapterCommand& block,
                               const HidAdapterChannel& channel, std::uint16_t address) {
    block = sensorBlock(channel);
    // The address lies at 1..2 for kind A and at 3..4 for kind B, behind the channel word.
    block.put16(channel.at(1), address);
    return exchange(device, block, HidAdapterCmd_ReadRegister, kLongLength);
}

int HidAdapter_CmdWriteRegister(HidAdapterDevice* device, HidAdapterCommand& block,
                                const HidAdapterChannel& channel, std::uint16_t address,
                                std::uint16_t value) {
    block = sensorBlock(channel);
    // The value precedes the address: 3..4 and 5..6 for kind A, 5..6 and 7..8 for kind B. The two
    // bytes in front of the value stay 0.
    block.put16(channel.at(3), value);
    block.put16(channel.at(5), address);
    return exchange(device, block, HidAdapterCmd_WriteRegister, kLongLength);
}
