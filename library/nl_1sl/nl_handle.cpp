/*
 * Carries a handle from opening its BiSS connection through choosing an interface, storing
 * configuration values and logging failures, to closing it all again. BiSS calls pass through a
 * wrapper that sets `adapterFailureMet_` when a status tells of a lost adapter; `logFailure` turns
 * that into `connectionFailed_`, which makes `eSetInterface` open even the interface already in
 * use again. `iOpenConnection` has to succeed before a BiSS interface is selected, as the
 * selection works on `connection_`, and `callStarts` has to run at the start of each call so that
 * an earlier call's failure is not counted again. Changes that affect the BiSS link only set
 * `configChanged_`; the link itself is set up later, by the next access that needs it.
 */
#include "library/nl_1sl/nl_handle.h"

#include "library/common/link_codes.h"
#include "library/common/master_setup.h"
#include "library/common/text_copy.h"
#include "library/nl_1sl/nl_error_log.h"

namespace {

namespace bid = chip_library::biss_id;

// The highest slave position, 7 with 8 slots.
constexpr std::uint32_t kLastSlot = Handle::kSlots - 1;
/// The FTDI bridge's SPI clock divisor is a 16-bit value.
constexpr std::uint32_t kMaxSpiDivisor = 0xFFFF;

/// The result of a selection for the master checks' verdict: 3 (interface not found) for no
/// master, 19 (master not supported), 16 (master communication failed) when its register test
/// failed; 0 for an accepted one.
NL_ErrorEnum masterRefusal(chip_library::MasterCheck check) {
    // There is no default: `accepted`, and a value outside the list, reach the `eNL_OK` below.
    switch (check) {
        case chip_library::MasterCheck::noMaster:
            return eNL_INTERFACE_NOT_FOUND;
        case chip_library::MasterCheck::unsupported:
            return eNL_MASTER_NOT_SUPPORTED;
        case chip_library::MasterCheck::registerTestFailed:
            return eNL_MASTER_COMM_FAILED;
        case chip_library::MasterCheck::accepted:
            break;
    }
    return eNL_OK;
}

/// The BiSS calls of a handle, each status that tells of a failure of the adapter or of its USB
/// connection (`nl_1sl::adapterFailedStatus`) noted in `met` on its way to the handle.
class NotedBissCalls final : public chip_library::BissCalls {
public:
    // Takes ownership of `calls` but keeps only a reference to `met`, so the flag must outlive
    // this object.
    NotedBissCalls(std::unique_ptr<chip_library::BissCalls> calls, bool& met)
        : calls_(std::move(calls)), met_(met) {}

    // The overrides hand on their arguments and the inner status unchanged; the mark in `met_` is
    // their only addition. The three frame reads go through `notedFrameRead`, the others through
    // `noted`.
    int Open(int* handle) override { return noted(calls_->Open(handle)); }
    int Close(int handle) override { return noted(calls_->Close(handle)); }
    int SetInterface(int handle, std::uint32_t interfaceNumber, const char* serial) override {
        return noted(calls_->SetInterface(handle, interfaceNumber, serial));
    }
    int SetInterfaceByWholeSerial(int handle, std::uint32_t interfaceNumber, const char* serial) override {
        return noted(calls_->SetInterfaceByWholeSerial(handle, interfaceNumber, serial));
    }
    int GetInterface(int handle, std::uint32_t* interfaceNumber) override {
        return noted(calls_->GetInterface(handle, interfaceNumber));
    }
    int SetComParam(int handle, std::uint32_t id, std::uint32_t value) override {
        return noted(calls_->SetComParam(handle, id, value));
    }
    int GetComParam(int handle, std::uint32_t id, std::uint32_t* value) override {
        return noted(calls_->GetComParam(handle, id, value));
    }
    int SetFrameParam(int handle, std::uint32_t channel, std::uint32_t id, std::uint32_t value) override {
        return noted(calls_->SetFrameParam(handle, channel, id, value));
    }
    int GetFrameParam(int handle, std::uint32_t channel, std::uint32_t id, std::uint32_t* value) override {
        return noted(calls_->GetFrameParam(handle, channel, id, value));
    }
    int WriteMasterParams(int handle) override { return noted(calls_->WriteMasterParams(handle)); }
    int InitBissComm(int handle) override { return noted(calls_->InitBissComm(handle)); }
    int ReadSCD(int handle, std::uint32_t* high, std::uint32_t* low, std::uint32_t* crcOk, std::uint32_t mode,
                std::uint32_t* done) override {
        return notedFrameRead(calls_->ReadSCD(handle, high, low, crcOk, mode, done));
    }
    int ReadSCDFrames(int handle, std::uint32_t count, std::uint32_t* high, std::uint32_t* low,
                      std::uint32_t* timestamps, std::uint32_t* statusWords) override {
        return notedFrameRead(calls_->ReadSCDFrames(handle, count, high, low, timestamps, statusWords));
    }
    int GetSCDFrame(int handle, std::uint32_t index, std::uint32_t* high, std::uint32_t* low,
                    std::uint32_t* timestamp, std::uint32_t* statusWord) override {
        return notedFrameRead(calls_->GetSCDFrame(handle, index, high, low, timestamp, statusWord));
    }
    int ReadSlaveRegister(int handle, std::uint32_t protocol, std::uint32_t slave, std::uint32_t address,
                          std::uint32_t* count, std::uint32_t* values) override {
        return noted(calls_->ReadSlaveRegister(handle, protocol, slave, address, count, values));
    }
    int WriteSlaveRegister(int handle, std::uint32_t protocol, std::uint32_t slave, std::uint32_t address,
                           std::uint32_t* count, const std::uint32_t* values) override {
        return noted(calls_->WriteSlaveRegister(handle, protocol, slave, address, count, values));
    }
    int WriteMasterRegister(int handle, std::uint32_t address, std::uint32_t value) override {
        return noted(calls_->WriteMasterRegister(handle, address, value));
    }
    int ReadMasterRegister(int handle, std::uint32_t address, std::uint32_t* value) override {
        return noted(calls_->ReadMasterRegister(handle, address, value));
    }
    int GetInterfaceInfo(int handle, std::uint32_t id, char* text) override {
        return noted(calls_->GetInterfaceInfo(handle, id, text));
    }
    int SaveMasterConfig(int handle, const char* fileName) override {
        return noted(calls_->SaveMasterConfig(handle, fileName));
    }

private:
    /// A read of sensor frames gives 15 for a frame whose CRC does not match (a corrupted answer,
    /// a fault of the line) as for an answer that did not come: that status alone tells nothing of
    /// the adapter there; the others are taken as every call's.
    int notedFrameRead(int status) {
        if (status != chip_library::biss_id::kCommFailed) {
            noted(status);
        }
        return status;
    }
    // The flag is set here and not cleared, so a later call that succeeds does not hide an earlier
    // failure within the same handle call.
    int noted(int status) {
        if (nl_1sl::adapterFailedStatus(status)) {
            met_ = true;
        }
        return status;
    }

    std::unique_ptr<chip_library::BissCalls> calls_;
    bool& met_;
};

}  // namespace

// `frames_` is declared before `biss_`, so it exists when it wraps the calls and is destroyed
// after them. `adapterFailureMet_` is initialised later than `biss_`; that works because the
// wrapper only binds a reference to it here and makes no call yet.
Handle::Handle(std::unique_ptr<chip_library::BissCalls> biss)
    : biss_(std::make_unique<NotedBissCalls>(frames_.recording(std::move(biss)), adapterFailureMet_)),
      internal_(NL_1SL::InternalParameters::shared()),
      ring_(nl_1sl::kNoErrorText) {}

Handle::~Handle() {
    // The two steps are independent: selecting SPI does not close the BiSS connection, so a handle
    // on SPI can have both to close.
    if (interface_ == eNL_INTERFACE_SPI) {
        FTClass::close();
    }
    if (connection_ != 0) {
        biss_->Close(connection_);
    }
}

int Handle::iOpenConnection() {
    int connection = 0;
    const int status = biss_->Open(&connection);
    if (status != 0) {
        return status;
    }
    // Stored only after a successful open, so a `connection_` of 0 tells the destructor that there
    // is nothing to close.
    connection_ = connection;
    biss_->SetComParam(connection_, bid::kClkeni, 0);
    biss_->SetComParam(connection_, bid::kFreqScd, 4);
    biss_->SetComParam(connection_, bid::kEnableTtl, 0);
    return 0;
}

NL_ErrorEnum Handle::eSetInterface(std::uint32_t n, chip_library::AdapterSerial serial) {
    // With interface 2 in use, selecting 2 returns here without a call; after a marked failure the
    // same selection goes on, detaches 2 and opens it anew. Selecting none while on none returns
    // here even with the mark set.
    if (n == interface_ && !(connectionFailed_ && n != eNL_INTERFACE_NONE)) {
        return eNL_OK;
    }
    // Tested before anything is let go, so a missing driver library leaves the interface in use as
    // it was. Other results of the open are not judged here; `ePortSetup` below decides.
    if (n == eNL_INTERFACE_SPI && FTClass::open("") == FTClass::kLibraryMissing) {
        return eNL_DRIVER_NOT_FOUND;
    }
    // The old interface goes before the new one is opened. If that fails, `interface_` still names
    // the old one, so the next attempt comes through this detach again.
    if (interface_ >= eNL_INTERFACE_ZI3V) {
        if (biss_->SetInterface(connection_, bid::kNone, serial.text) != 0) {
            return eNL_BISS_COMM_FAILED;
        }
    } else if (interface_ == eNL_INTERFACE_SPI) {
        if (const NL_ErrorEnum r = ePortSetup(false, 0); r != eNL_OK) {
            return r;
        }
    }
    // From here on a failure leaves the handle on none; `interface_` is set again only once the
    // new interface has been accepted.
    interface_ = eNL_INTERFACE_NONE;
    // Whatever is selected from here on is opened anew.
    connectionFailed_ = false;
    if (n == eNL_INTERFACE_SPI) {
        // A divisor stored while another interface was in use takes effect here.
        const NL_ErrorEnum r = ePortSetup(true, config_[eNL_SPI_DIVISOR]);
        if (r == eNL_OK) {
            interface_ = eNL_INTERFACE_SPI;
        }
        return r;
    }
    // The BiSS layer numbers its interfaces two higher: 2 becomes 4, 3 becomes 5 and 4 becomes 6.
    const std::uint32_t number = n == eNL_INTERFACE_NONE ? bid::kNone : n + 2;
    const int r = chip_library::selectInterface(*biss_, connection_, number, serial);
    if (r == 2) {
        return eNL_DRIVER_NOT_FOUND;
    }
    // Set before the result is looked at: the earlier link set-up belonged to the interface just
    // let go, so the next access must run it again.
    configChanged_ = true;
    if (r != 0) {
        // Lets go of whatever the failed selection may have left attached. The status is then
        // sorted: `kMasterCommFailed` first, as interface not found, then those up to 14 through
        // the conversion, and anything higher as a plain communication failure.
        biss_->SetInterface(connection_, bid::kNone, "");
        if (r == bid::kMasterCommFailed) {
            return eNL_INTERFACE_NOT_FOUND;
        }
        return r <= 14 ? nl_1sl::convertBissError(static_cast<std::uint32_t>(r)) : eNL_BISS_COMM_FAILED;
    }
    if (n == eNL_INTERFACE_NONE) {
        return eNL_OK;
    }
    return masterCheck(n);
}

NL_ErrorEnum Handle::letOpenedAdapterGo() {
    // The status of this detach is not returned: the handle ends on none with the same code either
    // way.
    biss_->SetInterface(connection_, bid::kNone, "");
    interface_ = eNL_INTERFACE_NONE;
    return eNL_INTERFACE_NOT_FOUND;
}

void Handle::logFailure(int code, std::string_view ownText) {
    if (adapterFailureMet_ || nl_1sl::adapterFailed(code)) {
        // Stays set over later calls that succeed, until `eSetInterface` has let the old interface
        // go.
        connectionFailed_ = true;
        // The host names no serial number: the handle alone knows which adapter to come back to.
        if (interface_ != eNL_INTERFACE_NONE) {
            adapterInUse_.failed();
        }
    }
    if (ownText.empty()) {
        ring_.addStandard(code, nl_1sl::errorTable());
    } else {
        ring_.addGiven(code, eNL_ERRTYPE_ERROR, ownText);
    }
}

NL_ErrorEnum Handle::masterCheck(std::uint32_t n) {
    // A version of all ones has bit 6 set: a master like any other.
    chip_library::MasterIdentity master;
    const chip_library::MasterCheck check = chip_library::checkMaster(*biss_, connection_, true, &master);
    // Stored before the verdict, so `eGetConfig` gives what the check reported for a refused
    // master too.
    config_[eNL_MASTER_VERSION] = master.version;
    config_[eNL_MASTER_REVISION] = master.keptRevision();
    if (check != chip_library::MasterCheck::accepted) {
        // The adapter stays attached; the interface stays none.
        return masterRefusal(check);
    }
    // `eSetInterface` has put `interface_` on none before this check, so a BiSS interface counts
    // as in use only after its master was accepted.
    interface_ = n;
    return eNL_OK;
}

NL_ErrorEnum Handle::eInitialize() {
    if (interface_ == eNL_INTERFACE_NONE) {
        return eNL_NO_INTERFACE;
    }
    if (interface_ == eNL_INTERFACE_SPI) {
        return eNL_OK;
    }
    // Every nonzero status becomes the same code; whether it told of a lost adapter has already
    // been noted by the wrapper.
    return biss_->InitBissComm(connection_) != 0 ? eNL_BISS_COMM_FAILED : eNL_OK;
}

NL_ErrorEnum Handle::eSetConfig(std::uint32_t id, std::uint32_t value) {
    if (id == eNL_CONFIG_UNUSED || id >= kConfigValues) {
        return eNL_INVALID_PARAMETER;
    }
    // `data()` indexes the chip data with this value without a test of its own, so the limit is
    // kept here: 7 is stored, 8 refused.
    if (id == eNL_CURRENT_SLAVE && value > kLastSlot) {
        return eNL_INVALID_VALUE;
    }
    // Clock and frame-rate codes that no master takes, and SPI clock divisors beyond the FTDI
    // bridge's 16 bits, are refused: the old value stays.
    if (((id == eNL_FREQ_SCD_BISS || id == eNL_FREQ_SCD_SSI) &&
         !chip_library::link_codes::clockCode(value)) ||
        (id == eNL_FREQ_AGS && !chip_library::link_codes::frameRateCode(value)) ||
        (id == eNL_SPI_DIVISOR && value > kMaxSpiDivisor)) {
        return eNL_INVALID_VALUE;
    }
    // The value is stored before the port is programmed, so a divisor whose `ePortSetup` fails
    // stays in the configuration and is used by the next SPI selection.
    config_[id] = value;
    switch (id) {
        case eNL_FREQ_SCD_BISS:
        case eNL_FREQ_AGS:
        case eNL_FREQ_SCD_SSI:
        case eNL_ENABLE_TTL:
            // Nothing is sent to the master here; the mark makes the next link set-up run with the
            // new value.
            configChanged_ = true;
            break;
        case eNL_SPI_DIVISOR:
            if (interface_ == eNL_INTERFACE_SPI) {
                return ePortSetup(true, value);
            }
            break;
        default:
            break;
    }
    return eNL_OK;
}

NL_ErrorEnum Handle::eGetConfig(std::uint32_t id, std::uint32_t* value) const {
    // When the id is refused, `*value` is left untouched.
    if (id == eNL_CONFIG_UNUSED || id >= kConfigValues) {
        return eNL_INVALID_PARAMETER;
    }
    *value = config_[id];
    return eNL_OK;
}

NL_ErrorEnum Handle::eExtendedParametersOn() {
    // Acts on the image of the slave that is current at this moment; after a change of the current
    // slave, that position needs a call of its own.
    data().vSetExtendedMode();
    return eNL_OK;
}

NL_ErrorEnum Handle::eGetInterfaceInfo(std::uint32_t infoId, char* text) {
    if (interface_ == eNL_INTERFACE_NONE) {
        return eNL_INVALID_INTERFACE;
    }
    if (interface_ == eNL_INTERFACE_SPI) {
        // Over SPI only the driver version can be asked for; a refused id leaves `text` untouched,
        // here and below.
        if (infoId != 1) {
            return eNL_INVALID_PARAMETER;
        }
        vDriverVersionText(text, NL_INTERFACE_INFO_SIZE);
        return eNL_OK;
    }
    // Id 0, the serial number, is refused on the ZI3V, which leaves it only id 1.
    if (infoId > 1 || (infoId == 0 && interface_ == eNL_INTERFACE_ZI3V)) {
        return eNL_INVALID_PARAMETER;
    }
    // The BiSS layer writes at most 100 bytes; the caller gets at most 99 characters and the zero.
    char info[256] = {};
    const int status = biss_->GetInterfaceInfo(connection_, infoId, info);
    info[sizeof info - 1] = '\0';
    // The copy is made whatever the status was. As `info` starts zeroed and its last byte is
    // forced to zero, the caller gets a terminated text even when the call failed without writing
    // one.
    chip_library::copyText(text, NL_INTERFACE_INFO_SIZE, info);
    return nl_1sl::convertBissError(static_cast<std::uint32_t>(status));
}
