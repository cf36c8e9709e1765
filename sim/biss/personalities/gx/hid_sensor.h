// A simulated GX chip behind a GX HID adapter channel: the adapter reads and writes the chip's
// words and asks it for its position, its captured position, its normalised angle and its signed
// values.
#pragma once

#include <memory>

#include "hid/sensor.h"
#include "sim/biss/personalities/gx/word_model.h"

namespace sim::gx {

/// What the replies carry is our choice (the adapter only splits the words): status bits 0..5
/// hold the error (bit 0) and warning (bit 1) flags, the other status bits are 0; the position
/// is the multiturn count above the singleturn field (low 32 bits); the captured position is the
/// position at the adapter's last start; the normalised angle is the singleturn position scaled
/// to 2^32 per revolution, and its status bits 6..31 the same scaled to 2^26; a register read
/// answers the word in data bits 16..31 with a low word of 0.
class HidSensor : public sim::hid::Sensor {
public:
    explicit HidSensor(std::shared_ptr<WordModel> model) : model_(std::move(model)) {}

    sim::hid::Reading readWord(std::uint16_t address) override;
    void writeWord(std::uint16_t address, std::uint16_t value) override;
    sim::hid::Reading position() override;
    void capture() override { captured_ = position(); }
    sim::hid::Reading capturedPosition() override { return captured_; }
    sim::hid::Reading normalizedAngle() override;
    sim::hid::SignedValues signedValues() override;

private:
    std::uint32_t flags() const;

    std::shared_ptr<WordModel> model_;
    sim::hid::Reading captured_;
};

}  // namespace sim::gx
