/*
 * Opens a USB adapter and keeps its controller and QZ4 master together behind the AdapterStack
 * interface. The constructor does the work that can fail: it opens the controller, reads the
 * serial number and driver version, then builds the master on top. Afterwards the accessors just
 * hand out the master, its tables, the stored strings and fixed limits.
 */
#include "biss_1sl/qz4_adapter_stack.h"

#include <stdexcept>

#include "adapter/biss/master/qz4/qz4.h"
#include "adapter/biss/master/qz4/ru4z_usb_controller.h"
#include "common/communication_exceptions.h"
#include "common/vt_exception.h"
#include "interface/dynamic_library/dynamic_library.h"

namespace biss_1sl {

namespace {

class Qz4Stack : public AdapterStack {
public:
    Qz4Stack(std::uint16_t productId, const std::string& serial, SerialMatch match) {
        try {
            controller_ = std::make_unique<biss::master::controller::Ru4zUsbController>(
                biss::master::controller::ru4z_usb_controller::VENDOR_ID, productId, serial,
                match == SerialMatch::whole);
            // Read back from the opened device, so serialNumber() has a value even when the caller
            // passed an empty serial.
            serial_ = controller_->getSerial();
            driverVersion_ = biss::master::controller::Ru4zUsbController::getDriverVersionInfo();
            // A plain QZ4 for both adapters; its constructor runs the start-up handshake.
            master_ = std::make_unique<biss::master::Qz4>(controller_.get());
        } catch (const usb::exception::DeviceNotFound& e) {
            throw zemo::InterfaceNotFound(e.what());
        } catch (const usb::exception::NoDeviceAccess& e) {
            throw zemo::InterfaceNotFound(e.what());
        } catch (const dynamic_library::LibraryFileNotFoundException& e) {
            throw zemo::InterfaceNotFound(e.what());
        } catch (const std::runtime_error& e) {
            // A std::runtime_error from the master's handshake ends here too; the controller
            // opened before it is then destroyed as the constructor exits.
            throw zemo::InterfaceNotFound(e.what());
        }
    }

    // The reference is valid only while this stack lives.
    biss::Master& master() override { return *master_; }
    const ValueTable& frameRateTable() const override { return biss::master::Qz4::frameRateValue; }
    const ValueTable& masterClockTable() const override { return biss::master::Qz4::masterClockValue; }
    std::string serialNumber() const override { return serial_; }
    std::string driverVersion() const override { return driverVersion_; }
    std::uint32_t maxRegisterCount() const override { return 64; }
    std::uint32_t maxDataChannelCount() const override { return 8; }

private:
    // The master holds the controller without owning it and goes first.
    std::unique_ptr<biss::master::controller::Ru4zUsbController> controller_;
    std::unique_ptr<biss::master::Qz4> master_;
    std::string serial_;
    std::string driverVersion_;
};

}  // namespace

// The caller gets a fully opened stack or an exception, never null.
std::unique_ptr<AdapterStack> openQz4Adapter(std::uint16_t productId, const std::string& serial,
                                             SerialMatch match) {
    return std::make_unique<Qz4Stack>(productId, serial, match);
}

}  // namespace biss_1sl
