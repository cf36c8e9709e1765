// The RU4Z/VO5Z USB adapter controller: opens one adapter through libusb and exchanges
// register packages with the QZ4 master chip it carries.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adapter/biss/master/qz4/libusb_access.h"
#include "adapter/biss/master/qz4/qz4_controller_interface.h"
#include "adapter/biss/master/qz4/status_control_bytes.h"

namespace biss::master::controller {

namespace ru4z_usb_controller {

/// USB vendor id under which the adapters enumerate. Not documented with the adapters: this
/// value is a stand-in and must be replaced by the maker's id before use with real hardware.
inline constexpr std::uint16_t VENDOR_ID = 0x1209;
inline constexpr std::uint16_t PRODUCT_ID_RU4Z = 0x0003;
inline constexpr std::uint16_t PRODUCT_ID_VO5Z = 0x3101;

inline constexpr std::uint8_t IN_ENDPOINT = 0x81;
inline constexpr std::uint8_t OUT_ENDPOINT = 0x02;
/// Largest package the OUT endpoint takes in one transfer.
inline constexpr std::uint32_t OUT_ENDPOINT_CAPACITY = 196;
/// The status register the adapter adds to its answers.
inline constexpr std::uint8_t STATUS_REGISTER = 0xF0;
/// Registers per request and answer.
inline constexpr std::size_t REGISTERS_PER_PACKAGE = 24;

}  // namespace ru4z_usb_controller

class Ru4zUsbController final : public Qz4ControllerInterface {
public:
    using Registers = Qz4ControllerInterface::Registers;
    using BissControlMode = ru4z_usb_controller::BissControlMode;
    /// Offered the bytes at a package start: the bytes consumed, 0 (not its package) or -1
    /// (more bytes needed).
    using PackageHandler = std::function<std::int32_t(const std::uint8_t* data, std::uint32_t length)>;

    /// Opens the adapter with the vendor and product id whose serial number ends with `serial`
    /// (empty: the first one found), the one whose serial number is `serial` itself before any
    /// other, claims interface 0 and selects alternate setting 1. With `wholeSerialOnly` and a
    /// `serial` that is not empty, only the one whose serial number is `serial` itself is taken,
    /// as the reconnect takes its adapter: one whose serial number only ends with it, or that
    /// gives none, is closed again untouched (its descriptors read, nothing sent to it), and with
    /// none such the open finds no adapter.
    Ru4zUsbController(std::uint16_t vendorId, std::uint16_t productId, const std::string& serial,
                      bool wholeSerialOnly = false);
    /// Switches the adapter's power outputs off and releases it; never throws.
    ~Ru4zUsbController();
    Ru4zUsbController(const Ru4zUsbController&) = delete;
    Ru4zUsbController& operator=(const Ru4zUsbController&) = delete;

    void reset() override;
    void clearInputBuffer() override;
    Registers writeQz4Registers(const Registers& registers) override;
    Registers readQz4Registers(const std::vector<std::uint8_t>& addresses) override;
    std::vector<Registers> readMultiCycleQz4Registers(const std::vector<std::uint8_t>& addresses,
                                                      std::uint32_t cycles, double period,
                                                      std::uint32_t timeoutMs) override;
    void enableTtl(bool enable) override { ttl_ = enable; }
    bool isTtlEnabled() override { return ttl_; }
    std::string getSerial() const override { return serial_; }
    void reconnect() override;

    /// "libusb" and libusb's version, e.g. libusb1.0.21.
    static std::string getDriverVersionInfo();

#ifndef BISS_RV_FAMILY
    /// The transfer kinds the endpoint descriptors announce (the RV-family form keeps none and
    /// always uses interrupt transfers).
    bool isInEndpointInterruptTransfer() const;
    bool isInEndpointBulkTransfer() const;
    bool isOutEndpointInterruptTransfer() const;
    bool isOutEndpointBulkTransfer() const;
#endif

    /// The leading bytes that cannot start a package (0: a package may start here).
    static std::uint32_t firstUncompletedPackageSize(const std::uint8_t* bytes, std::uint32_t length);

    /// Reads the IN stream into the free part of the input buffer, one transfer after the other
    /// while the adapter has more than a transfer took, and hands the packages to the waiting
    /// requests (unclaimed ones are dropped): the bytes consumed. Throws on a failed transfer.
    std::uint32_t readPackagesFromAdapter(std::uint32_t timeoutMs);
    /// The same with transfers of at most `maxLength` bytes (at most the free space).
    std::uint32_t readPackagesFromAdapter(std::uint32_t timeoutMs, std::uint32_t maxLength);

private:
    using libusb_device_handle = LibUsbAccess::libusb_device_handle;

    /// Opens the adapter of the vendor and product asked for whose serial number is `serial`, else
    /// (unless `wholeOnly`) the first whose serial number ends with it or that gives none; with an
    /// empty `serial`, the first found. Null: none found.
    libusb_device_handle* openDevice(const std::string& serial, bool wholeOnly = false);
    /// Claims interface 0 and selects alternate setting 1; a failure closes the device (released
    /// once claimed) before it throws.
    void claimInterface(libusb_device_handle* device);
    void closeAfterFailedOpening(bool release);
    /// The checks of an opened device and the claim of its interface; `claimed` tells how far
    /// it came when it throws.
    void checkAndClaimOpenedDevice(bool& claimed);
    /// How the serial number of an opened device meets the one asked for: the text itself (also
    /// any, when the text is empty), one that ends with it or none at all, or neither.
    enum class SerialMatch { none, tail, whole };
    SerialMatch matchSerial(libusb_device_handle* handle, std::uint8_t serialIndex,
                            const std::string& serial);
    void writeToAdapter(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t timeoutMs,
                        bool reconnectOnTimeout = true);
    void writeControlPackage(bool resetAsynchronous, bool resetTimestamp, bool ttl, bool reconnectOnTimeout);
    int usbOutTransfer(std::uint8_t* bytes, int length, int* transferred, std::uint32_t timeoutMs);
    int usbInTransfer(std::uint8_t* bytes, int length, int* transferred, std::uint32_t timeoutMs);
    Registers commandMode1Read(const std::vector<std::uint8_t>& addresses);
    Registers commandMode2Write(const Registers& registers);
    Registers readPackageFromAdapter(BissControlMode mode, std::uint32_t pairs);
    std::uint32_t processReadBuffer(const std::uint8_t* bytes, std::uint32_t length);
    /// Drops the first `count` bytes of the input buffer.
    void consumeInput(std::uint32_t count);
    static std::uint32_t rejectUnreceivedPackage(const std::uint8_t* bytes, std::uint32_t length);
    void readFullBufferFromAdapter();
    void handleLibUsbReturnCode(int code);
    std::string errorText(int code);
    std::string notFoundText(const std::string& serial) const;

    std::uint16_t vendorId_;
    std::uint16_t productId_;
    libusb_device_handle* device_ = nullptr;
    std::unique_ptr<LibUsbAccess> usb_;
    std::string serial_;
    bool ttl_ = false;
    bool rs485ModulesPower_ = true;
    bool externalDevicePower5V_ = true;
    bool externalDevicePower12V_ = true;
    std::array<std::uint8_t, 1024> input_{};
    std::uint32_t inputFill_ = 0;
    std::vector<std::shared_ptr<PackageHandler>> pendingHandlers_;
#ifndef BISS_RV_FAMILY
    std::uint8_t inEndpointType_ = 0;
    std::uint8_t outEndpointType_ = 0;
#endif
};

}  // namespace biss::master::controller
