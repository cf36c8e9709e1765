// The GX29 chip procedures that run as plain register traffic on the BiSS link: the I2C device
// behind the chip's bridge, the ADC values and the firmware revision, and the streaming of a
// firmware file to the chip's boot loader. Each sets the link up for register access first, as
// every register transfer of the chip object does.
#include <algorithm>
#include <string>
#include <vector>

#include "common/platform/platform.h"
#include "library/gx29_1sl/gx29.h"
#include "library/gx29_1sl/gx29_firmware_file.h"
#include "library/gx_family/gx_result.h"

namespace {

// Chip registers.
constexpr std::uint32_t kCommandRegister = 0x75;
constexpr std::uint32_t kBootLoaderRegister = 0x00;

// The I2C bridge: bank 0x18 with the device address at register 0x00; banks 0x40..0x43 are
// 64-byte windows onto the device's 256 offsets.
constexpr std::uint32_t kBridgeBank = 0x18;
constexpr std::uint32_t kDeviceRegister = 0x00;
constexpr std::uint32_t kFirstWindowBank = 0x40;
constexpr std::uint32_t kWindowSize = 64;
constexpr std::uint32_t kI2cSpace = 256;
constexpr std::uint32_t kMaxDevice = 0x7F;

// Commands.
constexpr std::uint32_t kStartAdc = 0x14;
constexpr std::uint32_t kStartBootLoader = 0xFE;
constexpr std::uint32_t kReadFirmwareRevision = 0xE1;

// ADC: six bytes, big-endian pairs, into three image words.
constexpr std::uint32_t kAdcWords[] = {0x0508, 0x050A, 0x050C};

constexpr std::uint32_t kBootLoaderStartMs = 1000;
constexpr std::size_t kFirmwareChunk = 64;

}  // namespace

// ---- I2C ----------------------------------------------------------------------------------------

// One I2C transfer of `count` bytes from offset `first`, window by window; `done` counts the
// bytes of the windows completed. Once read, the bank register is given back its value on every
// exit.
int GX29Class::transferI2C(std::uint32_t first, std::uint32_t count, std::uint32_t device,
                           std::uint32_t* bytes, bool write, std::uint32_t* done) {
    *done = 0;
    std::uint32_t kept = 0;
    int r = ulConfigBiss(gx::kLinkRegisters);
    if (r == gx::kOk) {
        r = link_.readBytes(bissSlave(), gx::reg::kBank, 1, &kept);
    }
    if (r != gx::kOk) {
        return r;
    }
    if (r == gx::kOk && !i2cBridge_) {
        r = eEnableI2cBridge(bissSlave());
    }
    if (r == gx::kOk) {
        r = selectBank(static_cast<int>(kBridgeBank), true);
    }
    if (r == gx::kOk) {
        r = link_.writeByte(bissSlave(), kDeviceRegister, device);
    }
    const std::uint32_t end = first + count;
    for (std::uint32_t n = first / kWindowSize; r == gx::kOk && n * kWindowSize < end; ++n) {
        const std::uint32_t bank = kFirstWindowBank + n;
        r = selectBank(static_cast<int>(bank), true);
        std::uint32_t back = 0;
        if (r == gx::kOk) {
            r = link_.readBytes(bissSlave(), gx::reg::kBank, 1, &back);
        }
        if (r == gx::kOk && back != bank) {
            r = gx::kI2cReadback;
        }
        const std::uint32_t from = std::max(first, n * kWindowSize);
        const std::uint32_t to = std::min(end, (n + 1) * kWindowSize);
        std::uint32_t* part = bytes + (from - first);
        if (write) {
            for (std::uint32_t i = 0; r == gx::kOk && i < to - from; ++i) {
                r = link_.writeByte(bissSlave(), from - n * kWindowSize + i, part[i]);
            }
        } else if (r == gx::kOk) {
            r = link_.readBytes(bissSlave(), from - n * kWindowSize, to - from, part);
        }
        if (r == gx::kOk) {
            *done = to - first;
        }
    }
    // The bank register goes back on every exit; one that does not is held for this chip.
    const int restored = held_.giveBack(bissSlave(), gx::HeldSetting::kBankRegister, kept);
    return r != gx::kOk ? r : restored;
}

namespace {

// Device first, then the offset and count, then the end of the range.
int checkI2cArguments(std::int32_t first, std::uint32_t count, std::int32_t device) {
    if (static_cast<std::uint32_t>(device) > kMaxDevice) {
        return gx::kBadAddress;
    }
    if (static_cast<std::uint32_t>(first) >= kI2cSpace || count == 0) {
        return gx::kBadValue;
    }
    if (std::uint64_t{static_cast<std::uint32_t>(first)} + count >= kI2cSpace) {
        return gx::kBadAddress;
    }
    return gx::kOk;
}

}  // namespace

int GX29Class::WriteRegisterI2C(std::int32_t first, std::uint32_t count, std::int32_t device,
                                const std::int32_t* values) {
    if (const int r = checkI2cArguments(first, count, device); r != gx::kOk) {
        return r;
    }
    std::vector<std::uint32_t> bytes(count);
    std::transform(values, values + count, bytes.begin(),
                   [](std::int32_t v) { return static_cast<std::uint32_t>(v) & 0xFFu; });
    std::uint32_t done = 0;
    return transferI2C(static_cast<std::uint32_t>(first), count, static_cast<std::uint32_t>(device),
                       bytes.data(), true, &done);
}

int GX29Class::ReadRegisterI2C(std::int32_t first, std::uint32_t* count, std::int32_t device,
                               std::int32_t* values) {
    if (const int r = checkI2cArguments(first, *count, device); r != gx::kOk) {
        *count = 0;  // nothing read
        return r;
    }
    std::vector<std::uint32_t> bytes(*count);
    std::uint32_t done = 0;
    const int r = transferI2C(static_cast<std::uint32_t>(first), *count, static_cast<std::uint32_t>(device),
                              bytes.data(), false, &done);
    std::transform(bytes.begin(), bytes.begin() + done, values,
                   [](std::uint32_t b) { return static_cast<std::int32_t>(b & 0xFFu); });
    *count = done;
    return r;
}

int GX29Class::WriteRegisterI2CEx(std::uint32_t count, std::int32_t device, const std::int32_t* values,
                                  const std::int32_t* mask) {
    // Element i goes to offset i: arrays longer than the I2C space reach beyond it, and are refused
    // before any element is looked at.
    if (count > kI2cSpace) {
        return gx::kBadAddress;
    }
    int result = gx::kOk;
    std::uint32_t i = 0;
    while (i < count) {
        if (mask[i] != 1) {
            ++i;
            continue;
        }
        std::uint32_t end = i + 1;
        while (end < count && mask[end] != 0) {
            ++end;
        }
        result = WriteRegisterI2C(static_cast<std::int32_t>(i), end - i, device, values + i);
        if (result != gx::kOk) {
            return result;  // the failing run is the last one written
        }
        i = end;
    }
    return result;
}

// ---- ADC and firmware revision -------------------------------------------------------------------

int GX29Class::ReadAdcValues() {
    int r = ulConfigBiss(gx::kLinkRegisters);
    if (r == gx::kOk) {
        r = link_.writeByte(bissSlave(), kCommandRegister, kStartAdc);
    }
    std::uint32_t bytes[2 * std::size(kAdcWords)] = {};
    for (std::uint32_t& byte : bytes) {
        if (r == gx::kOk) {
            r = link_.readBytes(bissSlave(), kCommandRegister, 1, &byte);
        }
    }
    if (r != gx::kOk) {
        return r;
    }
    for (std::size_t i = 0; i < std::size(kAdcWords); ++i) {
        const auto word =
            static_cast<std::uint16_t>((bytes[2 * i] & 0xFFu) << 8 | (bytes[2 * i + 1] & 0xFFu));
        storeWord(bissSlave(), kAdcWords[i], word);
    }
    return gx::kOk;
}

int GX29Class::ReadFirmwareRevision(std::int32_t* revision) {
    int r = ulConfigBiss(gx::kLinkRegisters);
    if (r == gx::kOk) {
        r = link_.writeByte(bissSlave(), gx::reg::kCommand, kReadFirmwareRevision);
    }
    std::uint32_t byte = 0;
    if (r == gx::kOk) {
        r = link_.readBytes(bissSlave(), gx::reg::kCommandAnswer, 1, &byte);
    }
    if (r == gx::kOk && revision != nullptr) {
        *revision = static_cast<std::int32_t>(byte & 0xFFu);
    }
    return r;
}

// ---- Firmware -------------------------------------------------------------------------------------

// The file is read as text and checked whole first; the boot loader then receives that text, in
// chunks of at most 64 characters to register 0x00, up to the end record's last character.
int GX29Class::FlashFirmware(const char* fileName) {
    std::string text;
    if (!gx29::readFirmwareFile(fileName, text)) {
        return gx::kFileFormatError;
    }
    const auto length = gx29::firmwareTextLength(text);
    if (!length) {
        return gx::kFileFormatError;
    }
    if (!bissSelected()) {
        return gx::kBissFailure;
    }
    int r = ulConfigBiss(gx::kLinkRegisters);
    if (r != gx::kOk) {
        return r;
    }
    platform::sleepMs(kBootLoaderStartMs);
    r = link_.writeByte(bissSlave(), kCommandRegister, kStartBootLoader);
    std::vector<std::uint32_t> chunk;
    for (std::size_t pos = 0; r == gx::kOk && pos < *length; pos += kFirmwareChunk) {
        const std::size_t n = std::min(kFirmwareChunk, *length - pos);
        chunk.assign(text.begin() + static_cast<std::ptrdiff_t>(pos),
                     text.begin() + static_cast<std::ptrdiff_t>(pos + n));
        for (std::uint32_t& c : chunk) {
            c &= 0xFFu;  // characters as bytes
        }
        r = link_.writeBytes(bissSlave(), kBootLoaderRegister, static_cast<std::uint32_t>(n), chunk.data());
    }
    return r;
}
