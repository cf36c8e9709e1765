// A D2XX-compatible driver library over libftdi1, so that the system drives a real bridge
// on Linux through the same entry points as on Windows.
//
// Time-outs: a read waits up to the read time-out for all bytes asked (0: it takes what has
// arrived and returns); writes are bounded by the write time-out, at which FT_Write fails with
// FT_IO_ERROR. Queue status is answered from a small receive buffer that each query tops up
// from the bridge.
#define D2XX_PROVIDER 1
#include "interface/usb/ftdi/d2xx.h"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "common/platform/platform.h"
#include "device_name.h"

namespace {

// D2XX device types.
constexpr std::uint32_t kTypeBM = 0, kTypeAM = 1, kTypeUnknown = 3, kType2232C = 4, kType232R = 5,
                        kType2232H = 6, kType4232H = 7, kType232H = 8, kTypeXSeries = 9;

// libusb time-out of one poll of the bridge; the bridge sends a (possibly empty) packet at
// least once per latency period, so a longer wait only happens when it does not answer.
constexpr int kPollTimeoutMs = 2;
// Wait of one poll in a read with a time-out. FT_Read looks at its deadline only between polls, so
// a silent bridge can hold it about this long past the deadline.
constexpr int kReadPollTimeoutMs = 20;
constexpr std::size_t kChunk = 4096;

// One open channel of a bridge. Its address is the FT_HANDLE the host holds, and it owns ctx;
// FT_Close releases both. poll appends to rx at the back and FT_Read takes from the front, so
// bytes keep their order across calls.
struct Device {
    ftdi_context* ctx = nullptr;
    std::vector<std::uint8_t> rx;  // bytes fetched from the bridge, not yet handed out
    std::uint32_t readTimeoutMs = 0;
    std::uint32_t writeTimeoutMs = 0;
    std::string description;
    std::string serial;
    std::uint32_t type = kTypeUnknown;
    std::uint32_t id = 0;
};

// Both never destroyed: a host's library may close its devices from its own unload handlers at
// process exit, after this library's statics would have gone (std::mutex has no destructor work).
// The set is built in this library's static storage, not on the heap, so that a host that unloads
// the library with every device closed (an empty set holds no memory) leaks nothing.
std::mutex registryMutex;
std::set<Device*>& registry() {
    alignas(std::set<Device*>) static unsigned char storage[sizeof(std::set<Device*>)];
    // The local static makes the first call construct the set once, even with several threads.
    // Only a reference is static, so no destructor is registered for the set. Callers hold
    // registryMutex while they use it.
    static std::set<Device*>& devices = *new (storage) std::set<Device*>;
    return devices;
}

// Turns a handle back into its Device, or null. The pointer is only compared with the registered
// ones and not followed, so null or a stray value is turned away without touching the memory
// behind it.
Device* lookup(FT_HANDLE handle) {
    std::lock_guard lock(registryMutex);
    auto* device = static_cast<Device*>(handle);
    return registry().count(device) != 0 ? device : nullptr;
}

// The two libraries number the chips differently, so a cast would not do: libftdi's TYPE_AM is 0,
// which here is kTypeBM.
std::uint32_t d2xxType(ftdi_chip_type type) {
    switch (type) {
        case TYPE_AM:
            return kTypeAM;
        case TYPE_BM:
            return kTypeBM;
        case TYPE_2232C:
            return kType2232C;
        case TYPE_R:
            return kType232R;
        case TYPE_2232H:
            return kType2232H;
        case TYPE_4232H:
            return kType4232H;
        case TYPE_232H:
            return kType232H;
        case TYPE_230X:
            return kTypeXSeries;
        default:
            return kTypeUnknown;
    }
}

bool multiChannel(std::uint32_t type) {
    return type == kType2232C || type == kType2232H || type == kType4232H;
}

// Packs major, minor and micro into one byte each: 1, 2 and 3 give 0x00010203.
std::uint32_t libftdiVersionWord() {
    const ftdi_version_info v = ftdi_get_library_version();
    return (static_cast<std::uint32_t>(v.major & 0xFF) << 16) |
           (static_cast<std::uint32_t>(v.minor & 0xFF) << 8) | static_cast<std::uint32_t>(v.micro & 0xFF);
}

/// Tops the receive buffer up with what the bridge has; false on a USB error.
bool poll(Device& d, int timeoutMs) {
    std::uint8_t chunk[kChunk];
    d.ctx->usb_read_timeout = timeoutMs;
    const int n = ftdi_read_data(d.ctx, chunk, static_cast<int>(sizeof chunk));
    // A time-out only means that nothing arrived in time, so it counts as success and rx stays as
    // it was.
    if (n == LIBUSB_ERROR_TIMEOUT) {
        return true;
    }
    if (n < 0) {
        return false;
    }
    d.rx.insert(d.rx.end(), chunk, chunk + n);
    return true;
}

// Copies text as a C string, cut to fit: size 4 turns "ABCDE" into "ABC". size must be at least 1,
// as size - 1 would wrap at 0. With a null out nothing is copied.
void copyText(char* out, std::size_t size, const std::string& text) {
    if (out == nullptr) {
        return;
    }
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Opens the first attached bridge whose strings match and registers it as a Device. ctx belongs to
// this function until a Device takes it over; setting it to null then keeps the clean-up at the
// end from freeing it. On failure *handle is left untouched.
FT_STATUS openMatching(const ftd2xx::DeviceName& wanted, const std::string& description, bool bySerial,
                       FT_HANDLE* handle) {
    ftdi_context* ctx = ftdi_new();
    if (ctx == nullptr) {
        // Without a USB context no bridge can be reached.
        return FT_DEVICE_NOT_FOUND;
    }
    ftdi_device_list* list = nullptr;
    // Vendor and product id 0 make libftdi look for its default ids. A count of 0 or below skips
    // the loop, and the status stays FT_DEVICE_NOT_FOUND.
    const int count = ftdi_usb_find_all(ctx, &list, 0, 0);
    FT_STATUS status = FT_DEVICE_NOT_FOUND;
    for (ftdi_device_list* it = list; count > 0 && it != nullptr; it = it->next) {
        char manufacturer[128] = {}, product[128] = {}, serial[128] = {};
        if (ftdi_usb_get_strings(ctx, it->dev, manufacturer, sizeof manufacturer, product, sizeof product,
                                 serial, sizeof serial) < 0) {
            continue;
        }
        int channel = 1;
        // A search by serial number leaves channel at 1. By description the split form is tried
        // first, "ZI3V B" matching product "ZI3V" on channel 2; then the whole text is compared,
        // so a product string that itself ends in " B" is found too, on channel 1.
        if (bySerial) {
            if (description != serial) {
                continue;
            }
        } else if (wanted.product == product) {
            channel = wanted.channel;
        } else if (description != product) {
            continue;
        }
        // The channel has to be chosen before the open, which claims that interface; libftdi
        // numbers A to D from 1, as DeviceName does. A failure here ends the search, so a second
        // bridge with the same strings is not tried.
        if (ftdi_set_interface(ctx, static_cast<ftdi_interface>(channel)) < 0 ||
            ftdi_usb_open_dev(ctx, it->dev) < 0) {
            status = FT_DEVICE_NOT_OPENED;
            break;
        }
        auto* device = new Device;
        device->ctx = ctx;
        // libftdi knows the chip type only once the device is open, and the description below
        // depends on it.
        device->type = d2xxType(ctx->type);
        device->serial = serial;
        device->description =
            multiChannel(device->type) ? ftd2xx::channelDescription(product, channel) : product;
        libusb_device_descriptor descriptor{};
        // A failed query leaves id at 0. Vendor 0x0403 with product 0x6010 gives 0x04036010.
        if (libusb_get_device_descriptor(it->dev, &descriptor) == 0) {
            device->id = (static_cast<std::uint32_t>(descriptor.idVendor) << 16) | descriptor.idProduct;
        }
        {
            std::lock_guard lock(registryMutex);
            registry().insert(device);
        }
        *handle = device;
        ctx = nullptr;
        status = FT_OK;
        break;
    }
    ftdi_list_free(&list);
    if (ctx != nullptr) {
        ftdi_free(ctx);
    }
    return status;
}

}  // namespace

extern "C" {

// Opens by description or by serial number; arg must be a zero-terminated string either way. flags
// are compared whole, so a combination of the two gives FT_NOT_SUPPORTED.
FT_STATUS D2XX_CALL FT_OpenEx(void* arg, FT_DWORD flags, FT_HANDLE* handle) {
    if (arg == nullptr || handle == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    const std::string text(static_cast<const char*>(arg));
    if (flags == FT_OPEN_BY_DESCRIPTION) {
        return openMatching(ftd2xx::parseDescription(text), text, false, handle);
    }
    if (flags == FT_OPEN_BY_SERIAL_NUMBER) {
        return openMatching({}, text, true, handle);
    }
    return FT_NOT_SUPPORTED;
}

FT_STATUS D2XX_CALL FT_Close(FT_HANDLE handle) {
    Device* d = lookup(handle);
    if (d == nullptr) {
        return FT_INVALID_HANDLE;
    }
    {
        // Out of the registry before anything is freed, so that lookup cannot return a Device
        // whose context is gone.
        std::lock_guard lock(registryMutex);
        registry().erase(d);
    }
    ftdi_usb_close(d->ctx);
    ftdi_free(d->ctx);
    delete d;
    return FT_OK;
}

// Hands out up to bytesToRead bytes from rx, polling until it holds enough or the time is up.
// Running out of time is no error: with 3 of 10 bytes there, the call returns FT_OK and
// *bytesReturned is 3. On a USB error the bytes already in rx stay for the next read.
FT_STATUS D2XX_CALL FT_Read(FT_HANDLE handle, void* buffer, FT_DWORD bytesToRead, FT_DWORD* bytesReturned) {
    Device* d = lookup(handle);
    if (d == nullptr) {
        return FT_INVALID_HANDLE;
    }
    if (bytesReturned == nullptr || (buffer == nullptr && bytesToRead > 0)) {
        return FT_INVALID_PARAMETER;
    }
    *bytesReturned = 0;
    const auto deadline = platform::now() + std::chrono::milliseconds(d->readTimeoutMs);
    while (d->rx.size() < bytesToRead) {
        if (!poll(*d, d->readTimeoutMs == 0 ? kPollTimeoutMs : kReadPollTimeoutMs)) {
            return FT_IO_ERROR;
        }
        // Checked after the poll, so a read that lacks bytes asks the bridge at least once, even
        // with time-out 0.
        if (d->readTimeoutMs == 0 || platform::now() >= deadline) {
            break;
        }
    }
    const std::size_t n = std::min<std::size_t>(bytesToRead, d->rx.size());
    std::copy_n(d->rx.begin(), n, static_cast<std::uint8_t*>(buffer));
    d->rx.erase(d->rx.begin(), d->rx.begin() + static_cast<std::ptrdiff_t>(n));
    *bytesReturned = static_cast<FT_DWORD>(n);
    return FT_OK;
}

FT_STATUS D2XX_CALL FT_Write(FT_HANDLE handle, void* buffer, FT_DWORD bytesToWrite, FT_DWORD* bytesWritten) {
    Device* d = lookup(handle);
    if (d == nullptr) {
        return FT_INVALID_HANDLE;
    }
    if (bytesWritten == nullptr || (buffer == nullptr && bytesToWrite > 0)) {
        return FT_INVALID_PARAMETER;
    }
    *bytesWritten = 0;
    // libusb takes 0, the value before any FT_SetTimeouts, as no limit. The cap keeps a larger
    // value, such as 0xFFFFFFFF, from turning negative in the int.
    d->ctx->usb_write_timeout = static_cast<int>(std::min<std::uint32_t>(d->writeTimeoutMs, 0x7FFFFFFF));
    std::size_t done = 0;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    while (done < bytesToWrite) {
        // Pieces of at most 1 MiB fit libftdi's int length and let a failure report what went
        // before: if the third piece of 2.5 MiB fails, *bytesWritten is 2097152.
        const int piece = static_cast<int>(std::min<std::size_t>(bytesToWrite - done, 1u << 20));
        const int n = ftdi_write_data(d->ctx, bytes + done, piece);
        if (n < 0) {
            // libftdi reports a failed bulk write alike whatever the cause, a time-out too, and
            // without the bytes of its last packets; those of the pieces before went out.
            *bytesWritten = static_cast<FT_DWORD>(done);
            return FT_IO_ERROR;
        }
        done += static_cast<std::size_t>(n);
        // A short write ends the loop without an error; the caller sees it in *bytesWritten.
        if (n < piece) {
            break;
        }
    }
    *bytesWritten = static_cast<FT_DWORD>(done);
    return FT_OK;
}

FT_STATUS D2XX_CALL FT_Purge(FT_HANDLE handle, FT_ULONG mask) {
    Device* d = lookup(handle);
    if (d == nullptr) {
        return FT_INVALID_HANDLE;
    }
    if ((mask & FT_PURGE_RX) != 0) {
        // rx is emptied even if the flush then fails; otherwise a later read would hand out bytes
        // from before the purge. A failed RX flush returns before the TX part.
        d->rx.clear();
        if (ftdi_tciflush(d->ctx) < 0) {
            return FT_IO_ERROR;
        }
    }
    if ((mask & FT_PURGE_TX) != 0 && ftdi_tcoflush(d->ctx) < 0) {
        return FT_IO_ERROR;
    }
    return FT_OK;
}

FT_STATUS D2XX_CALL FT_SetTimeouts(FT_HANDLE handle, FT_ULONG readTimeoutMs, FT_ULONG writeTimeoutMs) {
    Device* d = lookup(handle);
    if (d == nullptr) {
        return FT_INVALID_HANDLE;
    }
    d->readTimeoutMs = readTimeoutMs;
    d->writeTimeoutMs = writeTimeoutMs;
    return FT_OK;
}

FT_STATUS D2XX_CALL FT_GetQueueStatus(FT_HANDLE handle, FT_DWORD* rxBytes) {
    Device* d = lookup(handle);
    if (d == nullptr) {
        return FT_INVALID_HANDLE;
    }
    if (rxBytes == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    // One short poll, then everything in rx counts, bytes left by earlier polls included. Nothing
    // is consumed, so FT_Read can take that many without polling.
    if (!poll(*d, kPollTimeoutMs)) {
        return FT_IO_ERROR;
    }
    *rxBytes = static_cast<FT_DWORD>(d->rx.size());
    return FT_OK;
}

FT_STATUS D2XX_CALL FT_SetLatencyTimer(FT_HANDLE handle, FT_UCHAR latencyMs) {
    Device* d = lookup(handle);
    if (d == nullptr) {
        return FT_INVALID_HANDLE;
    }
    return ftdi_set_latency_timer(d->ctx, latencyMs) < 0 ? FT_IO_ERROR : FT_OK;
}

FT_STATUS D2XX_CALL FT_SetBitMode(FT_HANDLE handle, FT_UCHAR mask, FT_UCHAR mode) {
    Device* d = lookup(handle);
    if (d == nullptr) {
        return FT_INVALID_HANDLE;
    }
    return ftdi_set_bitmode(d->ctx, mask, mode) < 0 ? FT_IO_ERROR : FT_OK;
}

// Gives the levels on the pins at this moment, not the mode last set with FT_SetBitMode.
FT_STATUS D2XX_CALL FT_GetBitMode(FT_HANDLE handle, FT_UCHAR* mode) {
    Device* d = lookup(handle);
    if (d == nullptr) {
        return FT_INVALID_HANDLE;
    }
    if (mode == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    return ftdi_read_pins(d->ctx, mode) < 0 ? FT_IO_ERROR : FT_OK;
}

// Answers from what openMatching stored, without USB traffic. Each output may be null; the text
// buffers need room for FT_SERIAL_NUMBER_SIZE and FT_DESCRIPTION_SIZE bytes.
FT_STATUS D2XX_CALL FT_GetDeviceInfo(FT_HANDLE handle, FT_ULONG* type, FT_DWORD* id, char* serialNumber,
                                     char* description, void* /*reserved*/) {
    Device* d = lookup(handle);
    if (d == nullptr) {
        return FT_INVALID_HANDLE;
    }
    if (type != nullptr) {
        *type = d->type;
    }
    if (id != nullptr) {
        *id = d->id;
    }
    copyText(serialNumber, FT_SERIAL_NUMBER_SIZE, d->serial);
    copyText(description, FT_DESCRIPTION_SIZE, d->description);
    return FT_OK;
}

FT_STATUS D2XX_CALL FT_GetDriverVersion(FT_HANDLE handle, FT_DWORD* version) {
    if (lookup(handle) == nullptr) {
        return FT_INVALID_HANDLE;
    }
    if (version == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    // The kernel side is libusb's; the version reported is that of libftdi.
    *version = libftdiVersionWord();
    return FT_OK;
}

FT_STATUS D2XX_CALL FT_ResetDevice(FT_HANDLE handle) {
    Device* d = lookup(handle);
    if (d == nullptr) {
        return FT_INVALID_HANDLE;
    }
    // Bytes fetched before the reset are dropped, even when the reset then fails.
    d->rx.clear();
    return ftdi_usb_reset(d->ctx) < 0 ? FT_IO_ERROR : FT_OK;
}

FT_STATUS D2XX_CALL FT_SetUSBParameters(FT_HANDLE handle, FT_ULONG inTransferSize, FT_ULONG outTransferSize) {
    Device* d = lookup(handle);
    if (d == nullptr) {
        return FT_INVALID_HANDLE;
    }
    // 0 leaves that direction's size as it is. The read size is set first and stays changed if the
    // write size is refused.
    if (inTransferSize > 0 && ftdi_read_data_set_chunksize(d->ctx, inTransferSize) < 0) {
        return FT_IO_ERROR;
    }
    if (outTransferSize > 0 && ftdi_write_data_set_chunksize(d->ctx, outTransferSize) < 0) {
        return FT_IO_ERROR;
    }
    return FT_OK;
}

FT_STATUS D2XX_CALL FT_SetBaudRate(FT_HANDLE handle, FT_ULONG baudRate) {
    Device* d = lookup(handle);
    if (d == nullptr) {
        return FT_INVALID_HANDLE;
    }
    // The upper bound keeps the int cast positive; a rate libftdi refuses gives the same status.
    if (baudRate == 0 || baudRate > 0x7FFFFFFF) {
        return FT_INVALID_BAUD_RATE;
    }
    return ftdi_set_baudrate(d->ctx, static_cast<int>(baudRate)) < 0 ? FT_INVALID_BAUD_RATE : FT_OK;
}

FT_STATUS D2XX_CALL FT_SetDataCharacteristics(FT_HANDLE handle, FT_UCHAR wordLength, FT_UCHAR stopBits,
                                              FT_UCHAR parity) {
    Device* d = lookup(handle);
    if (d == nullptr) {
        return FT_INVALID_HANDLE;
    }
    // D2XX values: word length 7 or 8; stop bits 0 (one) or 2 (two); parity 0 none, 1 odd,
    // 2 even, 3 mark, 4 space (libftdi's order).
    if ((wordLength != 7 && wordLength != 8) || (stopBits != 0 && stopBits != 2) || parity > 4) {
        return FT_INVALID_PARAMETER;
    }
    // Word length 7, stop bits 2 and parity 2 become BITS_7, STOP_BIT_2 and even parity. The
    // parity cast relies on values above 4 having been turned away.
    const int r = ftdi_set_line_property(d->ctx, wordLength == 7 ? BITS_7 : BITS_8,
                                         stopBits == 0 ? STOP_BIT_1 : STOP_BIT_2,
                                         static_cast<ftdi_parity_type>(parity));
    return r < 0 ? FT_IO_ERROR : FT_OK;
}

FT_STATUS D2XX_CALL FT_SetFlowControl(FT_HANDLE handle, FT_USHORT flowControl, FT_UCHAR xon, FT_UCHAR xoff) {
    Device* d = lookup(handle);
    if (d == nullptr) {
        return FT_INVALID_HANDLE;
    }
    // The D2XX flow-control words are the bridge's own request values.
    int r = 0;
    // xon and xoff matter only in this mode. The word is compared whole, so a combination of modes
    // is refused before it reaches the bridge.
    if (flowControl == SIO_XON_XOFF_HS) {
        r = ftdi_setflowctrl_xonxoff(d->ctx, xon, xoff);
    } else if (flowControl == SIO_DISABLE_FLOW_CTRL || flowControl == SIO_RTS_CTS_HS ||
               flowControl == SIO_DTR_DSR_HS) {
        r = ftdi_setflowctrl(d->ctx, flowControl);
    } else {
        return FT_INVALID_PARAMETER;
    }
    return r < 0 ? FT_IO_ERROR : FT_OK;
}

FT_STATUS D2XX_CALL FT_SetChars(FT_HANDLE handle, FT_UCHAR eventChar, FT_UCHAR eventCharEnabled,
                                FT_UCHAR errorChar, FT_UCHAR errorCharEnabled) {
    Device* d = lookup(handle);
    if (d == nullptr) {
        return FT_INVALID_HANDLE;
    }
    // If the event character fails, the error character is not sent; if only the second fails, the
    // first stays set.
    if (ftdi_set_event_char(d->ctx, eventChar, eventCharEnabled) < 0 ||
        ftdi_set_error_char(d->ctx, errorChar, errorCharEnabled) < 0) {
        return FT_IO_ERROR;
    }
    return FT_OK;
}

FT_STATUS D2XX_CALL FT_GetModemStatus(FT_HANDLE handle, FT_ULONG* modemStatus) {
    Device* d = lookup(handle);
    if (d == nullptr) {
        return FT_INVALID_HANDLE;
    }
    if (modemStatus == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    unsigned short status = 0;
    // libftdi puts the modem lines in the low byte and the line status in the high byte.
    if (ftdi_poll_modem_status(d->ctx, &status) < 0) {
        return FT_IO_ERROR;
    }
    *modemStatus = status;
    return FT_OK;
}

FT_STATUS D2XX_CALL FT_SetRts(FT_HANDLE handle) {
    Device* d = lookup(handle);
    if (d == nullptr) {
        return FT_INVALID_HANDLE;
    }
    return ftdi_setrts(d->ctx, 1) < 0 ? FT_IO_ERROR : FT_OK;
}

FT_STATUS D2XX_CALL FT_ClrRts(FT_HANDLE handle) {
    Device* d = lookup(handle);
    if (d == nullptr) {
        return FT_INVALID_HANDLE;
    }
    return ftdi_setrts(d->ctx, 0) < 0 ? FT_IO_ERROR : FT_OK;
}

FT_STATUS D2XX_CALL FT_GetStatus(FT_HANDLE handle, FT_DWORD* rxBytes, FT_DWORD* txBytes,
                                 FT_DWORD* eventStatus) {
    Device* d = lookup(handle);
    if (d == nullptr) {
        return FT_INVALID_HANDLE;
    }
    if (rxBytes == nullptr || txBytes == nullptr || eventStatus == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    if (!poll(*d, kPollTimeoutMs)) {
        return FT_IO_ERROR;
    }
    *rxBytes = static_cast<FT_DWORD>(d->rx.size());
    *txBytes = 0;  // writes complete before FT_Write returns
    *eventStatus = 0;
    return FT_OK;
}

FT_STATUS D2XX_CALL FT_GetLibraryVersion(FT_DWORD* version) {
    if (version == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    *version = libftdiVersionWord();
    return FT_OK;
}

}  // extern "C"
