#include "usb/registry.h"

#include "common/numbered.h"

namespace sim::usb {

Registry& registry() {
    // Never destroyed: a host may still close its adapters from its own exit handlers, after
    // this library's statics would have gone.
    static Registry& instance = *new Registry;
    return instance;
}

Adapter* findAdapter(int id) {
    return numbered(registry().adapters, id);
}

}  // namespace sim::usb
