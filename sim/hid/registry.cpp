/*
 * Holds the one registry, built on first use, and finds adapters in it.
 */
#include "hid/registry.h"

#include "common/numbered.h"

namespace sim::hid {

Registry& registry() {
    static Registry instance;
    return instance;
}

Adapter* findAdapter(int id) {
    return numbered(registry().adapters, id);
}

}  // namespace sim::hid
