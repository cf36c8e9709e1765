// The NL_ export of the direct SPI interface's data channels. It checks the handle, runs the
// handle's operation and records a nonzero result in the handle's error ring.
#include "NL_1SL_interface.h"
#include "library/nl_1sl/nl_handles.h"

extern "C" {

NL_API int NL_CALL NL_SpiActivateDataChannels(int32_t handle, uint8_t channelMask) {
    return nlHandles().run<"NL_SpiActivateDataChannels">(
        handle, [&](Handle& h) { return h.SpiActivateDataChannels(channelMask); });
}

}  // extern "C"
