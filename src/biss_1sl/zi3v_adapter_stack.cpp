#include "biss_1sl/zi3v_adapter_stack.h"

#include <string>

#include "adapter/biss/master/qz3/ftdi_mpsse_qz3_register_communication.h"
#include "adapter/biss/master/qz3/qz3.h"
#include "adapter/biss/master/qz4/qz4_constants.h"
#include "common/communication_exceptions.h"
#include "common/utilities.h"
#include "common/vt_exception.h"
#include "interface/dynamic_library/dynamic_library.h"
#include "interface/usb/ftdi/ftdi_mpsse.h"

namespace biss_1sl {

namespace {

/// The bridge needs this long after opening before the first QZ3 register traffic.
constexpr std::uint32_t SETTLE_MS = 100;

class Zi3vStack : public AdapterStack {
public:
    Zi3vStack() {
        try {
            engine_ = std::make_unique<usb::FtdiMPSSE>();
        } catch (const dynamic_library::LibraryFileNotFoundException&) {
            throw zemo::InterfaceDriverNotFound(std::string());
        } catch (const usb::exception::OpenFail&) {
            throw zemo::InterfaceNotFound(std::string());
        }
        zemo::system::sleepMs(SETTLE_MS);
        channel_ = std::make_unique<biss::master::FtdiMpsseQz3RegisterCommunication>(*engine_);
        channel_->init();
        master_ = std::make_unique<biss::master::Qz3>(*channel_);
        driverVersion_ = engine_->getCurrentDriverVersionString();
    }

    biss::Master& master() override { return *master_; }
    const ValueTable& frameRateTable() const override { return biss::master::Qz3::frameRateValue; }
    // The handle turns clock codes into frequencies with the QZ4's table for every master; the
    // QZ3 takes the nearest clock it can make.
    const ValueTable& masterClockTable() const override {
        return biss::master::Qz4Constants::masterClockValue;
    }
    std::string serialNumber() const override { return std::string(); }
    std::string driverVersion() const override { return driverVersion_; }
    std::uint32_t maxRegisterCount() const override { return 8; }
    std::uint32_t maxDataChannelCount() const override { return 3; }
    usb::FtdiMPSSE* ftdiMpsse() override { return engine_.get(); }
    biss::master::FtdiMpsseQz3RegisterCommunication* qz3RegisterCommunication() override {
        return channel_.get();
    }

private:
    // Destroyed in reverse order: the master, then the register channel, then the engine.
    std::unique_ptr<usb::FtdiMPSSE> engine_;
    std::unique_ptr<biss::master::FtdiMpsseQz3RegisterCommunication> channel_;
    std::unique_ptr<biss::master::Qz3> master_;
    std::string driverVersion_;
};

}  // namespace

std::unique_ptr<AdapterStack> openZi3v() {
    return std::make_unique<Zi3vStack>();
}

}  // namespace biss_1sl
