#include "library/nl_1sl/nl_mt.h"

#include <exception>
#include <utility>

#include "NL_1SL_interface.h"

namespace nl {

namespace {

/// The widest multiturn field of the chip's sensor frame.
constexpr std::uint64_t kMaxMtPdl = 32;
constexpr int kRawBits = 32;

/// The raw layout that a configuration and a data-bit count describe. The chip parameters are
/// read as the 32-bit signed values they were given as; the arithmetic runs in 64 bits so that no
/// product wraps.
struct Layout {
    std::int64_t stages;      // K
    std::int64_t dataBits;    // V
    std::int64_t lowBits;     // S
    std::int64_t extraBits;   // f
    std::int64_t repeatBits;  // g
    bool interleaved;
    bool gray;

    Layout(const AdiSettings& c, int v)
        : stages(static_cast<std::int32_t>(c.stageCount)),
          dataBits(v),
          lowBits(static_cast<std::int32_t>(c.p19)),
          interleaved(stages >= 2 && static_cast<std::int32_t>(c.p21) == 2),
          gray(c.p32 != 0) {
        const std::int64_t f = static_cast<std::int32_t>(c.p21);
        extraBits = interleaved ? 1 : f;
        repeatBits = c.p29 == 0 ? 0 : extraBits;
    }

    std::int64_t stageWidth() const { return dataBits + lowBits + extraBits + repeatBits; }
    /// K * W: the multiturn data length the raw data need.
    std::int64_t totalBits() const { return stages * stageWidth(); }
    /// Whether the decoder can take the stages apart within 32 bits.
    bool fits() const {
        return dataBits >= 0 && lowBits >= 0 && extraBits >= 0 && repeatBits >= 0 && stages <= kRawBits &&
               totalBits() <= kRawBits;
    }
};

/// `width` bits of `value` from bit `position` (both within 0..32).
std::uint64_t bitsAt(std::uint64_t value, std::int64_t position, std::int64_t width) {
    return (value >> position) & ((std::uint64_t{1} << width) - 1u);
}

/// A Gray-coded number of `width` bits converted to binary: each bit becomes the XOR of itself
/// and all higher bits.
std::uint64_t grayToBinary(std::uint64_t gray) {
    std::uint64_t binary = gray;
    for (unsigned shift = 1; shift < 64; shift <<= 1) {
        binary ^= binary >> shift;
    }
    return binary;
}

/// The interleaved wire order (all repeat parts, all extra parts, then each stage's low and data
/// bits) regrouped so that each stage's bits lie together.
std::uint64_t regroup(std::uint64_t raw, const Layout& l) {
    const std::int64_t k = l.stages;
    const std::int64_t f = l.extraBits;
    const std::int64_t g = l.repeatBits;
    const std::int64_t sv = l.dataBits + l.lowBits;
    const std::int64_t w = l.stageWidth();
    std::uint64_t grouped = 0;
    for (std::int64_t i = 0; i < k; ++i) {
        grouped |= bitsAt(raw, i * g, g) << (i * w);
        grouped |= bitsAt(raw, k * g + i * f, f) << (i * w + g);
        grouped |= bitsAt(raw, k * (f + g) + i * sv, sv) << (i * w + f + g);
    }
    return grouped;
}

}  // namespace

Mt::Mt(int handleIndex, std::shared_ptr<Adi> adi, std::shared_ptr<Sensor> sensor)
    : handleIndex_(handleIndex), adi_(std::move(adi)), sensor_(std::move(sensor)) {
    if (!adi_->isEnabled()) {
        adi_->enable();
    }
}

Mt::~Mt() {
    try {
        disableRawData();
    } catch (...) {  // nobody is left to report a failed restore to
    }
}

void Mt::saveSettings() {
    savedAdi_ = adi_->readSettings();
    savedSensor_ = sensor_->readConfig();
}

void Mt::restore(chip_library::Owed owed) {
    std::exception_ptr failed;
    try {
        adi_->giveBackSettings(savedAdi_, owed);
    } catch (...) {
        failed = std::current_exception();
    }
    try {
        sensor_->giveBackConfig(savedSensor_, owed);
    } catch (...) {
        if (!failed) {
            failed = std::current_exception();
        }
    }
    if (failed) {
        std::rethrow_exception(failed);
    }
}

void Mt::enableRawData() {
    if (enabled_) {
        return;
    }
    saveSettings();
    const std::uint32_t stages = savedAdi_.stageCount;
    const int dataBits = stages == 0 ? 0 : static_cast<int>(savedSensor_.mtPdl) / static_cast<int>(stages);
    apply(savedAdi_, dataBits);
}

void Mt::enableRawDataWithConfig(const AdiSettings& configuration, int dataBits) {
    if (enabled_) {
        return;
    }
    saveSettings();
    apply(configuration, dataBits);
}

void Mt::apply(const AdiSettings& configuration, int dataBits) {
    try {
        // The chip passes the stages' bits on unprocessed: one stage of no low, extra or repeat
        // bits, not Gray decoded.
        AdiSettings forced = savedAdi_;
        forced.stageCount = 1;
        forced.p19 = 0;
        forced.p21 = 0;
        forced.p29 = 0;
        forced.p32 = 0;
        forced.p27 = 1;
        forced.p26 = 0;
        adi_->writeSettings(forced);

        SensorConfig sensor = sensor_->readConfig();
        const auto mtPdl = static_cast<std::uint64_t>(Layout(configuration, dataBits).totalBits());
        if (mtPdl > kMaxMtPdl) {
            throw InvalidSetting(eNL_INVALID_VALUE, "Parameter MT_PDL would be set to " +
                                                        std::to_string(mtPdl) +
                                                        " with the current settings. The maximum value of "
                                                        "MT_PDL is 32.\n");
        }
        // Both frames carry exactly the raw bits in their multiturn field.
        sensor.mtPdl = mtPdl;
        sensor.bissMultiTurnLength = mtPdl;
        sensor.spiMultiTurnLength = mtPdl;
        sensor.singleTurnOffset = 0;
        sensor_->writeConfig(sensor);
    } catch (...) {
        // Back to the settings the chip had; a failure of that replaces the first one.
        enabled_ = false;
        restore(chip_library::Owed::ifChanged);
        throw;
    }
    configuration_ = configuration;
    dataBits_ = dataBits;
    enabled_ = true;
}

std::vector<RawDataRecord> Mt::currentRawData() {
    return decodeRawData(static_cast<std::uint32_t>(sensor_->readPosition()));
}

std::vector<RawDataRecord> Mt::decodeRawData(std::uint32_t raw) const {
    const Layout l(configuration_, dataBits_);
    std::vector<RawDataRecord> records;
    if (l.stages < 1) {
        return records;
    }
    if (!l.fits()) {
        throw InvalidSetting(eNL_INVALID_VALUE, {});
    }
    const std::uint64_t grouped = l.interleaved ? regroup(raw, l) : raw;
    const std::int64_t w = l.stageWidth();
    const std::int64_t fg = l.extraBits + l.repeatBits;
    const std::int64_t sv = l.lowBits + l.dataBits;
    records.reserve(static_cast<std::size_t>(l.stages));
    for (std::int64_t k = 0; k < l.stages; ++k) {
        std::uint64_t word = bitsAt(grouped, k * w, w);
        if (l.gray) {
            word = (grayToBinary(bitsAt(word, fg, sv)) << fg) | bitsAt(word, 0, fg);
        }
        RawDataRecord r;
        r.data = static_cast<std::uint32_t>(bitsAt(word, l.lowBits + fg, l.dataBits));
        r.lowBits = static_cast<std::uint32_t>(bitsAt(word, fg, l.lowBits));
        r.extraBits = static_cast<std::uint8_t>(bitsAt(word, l.repeatBits, l.extraBits));
        r.repeatBits = static_cast<std::uint8_t>(bitsAt(word, 0, l.repeatBits));
        records.push_back(r);
    }
    return records;
}

void Mt::disableRawData() {
    if (!enabled_) {
        return;
    }
    enabled_ = false;
    restore(chip_library::Owed::always);
}

}  // namespace nl
