// The 4-byte status/control header of an RU4Z/VO5Z package, seen through a view that owns no
// storage: writable to build requests, read-only to read answers.
#pragma once

#include <cstdint>
#include <type_traits>

namespace biss::master::controller::ru4z_usb_controller {

/// The package mode in bits 12 to 15 of the header.
enum class BissControlMode : std::uint8_t {
    Read = 1,
    Write = 2,
    MultiCycleRead = 9,
};

/// Byte 0 is the number of data bytes. The status/control bits are numbered as in a 32-bit
/// word stored most significant byte first over bytes 0 to 3: bit n lives in byte 3 - n / 8,
/// at position n mod 8.
template <typename Byte>
class StatusControlBytesView {
public:
    static constexpr unsigned DISABLE_FIFO = 0;
    static constexpr unsigned EXTERNAL_DEVICE_POWER_5V = 3;
    static constexpr unsigned EXTERNAL_DEVICE_POWER_12V = 4;
    static constexpr unsigned RESET_ASYNCHRONOUS = 5;
    static constexpr unsigned RESET_TIMESTAMP_GEN = 6;
    static constexpr unsigned TTL = 7;
    static constexpr unsigned RS485_MODULES_POWER = 8;
    static constexpr unsigned TIMESTAMP_ON = 9;
    static constexpr unsigned ERROR_FLAG_FROM_BISS = 10;
    static constexpr unsigned MODE_FIRST_BIT = 12;

    /// A view on the first 4 bytes at `bytes`, which must hold them.
    explicit StatusControlBytesView(Byte* bytes) : bytes_(bytes) {}

    bool getStatusControlBit(unsigned n) const { return ((bytes_[3 - n / 8] >> (n % 8)) & 1u) != 0; }
    std::uint8_t getNumberOfDataBytes() const { return bytes_[0]; }
    bool isTimestampOn() const { return getStatusControlBit(TIMESTAMP_ON); }
    std::uint8_t getBissControlMode() const { return static_cast<std::uint8_t>(bytes_[2] >> 4); }

    // ---- the writable form ----
    void clear() requires(!std::is_const_v<Byte>) { bytes_[0] = bytes_[1] = bytes_[2] = bytes_[3] = 0; }
    void setBufferBit(unsigned byte, unsigned bit, bool value) requires(!std::is_const_v<Byte>) {
        const auto mask = static_cast<std::uint8_t>(1u << bit);
        bytes_[byte] = static_cast<std::uint8_t>(value ? (bytes_[byte] | mask) : (bytes_[byte] & ~mask));
    }
    void setStatusControlBit(unsigned n, bool value) requires(!std::is_const_v<Byte>) {
        setBufferBit(3 - n / 8, n % 8, value);
    }
    void setNumberOfDataBytes(std::uint8_t count) requires(!std::is_const_v<Byte>) { bytes_[0] = count; }
    void setDisableFIFO(bool on) requires(!std::is_const_v<Byte>) { setStatusControlBit(DISABLE_FIFO, on); }
    void setEnableExternalDevicePower5V(bool on) requires(!std::is_const_v<Byte>) {
        setStatusControlBit(EXTERNAL_DEVICE_POWER_5V, on);
    }
    void setEnableExternalDevicePower12V(bool on) requires(!std::is_const_v<Byte>) {
        setStatusControlBit(EXTERNAL_DEVICE_POWER_12V, on);
    }
    void setResetAsynchronous(bool on) requires(!std::is_const_v<Byte>) {
        setStatusControlBit(RESET_ASYNCHRONOUS, on);
    }
    void setResetTimestampGen(bool on) requires(!std::is_const_v<Byte>) {
        setStatusControlBit(RESET_TIMESTAMP_GEN, on);
    }
    void setTtl(bool on) requires(!std::is_const_v<Byte>) { setStatusControlBit(TTL, on); }
    void setEnableRs485ModulesPower(bool on) requires(!std::is_const_v<Byte>) {
        setStatusControlBit(RS485_MODULES_POWER, on);
    }
    void setTimestampOn(bool on) requires(!std::is_const_v<Byte>) { setStatusControlBit(TIMESTAMP_ON, on); }
    void setErrorFlagFromBiss(bool on) requires(!std::is_const_v<Byte>) {
        setStatusControlBit(ERROR_FLAG_FROM_BISS, on);
    }
    void setBissControlMode(BissControlMode mode) requires(!std::is_const_v<Byte>) {
        bytes_[2] = static_cast<std::uint8_t>((bytes_[2] & 0x0F) | (static_cast<unsigned>(mode) << 4));
    }

    /// Clear; disable FIFO, 5 V, 12 V, RS-485 modules power and the BiSS error flag on; the mode.
    void setDefault(BissControlMode mode) requires(!std::is_const_v<Byte>) {
        clear();
        setDisableFIFO(true);
        setBissControlMode(mode);
        setEnableExternalDevicePower5V(true);
        setEnableExternalDevicePower12V(true);
        setEnableRs485ModulesPower(true);
        setErrorFlagFromBiss(true);
    }

    /// `setDefault(mode)`, then byte 0 and each named bit as given.
    void writeBuffer(std::uint8_t numberOfDataBytes, BissControlMode mode, bool timestampOn, bool ttl,
                     bool rs485ModulesPower, bool power5V, bool power12V,
                     bool disableFifo) requires(!std::is_const_v<Byte>) {
        setDefault(mode);
        setNumberOfDataBytes(numberOfDataBytes);
        setTimestampOn(timestampOn);
        setTtl(ttl);
        setEnableRs485ModulesPower(rs485ModulesPower);
        setEnableExternalDevicePower5V(power5V);
        setEnableExternalDevicePower12V(power12V);
        setDisableFIFO(disableFifo);
    }

private:
    Byte* bytes_;
};

using StatusControlBytes = StatusControlBytesView<std::uint8_t>;
using ConstStatusControlBytes = StatusControlBytesView<const std::uint8_t>;

}  // namespace biss::master::controller::ru4z_usb_controller
