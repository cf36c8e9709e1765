// The plain sensor of a simulated adapter channel: register words and readings as set.
#pragma once

#include <map>

#include "hid/sensor.h"

namespace sim::hid {

/// Register words start at 0; a register read answers the word in data bits 16..31 with the
/// set register status and a low data word of 0 (what the low word means is the chip's business).
class WordStore : public Sensor {
public:
    Reading readWord(std::uint16_t address) override;
    void writeWord(std::uint16_t address, std::uint16_t value) override;
    Reading position() override { return position_; }
    void capture() override { captured_ = position_; }
    Reading capturedPosition() override { return captured_; }
    Reading normalizedAngle() override { return angle_; }
    SignedValues signedValues() override { return signedValues_; }

    void setPosition(Reading reading) { position_ = reading; }
    void setCapturedPosition(Reading reading) { captured_ = reading; }
    void setAngle(Reading reading) { angle_ = reading; }
    void setRegisterStatus(std::uint32_t status) { registerStatus_ = status; }
    void setSignedValues(SignedValues values) { signedValues_ = values; }

private:
    std::map<std::uint16_t, std::uint16_t> words_;
    std::uint32_t registerStatus_ = 0;
    Reading position_;
    Reading captured_;
    Reading angle_;
    SignedValues signedValues_;
};

}  // namespace sim::hid
