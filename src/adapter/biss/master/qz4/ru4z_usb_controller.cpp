/*
 * Exchanges register address and value pairs with a USB adapter through libusb. Opening finds the
 * adapter by its IDs and serial number and claims its interface; a register call then builds a
 * request package, writes it to the OUT endpoint and waits for the answer of matching mode and
 * size. Received bytes gather in input_, are cut into packages by processReadBuffer and offered to
 * the handlers in pendingHandlers_. Multi-cycle reads go round that buffer and parse one large
 * transfer of their own. After a failed answer the input is drained, because requests and answers
 * are paired only by order, mode and size. The calls share this state without a lock of their own,
 * so they must not overlap.
 */
#include "adapter/biss/master/qz4/ru4z_usb_controller.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "common/communication_exceptions.h"
#include "common/platform/platform.h"
#include "common/utilities.h"

namespace biss::master::controller {

using namespace ru4z_usb_controller;

namespace {

// A package ends with four of these. Data may contain 0xFF too, so the mark is looked for at the
// announced end and not taken as proof wherever it appears.
constexpr std::uint8_t kEndMark = 0xFF;
constexpr std::uint32_t kEndMarkLength = 4;
constexpr std::uint32_t kHeaderLength = 4;
constexpr std::uint32_t kTimestampLength = 4;
constexpr std::uint32_t kWriteTimeoutMs = 100;
constexpr std::uint32_t kAnswerWaitMs = 100;
constexpr int kReadAttempts = 10;
// Bounds clearInputBuffer to 128 reads of 512 bytes, 65536 bytes in all.
constexpr int kDrainReads = 128;

std::string trimTrailingBlanks(std::string text) {
    // For two letters followed by two blanks the last other character is at index 1, and erasing
    // starts at 2. A text of blanks alone gives npos and becomes empty.
    const auto end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

bool endsWith(const std::string& text, const std::string& tail) {
    // The size is compared first, because the subtraction would wrap around for a tail longer than
    // the text.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

/// The package length an answer header announces: header, timestamp when flagged, byte 0 + 1
/// data bytes and the end mark.
std::uint32_t announcedLength(const std::uint8_t* bytes) {
    // Reads the header, so at least 4 bytes must be present. Byte 0 of 5 announces 4 + 6 + 4 = 14
    // bytes, or 18 with a timestamp.
    const ru4z_usb_controller::ConstStatusControlBytes header(bytes);
    return kHeaderLength + (header.isTimestampOn() ? kTimestampLength : 0) + header.getNumberOfDataBytes() +
           1u + kEndMarkLength;
}

bool hasEndMark(const std::uint8_t* package, std::uint32_t total) {
    // Reads up to total, so the caller must have made sure that this many bytes are there.
    return std::all_of(package + total - kEndMarkLength, package + total,
                       [](std::uint8_t b) { return b == kEndMark; });
}

/// The register pairs of a complete answer package, and its timestamp when it carries one.
void readAnswer(const std::uint8_t* package, std::uint32_t total,
                chip::RegisterMap<std::uint8_t, std::uint8_t>& map) {
    // Expects a whole package whose end mark has been checked; no length is tested here again.
    const ru4z_usb_controller::ConstStatusControlBytes header(package);
    std::uint32_t offset = kHeaderLength;
    if (header.isTimestampOn()) {
        // The timestamp comes with its highest byte first: 00 00 01 02 is 258.
        map.setTimestamp(static_cast<std::uint32_t>(package[4]) << 24 |
                         static_cast<std::uint32_t>(package[5]) << 16 |
                         static_cast<std::uint32_t>(package[6]) << 8 | package[7]);
        offset += kTimestampLength;
    }
    // Stops before the end mark, and an odd byte left over is ignored. In a package of 14 bytes
    // without timestamp the pairs start at 4, 6 and 8.
    for (; offset + 1 < total - kEndMarkLength; offset += 2) {
        // If an answer names a register twice, the first value stays.
        map.insert({package[offset], package[offset + 1]});
    }
}

/// A package under construction: header, pairs and end mark.
class Request {
public:
    // Room for the header is kept at the front, since its length field is known only after the
    // pairs have been added.
    Request() { bytes_.resize(kHeaderLength); }
    ru4z_usb_controller::StatusControlBytes header() {
        // The view points into bytes_. Adding pairs or closing the package may move that memory,
        // so fill in the header through a fresh view and do not keep it across those calls.
        return ru4z_usb_controller::StatusControlBytes(bytes_.data());
    }
    void add(std::uint8_t address, std::uint8_t value) {
        bytes_.push_back(address);
        bytes_.push_back(value);
    }
    // Valid only before close(): the four bytes of the end mark would count as two more pairs.
    std::uint32_t pairs() const { return static_cast<std::uint32_t>((bytes_.size() - kHeaderLength) / 2); }
    /// The finished package.
    std::vector<std::uint8_t>& close() {
        // To be called once and last, as each call appends another end mark.
        bytes_.insert(bytes_.end(), kEndMarkLength, kEndMark);
        return bytes_;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

/// Merges answers: a register already present keeps its first value.
void mergeInto(chip::RegisterMap<std::uint8_t, std::uint8_t>& merged,
               const chip::RegisterMap<std::uint8_t, std::uint8_t>& piece) {
    merged.insert(piece.begin(), piece.end());
}

}  // namespace

// ---- opening and closing -----------------------------------------------------------------------

Ru4zUsbController::Ru4zUsbController(std::uint16_t vendorId, std::uint16_t productId,
                                     const std::string& serial, bool wholeSerialOnly)
    : vendorId_(vendorId), productId_(productId), usb_(openLibUsb()) {
    // The version is checked before any device is touched, so this throw has nothing to close.
    if (usb_->get_version()->major != 1) {
        throw std::runtime_error("libusb version not supported");
    }
    // The handle is open but the interface is not claimed yet; claimed below keeps track of that
    // for the cleanup.
    device_ = openDevice(serial, wholeSerialOnly);
    if (device_ == nullptr) {
        throw usb::exception::DeviceNotFound(notFoundText(serial));
    }
    // Whatever ends the opening from here on (a refused device, memory running out) closes the
    // device again, so that the next opening finds it free.
    bool claimed = false;
    try {
        checkAndClaimOpenedDevice(claimed);
    } catch (...) {
        // A failed claim has already closed the handle and set device_ to null; closing it here
        // again would use a dead handle.
        if (device_ != nullptr) {
            closeAfterFailedOpening(claimed);
        }
        throw;
    }
}

// Checks the shape of the opened device, claims its interface and reads its labels. It reports
// through claimed how far it came, so that the constructor knows whether the interface has to be
// released.
void Ru4zUsbController::checkAndClaimOpenedDevice(bool& claimed) {
    LibUsbAccess::libusb_device* device = usb_->get_device(device_);
    LibUsbAccess::libusb_device_descriptor descriptor{};
    if (const int rc = usb_->get_device_descriptor(device, &descriptor); rc != 0) {
        throw usb::exception::CommunicationFailed("libusb get device descriptor failed, error: " +
                                                  errorText(rc));
    }
    LibUsbAccess::libusb_config_descriptor* config = nullptr;
    if (const int rc = usb_->get_config_descriptor(device, 0, &config); rc != 0 || config == nullptr) {
        throw usb::exception::CommunicationFailed("libusb get config descriptor failed, error: " +
                                                  errorText(rc));
    }
    // The error is only noted here and thrown after the configuration descriptor has been freed,
    // so that each way out frees it once.
    const char* shapeError = nullptr;
    if (config->bNumInterfaces != 1 || config->interface == nullptr) {
        shapeError = "Unexpected device interface count";
    }
#ifndef BISS_RV_FAMILY
    // The RV-family form checks only the interface count: it neither counts alternate settings
    // and endpoints nor reads the endpoint types (it always uses interrupt transfers).
    if (shapeError == nullptr) {
        // Alternate setting 1 is the one selected by claimInterface, so two settings are required
        // and its endpoints are the ones examined.
        const auto& interface = config->interface[0];
        if (interface.num_altsetting < 2 || interface.altsetting == nullptr) {
            shapeError = "Unexpected number of alternative settings of the device interface";
        } else if (interface.altsetting[1].bNumEndpoints < 2 || interface.altsetting[1].endpoint == nullptr) {
            shapeError = "Unexpected number of interface endpoints in device";
        } else {
            const auto* endpoints = interface.altsetting[1].endpoint;
            // The order counts: endpoint 0 is taken as the input and endpoint 1 as the output. The
            // types stored here decide between interrupt and bulk transfers later.
            inEndpointType_ = endpoints[0].bmAttributes & libusb_abi::transferTypeMask;
            outEndpointType_ = endpoints[1].bmAttributes & libusb_abi::transferTypeMask;
        }
    }
#endif
    usb_->free_config_descriptor(config);
    if (shapeError != nullptr) {
        throw usb::exception::CommunicationFailed(shapeError);
    }

    // Must come before the claim, which then detaches a kernel driver by itself. The result is
    // ignored, since platforms without such detaching answer with an error although the claim can
    // succeed.
    usb_->set_auto_detach_kernel_driver(device_, 1);
    try {
        claimInterface(device_);
    } catch (...) {
        device_ = nullptr;  // closed by the failed claim
        throw;
    }
    // Set at once after the claim: whatever throws below must also release the interface.
    claimed = true;

    auto readString = [this](std::uint8_t index) {
        std::array<std::uint8_t, 128> buffer{};
        const int length =
            usb_->get_string_descriptor_ascii(device_, index, buffer.data(), static_cast<int>(buffer.size()));
        // A string that cannot be read becomes an empty one. For the serial number that is
        // accepted; for the labels checked below it is a mismatch.
        if (length <= 0) {
            return std::string();
        }
        return std::string(reinterpret_cast<const char*>(buffer.data()),
                           std::min<std::size_t>(static_cast<std::size_t>(length), buffer.size()));
    };
    const std::string manufacturer = readString(descriptor.iManufacturer);
    const std::string product = readString(descriptor.iProduct);
    const std::string serialNumber = readString(descriptor.iSerialNumber);

    // The labels are checked only for this one pair of IDs; an adapter opened under other IDs is
    // taken without it.
    if (vendorId_ == VENDOR_ID && productId_ == PRODUCT_ID_RU4Z) {
        auto checkLabel = [](const char* what, const std::string& found, const char* expected) {
            if (found != expected) {
                throw usb::exception::CommunicationFailed(std::string("Unexpected ") + what + " label \"" +
                                                          found + "\" (\"" + expected + "\" expected)");
            }
        };
        checkLabel("manufacturer", manufacturer, "Vt-Design");
        checkLabel("product", product, "Lanternix");
    }
    // Stored without trailing blanks because reconnect searches for it, and matchSerial compares
    // with the trimmed text of the device.
    serial_ = trimTrailingBlanks(serialNumber);
}

// Takes charge of the handle on failure: each throw here has closed it first, so the caller must
// forget it and not close it again.
void Ru4zUsbController::claimInterface(libusb_device_handle* device) {
    if (const int rc = usb_->claim_interface(device, 0); rc != 0) {
        usb_->close(device);
        if (rc == libusb_abi::LIBUSB_ERROR_ACCESS) {
            throw usb::exception::NoDeviceAccess(
                "Can't open device (claim device interface), the device is probably used by another "
                "process.");
        }
        throw usb::exception::CommunicationFailed("libusb claim interface failed, error: " + errorText(rc));
    }
    // The claim has succeeded by now, so a failure here releases the interface before closing, in
    // the reverse order of opening.
    if (const int rc = usb_->set_interface_alt_setting(device, 0, 1); rc < 0) {
        usb_->release_interface(device, 0);
        usb_->close(device);
        throw usb::exception::CommunicationFailed("libusb change to alternate setting 1 failed, error: " +
                                                  errorText(rc));
    }
}

// release must be true only if the interface was claimed. The null pointer afterwards keeps later
// transfers from using the closed handle.
void Ru4zUsbController::closeAfterFailedOpening(bool release) {
    if (release) {
        usb_->release_interface(device_, 0);
    }
    usb_->close(device_);
    device_ = nullptr;
}

Ru4zUsbController::~Ru4zUsbController() {
    try {
        // The read is made for its header, which carries the power switches; the status register
        // alone adds no pair to the request. The RS485 modules go off first while the 5 V and 12 V
        // outputs are still as they were, and a second request switches those off.
        rs485ModulesPower_ = false;
        commandMode1Read({STATUS_REGISTER});
        rs485ModulesPower_ = false;
        externalDevicePower5V_ = false;
        externalDevicePower12V_ = false;
        commandMode1Read({STATUS_REGISTER});
    } catch (...) {
        // Switching the outputs off is a courtesy; the adapter is released regardless.
    }
    // Null after a failed reconnect, when there is nothing left to give back.
    if (device_ != nullptr) {
        usb_->release_interface(device_, 0);
        usb_->close(device_);
    }
}

// Returns an open handle that the caller owns, or null when no adapter fits. The interface is not
// claimed here.
Ru4zUsbController::libusb_device_handle* Ru4zUsbController::openDevice(const std::string& serial,
                                                                       bool wholeOnly) {
    LibUsbAccess::libusb_device** list = nullptr;
    const std::ptrdiff_t count = usb_->get_device_list(&list);
    if (count < 0 || list == nullptr) {
        return nullptr;
    }
    // An adapter whose serial number is the text itself ends the search; the first one whose
    // serial number only ends with it (or that gives none) is kept open meanwhile, and taken when
    // the search finds none.
    libusb_device_handle* taken = nullptr;
    bool whole = false;
    libusb_device_handle* handle = nullptr;
    try {
        // Ends early on a whole match only; after a match of the tail the search goes on, since a
        // better one may follow.
        for (std::ptrdiff_t i = 0; i < count && list[i] != nullptr && !whole; ++i) {
            LibUsbAccess::libusb_device_descriptor descriptor{};
            if (usb_->get_device_descriptor(list[i], &descriptor) != 0 || descriptor.idVendor != vendorId_ ||
                descriptor.idProduct != productId_) {
                continue;
            }
            handle = nullptr;
            // An adapter that cannot be opened, perhaps because it is in use, is passed over, so
            // it ends up as not found instead of as an error of its own.
            if (usb_->open(list[i], &handle) != 0 || handle == nullptr) {
                handle = nullptr;
                continue;
            }
            const SerialMatch match = matchSerial(handle, descriptor.iSerialNumber, serial);
            if (match == SerialMatch::whole ||
                (match == SerialMatch::tail && !wholeOnly && taken == nullptr)) {
                // Only a whole match gets here with something already taken; the earlier match of
                // the tail gives way to it.
                if (taken != nullptr) {
                    usb_->close(taken);
                }
                taken = handle;
                whole = match == SerialMatch::whole;
            } else {
                usb_->close(handle);
            }
            // The handle now belongs to taken or is closed. Without this reset the handler below
            // would close it a second time.
            handle = nullptr;
        }
    } catch (...) {
        // Memory ran out while a serial number was compared: nothing opened is kept.
        for (libusb_device_handle* opened : {handle, taken}) {
            if (opened != nullptr) {
                usb_->close(opened);
            }
        }
        usb_->free_device_list(list, 1);
        throw;
    }
    // The list gives up its references to the devices, but an open handle holds one of its own, so
    // taken stays usable.
    usb_->free_device_list(list, 1);
    return taken;
}

Ru4zUsbController::SerialMatch Ru4zUsbController::matchSerial(libusb_device_handle* handle,
                                                              std::uint8_t serialIndex,
                                                              const std::string& serial) {
    // Without a serial number to look for, the first adapter that opens counts as a whole match
    // and ends the search.
    if (serial.empty()) {
        return SerialMatch::whole;
    }
    // An adapter without a serial number cannot be told apart, so it ranks only as a match of the
    // tail and is not accepted when the whole number is required.
    if (serialIndex == 0) {
        return SerialMatch::tail;
    }
    std::array<std::uint8_t, 256> buffer{};
    const int length = usb_->get_string_descriptor_ascii(handle, serialIndex, buffer.data(),
                                                         static_cast<int>(buffer.size()));
    // An unreadable serial number rules the adapter out, unlike one that does not exist.
    if (length < 0) {
        return SerialMatch::none;
    }
    const std::string found = trimTrailingBlanks(
        std::string(reinterpret_cast<const char*>(buffer.data()),
                    std::min<std::size_t>(static_cast<std::size_t>(length), buffer.size())));
    // A device numbered 0042 is a whole match for 0042, a tail match for 42 and none for 43.
    return found == serial           ? SerialMatch::whole
           : endsWith(found, serial) ? SerialMatch::tail
                                     : SerialMatch::none;
}

std::string Ru4zUsbController::notFoundText(const std::string& serial) const {
    return serial.empty() ? "Device not found!" : "Device with serial: \"" + serial + "\" not found!";
}

std::string Ru4zUsbController::getDriverVersionInfo() {
    // Opens its own access to the library, so it works without an adapter.
    const auto usb = openLibUsb();
    const auto* version = usb->get_version();
    return "libusb" + std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
           std::to_string(version->micro);
}

std::string Ru4zUsbController::errorText(int code) {
    // strerror may give a null pointer, from which no string may be built.
    const char* text = usb_->strerror(static_cast<LibUsbAccess::libusb_error>(code));
    return text == nullptr ? std::string() : std::string(text);
}

// Gives the old handle back before searching, because the adapter could not be claimed again while
// it is held. Until the end device_ is null, so after a failure transfers report a missing device.
void Ru4zUsbController::reconnect() {
    if (device_ != nullptr) {
        usb_->release_interface(device_, 0);
        usb_->close(device_);
        device_ = nullptr;
    }
    // Only the whole serial number will do here, so that another adapter whose number merely ends
    // alike does not take the place of this one. With an empty serial_ the first adapter that
    // opens is taken.
    libusb_device_handle* device = openDevice(serial_, true);
    if (device == nullptr) {
        throw usb::exception::DeviceNotFound(notFoundText(serial_));
    }
    claimInterface(device);
    // Stored only after the claim, because a failed claim closes the handle and would leave
    // device_ dangling.
    device_ = device;
    // The write of this control package does not reconnect again: a second time-out fails.
    writeControlPackage(true, false, ttl_, false);
    // Takes out what the adapter had sent before the break, so that it is not met as the answer to
    // the next request.
    readFullBufferFromAdapter();
}

// ---- endpoints and transfers -------------------------------------------------------------------

#ifdef BISS_RV_FAMILY

// The RV-family form always uses interrupt transfers, whatever the descriptors announce.
int Ru4zUsbController::usbOutTransfer(std::uint8_t* bytes, int length, int* transferred,
                                      std::uint32_t timeoutMs) {
    if (device_ == nullptr) {
        return libusb_abi::LIBUSB_ERROR_NO_DEVICE;  // lost in a failed reconnect
    }
    return usb_->interrupt_transfer(device_, OUT_ENDPOINT, bytes, length, transferred, timeoutMs);
}

int Ru4zUsbController::usbInTransfer(std::uint8_t* bytes, int length, int* transferred,
                                     std::uint32_t timeoutMs) {
    if (device_ == nullptr) {
        return libusb_abi::LIBUSB_ERROR_NO_DEVICE;
    }
    return usb_->interrupt_transfer(device_, IN_ENDPOINT, bytes, length, transferred, timeoutMs);
}

#else

bool Ru4zUsbController::isInEndpointInterruptTransfer() const {
    return inEndpointType_ == libusb_abi::LIBUSB_TRANSFER_TYPE_INTERRUPT;
}
bool Ru4zUsbController::isInEndpointBulkTransfer() const {
    return inEndpointType_ == libusb_abi::LIBUSB_TRANSFER_TYPE_BULK;
}
bool Ru4zUsbController::isOutEndpointInterruptTransfer() const {
    return outEndpointType_ == libusb_abi::LIBUSB_TRANSFER_TYPE_INTERRUPT;
}
bool Ru4zUsbController::isOutEndpointBulkTransfer() const {
    return outEndpointType_ == libusb_abi::LIBUSB_TRANSFER_TYPE_BULK;
}

// Picks the transfer by the type the endpoint announced at opening and returns the plain libusb
// code; turning it into an exception is left to the caller.
int Ru4zUsbController::usbOutTransfer(std::uint8_t* bytes, int length, int* transferred,
                                      std::uint32_t timeoutMs) {
    if (device_ == nullptr) {
        return libusb_abi::LIBUSB_ERROR_NO_DEVICE;  // lost in a failed reconnect
    }
    if (isOutEndpointInterruptTransfer()) {
        return usb_->interrupt_transfer(device_, OUT_ENDPOINT, bytes, length, transferred, timeoutMs);
    }
    if (isOutEndpointBulkTransfer()) {
        return usb_->bulk_transfer(device_, OUT_ENDPOINT, bytes, length, transferred, timeoutMs);
    }
    // The endpoint is neither interrupt nor bulk, so no transfer is tried and the callers see an
    // input/output error.
    return libusb_abi::LIBUSB_ERROR_IO;
}

int Ru4zUsbController::usbInTransfer(std::uint8_t* bytes, int length, int* transferred,
                                     std::uint32_t timeoutMs) {
    if (device_ == nullptr) {
        return libusb_abi::LIBUSB_ERROR_NO_DEVICE;
    }
    if (isInEndpointInterruptTransfer()) {
        return usb_->interrupt_transfer(device_, IN_ENDPOINT, bytes, length, transferred, timeoutMs);
    }
    if (isInEndpointBulkTransfer()) {
        return usb_->bulk_transfer(device_, IN_ENDPOINT, bytes, length, transferred, timeoutMs);
    }
    // As for the output: without a usable endpoint type nothing is read and transferred keeps the
    // caller's value.
    return libusb_abi::LIBUSB_ERROR_IO;
}

#endif

void Ru4zUsbController::writeToAdapter(const std::uint8_t* bytes, std::uint32_t length,
                                       std::uint32_t timeoutMs, bool reconnectOnTimeout) {
    // Also guards the copy below, whose target has exactly this capacity.
    if (length > OUT_ENDPOINT_CAPACITY) {
        throw usb::exception::CommunicationFailed(
            "writeToAdapter error: data size bigger then endpoint (OUT) capacity");
    }
    // libusb takes a mutable buffer even for OUT transfers; the package is copied, not changed.
    std::array<std::uint8_t, OUT_ENDPOINT_CAPACITY> package{};
    std::memcpy(package.data(), bytes, length);
    int transferred = 0;
    // A full write is the only success. A time-out may be mended once by reconnecting, a lost
    // device and other errors are thrown as they are, and a short transfer counts as a failure
    // too.
    int rc = usbOutTransfer(package.data(), static_cast<int>(length), &transferred, timeoutMs);
    if (rc == libusb_abi::LIBUSB_ERROR_TIMEOUT) {
        // Set to false by the control package inside reconnect; without it a dead link would make
        // reconnect and this method call each other without end.
        if (!reconnectOnTimeout) {
            throw usb::exception::Timeout("libusb bulk transfer (OUT endpoint) timeout");
        }
        reconnect();
        // The first try may have counted some bytes. The whole package is sent again, so the count
        // starts from 0.
        transferred = 0;
        rc = usbOutTransfer(package.data(), static_cast<int>(length), &transferred, timeoutMs);
        // After the reconnection any failure is reported as a time-out, whatever its code.
        if (rc != 0) {
            throw usb::exception::Timeout("libusb bulk transfer (OUT endpoint) timeout");
        }
    } else if (rc == libusb_abi::LIBUSB_ERROR_NO_DEVICE) {
        throw usb::exception::DeviceDisconnected("Device disconnected");
    } else if (rc != 0) {
        throw usb::exception::CommunicationFailed("libusb bulk transfer (OUT endpoint) error: " +
                                                  errorText(rc));
    }
    // libusb can report success for fewer bytes, and a cut package lacks its end mark.
    if (transferred < static_cast<int>(length)) {
        throw usb::exception::CommunicationFailed("Can't write the full data length to device");
    }
}

// Sends a package without register pairs, 4 header bytes and 4 of end mark, just for the switches
// in the header. No answer is waited for.
void Ru4zUsbController::writeControlPackage(bool resetAsynchronous, bool resetTimestamp, bool ttl,
                                            bool reconnectOnTimeout) {
    Request request;
    auto header = request.header();
    // The power switches are part of the header, so the present ones are repeated; otherwise a
    // reset would switch the outputs.
    header.writeBuffer(0, BissControlMode::Read, false, ttl, rs485ModulesPower_, externalDevicePower5V_,
                       externalDevicePower12V_, true);
    // The reset bits are set once writeBuffer has filled the header.
    header.setResetAsynchronous(resetAsynchronous);
    header.setResetTimestampGen(resetTimestamp);
    const auto& bytes = request.close();
    writeToAdapter(bytes.data(), static_cast<std::uint32_t>(bytes.size()), kWriteTimeoutMs,
                   reconnectOnTimeout);
}

void Ru4zUsbController::handleLibUsbReturnCode(int code) {
    // An overflow means that more data was waiting than the read had room for. The bytes are still
    // used, and the reading loops take it as a sign to read on.
    if (code == 0 || code == libusb_abi::LIBUSB_ERROR_OVERFLOW) {
        return;
    }
    if (code == libusb_abi::LIBUSB_ERROR_TIMEOUT) {
        throw usb::exception::Timeout("libusb transfer timeout");
    }
    throw usb::exception::CommunicationFailed("libusb transfer error: " + errorText(code));
}

// ---- reset and draining ------------------------------------------------------------------------

void Ru4zUsbController::reset() {
    // Asks for both resets, gives the adapter 100 ms, then withdraws the asynchronous reset while
    // the one for the timestamp is still requested. The input is drained last, so that packages
    // sent during the reset are gone too.
    writeControlPackage(true, true, false, true);
    zemo::system::sleepMs(100);
    writeControlPackage(false, true, false, true);
    clearInputBuffer();
}

void Ru4zUsbController::clearInputBuffer() {
    // The bytes already fetched go as well; keeping half a package would put the following ones
    // out of step.
    inputFill_ = 0;
    // Drained until a read finds nothing (a full read with more queued reports an overflow); an
    // adapter that never stops sending is left after a bounded number of reads.
    std::array<std::uint8_t, 512> scratch{};
    for (int read = 0; read < kDrainReads; ++read) {
        int transferred = 0;
        const int rc = usbInTransfer(scratch.data(), static_cast<int>(scratch.size()), &transferred, 10);
        // Errors end the draining silently instead of throwing, because this runs inside handlers
        // that must pass on the original exception. With 10 ms for a read the whole takes about
        // 1.3 s at most.
        if (rc != 0 && rc != libusb_abi::LIBUSB_ERROR_OVERFLOW) {
            return;
        }
    }
}

void Ru4zUsbController::readFullBufferFromAdapter() {
    std::vector<std::uint8_t> scratch(65536);
    for (;;) {
        int transferred = 0;
        const int rc = usbInTransfer(scratch.data(), static_cast<int>(scratch.size()), &transferred, 1);
        // Within 1 ms nothing came: the adapter is empty, which is the normal end here and not an
        // error.
        if (rc == libusb_abi::LIBUSB_ERROR_TIMEOUT) {
            break;
        }
        handleLibUsbReturnCode(rc);
        if (transferred <= 0) {
            break;
        }
        // The packages are run through the usual parser, but its result is not used: an incomplete
        // package at the end is dropped and not kept in input_.
        processReadBuffer(scratch.data(), static_cast<std::uint32_t>(std::min<std::size_t>(
                                              static_cast<std::size_t>(transferred), scratch.size())));
        // Only an overflow tells that more is waiting; after any other successful read the adapter
        // is taken as empty.
        if (rc != libusb_abi::LIBUSB_ERROR_OVERFLOW) {
            break;
        }
    }
}

// ---- the package stream ------------------------------------------------------------------------

std::uint32_t Ru4zUsbController::firstUncompletedPackageSize(const std::uint8_t* bytes,
                                                             std::uint32_t length) {
    // Tells how many bytes to skip to reach the start of a package, or 0 if one may start right
    // here. With 3 bytes or fewer the header cannot be read yet, so nothing is skipped.
    if (length <= 3) {
        return 0;
    }
    // The first run of at least four 0xFF bytes, E at its last byte.
    std::uint32_t runEnd = length;
    for (std::uint32_t i = 0, run = 0; i < length; ++i) {
        run = bytes[i] == kEndMark ? run + 1 : 0;
        if (run >= kEndMarkLength) {
            // The run is followed to its last 0xFF, because data ending in 0xFF lengthens it: one
            // such byte before the mark makes a run of five, and the package ends with the fifth.
            runEnd = i;
            while (runEnd + 1 < length && bytes[runEnd + 1] == kEndMark) {
                ++runEnd;
            }
            break;
        }
    }
    // Taken from the first 4 bytes as if they were a header; the checks below decide whether that
    // can be true.
    const std::uint32_t total = announcedLength(bytes);
    if (runEnd == length) {
        // No end mark anywhere: a complete package cannot be among these bytes.
        return total <= length ? length : 0;
    }
    // The run ends just where the header announces the end: a package starts here and is complete.
    if (runEnd == total - 1) {
        return 0;
    }
    // Either the package is still arriving, or it has its mark at the announced place and the run
    // found earlier was data or reached into the next package. Nothing is skipped in both cases.
    if (total > length || hasEndMark(bytes, total)) {
        return 0;
    }
    // The header was false, so the bytes up to the mark are the rest of a cut package. If 14 bytes
    // are announced, the first run ends at index 5 and bytes 10 to 13 are no mark, 6 bytes are
    // skipped.
    return runEnd + 1;
}

// Gives the size of a package that no handler wanted, so that it can be passed over, or 0 while it
// is incomplete.
std::uint32_t Ru4zUsbController::rejectUnreceivedPackage(const std::uint8_t* bytes, std::uint32_t length) {
    const std::uint32_t total = announcedLength(bytes);
    if (length < total) {
        return 0;
    }
    if (!hasEndMark(bytes, total)) {
        throw usb::exception::DataLoss();
    }
    return total;
}

// Works through the bytes package by package and returns how many are done with; the caller
// removes these and keeps the rest for the next read. Each turn either moves position forward or
// leaves the loop.
std::uint32_t Ru4zUsbController::processReadBuffer(const std::uint8_t* bytes, std::uint32_t length) {
    std::uint32_t position = 0;
    while (position < length) {
        const std::uint32_t rest = length - position;
        const std::uint32_t skip = firstUncompletedPackageSize(bytes + position, rest);
        if (skip > 0) {
            position += skip;
            continue;
        }
        if (rest < kHeaderLength) {
            break;  // the header itself is still incomplete
        }
        std::int32_t taken = 0;
        for (const auto& handler : pendingHandlers_) {
            // A handler answers with the number of bytes it took, with 0 if the package is not for
            // it, or with a negative number to leave the bytes where they are until later. The
            // first answer other than 0 decides.
            taken = (*handler)(bytes + position, rest);
            if (taken != 0) {
                break;
            }
        }
        if (taken < 0) {
            break;
        }
        if (taken > 0) {
            position += static_cast<std::uint32_t>(taken);
            continue;
        }
        // No handler wanted this package, for example a late answer to an earlier request. It is
        // dropped when complete and otherwise waited for.
        const std::uint32_t rejected = rejectUnreceivedPackage(bytes + position, rest);
        if (rejected == 0) {
            break;
        }
        position += rejected;
    }
    return position;
}

void Ru4zUsbController::consumeInput(std::uint32_t count) {
    count = std::min(count, inputFill_);
    // The areas overlap, hence memmove. With 20 bytes held and 14 consumed, the last 6 move to the
    // front and inputFill_ becomes 6.
    std::memmove(input_.data(), input_.data() + count, inputFill_ - count);
    inputFill_ -= count;
}

std::uint32_t Ru4zUsbController::readPackagesFromAdapter(std::uint32_t timeoutMs) {
    return readPackagesFromAdapter(timeoutMs, static_cast<std::uint32_t>(input_.size()));
}

std::uint32_t Ru4zUsbController::readPackagesFromAdapter(std::uint32_t timeoutMs, std::uint32_t maxLength) {
    // Reads and parses until a transfer ends without overflow, and returns the number of bytes
    // consumed. What the parser leaves stays at the front of input_.
    std::uint32_t consumedTotal = 0;
    int rc = 0;
    do {
        int transferred = 0;
        // New bytes are appended after those kept, so only the remaining room may be offered to
        // libusb.
        const std::uint32_t space =
            std::min(static_cast<std::uint32_t>(input_.size()) - inputFill_, maxLength);
        rc = usbInTransfer(input_.data() + inputFill_, static_cast<int>(space), &transferred, timeoutMs);
        // Bytes that came with a failing transfer are kept for the next read.
        inputFill_ += std::min(static_cast<std::uint32_t>(std::max(transferred, 0)), space);
        // Comes after the count has been updated, so that a throw does not lose bytes that did
        // arrive. A read that brings nothing in time leaves here as a USB time-out.
        handleLibUsbReturnCode(rc);
        const std::uint32_t consumed = processReadBuffer(input_.data(), inputFill_);
        consumeInput(consumed);
        consumedTotal += consumed;
    } while (rc == libusb_abi::LIBUSB_ERROR_OVERFLOW);
    return consumedTotal;
}

Ru4zUsbController::Registers Ru4zUsbController::readPackageFromAdapter(BissControlMode mode,
                                                                       std::uint32_t pairs) {
    // Waits for one answer of the given mode and number of pairs. The matcher runs inside
    // processReadBuffer and writes straight into map and completed, which belong to this call.
    Registers map;
    bool completed = false;
    auto matcher = std::make_shared<PackageHandler>(
        [&map, &completed, mode, pairs](const std::uint8_t* data, std::uint32_t length) -> std::int32_t {
            // Once the answer is in, later bytes stay in the input buffer for the next read.
            if (completed || length < kHeaderLength) {
                return -1;
            }
            const ru4z_usb_controller::ConstStatusControlBytes header(data);
            // An answer's length field is its data bytes less one: 3 pairs are 6 bytes, the field
            // holds 5 and the package is 14 bytes long. Returning 0 for anything else lets the
            // parser drop it.
            if (header.getBissControlMode() != static_cast<std::uint8_t>(mode) ||
                header.getNumberOfDataBytes() + 1u != 2 * pairs) {
                return 0;
            }
            const std::uint32_t total = announcedLength(data);
            if (length < total) {
                // The answer has begun but is not complete; its bytes stay in the buffer until the
                // rest arrives.
                return -1;
            }
            if (!hasEndMark(data, total)) {
                throw biss::exception::CommunicationFailed(
                    "adapter communication error: frame end incorrect");
            }
            readAnswer(data, total, map);
            completed = true;
            return static_cast<std::int32_t>(total);
        });
    // One answer is awaited at a time, so a handler left from before has no business here.
    pendingHandlers_.clear();
    pendingHandlers_.push_back(matcher);
    // The matcher leaves the list on every way out of the wait.
    struct Leave {
        // The matcher refers to local variables of this call. If an exception left it in the list,
        // the next read would write to variables that no longer exist.
        std::vector<std::shared_ptr<PackageHandler>>& list;
        const std::shared_ptr<PackageHandler>& handler;
        ~Leave() { list.erase(std::remove(list.begin(), list.end(), handler), list.end()); }
    } leave{pendingHandlers_, matcher};

    try {
        // Bytes left over from the previous read are examined first.
        if (inputFill_ > 0) {
            // If the answer is among these bytes, completed is set and the loop below does not
            // read at all.
            consumeInput(processReadBuffer(input_.data(), inputFill_));
        }
        const auto start = platform::now();
        while (!completed) {
            const auto waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(platform::now() - start);
            // Reached when packages keep coming but not the right one. The limit is looked at
            // between reads only: a read begun after 99 ms may still take its own 100 ms.
            if (waited.count() > static_cast<long long>(kAnswerWaitMs)) {
                throw biss::exception::Timeout();
            }
            readPackagesFromAdapter(kAnswerWaitMs);
        }
    } catch (...) {
        // After a corrupt, lost or failed answer the stream is out of step: whatever is pending,
        // here and in the adapter, is dropped, so that the next request starts afresh.
        clearInputBuffer();
        throw;
    }
    return map;
}

// ---- register exchanges ------------------------------------------------------------------------

Ru4zUsbController::Registers Ru4zUsbController::commandMode1Read(const std::vector<std::uint8_t>& addresses) {
    // Reads at most one package of registers. The list must not be empty, as its first entry
    // serves to recognise the answer.
    Request request;
    for (const std::uint8_t address : addresses) {
        // The adapter adds the status register to every answer; it is never asked for.
        if (address != STATUS_REGISTER) {
            request.add(address, 0);
        }
    }
    // Taken before close(), and without the status register, which is why the answer is expected
    // to have one pair more.
    const std::uint32_t pairs = request.pairs();
    // A request's length field holds the data bytes themselves, 2 for a pair, whereas an answer's
    // field is one lower than its data.
    request.header().writeBuffer(static_cast<std::uint8_t>(2 * pairs), BissControlMode::Read, false, ttl_,
                                 rs485ModulesPower_, externalDevicePower5V_, externalDevicePower12V_, true);
    const auto& bytes = request.close();
    writeToAdapter(bytes.data(), static_cast<std::uint32_t>(bytes.size()), kWriteTimeoutMs);
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        // Mode and size alone may also fit the answer to an earlier read, so the content is
        // checked as well, and up to 10 such answers are passed over.
        Registers answer = readPackageFromAdapter(BissControlMode::Read, pairs + 1);
        // An older answer of the same size would lack the first register asked for.
        if (answer.find(addresses.at(0)) != answer.end()) {
            return answer;
        }
    }
    clearInputBuffer();  // more old answers may follow; the next request starts afresh
    throw biss::exception::CommunicationFailed("adapter communication error: Requested package lost.");
}

Ru4zUsbController::Registers Ru4zUsbController::commandMode2Write(const Registers& registers) {
    // Writes at most one package of registers. The answer repeats the mode and has one pair more
    // than the request, for the status register.
    Request request;
    for (const auto& [address, value] : registers) {
        request.add(address, value);
    }
    const std::uint32_t pairs = request.pairs();
    request.header().writeBuffer(static_cast<std::uint8_t>(2 * pairs), BissControlMode::Write, false, ttl_,
                                 rs485ModulesPower_, externalDevicePower5V_, externalDevicePower12V_, true);
    const auto& bytes = request.close();
    writeToAdapter(bytes.data(), static_cast<std::uint32_t>(bytes.size()), kWriteTimeoutMs);
    // A single answer is taken, without the search through older ones that a read makes; an error
    // in it has drained the input by the time it is thrown.
    return readPackageFromAdapter(BissControlMode::Write, pairs + 1);
}

Ru4zUsbController::Registers Ru4zUsbController::writeQz4Registers(const Registers& registers) {
    if (registers.size() <= REGISTERS_PER_PACKAGE) {
        return commandMode2Write(registers);
    }
    Registers merged;
    auto it = registers.begin();
    // Each piece waits for its answer before the next is sent. If one fails, the exception leaves
    // the earlier pieces written.
    while (it != registers.end()) {
        Registers piece;
        for (std::size_t n = 0; n < REGISTERS_PER_PACKAGE && it != registers.end(); ++n, ++it) {
            piece.insert(*it);
        }
        // Every answer brings the status register. As the first value stays, the merged map shows
        // the status of the first piece, not of the last.
        mergeInto(merged, commandMode2Write(piece));
    }
    return merged;
}

Ru4zUsbController::Registers Ru4zUsbController::readQz4Registers(const std::vector<std::uint8_t>& addresses) {
    if (addresses.size() <= REGISTERS_PER_PACKAGE) {
        return commandMode1Read(addresses);
    }
    Registers merged;
    // One register more than fits makes two reads, the second for that register alone. The pieces
    // are read one after another, so their values are not from the same moment.
    for (std::size_t first = 0; first < addresses.size(); first += REGISTERS_PER_PACKAGE) {
        const auto last = std::min(first + REGISTERS_PER_PACKAGE, addresses.size());
        mergeInto(merged, commandMode1Read(std::vector<std::uint8_t>(
                              addresses.begin() + static_cast<std::ptrdiff_t>(first),
                              addresses.begin() + static_cast<std::ptrdiff_t>(last))));
    }
    return merged;
}

std::vector<Ru4zUsbController::Registers> Ru4zUsbController::readMultiCycleQz4Registers(
    const std::vector<std::uint8_t>& addresses, std::uint32_t cycles, double period,
    std::uint32_t timeoutMs) {
    const bool namesStatus =
        std::find(addresses.begin(), addresses.end(), STATUS_REGISTER) != addresses.end();
    // The number of pairs in each answer: the status register is there whether it was asked for or
    // not, and must not be counted twice.
    const std::uint32_t count = static_cast<std::uint32_t>(addresses.size()) + (namesStatus ? 0 : 1);
    // The 12 bytes are 4 of header, 4 of timestamp and 4 of end mark. Two registers plus status
    // need 2 * 3 + 12 = 18.
    const std::uint32_t need = 2 * count + 12;
    // Filler pairs pad each answer to 32, 64, 128, 256 or 512 bytes, so that whole answers fill
    // each 512-byte read; padding that would not fit the OUT endpoint is left out.
    std::uint32_t filler = 0;
    // Looks for the smallest size that holds the answer: 18 bytes fit into 512 / 16 = 32, which
    // leaves room for (32 - 18) / 2 = 7 filler pairs. Beyond 512 bytes no size fits and filler
    // stays 0.
    for (const std::uint32_t divisor : {16u, 8u, 4u, 2u, 1u}) {
        if (need <= 512 / divisor) {
            const std::uint32_t padding = (512 / divisor - need) / 2;
            const std::uint64_t requestLength =
                kHeaderLength + 2ull * (addresses.size() + padding) + kEndMarkLength;
            if (requestLength <= OUT_ENDPOINT_CAPACITY) {
                filler = padding;
            }
            break;
        }
    }

    Request request;
    {
        std::uint32_t remaining = filler;
        unsigned nextFiller = 0;
        bool started = false;
        // Filler registers never include the status register, which the adapter adds itself.
        auto addFillerBelow = [&](unsigned limit) {
            // Puts unused register addresses below limit into the request, as long as filler is
            // still needed.
            while (remaining > 0 && limit > nextFiller) {
                if (nextFiller != STATUS_REGISTER) {
                    request.add(static_cast<std::uint8_t>(nextFiller), 0);
                    --remaining;
                }
                ++nextFiller;
            }
        };
        for (const std::uint8_t address : addresses) {
            // Filling starts with the first address below the status register; addresses before
            // that are copied without any filler between them.
            if (!started && address < STATUS_REGISTER) {
                started = true;
            }
            if (started) {
                addFillerBelow(address);
                nextFiller = (address + 1u) & 0xFFu;
                if (nextFiller == STATUS_REGISTER) {
                    nextFiller = STATUS_REGISTER + 1;
                }
            }
            request.add(address, 0);
        }
        // What is still missing follows the last address. For 0x02 and 0x05 with 7 fillers the
        // request runs 0, 1, 2, 3, 4, 5 and on to 8, and after 0xFF it would go on at 0.
        while (remaining > 0) {
            if (nextFiller != STATUS_REGISTER) {
                request.add(static_cast<std::uint8_t>(nextFiller), 0);
                --remaining;
            }
            nextFiller = (nextFiller + 1) & 0xFFu;
        }
    }
    request.header().writeBuffer(static_cast<std::uint8_t>(2 * (addresses.size() + filler)),
                                 BissControlMode::MultiCycleRead, true, ttl_, rs485ModulesPower_,
                                 externalDevicePower5V_, externalDevicePower12V_, true);
    const auto& bytes = request.close();

    // The real size of an answer, timestamp included. It is 32 in the example above, of which 16
    // fill a read of 512 bytes.
    const std::uint32_t package = 2 * (count + filler) + 12;
    const std::uint32_t perRead = std::max(512 / package, 1u);
    // Rounded up to whole reads: 100 cycles at 16 answers each take (100 + 15) / 16 = 7.
    const std::uint64_t transfers = (static_cast<std::uint64_t>(cycles) + perRead - 1) / perRead;
    // The extra 1536 bytes are the 1024 skipped at the start and one more read of 512. For 100
    // cycles of 32 bytes that makes 32 * 16 * 7 + 1536 = 5120. The 64-bit arithmetic keeps the
    // check below meaningful for large cycle counts.
    const std::uint64_t bufferSize = static_cast<std::uint64_t>(package) * perRead * transfers + 1536;
    // libusb takes the length as an int. Checked before the request goes out, so that the adapter
    // does not start a stream nobody reads.
    if (bufferSize > static_cast<std::uint64_t>(INT_MAX)) {
        throw std::length_error("readMultiCycleQz4Registers: too many cycles for one read");
    }
    writeToAdapter(bytes.data(), static_cast<std::uint32_t>(bytes.size()), kWriteTimeoutMs);

    // The caller's limit plus the time the cycles of one read take, period being in seconds, plus
    // 100 ms: 1000 ms, 16 cycles and 0.001 s give 1116 ms.
    const double readTimeout = static_cast<double>(timeoutMs) + perRead * period * 1000.0 + 100.0;
    // Clamped first, because converting a double outside the range of the integer type is
    // undefined.
    const auto readTimeoutMs = static_cast<std::uint32_t>(std::clamp(readTimeout, 0.0, 4294967295.0));
    std::vector<Registers> result;
    try {
        // Allocated inside the try: the adapter has already been asked for the stream, so running
        // out of memory must drain the input too.
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(bufferSize));
        int transferred = 0;
        for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
            transferred = 0;
            const int rc =
                usbInTransfer(buffer.data(), static_cast<int>(bufferSize), &transferred, readTimeoutMs);
            handleLibUsbReturnCode(rc);
            // Enough for all cycles: 5120 - 512 leaves 4608 bytes, and without the first 1024
            // there are 112 answers of 32 bytes for 100 cycles. A shorter transfer is discarded,
            // as the next attempt overwrites the buffer from its start.
            if (static_cast<std::uint64_t>(std::max(transferred, 0)) >= bufferSize - 512) {
                break;
            }
        }

        const std::uint32_t received = std::min(static_cast<std::uint32_t>(std::max(transferred, 0)),
                                                static_cast<std::uint32_t>(bufferSize));
        // The first 1024 bytes may hold older packages and the start of the stream; they are skipped.
        std::uint32_t position = 1024;
        if (received > position) {
            // Position 1024 may lie within a package, so the rest of that one is skipped to reach
            // the next start.
            position += firstUncompletedPackageSize(buffer.data() + position, received - position);
        }
        while (result.size() < cycles && position + kHeaderLength <= received) {
            const std::uint8_t* data = buffer.data() + position;
            const std::uint32_t total = announcedLength(data);
            // The last package was cut off by the end of the transfer. Whether enough cycles came
            // before it is decided after the loop.
            if (total > received - position) {
                break;
            }
            const ru4z_usb_controller::ConstStatusControlBytes header(data);
            // Packages of another mode or size are stepped over by their announced length and do
            // not count as a cycle.
            if (header.getBissControlMode() == static_cast<std::uint8_t>(BissControlMode::MultiCycleRead) &&
                header.getNumberOfDataBytes() + 1u == 2 * (count + filler)) {
                if (!hasEndMark(data, total)) {
                    throw biss::exception::CommunicationFailed(
                        "adapter communication error: frame end incorrect");
                }
                Registers cycle;
                readAnswer(data, total, cycle);
                result.push_back(std::move(cycle));
            }
            position += total;
        }
        // A caller gets all cycles or an exception; a shorter result is not handed out.
        if (result.size() < cycles) {
            throw biss::exception::CommunicationFailed("adapter communication error");
        }
    } catch (...) {
        clearInputBuffer();  // the rest of a corrupt or cut stream would follow the next request
        throw;
    }
    return result;
}

}  // namespace biss::master::controller
