// The numbered simulated GX chips of the control surface (sim/control_gx.h): each chip front
// attaches its chips here.
#pragma once

#include <memory>

#include "sim/biss/personalities/gx/gx_chip.h"
#include "sim/biss/personalities/gx/word_model.h"

namespace sim::gx {

/// Attaches a chip over `model` at slave id 0..7 of the process's bus; its chip number, or -1.
int addBissChip(unsigned id, std::shared_ptr<WordModel> model, biss::GxChip::Features features);
/// Puts a chip over `model` behind a simulated HID adapter channel; its chip number, or -1.
int addHidChip(int adapter, int channel, std::shared_ptr<WordModel> model);

}  // namespace sim::gx
