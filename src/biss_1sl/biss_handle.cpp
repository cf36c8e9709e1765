/*
 * Opens and releases the adapter behind one connection and maps parameter ids to the value objects
 * holding them. SetInterface is where the adapter, its two texts and the interface number change
 * together; the getters only report that state. Code that needs the bus goes through
 * selectedMaster, which turns a missing adapter into InvalidInterface, and the frame-rate helpers
 * rely on that check having been made before them. The parameters belong to the handle, not to the
 * adapter, so they outlast a change of interface, apart from the two limits which the new adapter
 * supplies.
 */
#include "biss_1sl/biss_handle.h"

#include <utility>

#include "common/vt_exception.h"

namespace biss_1sl {

BissHandle::BissHandle() : BissHandle(&openAdapterStack) {}

BissHandle::BissHandle(AdapterOpener opener)
    : eds_(std::make_shared<biss::eds::SimpleEDSconnector>()), opener_(std::move(opener)) {
    comParams_.getFreqScd() = 4;
    // Serves as an exponent: WriteMasterParams turns 2 into a clock divisor of 2^(2+1) = 8.
    comParams_.getFreqReg() = 2;
    comParams_.getFreqAgs() = 124;
    comParams_.getFreqAgsReg() = 124;
    comParams_.getSlaveloc() = 0;
    comParams_.getHoldCdm() = 0;
}

// An exception that left a destructor would end the program through std::terminate, hence the
// catch-all.
BissHandle::~BissHandle() {
    try {
        SetInterface(INTERFACE_NONE, std::string());
    } catch (...) {
        // Releasing an adapter does not fail in a way that a destructor could report.
    }
}

void BissHandle::setAdapterOpener(AdapterOpener opener) {
    opener_ = std::move(opener);
}

void BissHandle::SetInterface(std::uint32_t interfaceNumber, const std::string& serial, SerialMatch match) {
    // Checked before anything is released, so an unknown number leaves the adapter in use
    // selected.
    if (interfaceNumber != INTERFACE_NONE && interfaceNumber != INTERFACE_ZI3V &&
        interfaceNumber != INTERFACE_RU4Z && interfaceNumber != INTERFACE_VO5Z) {
        throw zemo::InvalidInterface(std::string());
    }
    // Always through state 0: the old adapter is closed before a new one is opened.
    adapter_.reset();
    serialNumber_.clear();
    driverVersion_.clear();
    interface_ = INTERFACE_NONE;
    if (interfaceNumber == INTERFACE_NONE) {
        return;
    }
    // Held locally until its queries have succeeded: if one of them throws, the new adapter is
    // destroyed here and the handle stays at interface 0 with empty texts.
    std::unique_ptr<AdapterStack> adapter = opener_(interfaceNumber, serial, match);
    std::string serialNumber = adapter->serialNumber();
    std::string driverVersion = adapter->driverVersion();
    comParams_.getMaxRegCnt() = adapter->maxRegisterCount();
    comParams_.getMaxDatachCnt() = adapter->maxDataChannelCount();
    // From here on there are only moves and a plain assignment, none of which throws, so the
    // adapter, its texts and its number cannot disagree.
    adapter_ = std::move(adapter);
    serialNumber_ = std::move(serialNumber);
    driverVersion_ = std::move(driverVersion);
    interface_ = static_cast<std::uint8_t>(interfaceNumber);
}

void BissHandle::GetInterface(std::uint32_t* interfaceNumber) const {
    *interfaceNumber = interface_;
}

void BissHandle::GetInterfaceInfo(std::uint32_t id, std::string* text) const {
    switch (id) {
        case 0:
            *text = serialNumber_;
            break;
        case 1:
            *text = driverVersion_;
            break;
        default:
            throw zemo::InvalidParameter(std::string());
    }
}

// Get the master anew after each SetInterface, which replaces the adapter it came from.
biss::Master& BissHandle::selectedMaster() const {
    if (interface_ == INTERFACE_NONE || !adapter_) {
        throw zemo::InvalidInterface(std::string());
    }
    return adapter_->master();
}

// Needs a selected adapter, since adapter_ is used without a check. The parameter is an index into
// the adapter's own table, so the same value may mean another rate on another adapter.
double BissHandle::registerFrameRate() const {
    return adapter_->frameRateTable().calcByParameter(
        static_cast<unsigned char>(comParams_.getFreqAgsReg().get()));
}

double BissHandle::scdFrameRate() const {
    return adapter_->frameRateTable().calcByParameter(
        static_cast<unsigned char>(comParams_.getFreqAgs().get()));
}

namespace {

// One switch serves both overloads below: Handle is deduced as const or non-const, and the getters
// called through p follow it.
template <typename Value, typename Handle>
Value* comParamOf(Handle& handle, BISS_ComParamEnum id) {
    auto& p = handle.getComParams();
    switch (id) {
        case eBISS_MASTER_VERSION:
            return &p.getMasterVersion();
        case eBISS_MASTER_REVISION:
            return &p.getMasterRevision();
        case eBISS_PROTOCOL:
            return &p.getProtocol();
        case eBISS_CLKENI:
            return &p.getClkeni();
        case eBISS_FREQ_SCD:
            return &p.getFreqScd();
        case eBISS_FREQ_REG:
            return &p.getFreqReg();
        case eBISS_FREQ_AGS:
            return &p.getFreqAgs();
        case eBISS_SLAVE_ID:
            return &p.getSlaveId();
        case eBISS_REGISTER_ADDRESS:
            return &p.getRegisterAddress();
        case eBISS_WNR:
            return &p.getWnr();
        case eBISS_REGISTER_VALUE:
            return &p.getRegisterValue();
        case eBISS_SSIWRITE:
            return &p.getSsiwrite();
        case eBISS_SSIWRITE_TIMEOUT:
            return &p.getSsiwriteTimeout();
        case eBISS_MAX_DATACHCNT:
            return &p.getMaxDatachCnt();
        case eBISS_MAX_REGCNT:
            return &p.getMaxRegCnt();
        case eBISS_ENMO:
            return &p.getEnMo();
        case eBISS_FREQ_AGS_REG:
            return &p.getFreqAgsReg();
        // The one id whose value lies in the EDS configuration instead of the communication
        // parameters.
        case eBISS_EDS_START_BANK:
            return &handle.getEdsConfig().getStartBank();
        case eBISS_DISABLE_TIMEOUT:
            return &p.getDisableTimeout();
        case eBISS_ENABLE_TTL:
            return &p.getEnableTtl();
        case eBISS_NUMBER_OF_DATACHANNELS:
            return &p.getNumberOfDatachannels();
        case eBISS_SSIWRITE_DL:
            return &p.getSsiwriteDl();
        case eBISS_SLAVELOC:
            return &p.getSlaveloc();
        case eBISS_HOLD_CDM:
            return &p.getHoldCdm();
    }
    // Reached by numbers cast to the enum without being one of its ids. With no default label in
    // the switch, a compiler can warn about an enumerator that was forgotten.
    throw zemo::InvalidParameter(std::string());
}

}  // namespace

// The pointer leads into the handle itself, so it must not be used after the handle is gone.
zemo::VirtualConfigValue<std::uint32_t>* comParamAdaptor(BissHandle& handle, BISS_ComParamEnum id) {
    return comParamOf<zemo::VirtualConfigValue<std::uint32_t>>(handle, id);
}

const zemo::VirtualConfigValue<std::uint32_t>* comParamAdaptor(const BissHandle& handle,
                                                               BISS_ComParamEnum id) {
    return comParamOf<const zemo::VirtualConfigValue<std::uint32_t>>(handle, id);
}

}  // namespace biss_1sl
