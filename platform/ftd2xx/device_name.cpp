/*
 * Splits D2XX descriptions into product and channel number, and builds them back from the two.
 */
#include "device_name.h"

namespace ftd2xx {

DeviceName parseDescription(const std::string& description) {
    const std::size_t n = description.size();
    if (n >= 2 && description[n - 2] == ' ' && description[n - 1] >= 'A' && description[n - 1] <= 'D') {
        return {description.substr(0, n - 2), description[n - 1] - 'A' + 1};
    }
    // "ZI3V" alone, or "ZI3V E", stays whole on channel 1.
    return {description, 1};
}

std::string channelDescription(const std::string& product, int channel) {
    return product + ' ' + static_cast<char>('A' + channel - 1);
}

}  // namespace ftd2xx
