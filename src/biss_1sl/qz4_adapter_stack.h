// The RU4Z and VO5Z adapters: the USB controller over libusb and the QZ4 master.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "biss_1sl/adapter_stack.h"

namespace biss_1sl {

/// Opens the adapter with the product id and serial number (empty: the first found), found as
/// `match` asks. An adapter that is absent or not accessible, a missing libusb and any other
/// runtime error while opening give zemo::InterfaceNotFound with the lower text; other failures
/// pass as they are.
std::unique_ptr<AdapterStack> openQz4Adapter(std::uint16_t productId, const std::string& serial,
                                             SerialMatch match);

}  // namespace biss_1sl
