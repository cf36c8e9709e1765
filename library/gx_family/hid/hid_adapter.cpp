/*
 * Gives callers numbered handles to HID adapters of two kinds and carries out their requests as
 * device commands. The public functions mostly just fix the kind and pass on to shared helpers,
 * which find the handle's record in a table per kind. A sensor request goes through target, which
 * checks handle and slave and builds the channel, and then sensorRequest, which runs the exchange
 * and has the two reply words decoded into the outputs. Device codes pass through
 * HidAdapter_TranslateResult before a caller sees them. A handle must be opened first, and a start
 * needs mode 3 set before it.
 */
#include "library/gx_family/hid/hid_adapter.h"

#include <array>
#include <new>

#include "library/gx_family/hid/hid_adapter_device.h"

namespace {

// What an open handle number stands for. The table slot owns the record from a successful open
// until close deletes it.
struct HidAdapterHandle {
    int connect = 0;
    HidAdapterDevice* device = nullptr;
    int mode = 0;  // the last mode set through SetMode
};

// One table per kind; slot 0 is never used. Open and Close take no lock: the chip objects
// open and close their adapters from one thread.
constexpr int kSlots = 100;
// Indexed by kind, then by handle number; null marks a free slot. The same number can be open in
// both kinds at once and then means two different records.
std::array<std::array<HidAdapterHandle*, kSlots>, 2> gTables{};

// 1023 × 64 = 65472 still fits, while 1024 × 64 = 65536 would be cut to 0, the channel word of
// slave 0.
constexpr std::uint32_t kMaxSlave = 1023;  // the channel word (index × 64) has 16 bits

HidAdapterHandle* lookup(HidAdapterKind kind, int handle) {
    // The range is checked before the table is indexed, so a number out of range and a number
    // whose slot is empty both come back as null.
    return handle >= 1 && handle < kSlots ? gTables[kind][handle] : nullptr;
}

void put(int* out, int value) {
    if (out != nullptr) {
        *out = value;
    }
}

int open(HidAdapterKind kind, int* handle, int connect, const wchar_t* serialPart) {
    // Cleared before anything can fail, so a caller whose open is refused holds 0, a number lookup
    // never finds.
    put(handle, 0);
    if (handle == nullptr) {
        return HidAdapter_Other;  // a handle nobody can close is never made
    }
    if (connect != 1) {
        return HidAdapter_NotConnecting;
    }
    // Allocated before the device is opened, so running out of memory here leaves no device to
    // close. The nothrow form turns the failure into a result code instead of an exception.
    auto* record = new (std::nothrow) HidAdapterHandle;
    if (record == nullptr) {
        return HidAdapter_NoMemory;
    }
    record->connect = 1;
    const int found = HidAdapter_OpenDevice(kHidAdapterVendorId, kHidAdapterProductId,
                                            HidAdapter_KindCode(kind), serialPart, record->device);
    if (found != HidAdapterDevice_Ok) {
        delete record;
        return HidAdapter_TranslateResult(found);
    }
    auto& table = gTables[kind];
    // The lowest free slot wins, so a number given back by close is soon handed out again. A
    // caller that keeps a closed number may then reach another caller's adapter.
    for (int slot = 1; slot < kSlots; ++slot) {
        if (table[slot] == nullptr) {
            table[slot] = record;
            *handle = slot;
            return HidAdapter_Ok;
        }
    }
    // All 99 usable slots are taken. The device is already open and no handle will ever name it,
    // so it has to be closed here along with its record.
    HidAdapter_CloseDevice(record->device);
    delete record;
    return HidAdapter_NoMemory;
}

int close(HidAdapterKind kind, int handle) {
    HidAdapterHandle* record = lookup(kind, handle);
    if (record == nullptr) {
        return HidAdapter_BadHandle;
    }
    HidAdapter_CloseDevice(record->device);
    delete record;
    // Emptying the slot is what makes the number invalid for lookup and free for the next open; if
    // it were left, later calls would reach the deleted record.
    gTables[kind][handle] = nullptr;
    return HidAdapter_Ok;
}

int setMode(HidAdapterKind kind, int handle, int mode) {
    HidAdapterHandle* record = lookup(kind, handle);
    if (record == nullptr) {
        return HidAdapter_BadHandle;
    }
    if (record->device == nullptr) {
        record->mode = mode;
        return HidAdapter_Ok;
    }
    // The range is checked before the cast to one byte below; without the check 259 would be sent
    // as 3.
    if (mode < 0 || mode > 3) {
        return HidAdapter_BadMode;
    }
    HidAdapterCommand block;
    const int result = HidAdapter_TranslateResult(
        HidAdapter_CmdSetMode(record->device, block, static_cast<std::uint8_t>(mode)));
    // Remembered only once the exchange succeeded. After a failed change the record keeps the
    // earlier mode, and start goes on judging by that one.
    if (result == HidAdapter_Ok) {
        record->mode = mode;
    }
    return result;
}

int setValue(HidAdapterKind kind, int handle, std::uint32_t value) {
    HidAdapterHandle* record = lookup(kind, handle);
    if (record == nullptr) {
        return HidAdapter_BadHandle;
    }
    if (record->device == nullptr) {
        return HidAdapter_Ok;
    }
    HidAdapterCommand block;
    return HidAdapter_TranslateResult(HidAdapter_CmdSetValue(record->device, block, value));
}

int start(HidAdapterKind kind, int handle) {
    HidAdapterHandle* record = lookup(kind, handle);
    if (record == nullptr) {
        return HidAdapter_BadHandle;
    }
    if (record->device == nullptr) {
        return HidAdapter_Ok;
    }
    // Judged by the remembered mode, without asking the device. A fresh handle has mode 0, so a
    // start before a successful SetMode with 3 is refused and nothing is sent.
    if (record->mode != 3) {
        return HidAdapter_BadMode;
    }
    HidAdapterCommand block;
    return HidAdapter_TranslateResult(HidAdapter_CmdStart(record->device, block));
}

int getVersion(HidAdapterKind kind, int handle, int* version) {
    // Zeroed first, so a bad handle and a failed exchange both leave 0 as the version.
    put(version, 0);
    HidAdapterHandle* record = lookup(kind, handle);
    if (record == nullptr) {
        return HidAdapter_BadHandle;
    }
    HidAdapterCommand block;
    const int result = HidAdapter_TranslateResult(HidAdapter_CmdGetVersion(record->device, block));
    if (result == HidAdapter_Ok) {
        // Byte 2 is the high part and byte 1 the low part: 2 and 5 give 2 × 256 + 5 = 517, which
        // is 0x205.
        put(version, block.get8(2) * 256 + block.get8(1));
    }
    return result;
}

// The device of a sensor request, or the result that refuses it.
struct Target {
    HidAdapterDevice* device = nullptr;
    HidAdapterChannel channel{};
    int refusal = HidAdapter_Ok;
};

// Checks a sensor request before anything is sent. The device and channel are filled in only when
// refusal stays HidAdapter_Ok, so the caller must look at refusal first. The slave limit applies
// to kind B alone.
Target target(HidAdapterKind kind, int handle, std::uint32_t slave) {
    Target t;
    HidAdapterHandle* record = lookup(kind, handle);
    if (record == nullptr) {
        t.refusal = HidAdapter_BadHandle;
    } else if (record->device == nullptr || (kind == HidAdapterKindB && slave > kMaxSlave)) {
        t.refusal = HidAdapter_Other;
    }
    if (t.refusal == HidAdapter_Ok) {
        t.device = record->device;
        // Slave 3 of kind B gets the channel word 192. Kind A has the word 0 whatever slave is
        // passed.
        t.channel = {kind, static_cast<std::uint16_t>(kind == HidAdapterKindB ? slave * 64 : 0)};
    }
    return t;
}

// The status and data words of a sensor reply.
struct Words {
    std::uint32_t status = 0;
    std::uint32_t data = 0;
};

Words replyWords(const HidAdapterCommand& block, const HidAdapterChannel& channel) {
    // Both positions go through channel.at, so the reply must be read with the same channel the
    // request was sent with.
    return {block.get32(channel.at(3)), block.get32(channel.at(7))};
}

// Cuts an unsigned field out of a word: first 20 and width 12 turn 0xABC00000 into 0xABC. The
// width must stay below 32, because shifting a 32-bit 1 by 32 is undefined; the widest field used
// here has 26 bits.
int bits(std::uint32_t word, unsigned first, unsigned width) {
    return static_cast<int>((word >> first) & ((std::uint32_t{1} << width) - 1));
}

// Two's complement of a field `width` bits wide.
int signedBits(std::uint32_t word, unsigned first, unsigned width) {
    const int raw = bits(word, first, width);
    // For 14 bits the sign starts at 8192: a raw 8191 stays 8191, 8192 becomes -8192 and 16383
    // becomes -1.
    return raw >= (1 << (width - 1)) ? raw - (1 << width) : raw;
}

// Runs a sensor request: on success `decode` writes the outputs from the reply's words, on a
// failed exchange `clear` writes 0 to them.
template <typename Request, typename Decode, typename Clear>
int sensorRequest(HidAdapterKind kind, int handle, std::uint32_t slave, Request request, Decode decode,
                  Clear clear) {
    const Target t = target(kind, handle, slave);
    // A refused request returns before either callback runs, so the caller's outputs keep their
    // old values. Only an exchange that was tried and failed sets them to 0.
    if (t.refusal != HidAdapter_Ok) {
        return t.refusal;
    }
    HidAdapterCommand block;
    // The request and its reply share this block, so the words decoded below are valid only after
    // a successful result.
    const int result = HidAdapter_TranslateResult(request(t.device, block, t.channel));
    if (result == HidAdapter_Ok) {
        decode(replyWords(block, t.channel));
    } else {
        clear();
    }
    return result;
}

// Both callbacks are empty because there are no outputs to fill. The reply's status word is not
// handed on; the caller learns only whether the exchange succeeded.
int writeRegister(HidAdapterKind kind, int handle, std::uint32_t slave, std::uint16_t address,
                  std::uint16_t value) {
    return sensorRequest(
        kind, handle, slave,
        [&](HidAdapterDevice* d, HidAdapterCommand& b, const HidAdapterChannel& c) {
            return HidAdapter_CmdWriteRegister(d, b, c, address, value);
        },
        [](const Words&) {}, [] {});
}

int readRegister(HidAdapterKind kind, int handle, std::uint32_t slave, std::uint16_t address, int* value,
                 int* lowWord, int* field12, int* field14, int* field6) {
    // One lambda serves both outcomes: given the reply's words it decodes them, given an empty
    // Words it writes 0 to each output. An output added here is therefore cleared on failure as
    // well.
    auto write = [&](const Words& w) {
        // The data word splits in half: 0x12345678 gives value 0x1234 and lowWord 0x5678. The
        // three status fields below cover all 32 bits, 12 + 14 + 6, without overlap.
        put(value, bits(w.data, 16, 16));
        put(lowWord, bits(w.data, 0, 16));
        put(field12, bits(w.status, 20, 12));
        put(field14, bits(w.status, 6, 14));
        put(field6, bits(w.status, 0, 6));
    };
    return sensorRequest(
        kind, handle, slave,
        [&](HidAdapterDevice* d, HidAdapterCommand& b, const HidAdapterChannel& c) {
            return HidAdapter_CmdReadRegister(d, b, c, address);
        },
        write, [&] { write(Words{}); });
}

// Shared by the plain and the captured position reads, which differ only in the command byte. The
// status word is split as in readRegister.
int readPosition(HidAdapterKind kind, int handle, std::uint32_t slave, std::uint8_t command, int* position,
                 int* field12, int* field14, int* field6) {
    auto write = [&](const Words& w) {
        // The whole data word is the position, so a word of 0x80000000 or more reaches the caller
        // as a negative int.
        put(position, static_cast<int>(w.data));
        put(field12, bits(w.status, 20, 12));
        put(field14, bits(w.status, 6, 14));
        put(field6, bits(w.status, 0, 6));
    };
    return sensorRequest(
        kind, handle, slave,
        [&](HidAdapterDevice* d, HidAdapterCommand& b, const HidAdapterChannel& c) {
            return HidAdapter_CmdSensorRead(d, b, c, command);
        },
        write, [&] { write(Words{}); });
}

int readNormalizedAngle(HidAdapterKind kind, int handle, std::uint32_t slave, int* angle, int* field26,
                        int* field6) {
    auto write = [&](const Words& w) {
        put(angle, static_cast<int>(w.data));
        // Here the status word has two fields instead of three: the upper 26 bits as one number,
        // then the low 6. This is the widest field passed to bits.
        put(field26, bits(w.status, 6, 26));
        put(field6, bits(w.status, 0, 6));
    };
    return sensorRequest(
        kind, handle, slave,
        [](HidAdapterDevice* d, HidAdapterCommand& b, const HidAdapterChannel& c) {
            return HidAdapter_CmdSensorRead(d, b, c, HidAdapterCmd_ReadNormalizedAngle);
        },
        write, [&] { write(Words{}); });
}

int readSignedValues(HidAdapterKind kind, int handle, std::uint32_t slave, int* value1, int* value2,
                     int* value3, int* value4) {
    auto write = [&](const Words& w) {
        // value1 and value2 range from -8192 to 8191 and value3 from -128 to 127, while value4 is
        // unsigned, 0 to 63. Bits 6, 7, 30 and 31 of the status word and everything above bit 13
        // of the data word are ignored.
        put(value1, signedBits(w.data, 0, 14));
        put(value2, signedBits(w.status, 16, 14));
        put(value3, signedBits(w.status, 8, 8));
        put(value4, bits(w.status, 0, 6));
    };
    return sensorRequest(
        kind, handle, slave,
        [](HidAdapterDevice* d, HidAdapterCommand& b, const HidAdapterChannel& c) {
            return HidAdapter_CmdSensorRead(d, b, c, HidAdapterCmd_ReadSignedValues);
        },
        write, [&] { write(Words{}); });
}

}  // namespace

// Maps the device layer's codes to the codes callers see. Any code not listed becomes
// HidAdapter_Other, so a new device code needs its own case to be told apart.
int HidAdapter_TranslateResult(int deviceResult) {
    switch (deviceResult) {
        case HidAdapterDevice_Ok:
            return HidAdapter_Ok;
        case HidAdapterDevice_NoMemory:
            return HidAdapter_NoMemory;
        case HidAdapterDevice_NotFound:
            return HidAdapter_NotFound;
        case HidAdapterDevice_OpenFailed:
            return HidAdapter_OpenFailed;
        // A bad reply and a failed write share one result, so a caller cannot tell from it which
        // of the two happened.
        case HidAdapterDevice_BadReply:
        case HidAdapterDevice_WriteFailed:
            return HidAdapter_ExchangeFailed;
        default:
            return HidAdapter_Other;
    }
}

// ---- Kind A -------------------------------------------------------------------------------------

int HidAdapterA_Open(int* handle, int connect, const wchar_t* serialPart) {
    return open(HidAdapterKindA, handle, connect, serialPart);
}
int HidAdapterA_Close(int handle) {
    return close(HidAdapterKindA, handle);
}
int HidAdapterA_SetMode(int handle, int mode) {
    return setMode(HidAdapterKindA, handle, mode);
}
int HidAdapterA_SetValue(int handle, std::uint32_t value) {
    return setValue(HidAdapterKindA, handle, value);
}
int HidAdapterA_Start(int handle) {
    return start(HidAdapterKindA, handle);
}
int HidAdapterA_GetVersion(int handle, int* version) {
    return getVersion(HidAdapterKindA, handle, version);
}
int HidAdapterA_WriteRegister(int handle, std::uint16_t address, std::uint16_t value) {
    // The 0 fills the slave parameter of the shared helper; target does not use it for kind A. The
    // same holds for the other kind A sensor calls.
    return writeRegister(HidAdapterKindA, handle, 0, address, value);
}
int HidAdapterA_ReadRegister(int handle, std::uint16_t address, int* value, int* lowWord, int* field12,
                             int* field14, int* field6) {
    return readRegister(HidAdapterKindA, handle, 0, address, value, lowWord, field12, field14, field6);
}
int HidAdapterA_ReadPosition(int handle, int* position, int* field12, int* field14, int* field6) {
    return readPosition(HidAdapterKindA, handle, 0, HidAdapterCmd_ReadPosition, position, field12, field14,
                        field6);
}
int HidAdapterA_ReadCapturedPosition(int handle, int* position, int* field12, int* field14, int* field6) {
    return readPosition(HidAdapterKindA, handle, 0, HidAdapterCmd_ReadCapturedPosition, position, field12,
                        field14, field6);
}
int HidAdapterA_ReadNormalizedAngle(int handle, int* angle, int* field26, int* field6) {
    return readNormalizedAngle(HidAdapterKindA, handle, 0, angle, field26, field6);
}
int HidAdapterA_ReadSignedValues(int handle, int* value1, int* value2, int* value3, int* value4) {
    return readSignedValues(HidAdapterKindA, handle, 0, value1, value2, value3, value4);
}
int HidAdapterA_GetLibraryVersion(int* version) {
    // A constant that needs neither a handle nor a device. Read like the device version above, it
    // is 1 and 5.
    put(version, 0x105);
    return HidAdapter_Ok;
}

// ---- Kind B -------------------------------------------------------------------------------------

int HidAdapterB_Open(int* handle, int connect, const wchar_t* serialPart) {
    return open(HidAdapterKindB, handle, connect, serialPart);
}
int HidAdapterB_Close(int handle) {
    return close(HidAdapterKindB, handle);
}
int HidAdapterB_SetMode(int handle, int mode) {
    return setMode(HidAdapterKindB, handle, mode);
}
int HidAdapterB_SetValue(int handle, std::uint32_t value) {
    return setValue(HidAdapterKindB, handle, value);
}
int HidAdapterB_Start(int handle) {
    return start(HidAdapterKindB, handle);
}
int HidAdapterB_GetVersion(int handle, int* version) {
    return getVersion(HidAdapterKindB, handle, version);
}
// Turns the reply's flag and word into a slave count. A bad handle returns before count is
// touched, whereas a failed exchange sets it to 0.
int HidAdapterB_ReadSlaveCount(int handle, int* count) {
    HidAdapterHandle* record = lookup(HidAdapterKindB, handle);
    if (record == nullptr) {
        return HidAdapter_BadHandle;
    }
    HidAdapterCommand block;
    const int result = HidAdapter_TranslateResult(HidAdapterB_CmdReadSlaveCount(record->device, block));
    if (result != HidAdapter_Ok) {
        put(count, 0);
        return result;
    }
    const std::uint16_t flag = block.get16(1);
    const std::uint16_t word = block.get16(3);
    // A flag of 1 overrides the word: the count is 0 and the result says no slave, whatever the
    // word holds.
    if (flag == 1) {
        put(count, 0);
        return HidAdapter_NoSlave;
    }
    // The word counts in steps of 64, as the channel words do: 192 gives 3 slaves. Its low six
    // bits must be 0 for the division to be exact.
    if (flag == 0 && (word & 0x3Fu) == 0) {
        put(count, word / 64);
        return HidAdapter_Ok;
    }
    // What is left is handed over undivided. With flag 0 and a word of 200, which is not a
    // multiple of 64, the caller gets 200 together with HidAdapter_BadSlaveCount; with a flag
    // above 1 it gets the raw word and HidAdapter_Ok.
    put(count, word);
    return flag == 0 ? HidAdapter_BadSlaveCount : HidAdapter_Ok;
}
int HidAdapterB_WriteRegister(int handle, std::uint32_t slave, std::uint16_t address, std::uint16_t value) {
    // Kind B passes the caller's slave through. An index above 1023 comes back from target as
    // HidAdapter_Other, with nothing sent.
    return writeRegister(HidAdapterKindB, handle, slave, address, value);
}
int HidAdapterB_ReadRegister(int handle, std::uint32_t slave, std::uint16_t address, int* value, int* lowWord,
                             int* field12, int* field14, int* field6) {
    return readRegister(HidAdapterKindB, handle, slave, address, value, lowWord, field12, field14, field6);
}
int HidAdapterB_ReadPosition(int handle, std::uint32_t slave, int* position, int* field12, int* field14,
                             int* field6) {
    return readPosition(HidAdapterKindB, handle, slave, HidAdapterCmd_ReadPosition, position, field12,
                        field14, field6);
}
int HidAdapterB_ReadCapturedPosition(int handle, std::uint32_t slave, int* position, int* field12,
                                     int* field14, int* field6) {
    return readPosition(HidAdapterKindB, handle, slave, HidAdapterCmd_ReadCapturedPosition, position, field12,
                        field14, field6);
}
int HidAdapterB_ReadNormalizedAngle(int handle, std::uint32_t slave, int* angle, int* field26, int* field6) {
    return readNormalizedAngle(HidAdapterKindB, handle, slave, angle, field26, field6);
}
int HidAdapterB_ReadSignedValues(int handle, std::uint32_t slave, int* value1, int* value2, int* value3,
                                 int* value4) {
    return readSignedValues(HidAdapterKindB, handle, slave, value1, value2, value3, value4);
}
int HidAdapterB_GetLibraryVersion(int* version) {
    // Kind B carries its own constant, separate from kind A's, so the two can change
    // independently.
    put(version, 0x206);
    return HidAdapter_Ok;
}
