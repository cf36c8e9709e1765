// What a simulated GX HID adapter reaches behind one of its channels: a GX chip's register words
// and the readings the adapter's measurement commands return.
#pragma once

#include <cstdint>
#include <memory>

namespace sim::hid {

/// The two 32-bit words a measurement or register-read reply carries.
struct Reading {
    std::uint32_t status = 0;
    std::uint32_t data = 0;
};

/// The values of the signed-values command: three signed (14, 14 and 8 bits wide on the wire)
/// and one unsigned (6 bits); the adapter keeps the low bits of each.
struct SignedValues {
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    std::int32_t value3 = 0;
    std::uint32_t value4 = 0;
};

/// A sensor behind an adapter channel. Every call is made under the simulated library's lock,
/// so an implementation needs no lock of its own for calls coming through the adapter.
class Sensor {
public:
    virtual ~Sensor() = default;

    /// Register-word read (command 25): the word in data bits 16..31.
    virtual Reading readWord(std::uint16_t address) = 0;
    /// Register-word write (command 26).
    virtual void writeWord(std::uint16_t address, std::uint16_t value) = 0;
    /// Position (command 20): status word and position.
    virtual Reading position() = 0;
    /// Remembers the current position for capturedPosition (the adapter's start command).
    virtual void capture() = 0;
    /// Captured position (command 22).
    virtual Reading capturedPosition() = 0;
    /// Normalised angle (command 23).
    virtual Reading normalizedAngle() = 0;
    /// Signed values (command 24).
    virtual SignedValues signedValues() = 0;
};

/// Puts a sensor behind a channel of an adapter (replacing what was there). False for an
/// unknown adapter, a channel outside its channels or a null sensor.
bool attachSensor(int adapter, int channel, std::shared_ptr<Sensor> sensor);
/// The sensor behind a channel, or null.
std::shared_ptr<Sensor> sensorAt(int adapter, int channel);

}  // namespace sim::hid
