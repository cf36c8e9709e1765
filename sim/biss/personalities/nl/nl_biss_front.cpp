#include "sim/biss/personalities/nl/nl_biss_front.h"

#include "sim/biss/bus.h"

namespace sim::nl {

NlBissFront::NlBissFront(std::shared_ptr<NlChip> chip) : chip_(std::move(chip)) {}

std::uint8_t NlBissFront::readRegister(biss::Slave&, std::uint8_t address) {
    return chip_->read(address, Front::Biss);
}

void NlBissFront::writeRegister(biss::Slave&, std::uint8_t address, std::uint8_t value) {
    chip_->write(address, value, Front::Biss);
}

bool NlBissFront::accepts(biss::Slave&, std::uint8_t, bool write) {
    return write || !chip_->ssi();
}

void NlBissFront::frame(biss::Slave& slave) {
    ++chip_->counters.bissFrames;
    const auto frame = chip_->bissFrame();
    if (!frame) {
        return;  // settings the chip cannot send: it keeps the last frame layout
    }
    slave.setScdFormat(frame->format);
    slave.setPosition(frame->position);
    // The slave sends its status bits active low; the chip's bits go out as they are.
    slave.setStatus(!frame->errorBit, !frame->warningBit);
    slave.setAdditional(frame->additional);
}

NlBissFront& attachNl(biss::Bus& bus, std::uint8_t id) {
    biss::Slave& slave = bus.attach(id);
    auto front = std::make_unique<NlBissFront>(std::make_shared<NlChip>());
    NlBissFront& ref = *front;
    slave.setPersonality(std::move(front));
    ref.frame(slave);
    ref.chip().counters.bissFrames = 0;
    return ref;
}

NlBissFront* nlAt(const biss::Bus& bus, std::uint8_t id) {
    biss::Slave* slave = bus.slave(id);
    return slave ? dynamic_cast<NlBissFront*>(slave->personality()) : nullptr;
}

}  // namespace sim::nl
