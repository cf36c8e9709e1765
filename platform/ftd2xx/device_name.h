// How a D2XX device description names a USB device: the product string of the bridge, then
// a blank and the channel letter for each channel of a multi-channel bridge ("ZI3V A").
#pragma once

#include <string>

namespace ftd2xx {

struct DeviceName {
    std::string product;  ///< the USB product string to look for
    int channel;          ///< 1 for channel A (also when no letter is given), 2 for B, ...
};

/// Splits a description into product string and channel; a trailing " A" to " D" is the
/// channel letter.
DeviceName parseDescription(const std::string& description);

/// The description the bridge's channel goes by: the product string, a blank and the letter.
std::string channelDescription(const std::string& product, int channel);

}  // namespace ftd2xx
