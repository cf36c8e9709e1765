/*
 * Turns an interface number into an opened adapter: 4 goes to the ZI3V opener, which is given
 * neither the serial number nor the match, while 5 and 6 share the QZ4 opener and differ only in
 * the USB product id they pass.
 */
#include <stdexcept>
#include <string>

#include "adapter/biss/master/qz4/ru4z_usb_controller.h"
#include "biss_1sl/adapter_stack.h"
#include "biss_1sl/qz4_adapter_stack.h"
#include "biss_1sl/zi3v_adapter_stack.h"

namespace biss_1sl {

std::unique_ptr<AdapterStack> openAdapterStack(std::uint32_t interfaceNumber, const std::string& serial,
                                               SerialMatch match) {
    switch (interfaceNumber) {
        case INTERFACE_ZI3V:
            // The ZI3V is found by its bridge's description; the serial number is not used.
            return openZi3v();
        case INTERFACE_RU4Z:
            return openQz4Adapter(biss::master::controller::ru4z_usb_controller::PRODUCT_ID_RU4Z, serial,
                                  match);
        case INTERFACE_VO5Z:
            return openQz4Adapter(biss::master::controller::ru4z_usb_controller::PRODUCT_ID_VO5Z, serial,
                                  match);
        default:
            // INTERFACE_NONE (0) ends here too, so a caller has to deal with deselection before
            // asking for a stack.
            throw std::invalid_argument("No adapter for interface " + std::to_string(interfaceNumber));
    }
}

}  // namespace biss_1sl
