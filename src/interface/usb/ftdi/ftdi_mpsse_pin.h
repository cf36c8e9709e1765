// One general-purpose pin of the bridge: pins 0 to 7 are bits 0 to 7 of the low data byte,
// pins 8 to 12 bits 0 to 4 of the high data byte. All levels and directions live in the
// engine, so several pin objects for one number see the same state.
#pragma once

#include <array>

#include "interface/gpio/pin.h"
#include "interface/usb/ftdi/ftdi_mpsse.h"

namespace usb {

class FtdiMPSSEPin : public gpio::Pin {
public:
    /// A pin number outside 0 to 12 throws std::invalid_argument "Invalid pinNr".
    FtdiMPSSEPin(FtdiMPSSE& engine, int pinNr);
    FtdiMPSSEPin(const FtdiMPSSEPin&) = default;
    FtdiMPSSEPin& operator=(const FtdiMPSSEPin&) = delete;

    /// Sends the pin's half (with a send-immediate) at once, past the queue.
    void set(bool level) override;
    /// Queues the pin's half; it goes out with the next flush.
    void set_buffered(bool level) override;
    unsigned writeSetCommand(unsigned char* buffer, unsigned bufferSize, bool level, unsigned char* lowValue,
                             unsigned char* highValue, const unsigned char* lowDirection,
                             const unsigned char* highDirection) const override;
    /// Takes effect with the next command for the pin's half.
    void configAsOutput(bool output) override;
    bool isOutput() const override;
    virtual ~FtdiMPSSEPin() = default;
    /// Reads both input bytes from the bridge and returns the pin's level.
    bool read() override;
    bool get() const override;
    operator bool() const override { return get(); }

    int pinNumber() const { return pinNr_; }

private:
    bool high() const { return pinNr_ >= 8; }
    unsigned char mask() const { return static_cast<unsigned char>(1u << (pinNr_ % 8)); }
    /// Sets the level in the engine's value byte and returns the command for the pin's half.
    std::array<unsigned char, 3> halfCommand(bool level) const;

    FtdiMPSSE& engine_;
    int pinNr_;
};

}  // namespace usb
