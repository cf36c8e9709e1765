// The ZI3V adapter: the FTDI bridge in MPSSE mode, the QZ3 register channel over its SPI master and
// the QZ3 master.
#pragma once

#include <memory>

#include "biss_1sl/adapter_stack.h"

namespace biss_1sl {

/// Opens the ZI3V. A missing D2XX library gives zemo::InterfaceDriverNotFound, an adapter that
/// cannot be opened zemo::InterfaceNotFound (both without details); other failures pass as they are.
std::unique_ptr<AdapterStack> openZi3v();

}  // namespace biss_1sl
