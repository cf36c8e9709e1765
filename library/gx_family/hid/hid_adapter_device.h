// Device layer of the GX HID adapter: one opened adapter, the 60-byte command block and the
// exchange of one output report and one input report.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/platform/platform.h"

struct hid_device_;

/// Results of the device layer.
enum HidAdapterDeviceResult : int {
    HidAdapterDevice_Ok = 0,
    HidAdapterDevice_NoMemory = 1,
    HidAdapterDevice_NotFound = 3,
    HidAdapterDevice_OpenFailed = 4,
    HidAdapterDevice_NoDevice = 5,
    HidAdapterDevice_BadReply = 6,
    HidAdapterDevice_WriteFailed = 7,
};

/// The two adapter kinds, told apart by the first four characters of the serial number.
enum HidAdapterKind : int { HidAdapterKindA = 0, HidAdapterKindB = 1 };

inline constexpr std::uint16_t kHidAdapterVendorId = 0x2047;
inline constexpr std::uint16_t kHidAdapterProductId = 0x093B;

/// The kind code of the serial number ("0007" or "000J").
const wchar_t* HidAdapter_KindCode(HidAdapterKind kind);

/// One opened adapter. The lock is held for one write-and-read pair with the sequence update.
struct HidAdapterDevice {
    /// Sequence byte of the next report. It starts at 0: the adapter only echoes it.
    std::uint8_t sequence = 0;
    std::wstring kindCode;
    std::wstring serialPart;
    std::uint16_t releaseNumber = 0;
    std::wstring manufacturer;
    std::wstring product;
    std::string path;
    hid_device_* hid = nullptr;
    platform::Lock lock;
};

/// The command block: byte 0 the command id, little-endian fields at fixed byte offsets. The
/// reply of an exchange is copied over it. Request bytes no command names stay 0.
struct HidAdapterCommand {
    static constexpr std::size_t kSize = 60;
    std::array<std::uint8_t, kSize> bytes{};

    void put8(std::size_t offset, std::uint8_t value);
    void put16(std::size_t offset, std::uint16_t value);
    void put32(std::size_t offset, std::uint32_t value);
    std::uint8_t get8(std::size_t offset) const;
    std::uint16_t get16(std::size_t offset) const;
    std::uint32_t get32(std::size_t offset) const;
};

/// Finds the first enumerated adapter of the given kind code (and serial part, when not null)
/// and opens it. On success `device` holds the new record (released with HidAdapter_CloseDevice).
int HidAdapter_OpenDevice(std::uint16_t vendorId, std::uint16_t productId, const wchar_t* kindCode,
                          const wchar_t* serialPart, HidAdapterDevice*& device);
/// Closes the adapter and frees the record; a null record is ignored. Always 0.
int HidAdapter_CloseDevice(HidAdapterDevice* device);
/// Sends the block with the given length byte and copies the reply over it.
int HidAdapter_Transfer(HidAdapterDevice* device, HidAdapterCommand& block, std::uint8_t lengthByte);

// ---- Request builders: each fills the block, runs the exchange and leaves the reply in it ----
// A kind-B request that addresses a sensor carries the channel word (slave index × 64) at
// offsets 1..2 and every later field two bytes further on.

/// Where the sensor fields of a request and reply lie for one kind (and the channel for kind B).
struct HidAdapterChannel {
    HidAdapterKind kind;
    std::uint16_t channelWord;  // kind B only

    /// Offset of a field that lies at `offset` in a kind-A block.
    std::size_t at(std::size_t offset) const { return kind == HidAdapterKindB ? offset + 2 : offset; }
};

int HidAdapter_CmdGetVersion(HidAdapterDevice* device, HidAdapterCommand& block);
int HidAdapter_SendCommand2(HidAdapterDevice* device, HidAdapterCommand& block);
int HidAdapter_CmdSetMode(HidAdapterDevice* device, HidAdapterCommand& block, std::uint8_t mode);
int HidAdapter_CmdSetValue(HidAdapterDevice* device, HidAdapterCommand& block, std::uint32_t value);
int HidAdapter_CmdStart(HidAdapterDevice* device, HidAdapterCommand& block);
int HidAdapterB_CmdReadSlaveCount(HidAdapterDevice* device, HidAdapterCommand& block);
/// Commands 20, 22, 23 and 24: a sensor read without arguments.
int HidAdapter_CmdSensorRead(HidAdapterDevice* device, HidAdapterCommand& block,
                             const HidAdapterChannel& channel, std::uint8_t command);
int HidAdapter_CmdReadRegister(HidAdapterDevice* device, HidAdapterCommand& block,
                               const HidAdapterChannel& channel, std::uint16_t address);
int HidAdapter_CmdWriteRegister(HidAdapterDevice* device, HidAdapterCommand& block,
                                const HidAdapterChannel& channel, std::uint16_t address, std::uint16_t value);

/// Command ids of the report protocol.
enum HidAdapterCommandId : std::uint8_t {
    HidAdapterCmd_GetVersion = 1,
    HidAdapterCmd_NoPayload = 2,
    HidAdapterCmd_SetMode = 10,
    HidAdapterCmd_SetValue = 11,
    HidAdapterCmd_Start = 12,
    HidAdapterCmd_SlaveCount = 14,
    HidAdapterCmd_ReadPosition = 20,
    HidAdapterCmd_ReadCapturedPosition = 22,
    HidAdapterCmd_ReadNormalizedAngle = 23,
    HidAdapterCmd_ReadSignedValues = 24,
    HidAdapterCmd_ReadRegister = 25,
    HidAdapterCmd_WriteRegister = 26,
};
