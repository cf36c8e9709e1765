#include "usb/registry.h"

#include "common/numbered.h"

namespace sim::usb {

Registry& registry() {
    static Registry instance;
    return instance;
}

Adapter* findAdapter(int id) {
    return numbered(registry().adapters, id);
}

}  // namespace sim::usb
