/*
 * Turns register, block and sensor accesses into SPI bursts and the chip's answers into NL codes.
 * ePortSetup has to open the port first, since it stores the data commands that burst looks up.
 * Requests without an answer go straight through burst; the others use duplexTransfer, which also
 * reads the reply. Single register accesses then poll the status until the chip leaves busy. The
 * transfers share resyncDue_: a failed one sets it, and the next burst restarts the engine before
 * it sends anything.
 */
#include "library/nl_1sl/nl_spi.h"

#include <cstdio>

#include "library/nl_1sl/nl_spi_frame.h"
#include "library/nl_1sl/nl_timer.h"

namespace {

constexpr std::uint8_t kWriteOnlyCommand = 0x11;  // bytes out, MSB first, falling edge
constexpr std::uint8_t kDuplexCommand = 0x31;     // bytes out on the falling, in on the rising edge
constexpr std::uint8_t kPinValues = 0x58;         // chip select (bit 3) high
constexpr std::uint8_t kPinDirections = 0xFB;     // all outputs but the data input (bit 2)
constexpr std::uint8_t kMpsseMode = 2;
constexpr std::uint8_t kSetClockDivisor = 0x86;
constexpr std::uint32_t kMinimumTimeoutMs = 8000;
// Numbers of the configuration words in which ePortSetup stores the two data commands; burst must
// look them up under the same numbers.
constexpr std::uint32_t kWriteOnlyWord = 0;
constexpr std::uint32_t kDuplexWord = 1;
constexpr std::uint32_t kMaxField = 32;
// Largest SPI transfer: the length field carries one byte of (length - 1).
constexpr std::uint32_t kMaxTransfer = 256;
// Where the answers of the full-duplex accesses sit.
constexpr std::uint32_t kStatusByte = 1;
constexpr std::uint32_t kDataByte = 2;
constexpr std::uint32_t kBlockValues = 3;
constexpr std::uint32_t kSensorBytes = 1;

}  // namespace

// Works in 64 bits so that 64 × (divisor + 1) cannot wrap. Divisor 76 gives k = 443 and t = 7974,
// raised to 8000; divisor 77 gives k = 448 and t = 8064, the first above the floor.
std::uint32_t NLSpi::portTimeoutMs(std::uint32_t divisor) {
    // k = trunc(32 × p + 32.5) with p = 2(d + 1)/12 µs, in integers; m = 15k; T = m × 1.2 = 18k.
    const std::uint64_t k = (std::uint64_t{64} * (std::uint64_t{divisor} + 1) + 390) / 12;
    const std::uint64_t t = 18 * k;
    return t < kMinimumTimeoutMs ? kMinimumTimeoutMs : static_cast<std::uint32_t>(t);
}

NL_ErrorEnum NLSpi::ePortSetup(bool open, std::uint32_t divisor) {
    if (!open) {
        if (close() != 0) {
            return eNL_SPI_COMM_FAILED;
        }
        portOpen_ = false;
        return eNL_OK;
    }
    // The divisor asked for is the one in force from now on, also when programming it fails: a
    // restart of the engine after a failed transfer programs it (and its time-outs) again.
    divisor_ = divisor;
    const std::uint32_t timeout = portTimeoutMs(divisor);
    const auto low = static_cast<std::uint8_t>(divisor & 0xFF);
    const auto high = static_cast<std::uint8_t>((divisor >> 8) & 0xFF);
    if (!portOpen_) {
        if (FTClass::open(kDescription) != 0) {
            return eNL_INTERFACE_NOT_FOUND;
        }
        setConfigWord(2, kPinValues);
        setConfigWord(3, kPinDirections);
        setConfigWord(0, kWriteOnlyCommand);
        setConfigWord(1, kDuplexCommand);
        // The start takes the divisor from words 6 and 7, so they are stored before it: 0x1234
        // puts 0x12 in word 7 and 0x34 in word 6.
        setConfigWord(7, high);
        setConfigWord(6, low);
        setConfigWord(8, timeout);
        if (mpsseStart(kMpsseMode) != 0) {
            return eNL_USB_ERROR;
        }
        portOpen_ = true;
        resyncDue_ = false;
        return eNL_OK;
    }
    // The restart still clocks with the divisor of the first open (words 6 and 7) until the
    // clock command follows.
    setConfigWord(8, timeout);
    if (mpsseStart(kMpsseMode) != 0) {
        resyncDue_ = true;
        return eNL_USB_ERROR;
    }
    queue(kSetClockDivisor);
    queue(low);
    queue(high);
    // The purge drops answer bytes left by an earlier transfer, which the next read would
    // otherwise take for its own.
    if (!send() || !purgeReceive()) {
        resyncDue_ = true;
        return eNL_SPI_COMM_FAILED;
    }
    resyncDue_ = false;
    return eNL_OK;
}

void NLSpi::vDriverVersionText(char* text, std::size_t capacity) const {
    std::uint32_t v = 0;
    getConfigWord(9, &v);
    // The fields are printed as hex digits, not converted to decimal: word 0x00021228 gives
    // 2.12.28.
    std::snprintf(text, capacity, "%x.%x.%x", (v >> 16) & 0xFu, (v >> 8) & 0xFFu, v & 0xFFu);
}

// The lowest set bit among those tested wins, so 0x03 is success and 0x06 is busy. Bits 4 to 6 are
// not looked at: 0x70 gives success like 0x00.
NL_ErrorEnum NLSpi::eDecodeStatus(std::uint8_t status) {
    if ((status & 0x01) != 0) {
        return eNL_OK;
    }
    if ((status & 0x02) != 0) {
        return eNL_SLAVE_BUSY;
    }
    if ((status & 0x04) != 0) {
        return eNL_DATA_REQUEST_FAILED;
    }
    if ((status & 0x08) != 0) {
        return eNL_ADDRESS_REFUSED;
    }
    if ((status & 0x80) != 0) {
        return eNL_SENSOR_DATA_INVALID;
    }
    return eNL_OK;
}

// Success clears resyncDue_ inside ePortSetup. With the port closed this fails rather than opening
// it.
bool NLSpi::resynchronise() {
    return portOpen_ && ePortSetup(true, divisor_) == eNL_OK;
}

// queueBytes must queue exactly `length` bytes, at least one: the engine takes that many as data,
// so a shortfall would swallow the chip select command that follows.
template <class QueueBytes>
bool NLSpi::burst(bool duplex, std::uint32_t length, QueueBytes&& queueBytes) {
    if (resyncDue_ && !resynchronise()) {
        return false;
    }
    std::uint32_t command = 0;
    getConfigWord(duplex ? kDuplexWord : kWriteOnlyWord, &command);
    try {
        chipSelect(false, false);
        queue(static_cast<std::uint8_t>(command));
        // The count goes out as length - 1, low byte first: 3 bytes send 2 and 0, 256 bytes send
        // 0xFF and 0.
        queue(static_cast<std::uint8_t>((length - 1) & 0xFF));
        queue(0);
        queueBytes();
        chipSelect(true, false);
        resyncDue_ = !send();
    } catch (...) {
        // Cut short (the PC out of memory): half a burst is never sent, and what reached the
        // bridge is unknown, so the next burst sets the port up again first.
        abandonQueued();
        resyncDue_ = true;
        throw;
    }
    return !resyncDue_;
}

// The buffer serves both ways: the answer overwrites the bytes sent, answer byte i having come in
// while byte i went out. A failed send leaves it unchanged.
bool NLSpi::duplexTransfer(std::uint8_t* bytes, std::uint32_t length) {
    const bool sent = burst(true, length, [&] {
        for (std::uint32_t i = 0; i < length; ++i) {
            queue(bytes[i]);
        }
    });
    if (!sent) {
        return false;
    }
    // Set before read() so that the mark also stands if read() throws.
    resyncDue_ = true;  // until the answer has been read whole
    resyncDue_ = read(bytes, length) != 0;
    return !resyncDue_;
}

bool NLSpi::bReadRequest(std::uint8_t address) {
    return burst(false, 2, [&] {
        queue(kReadRequest);
        queue(address);
    });
}

bool NLSpi::bRegisterWrite(std::uint8_t address, std::uint8_t value) {
    return burst(false, 3, [&] {
        queue(kRegisterWrite);
        queue(address);
        queue(value);
    });
}

// The first answer byte comes in while the opcode goes out and is skipped; the two zeros only
// clock in status and data. On failure neither output is written.
bool NLSpi::bStatusAndData(std::uint8_t* status, std::uint8_t* data) {
    std::uint8_t bytes[3] = {kStatusAndData, 0, 0};
    if (!duplexTransfer(bytes, sizeof bytes)) {
        return false;
    }
    *status = bytes[kStatusByte];
    *data = bytes[kDataByte];
    return true;
}

bool NLSpi::bActivateDataChannels(std::uint8_t mask) {
    return burst(false, 2, [&] {
        queue(kActivateChannels);
        queue(mask);
    });
}

NL_ErrorEnum NLSpi::eStatusCheck() {
    std::uint8_t status = 0;
    std::uint8_t data = 0;
    if (!bStatusAndData(&status, &data)) {
        return eNL_USB_ERROR;
    }
    return eDecodeStatus(status);
}

// With n = 2, five bytes are clocked and the values come from bytes 3 and 4. The limit of 253
// makes the largest transfer 253 + 3 = 256, the size of the buffer.
NL_ErrorEnum NLSpi::eBlockRead(std::uint8_t address, std::uint32_t n, std::uint32_t* values) {
    if (n > kMaxBlockRead) {
        return eNL_INVALID_VALUE;
    }
    std::array<std::uint8_t, kMaxTransfer> bytes{};
    bytes[0] = kBlockRead;
    bytes[1] = address;
    if (!duplexTransfer(bytes.data(), n + kBlockValues)) {
        return eNL_USB_ERROR;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        values[i] = bytes[kBlockValues + i];
    }
    return eNL_OK;
}

NL_ErrorEnum NLSpi::eBlockWrite(std::uint8_t address, std::uint32_t n, const std::uint32_t* values) {
    if (n > kMaxBlockWrite) {
        return eNL_INVALID_VALUE;
    }
    // The 2 counts opcode and address. Success means only that the bytes were sent; the chip's
    // verdict needs a status check.
    const bool sent = burst(false, n + 2, [&] {
        queue(kBlockWrite);
        queue(address);
        for (std::uint32_t i = 0; i < n; ++i) {
            queue(static_cast<std::uint8_t>(values[i] & 0xFF));
        }
    });
    return sent ? eNL_OK : eNL_USB_ERROR;
}

NL_ErrorEnum NLSpi::eReadBlockChecked(std::uint8_t address, std::uint32_t n, std::uint32_t* values) {
    if (const NL_ErrorEnum r = eBlockRead(address, n, values); r != eNL_OK) {
        return r;
    }
    return eStatusCheck();
}

NL_ErrorEnum NLSpi::eWriteBlockChecked(std::uint8_t address, std::uint32_t n, const std::uint32_t* values) {
    if (const NL_ErrorEnum r = eBlockWrite(address, n, values); r != eNL_OK) {
        return r;
    }
    return eStatusCheck();
}

// The lambda leaves the outcome in code, so pollUntil's result is not needed: when time runs out,
// code still holds eNL_SLAVE_BUSY from the last exchange. The starting eNL_OK is never returned,
// because one exchange is made before the timer is tested.
NL_ErrorEnum NLSpi::pollStatus(std::uint8_t* data) {
    NL_ErrorEnum code = eNL_OK;
    pollUntil(kStatusPollMs, [&] {
        std::uint8_t status = 0;
        if (!bStatusAndData(&status, data)) {
            code = eNL_USB_ERROR;
            return true;
        }
        code = eDecodeStatus(status);
        return code != eNL_SLAVE_BUSY;
    });
    return code;
}

NL_ErrorEnum NLSpi::eReadRegister(std::uint8_t address, std::uint32_t* value) {
    if (!bReadRequest(address)) {
        return eNL_USB_ERROR;
    }
    std::uint8_t data = 0;
    const NL_ErrorEnum code = pollStatus(&data);
    if (code != eNL_USB_ERROR) {
        *value = data;  // also when the chip reported a failure
    }
    return code;
}

NL_ErrorEnum NLSpi::eWriteRegister(std::uint8_t address, std::uint32_t value) {
    if (!bRegisterWrite(address, static_cast<std::uint8_t>(value & 0xFF))) {
        return eNL_USB_ERROR;
    }
    std::uint8_t data = 0;
    return pollStatus(&data);
}

NL_ErrorEnum NLSpi::eReadRegisterRange(std::uint8_t first, std::uint32_t* values, std::uint32_t* count) {
    // The sum is taken in 64 bits: in 32 bits, first = 255 with a count of 0xFFFFFFFF would wrap
    // to 254 and pass. first = 250 allows 6 registers.
    if (first + std::uint64_t{*count} > kAddresses) {
        *count = 0;
        return eNL_INVALID_ADDRESS;
    }
    for (std::uint32_t k = 0; k < *count; ++k) {
        // A register the chip refused to deliver is not read: its entry keeps what it held.
        std::uint32_t value = 0;
        const NL_ErrorEnum code = eReadRegister(static_cast<std::uint8_t>(first + k), &value);
        if (code != eNL_OK) {
            *count = k;
            return code;
        }
        values[k] = value;
    }
    return eNL_OK;
}

NL_ErrorEnum NLSpi::eWriteRegisterRange(std::uint8_t first, std::uint32_t* count,
                                        const std::uint32_t* values) {
    if (first + std::uint64_t{*count} > kAddresses) {
        *count = 0;  // nothing written
        return eNL_INVALID_ADDRESS;
    }
    for (std::uint32_t k = 0; k < *count; ++k) {
        const NL_ErrorEnum code = eWriteRegister(static_cast<std::uint8_t>(first + k), values[k]);
        // The registers before k were confirmed by their status. Register k may have been written
        // too, since its status is asked for only after the write went out.
        if (code != eNL_OK) {
            *count = k;
            return code;
        }
    }
    return eNL_OK;
}

NL_ErrorEnum NLSpi::eReadSensor(const SpiFrameDefinition& definition,
                                std::array<std::uint32_t, kSensorWords>& record) {
    // The record's words are 32 bits wide.
    if (definition.multiturnLength > kMaxField || definition.singleturnLength > kMaxField) {
        return eNL_INVALID_VALUE;
    }
    const std::uint32_t n = definition.byteCount();
    // Leaves one byte of the buffer for the opcode. Layouts from the SpiFrameDefinition
    // constructors stay far below: at most 32 + 32 + 6 + 16 + 2 = 88 bits, 11 bytes.
    if (n > kMaxSensorBytes) {
        return eNL_INVALID_VALUE;
    }
    std::array<std::uint8_t, kMaxTransfer> bytes{};
    bytes[0] = kSensorData;
    if (!duplexTransfer(bytes.data(), n + kSensorBytes)) {
        return eNL_USB_ERROR;
    }
    const SpiSensorFrame frame(definition, bytes.data() + kSensorBytes, n);
    if (!frame.bCrcCheck()) {
        return eNL_SPI_COMM_FAILED;
    }
    // f doubles as the Field number, so the order of that enum fixes the order of the record's
    // words.
    for (std::size_t f = 0; f < kSensorWords; ++f) {
        record[f] = frame.ulField(static_cast<SpiSensorFrame::Field>(f));
    }
    return eNL_OK;
}
