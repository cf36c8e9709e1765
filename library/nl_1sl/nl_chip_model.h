// The NL chip as the multiturn procedures see it: parameter writes and reads and sensor reads of
// one chip (nl::Chip), and two views on it, the sensor-frame settings (nl::Sensor) and the ADI
// settings of the external multiturn interface (nl::Adi). Failures are nl::Exception: a code of
// NL_ErrorEnum and a text.
//
// Parameters are addressed by their NL parameter number and carried as 64-bit values.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "library/common/held_settings.h"

class Handle;

namespace nl {

/// A failure of the chip model: an NL result code and a text (may be empty).
class Exception : public std::exception {
public:
    Exception(int code, std::string message) : code_(code), message_(std::move(message)) {}
    int code() const { return code_; }
    const std::string& message() const { return message_; }

private:
    int code_;
    std::string message_;
};

/// The five words of one sensor read: multiturn field, single-turn field, error bit, warning
/// bit, additional field.
struct SensorData {
    std::uint32_t multiTurn = 0;
    std::uint32_t singleTurn = 0;
    std::uint32_t error = 0;
    std::uint32_t warning = 0;
    std::uint32_t additional = 0;
};

/// The sensor-frame settings: multiturn data length MT_PDL (parameter 18), the multiturn lengths
/// of the BiSS frame (76) and of the SPI frame (88), and the single-turn offset (117).
struct SensorConfig {
    std::uint64_t mtPdl = 0;
    std::uint64_t bissMultiTurnLength = 0;
    std::uint64_t spiMultiTurnLength = 0;
    std::uint64_t singleTurnOffset = 0;
};

/// The ADI settings: stage count (parameter 23 + 1), then parameters 19, 20, 21, 22, 29, 32, 30,
/// 28, 27, 26 and 25.
struct AdiSettings {
    std::uint32_t stageCount = 0;
    std::uint64_t p19 = 0;
    std::uint64_t p20 = 0;
    std::uint64_t p21 = 0;
    std::uint64_t p22 = 0;
    std::uint64_t p29 = 0;
    std::uint64_t p32 = 0;
    std::uint64_t p30 = 0;
    std::uint64_t p28 = 0;
    std::uint64_t p27 = 0;
    std::uint64_t p26 = 0;
    std::uint64_t p25 = 0;

    bool operator==(const AdiSettings&) const = default;
};

/// A parameter's value, as a procedure sets it or gives it back.
struct Setting {
    std::uint32_t parameter;
    std::uint64_t value;
};

/// One chip. Every failure is an AccessFailed carrying the handle's result code.
class Chip {
public:
    class AccessFailed : public Exception {
    public:
        explicit AccessFailed(int code) : Exception(code, {}) {}
    };

    virtual void write(std::uint32_t parameter, std::uint64_t value) = 0;
    /// Gives the chip back the host's values of parameters a procedure changed for its own work:
    /// each is tried, whatever the ones before gave; one that does not go back stays owed to this
    /// chip where it is owed (`owed`), and the chip gets it before anything else reaches it. The
    /// first failure.
    virtual void giveBack(std::span<const Setting> settings, chip_library::Owed owed) = 0;
    virtual std::uint64_t read(std::uint32_t parameter) = 0;
    virtual SensorData readSensor() = 0;
    virtual ~Chip() = default;
};

/// One slave of an NL handle. Every operation runs with the handle switched to this slave and
/// switched back to the slave it was on afterwards, also when the operation fails. Parameter reads
/// are answered from the handle's register image of the slave.
class RevY final : public Chip {
public:
    /// Reads all parameter registers of the slave into the handle's register image.
    RevY(std::shared_ptr<Handle> handle, std::uint32_t slaveId);

    /// Stores the parameter in the image, writes its registers to the chip and reads them back.
    void write(std::uint32_t parameter, std::uint64_t value) override;
    /// As `write` for each, tried twice; one that fails is held by the handle for this slave (its
    /// image holding the host's value all the same).
    void giveBack(std::span<const Setting> settings, chip_library::Owed owed) override;
    std::uint64_t read(std::uint32_t parameter) override;
    /// One sensor read over the handle's interface.
    SensorData readSensor() override;

private:
    /// Runs `operation` (returning an NL result code) on this slave.
    template <class Operation>
    void onSlave(Operation&& operation);

    std::shared_ptr<Handle> handle_;
    std::uint32_t slaveId_;
};

/// The chip's sensor-frame settings and its position.
class Sensor {
public:
    virtual SensorConfig readConfig() = 0;
    /// Parameters 18, 76, 88 and 117, in this order; stops at the first failing write.
    virtual void writeConfig(const SensorConfig& config) = 0;
    /// The same parameters given back to the host's values (Chip::giveBack).
    virtual void giveBackConfig(const SensorConfig& config, chip_library::Owed owed) = 0;
    /// The multiturn field in the low half, the single-turn field in the high half.
    virtual std::uint64_t readPosition() = 0;
    virtual ~Sensor() = default;
};

/// The chip's ADI settings (parameters 19 to 32).
class Adi {
public:
    /// Parameter 31 := 1.
    virtual void enable() = 0;
    /// Parameter 31 := 0.
    virtual void disable() = 0;
    virtual bool isEnabled() = 0;
    /// Parameter 23 + 1.
    virtual std::uint32_t stageCount() = 0;
    virtual AdiSettings readSettings() = 0;
    /// Parameter 23 := stage count - 1, then 19, 20, 21, 22, 29, 32, 30, 28, 27, 26, 25; stops at the
    /// first failing write.
    virtual void writeSettings(const AdiSettings& settings) = 0;
    /// The same parameters given back to the host's values (Chip::giveBack).
    virtual void giveBackSettings(const AdiSettings& settings, chip_library::Owed owed) = 0;
    virtual ~Adi() = default;
};

/// nl::Sensor over a chip.
class SensorRevY final : public Sensor {
public:
    explicit SensorRevY(std::shared_ptr<Chip> chip) : chip_(std::move(chip)) {}
    SensorConfig readConfig() override;
    void writeConfig(const SensorConfig& config) override;
    void giveBackConfig(const SensorConfig& config, chip_library::Owed owed) override;
    std::uint64_t readPosition() override;

private:
    static std::vector<Setting> settingsOf(const SensorConfig& config);

    std::shared_ptr<Chip> chip_;
};

/// nl::Adi over a chip.
class AdiRevY final : public Adi {
public:
    explicit AdiRevY(std::shared_ptr<Chip> chip) : chip_(std::move(chip)) {}
    void enable() override;
    void disable() override;
    bool isEnabled() override;
    std::uint32_t stageCount() override;
    AdiSettings readSettings() override;
    void writeSettings(const AdiSettings& settings) override;
    void giveBackSettings(const AdiSettings& settings, chip_library::Owed owed) override;

private:
    static std::vector<Setting> settingsOf(const AdiSettings& settings);

    std::shared_ptr<Chip> chip_;
};

}  // namespace nl
