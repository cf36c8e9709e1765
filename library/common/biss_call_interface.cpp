// BissCalls bound to the BISS_ call interface compiled into the library.
#include "biss_1sl/biss_interface.h"
#include "biss_1sl/biss_interface_files.h"
#include "library/common/biss_calls.h"
#include "library/common/out_of_memory_seen.h"

namespace chip_library {
namespace {

// The ids in biss_id are plain numbers, written out so that biss_calls.h needs no BISS_ header.
// The methods below cast them straight to the BISS_ enumerations, so a number that differed would
// select another parameter without any error at run time; these checks stop the build instead.
static_assert(biss_id::kMasterVersion == eBISS_MASTER_VERSION &&
              biss_id::kMasterRevision == eBISS_MASTER_REVISION && biss_id::kProtocol == eBISS_PROTOCOL &&
              biss_id::kClkeni == eBISS_CLKENI && biss_id::kFreqScd == eBISS_FREQ_SCD &&
              biss_id::kFreqAgs == eBISS_FREQ_AGS && biss_id::kSlaveId == eBISS_SLAVE_ID &&
              biss_id::kRegisterAddress == eBISS_REGISTER_ADDRESS && biss_id::kWnr == eBISS_WNR &&
              biss_id::kRegisterValue == eBISS_REGISTER_VALUE && biss_id::kSsiWrite == eBISS_SSIWRITE &&
              biss_id::kEnableTtl == eBISS_ENABLE_TTL);
// Frame parameter ids count from 0 again: kChannelLength and kMasterVersion are both 0, so an id
// has a meaning only together with the call it is given to.
static_assert(biss_id::kChannelLength == eBISS_DATACH_LENGTH &&
              biss_id::kCrcPolynomial == eBISS_CRC_POLYNOMIAL && biss_id::kCrcInverted == eBISS_CRC_INVERTED);

// Holds no state of its own: the handle passed to each call names the connection. Every status
// goes through noteOutOfMemory on its way back, and a method added here needs the same. Most
// methods only forward; ReadSCD and ReadSlaveRegister also adapt what they hand back.
class BissCallInterface final : public BissCalls {
public:
    int Open(int* handle) override { return noteOutOfMemory(BISS_Open(handle)); }
    int Close(int handle) override { return noteOutOfMemory(BISS_Close(handle)); }
    int SetInterface(int handle, std::uint32_t interfaceNumber, const char* serial) override {
        return noteOutOfMemory(BISS_SetInterface(handle, interfaceNumber, serial));
    }
    int SetInterfaceByWholeSerial(int handle, std::uint32_t interfaceNumber, const char* serial) override {
        return noteOutOfMemory(BISS_SetInterfaceByWholeSerial(handle, interfaceNumber, serial));
    }
    int GetInterface(int handle, std::uint32_t* interfaceNumber) override {
        return noteOutOfMemory(BISS_GetInterface(handle, interfaceNumber));
    }
    int SetComParam(int handle, std::uint32_t id, std::uint32_t value) override {
        // The cast does not check that id names a parameter; the number reaches BISS_SetComParam
        // as the caller gave it.
        return noteOutOfMemory(BISS_SetComParam(handle, static_cast<BISS_ComParamEnum>(id), value));
    }
    int GetComParam(int handle, std::uint32_t id, std::uint32_t* value) override {
        return noteOutOfMemory(BISS_GetComParam(handle, static_cast<BISS_ComParamEnum>(id), value));
    }
    int SetFrameParam(int handle, std::uint32_t channel, std::uint32_t id, std::uint32_t value) override {
        return noteOutOfMemory(
            BISS_SetFrameParam(handle, channel, static_cast<BISS_FrameParamEnum>(id), value));
    }
    int GetFrameParam(int handle, std::uint32_t channel, std::uint32_t id, std::uint32_t* value) override {
        return noteOutOfMemory(
            BISS_GetFrameParam(handle, channel, static_cast<BISS_FrameParamEnum>(id), value));
    }
    int WriteMasterParams(int handle) override { return noteOutOfMemory(BISS_WriteMasterParams(handle)); }
    int InitBissComm(int handle) override { return noteOutOfMemory(BISS_InitBissComm(handle)); }
    int ReadSCD(int handle, std::uint32_t* high, std::uint32_t* low, std::uint32_t* crcOk, std::uint32_t mode,
                std::uint32_t* done) override {
        // BISS_ReadSCD reports completion through a bool, while the interface uses a 32-bit word,
        // so a local takes it first. It starts as false, so a call that returns without setting it
        // reads as not completed.
        bool completed = false;
        const int status = BISS_ReadSCD(handle, high, low, crcOk, mode, &completed);
        // done is written whatever the status, so a failed call also overwrites the caller's
        // earlier value.
        if (done != nullptr) {
            *done = completed ? 1 : 0;
        }
        return noteOutOfMemory(status);
    }
    int ReadSCDFrames(int handle, std::uint32_t count, std::uint32_t* high, std::uint32_t* low,
                      std::uint32_t* timestamps, std::uint32_t* statusWords) override {
        return noteOutOfMemory(BISS_ReadSCDFrames(handle, count, high, low, timestamps, statusWords));
    }
    int GetSCDFrame(int handle, std::uint32_t index, std::uint32_t* high, std::uint32_t* low,
                    std::uint32_t* timestamp, std::uint32_t* statusWord) override {
        return noteOutOfMemory(BISS_GetSCDFrame(handle, index, high, low, timestamp, statusWord));
    }
    int ReadSlaveRegister(int handle, std::uint32_t protocol, std::uint32_t slave, std::uint32_t address,
                          std::uint32_t* count, std::uint32_t* values) override {
        // count is both input and output, so the number asked has to be kept before the call can
        // overwrite it. With 4 asked, a failed read that leaves 4 is taken as refused and reports
        // 0, while one that stopped after 2 keeps 2. Success and kRegisterCountError keep the
        // count as written, even when it is 4 or more.
        const std::uint32_t asked = count != nullptr ? *count : 0;
        const int status = BISS_ReadSlaveRegister(handle, protocol, slave, address, count, values);
        // The count of a failed read is the registers it delivered. A read that ran wrote it (a
        // count error comes after the copy of the registers received); one refused before it ran
        // (a handle without a connection, a null buffer) left it as the caller asked, and
        // delivered none.
        if (status != 0 && status != biss_id::kRegisterCountError && count != nullptr && *count >= asked) {
            *count = 0;
        }
        return noteOutOfMemory(status);
    }
    int WriteSlaveRegister(int handle, std::uint32_t protocol, std::uint32_t slave, std::uint32_t address,
                           std::uint32_t* count, const std::uint32_t* values) override {
        // Unlike in the read, count comes back just as BISS_WriteSlaveRegister leaves it. A caller
        // that needs the number asked has to save it first, as RegisterAccessCalls does.
        return noteOutOfMemory(BISS_WriteSlaveRegister(handle, protocol, slave, address, count, values));
    }
    int WriteMasterRegister(int handle, std::uint32_t address, std::uint32_t value) override {
        return noteOutOfMemory(BISS_WriteMasterRegister(handle, address, value));
    }
    int ReadMasterRegister(int handle, std::uint32_t address, std::uint32_t* value) override {
        return noteOutOfMemory(BISS_ReadMasterRegister(handle, address, value));
    }
    int GetInterfaceInfo(int handle, std::uint32_t id, char* text) override {
        return noteOutOfMemory(BISS_GetInterfaceInfo(handle, id, text));
    }
    int SaveMasterConfig(int handle, const char* fileName) override {
        return noteOutOfMemory(BISS_SaveMasterConfig(handle, fileName));
    }
};

}  // namespace

// The class is local to this source file, so other code can obtain one only here. The caller owns
// the result and can hand it to a ForwardingBissCalls layer.
std::unique_ptr<BissCalls> makeBissCallInterface() {
    return std::make_unique<BissCallInterface>();
}

}  // namespace chip_library
