#include "hid/registry.h"

namespace sim::hid {

Registry& registry() {
    static Registry instance;
    return instance;
}

Adapter* findAdapter(int id) {
    auto& adapters = registry().adapters;
    if (id < 0 || static_cast<std::size_t>(id) >= adapters.size()) {
        return nullptr;
    }
    return adapters[static_cast<std::size_t>(id)].get();
}

}  // namespace sim::hid
