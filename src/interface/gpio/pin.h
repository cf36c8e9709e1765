// General-purpose pins as the core sees them: outputs, inputs and configurable pins.
// The interfaces hold no data and are never destroyed through their own type (protected
// destructors); pin objects are destroyed through their concrete type.
#pragma once

namespace gpio {

class OutputPin {
public:
    /// Drives the pin to the level at once.
    virtual void set(bool level) = 0;
    /// Queues the change so that it goes out with the next batch of bus commands, in order.
    virtual void set_buffered(bool level) = 0;
    /// Writes the command that sets the pin to the level into the caller's buffer (never more
    /// than `bufferSize` bytes) and updates the caller's copy of the pin port's value byte from
    /// the caller's direction bytes. Returns the number of bytes written.
    virtual unsigned writeSetCommand(unsigned char* buffer, unsigned bufferSize, bool level,
                                     unsigned char* lowPortValue, unsigned char* highPortValue,
                                     const unsigned char* lowPortDirection,
                                     const unsigned char* highPortDirection) const = 0;

protected:
    OutputPin() = default;
    OutputPin(const OutputPin&) = default;
    OutputPin& operator=(const OutputPin&) = default;
    ~OutputPin() = default;
};

class InputPin {
public:
    /// The level as last read, without bus traffic.
    virtual bool get() const = 0;
    /// Reads the level from the device and returns it.
    virtual bool read() = 0;
    /// The same as `get`.
    virtual operator bool() const = 0;

protected:
    InputPin() = default;
    InputPin(const InputPin&) = default;
    InputPin& operator=(const InputPin&) = default;
    ~InputPin() = default;
};

class Pin : public OutputPin, public InputPin {
public:
    /// true makes the pin an output, false an input; takes effect with the next command for the
    /// pin's port.
    virtual void configAsOutput(bool output) = 0;
    virtual bool isOutput() const = 0;

protected:
    Pin() = default;
    Pin(const Pin&) = default;
    Pin& operator=(const Pin&) = default;
    ~Pin() = default;
};

}  // namespace gpio
