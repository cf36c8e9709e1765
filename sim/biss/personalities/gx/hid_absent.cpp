// Builds without the simulated HID adapter: chips go on the BiSS bus only.
#include "sim/biss/personalities/gx/hid_attach.h"

namespace sim::gx {

bool attachToHidAdapter(int, int, std::shared_ptr<WordModel>) {
    return false;
}

}  // namespace sim::gx
