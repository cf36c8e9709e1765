/*
 * Answers the requests of a HID adapter channel from a word model and attaches such a sensor to a
 * channel. Each reading pairs status bits with data taken from the model at that moment.
 */
#include "sim/biss/personalities/gx/hid_sensor.h"

namespace sim::gx {

std::uint32_t HidSensor::flags() const {
    return (model_->error() ? 1u : 0u) | (model_->warning() ? 2u : 0u);
}

sim::hid::Reading HidSensor::readWord(std::uint16_t address) {
    return {flags(), static_cast<std::uint32_t>(model_->word(address)) << 16};
}

void HidSensor::writeWord(std::uint16_t address, std::uint16_t value) {
    model_->writeWord(address, value);
}

sim::hid::Reading HidSensor::position() {
    const std::uint32_t bits = model_->singleturnBits();
    // Widened to 64 bits before the shift; the reply keeps the low 32 bits, so high multiturn bits
    // drop out.
    const std::uint64_t position =
        (static_cast<std::uint64_t>(model_->multiturn()) << bits) | model_->singleturn();
    return {flags(), static_cast<std::uint32_t>(position)};
}

sim::hid::Reading HidSensor::normalizedAngle() {
    // Shifting by 6 leaves bits 0..5 free for the flags.
    return {(model_->angle26() << 6) | flags(), model_->angle32()};
}

sim::hid::SignedValues HidSensor::signedValues() {
    const auto& v = model_->signedValues;
    return {v[0], v[1], v[2], static_cast<std::uint32_t>(v[3])};
}

}  // namespace sim::gx

#include "sim/biss/personalities/gx/hid_attach.h"

namespace sim::gx {

bool attachToHidAdapter(int adapter, int channel, std::shared_ptr<WordModel> model) {
    // The null test comes first, because HidSensor uses its model unchecked.
    return model && sim::hid::attachSensor(adapter, channel, std::make_shared<HidSensor>(std::move(model)));
}

}  // namespace sim::gx
