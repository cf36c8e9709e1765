#include <string>

#include "biss_1sl/adapter_stack.h"
#include "biss_1sl/zi3v_adapter_stack.h"
#include "common/vt_exception.h"

namespace biss_1sl {

std::unique_ptr<AdapterStack> openAdapterStack(std::uint32_t interfaceNumber, const std::string& /*serial*/) {
    switch (interfaceNumber) {
        case INTERFACE_ZI3V:
            return openZi3v();
        default:
            throw zemo::InterfaceDriverNotFound("No adapter driver for interface " +
                                                std::to_string(interfaceNumber) + " in this build");
    }
}

}  // namespace biss_1sl
