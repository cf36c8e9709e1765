/*
 * Turns chip parameters into the field lengths of one sensor data word, then uses those lengths to
 * cut a received word into values. BissConfiguration reads the parameters once, in its
 * constructor, so a later change of the chip data needs a new object. BissSensorFrame takes any
 * FrameDefinition, works out each field's position from the lengths and extracts a field when its
 * getter is called.
 */
#include "library/nl_1sl/nl_frame_config.h"

#include "library/nl_1sl/nl_data_class.h"

namespace {

// Chip parameters of the frame layout.
constexpr std::uint32_t kSingleturnLength = 75;
constexpr std::uint32_t kMultiturnLength = 76;
constexpr std::uint32_t kAdditionalOn = 77;
constexpr std::uint32_t kCrc16On = 78;
constexpr std::uint32_t kSsiOptionOn = 80;
constexpr std::uint32_t kSsiExtrasOn = 81;
constexpr std::uint32_t kSsiMode = 82;
constexpr std::uint32_t kCrcStart = 83;

constexpr std::uint32_t kAdditionalBits = 6;
constexpr std::uint32_t kCrc6Bits = 6;
constexpr std::uint32_t kCrc16Bits = 16;

}  // namespace

BissConfiguration::BissConfiguration(const NL_DataClass& data) {
    const std::uint64_t ssi = data.ullParamValue(kSsiMode);
    const std::uint64_t ssiExtras = data.ullParamValue(kSsiExtrasOn);
    const std::uint64_t crc16 = data.ullParamValue(kCrc16On);
    // In SSI mode the status bits, the additional field and the CRC are sent only on request.
    const bool extras = ssi != 1 || ssiExtras == 1;
    multiturn_ = static_cast<std::uint32_t>(data.ullParamValue(kMultiturnLength));
    singleturn_ = static_cast<std::uint32_t>(data.ullParamValue(kSingleturnLength));
    // With P82 = 1 and P81 = 0, both status bits, the additional field and the CRC get length 0,
    // so getFrameLength() equals getDataLength().
    errorBit_ = extras ? 1 : 0;
    warningBit_ = errorBit_;
    additional_ = extras && data.ullParamValue(kAdditionalOn) == 1 ? kAdditionalBits : 0;
    crc_ = !extras ? 0 : (crc16 != 0 ? kCrc16Bits : kCrc6Bits);
    polynomial_ = !extras ? 0 : (crc16 == 1 ? kCrc16 : kCrc6);
    startValue_ = data.ullParamValue(kCrcStart);
    ssiOption_ = ssi == 1 && data.ullParamValue(kSsiOptionOn) == 1;
}

std::uint32_t BissConfiguration::getFrameLength() const {
    return getDataLength() + errorBit_ + warningBit_ + additional_ + crc_;
}

std::uint32_t BissConfiguration::getDataLength() const {
    return multiturn_ + singleturn_;
}

BissSensorFrame::BissSensorFrame(const biss::FrameDefinition& configuration, std::uint32_t high,
                                 std::uint32_t low)
    : ssiOption_(configuration.getSsiOption()) {
    // The low word goes in first so that vector position 0 is bit 0 of the data word, which the
    // positions below count from.
    bits_.push_back(low);
    bits_.push_back(high);
    // The fields lie below the CRC at the top of the frame window, the first sent highest.
    multiturn_.length = configuration.getMultiturnLength();
    singleturn_.length = configuration.getSingleturnLength();
    errorBit_.length = configuration.getErrorBitLength();
    warningBit_.length = configuration.getWarningBitLength();
    additional_.length = configuration.getAdditionalLength();
    // Each position builds on the one before, so the order matters. Lengths 12, 20, 1, 1, 6 and a
    // 6-bit CRC make 46 bits: multiturn starts at 46 - 6 - 12 = 28, then 8, 7, 6 and 0.
    multiturn_.position = configuration.getFrameLength() - configuration.getCrcLength() - multiturn_.length;
    singleturn_.position = multiturn_.position - singleturn_.length;
    errorBit_.position = singleturn_.position - errorBit_.length;
    warningBit_.position = errorBit_.position - warningBit_.length;
    additional_.position = warningBit_.position - additional_.length;
}

std::uint32_t BissSensorFrame::field(const Field& f) const {
    if (f.length == 0) {
        return 0;
    }
    const std::uint64_t bits = bits_.get<std::uint64_t>(f.position);
    // Shifting a 64-bit value by 64 is undefined, hence the separate case; a length of 6 gives the
    // mask 63.
    const std::uint64_t mask = f.length >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << f.length) - 1;
    return static_cast<std::uint32_t>(bits & mask);
}
