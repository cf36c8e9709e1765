// Puts a GX word model behind a channel of a simulated GX HID adapter.
#pragma once

#include <memory>

#include "sim/biss/personalities/gx/word_model.h"

namespace sim::gx {

/// False for an unknown adapter or channel.
bool attachToHidAdapter(int adapter, int channel, std::shared_ptr<WordModel> model);

}  // namespace sim::gx
