/*
 * Gives the fixed display text for the master's line interface; the return after the switch
 * catches numbers cast to the enum without an enumerator.
 */
#include "interface/biss/biss_types.h"

namespace biss {

std::string to_string(PhysicalInterface physicalInterface) {
    switch (physicalInterface) {
        case PhysicalInterface::TTL:
            return "TTL";
        case PhysicalInterface::CMOS:
            return "CMOS";
        case PhysicalInterface::RS422:
            return "RS422";
        case PhysicalInterface::LVDS:
            return "LVDS";
    }
    return "unknown";
}

}  // namespace biss
