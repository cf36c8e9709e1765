// The adapter objects that one interface selection of a single-slave handle builds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/chip/parameter_value_map.h"
#include "interface/biss/master.h"

namespace usb {
class FtdiMPSSE;
}
namespace biss::master {
class FtdiMpsseQz3RegisterCommunication;
}

namespace biss_1sl {

/// Interface numbers of SetInterface.
enum InterfaceNumber : std::uint32_t {
    INTERFACE_NONE = 0,
    INTERFACE_ZI3V = 4,
    INTERFACE_RU4Z = 5,
    INTERFACE_VO5Z = 6,
};

/// One opened adapter with its BiSS master. Destroying it closes the adapter, the master first.
class AdapterStack {
public:
    using ValueTable = chip::ParameterValueToValueMap<unsigned char>;

    virtual ~AdapterStack() = default;

    virtual biss::Master& master() = 0;
    /// The master's table of frame-rate codes (FreqAgs, FreqAgsReg).
    virtual const ValueTable& frameRateTable() const = 0;
    /// The table of master-clock codes (FreqScd).
    virtual const ValueTable& masterClockTable() const = 0;
    /// The adapter's serial number; empty where the adapter reports none.
    virtual std::string serialNumber() const = 0;
    /// The version text of the adapter's USB driver.
    virtual std::string driverVersion() const = 0;
    /// Registers per slave register access of the master.
    virtual std::uint32_t maxRegisterCount() const = 0;
    /// Data channels the master reads per frame.
    virtual std::uint32_t maxDataChannelCount() const = 0;

    /// The FTDI engine of a ZI3V adapter, null for every other adapter.
    virtual usb::FtdiMPSSE* ftdiMpsse() { return nullptr; }
    /// The QZ3 register channel of a ZI3V adapter, null for every other adapter.
    virtual biss::master::FtdiMpsseQz3RegisterCommunication* qz3RegisterCommunication() { return nullptr; }

protected:
    AdapterStack() = default;
    AdapterStack(const AdapterStack&) = delete;
    AdapterStack& operator=(const AdapterStack&) = delete;
};

/// Which RU4Z or VO5Z the serial text of a selection finds. `end`: as the adapter's open finds one,
/// the one whose serial number is the text before any other, else the first whose serial number
/// ends with it or that gives none (empty: the first one found). `whole`: only the one whose serial
/// number is the text itself; one whose serial number ends with it is not opened for the line. The
/// ZI3V, which gives no serial number, is opened alike by either.
enum class SerialMatch { end, whole };

/// Opens the adapter of an interface number (4, 5 or 6) with the requested serial number (empty:
/// the first adapter found), found as the match asks. Throws the numbered exceptions of a failed
/// selection.
using AdapterOpener =
    std::function<std::unique_ptr<AdapterStack>(std::uint32_t, const std::string&, SerialMatch)>;

/// The adapters this build can drive: the ZI3V over the D2XX library, the RU4Z and VO5Z over
/// libusb.
std::unique_ptr<AdapterStack> openAdapterStack(std::uint32_t interfaceNumber, const std::string& serial,
                                               SerialMatch match);

}  // namespace biss_1sl
