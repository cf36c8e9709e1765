// Multiturn raw-data mode. The NL chip reads a multiturn value from external stages through its
// ADI and normally decodes it itself. For commissioning the chip's own processing is switched off
// and the multiturn field of its sensor frame is sized to carry the undecoded bits of all stages;
// the library then decodes them into one record per stage. The chip's previous settings are saved
// on entry and given back when the mode is left or the object is destroyed; what does not go back
// is owed to the chip (Chip::giveBack), not to this object.
//
// Raw layout (K stages, V data bits, S low bits, f extra bits, g repeat bits per stage): stage k
// occupies W = V + S + f + g bits from bit k * W, its repeat bits lowest, then extra, low and data
// bits. With two or more stages and parameter 21 = 2 the stages are interleaved on the wire: all
// repeat bits first, then all extra bits, then the low and data bits of each stage.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/nl_1sl/nl_chip_model.h"

namespace nl {

/// The undecoded bits of one multiturn stage.
struct RawDataRecord {
    std::uint32_t data = 0;
    std::uint32_t lowBits = 0;
    std::uint8_t extraBits = 0;
    std::uint8_t repeatBits = 0;

    bool operator==(const RawDataRecord&) const = default;
};

class Mt {
public:
    /// A setting the raw-data mode cannot work with.
    class InvalidSetting : public Exception {
    public:
        using Exception::Exception;
    };

    /// Switches the chip's ADI on when it is off (that is not undone later).
    Mt(int handleIndex, std::shared_ptr<Adi> adi, std::shared_ptr<Sensor> sensor);
    /// Leaves raw-data mode when it is on; failures of that give-back are dropped.
    virtual ~Mt();
    Mt(const Mt&) = delete;
    Mt& operator=(const Mt&) = delete;

    /// Raw-data mode on with the chip's own ADI layout (data bits = MT_PDL / stage count).
    void enableRawData();
    /// Raw-data mode on with a given layout: stage count, parameters 19, 21, 29 and 32 of the record.
    void enableRawDataWithConfig(const AdiSettings& configuration, int dataBits);
    /// The chip's current multiturn field, decoded.
    std::vector<RawDataRecord> currentRawData();
    /// Decodes a raw value with the current raw-data layout: one record per stage, stage 0 first.
    /// A layout wider than 32 bits (or with a negative part) is InvalidSetting, code 7.
    std::vector<RawDataRecord> decodeRawData(std::uint32_t raw) const;
    /// Raw-data mode off, the saved settings given back; what does not go back is owed to the chip.
    void disableRawData();

    int handleIndex() const { return handleIndex_; }
    bool enabled() const { return enabled_; }

private:
    void saveSettings();
    void apply(const AdiSettings& configuration, int dataBits);
    /// Gives back the saved ADI and sensor settings, all of them tried; the first failure. What
    /// does not go back stays owed to the chip where `owed` says so: whatever the call met once
    /// the raw-data mode was on, where the chip took a write of the call while it was being
    /// switched on.
    void restore(chip_library::Owed owed);

    int handleIndex_;
    std::shared_ptr<Adi> adi_;
    std::shared_ptr<Sensor> sensor_;
    AdiSettings savedAdi_;
    SensorConfig savedSensor_;
    AdiSettings configuration_;
    int dataBits_ = 1;
    bool enabled_ = false;
};

}  // namespace nl
