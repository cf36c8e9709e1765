// The simulated GX39 chip: the GX word model with the GX39's power-up words, reached on BiSS only
// through the word window (no bank register, no command registers).
#include <memory>

#include "sim/biss/personalities/gx/chips.h"
#include "sim/control_gx39.h"

namespace {

// Power-up words that hold the GX39's fixed patterns: 0x0000 = 0x0825, 0x0008 = 0x0811, 0x0700 =
// 0x00C0, 0x4006 = 0x0061, 0x400A = 0x0960, 0x400E = 0x0B40; the frame as on the GX29 (12-bit
// multiturn, 2^26 steps, 6-bit CRC, 40 data bits); every other word 0.
std::shared_ptr<sim::gx::WordModel> powerUpModel() {
    auto model = std::make_shared<sim::gx::WordModel>(SIM_GX39_ID, SIM_GX39_REVISION);
    model->setWord(0x0000, 0x0825);
    model->setWord(0x0008, 0x0811);
    model->setWord(0x0018, 0x0003);
    model->setWord(0x0028, 39);
    model->setWord(0x0700, 0x00C0);
    model->setWord(0x4006, 0x0061);
    model->setWord(0x400A, 0x0960);
    model->setWord(0x400E, 0x0B40);
    return model;
}

}  // namespace

extern "C" {

int sim_gx39_attach_biss(unsigned id) {
    return sim::gx::addBissChip(id, powerUpModel(), {false, false});
}

int sim_gx39_attach_hid(int adapter, int channel) {
    return sim::gx::addHidChip(adapter, channel, powerUpModel());
}

}  // extern "C"
