/*
 * Turns level changes and reads of a single bridge pin into MPSSE commands that cover a whole data
 * byte. The levels, directions and last inputs live in the engine's port bytes, so a command for
 * one pin resends its neighbours as stored there. Level changes go straight to the driver, into
 * the engine's queue or into a caller's buffer, and a changed direction waits in memory for the
 * next such command. A read refreshes both input bytes, and later queries answer from them.
 */
#include "interface/usb/ftdi/ftdi_mpsse_pin.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "common/communication_exceptions.h"

namespace usb {

namespace {
constexpr unsigned char kSetLow = 0x80;
constexpr unsigned char kReadLow = 0x81;
constexpr unsigned char kSetHigh = 0x82;
constexpr unsigned char kReadHigh = 0x83;
constexpr unsigned char kSendImmediate = 0x87;

void setBit(unsigned char& byte, unsigned char mask, bool level) {
    byte = static_cast<unsigned char>(level ? (byte | mask) : (byte & ~mask));
}
}  // namespace

FtdiMPSSEPin::FtdiMPSSEPin(FtdiMPSSE& engine, int pinNr) : engine_(engine), pinNr_(pinNr) {
    if (pinNr < 0 || pinNr > 12) {
        throw std::invalid_argument("Invalid pinNr");
    }
}

// Although const, this changes the engine's value byte. Pin 10, for example, has mask 0x04 in the
// high byte, and the other bits go out as last stored.
std::array<unsigned char, 3> FtdiMPSSEPin::halfCommand(bool level) const {
    auto& ports = engine_.ports();
    if (high()) {
        setBit(ports.highByteValue, mask(), level);
        return {kSetHigh, ports.highByteValue, ports.highByteDirection};
    }
    setBit(ports.lowByteValue, mask(), level);
    return {kSetLow, ports.lowByteValue, ports.lowByteDirection};
}

void FtdiMPSSEPin::set(bool level) {
    const std::array<unsigned char, 3> half = halfCommand(level);
    const unsigned char command[4] = {half[0], half[1], half[2], kSendImmediate};
    std::uint32_t written = 0;
    const Ftdi::Status status = engine_.ftdi().write(command, 4, &written);
    if (status != FT_OK || written < 4) {
        throw exception::CommunicationFailed();
    }
}

void FtdiMPSSEPin::set_buffered(bool level) {
    const std::array<unsigned char, 3> command = halfCommand(level);
    engine_.writeToBuffer(command.data(), static_cast<unsigned>(command.size()), 0, true);
}

// Works on the value and direction bytes passed in, so a caller can build a long stream itself.
// The value byte changes even when bufferSize below 3 cuts the command short; the return value is
// the number of bytes copied.
unsigned FtdiMPSSEPin::writeSetCommand(unsigned char* buffer, unsigned bufferSize, bool level,
                                       unsigned char* lowValue, unsigned char* highValue,
                                       const unsigned char* lowDirection,
                                       const unsigned char* highDirection) const {
    unsigned char command[3];
    if (high()) {
        setBit(*highValue, mask(), level);
        command[0] = kSetHigh;
        command[1] = *highValue;
        command[2] = *highDirection;
    } else {
        setBit(*lowValue, mask(), level);
        command[0] = kSetLow;
        command[1] = *lowValue;
        command[2] = *lowDirection;
    }
    const unsigned n = std::min(bufferSize, 3u);
    std::copy_n(command, n, buffer);
    return n;
}

void FtdiMPSSEPin::configAsOutput(bool output) {
    auto& ports = engine_.ports();
    setBit(high() ? ports.highByteDirection : ports.lowByteDirection, mask(), output);
}

bool FtdiMPSSEPin::isOutput() const {
    const auto& ports = engine_.ports();
    return ((high() ? ports.highByteDirection : ports.lowByteDirection) & mask()) != 0;
}

bool FtdiMPSSEPin::read() {
    const unsigned char command[] = {kReadLow, kReadHigh, kSendImmediate};
    // Must exist before the first driver call: if anything below throws, its destructor restores
    // the port bytes and drops queued commands and late answers.
    const FtdiMPSSE::Exchange exchange(engine_);
    std::uint32_t written = 0;
    Ftdi::Status status = engine_.ftdi().write(command, 3, &written);
    if (status != FT_OK || written < 3) {
        throw exception::CommunicationFailed();
    }
    std::uint32_t waiting = 0;
    // Only the status matters here; readNextResponse does the waiting.
    status = engine_.ftdi().getQueueStatus(&waiting);
    if (status != FT_OK) {
        throw exception::CommunicationFailed();
    }
    const std::vector<unsigned char> answer = engine_.readNextResponse(2);
    // readNextResponse returns exactly two bytes or throws, and they arrive in command order, low
    // byte first.
    engine_.ports().lowByteInput = answer[0];
    engine_.ports().highByteInput = answer[1];
    return get();
}

bool FtdiMPSSEPin::get() const {
    const auto& ports = engine_.ports();
    return ((high() ? ports.highByteInput : ports.lowByteInput) & mask()) != 0;
}

}  // namespace usb
