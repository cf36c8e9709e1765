// The simulated GX29 chip: the GX word model with the GX29's power-up words, a bank register and
// command registers on BiSS.
#include <memory>

#include "sim/biss/personalities/gx/chips.h"
#include "sim/control_gx29.h"

namespace {

// Power-up words: word 0x0008 with bit 11 set (the host requires it on later revisions), a 12-bit
// multiturn (0x0018 = 3), 2^26 steps per revolution (0x001C/0x001E = 0), the 6-bit CRC and 40
// data bits (0x0028 = 39: nW, nE, 26 singleturn and 12 multiturn bits); every other word 0.
std::shared_ptr<sim::gx::WordModel> powerUpModel() {
    auto model = std::make_shared<sim::gx::WordModel>(SIM_GX29_ID, SIM_GX29_REVISION);
    model->setWord(0x0008, 0x0800);
    model->setWord(0x0018, 0x0003);
    model->setWord(0x0028, 39);
    return model;
}

}  // namespace

extern "C" {

int sim_gx29_attach_biss(unsigned id) {
    return sim::gx::addBissChip(id, powerUpModel(), {true, true});
}

int sim_gx29_attach_hid(int adapter, int channel) {
    return sim::gx::addHidChip(adapter, channel, powerUpModel());
}

}  // extern "C"
