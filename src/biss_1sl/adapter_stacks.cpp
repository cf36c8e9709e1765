#include "biss_1sl/adapter_stack.h"

#include <string>

#include "common/vt_exception.h"

namespace biss_1sl {

std::unique_ptr<AdapterStack> openAdapterStack(std::uint32_t interfaceNumber, const std::string& /*serial*/) {
    throw zemo::InterfaceDriverNotFound("No adapter driver for interface " + std::to_string(interfaceNumber) +
                                        " in this build");
}

}  // namespace biss_1sl
