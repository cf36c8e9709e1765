// RV16BissCalls bound to the BISS_ call interface compiled into the library.
#include "biss_1sl/biss_interface.h"
#include "biss_1sl/biss_interface_files.h"
#include "library/rv16_1sl/rv16_biss_calls.h"

namespace {

// Hands each RV16BissCalls method to one BISS_ function and returns that function's status
// unchanged. The adapter holds no data: the caller passes the handle in with each call, and
// arguments go through unchecked. ReadSCD alone converts a result, because the two sides differ in
// the type of its completion flag. The assertions tie the rv16_biss numbers to the BISS_
// enumerators at compile time, since the parameter methods cast a number to an enumerator without
// a lookup.
static_assert(rv16_biss::kMasterVersion == eBISS_MASTER_VERSION &&
              rv16_biss::kMasterRevision == eBISS_MASTER_REVISION && rv16_biss::kProtocol == eBISS_PROTOCOL &&
              rv16_biss::kClkeni == eBISS_CLKENI && rv16_biss::kFreqScd == eBISS_FREQ_SCD &&
              rv16_biss::kFreqAgs == eBISS_FREQ_AGS && rv16_biss::kSlaveId == eBISS_SLAVE_ID &&
              rv16_biss::kRegisterAddress == eBISS_REGISTER_ADDRESS && rv16_biss::kWnr == eBISS_WNR &&
              rv16_biss::kRegisterValue == eBISS_REGISTER_VALUE && rv16_biss::kSsiWrite == eBISS_SSIWRITE &&
              rv16_biss::kEnableTtl == eBISS_ENABLE_TTL);
// Were an enumerator renumbered, the casts below would still compile and quietly select a
// different parameter, so the build stops here instead.
static_assert(rv16_biss::kChannelLength == eBISS_DATACH_LENGTH &&
              rv16_biss::kCrcPolynomial == eBISS_CRC_POLYNOMIAL &&
              rv16_biss::kCrcInverted == eBISS_CRC_INVERTED);

class BissCallInterface final : public RV16BissCalls {
public:
    int Open(int* handle) override { return BISS_Open(handle); }
    int Close(int handle) override { return BISS_Close(handle); }
    int SetInterface(int handle, std::uint32_t interfaceNumber, const char* serial) override {
        return BISS_SetInterface(handle, interfaceNumber, serial);
    }
    int GetInterface(int handle, std::uint32_t* interfaceNumber) override {
        return BISS_GetInterface(handle, interfaceNumber);
    }
    int SetComParam(int handle, std::uint32_t id, std::uint32_t value) override {
        // The cast does no range check: a number that names no enumerator reaches BISS_SetComParam
        // as it is.
        return BISS_SetComParam(handle, static_cast<BISS_ComParamEnum>(id), value);
    }
    int GetComParam(int handle, std::uint32_t id, std::uint32_t* value) override {
        return BISS_GetComParam(handle, static_cast<BISS_ComParamEnum>(id), value);
    }
    int SetFrameParam(int handle, std::uint32_t channel, std::uint32_t id, std::uint32_t value) override {
        return BISS_SetFrameParam(handle, channel, static_cast<BISS_FrameParamEnum>(id), value);
    }
    int GetFrameParam(int handle, std::uint32_t channel, std::uint32_t id, std::uint32_t* value) override {
        return BISS_GetFrameParam(handle, channel, static_cast<BISS_FrameParamEnum>(id), value);
    }
    int WriteMasterParams(int handle) override { return BISS_WriteMasterParams(handle); }
    int InitBissComm(int handle) override { return BISS_InitBissComm(handle); }
    int ReadSCD(int handle, std::uint32_t* high, std::uint32_t* low, std::uint32_t* crcOk, std::uint32_t mode,
                std::uint32_t* done) override {
        // BISS_ReadSCD fills a bool, while the interface offers a 32-bit word; with a cast pointer
        // the call could set just part of that word. Starting from false makes `done` 0 if the
        // call returns without writing the flag.
        bool completed = false;
        const int status = BISS_ReadSCD(handle, high, low, crcOk, mode, &completed);
        // A null `done` is allowed and drops the flag. Otherwise the word is written whatever the
        // status, so a failed call also overwrites the caller's old value.
        if (done != nullptr) {
            *done = completed ? 1 : 0;
        }
        return status;
    }
    int ReadSCDFrames(int handle, std::uint32_t count, std::uint32_t* high, std::uint32_t* low,
                      std::uint32_t* timestamps, std::uint32_t* statusWords) override {
        return BISS_ReadSCDFrames(handle, count, high, low, timestamps, statusWords);
    }
    int GetSCDFrame(int handle, std::uint32_t index, std::uint32_t* high, std::uint32_t* low,
                    std::uint32_t* timestamp, std::uint32_t* statusWord) override {
        return BISS_GetSCDFrame(handle, index, high, low, timestamp, statusWord);
    }
    int ReadSlaveRegister(int handle, std::uint32_t protocol, std::uint32_t slave, std::uint32_t address,
                          std::uint32_t* count, std::uint32_t* values) override {
        return BISS_ReadSlaveRegister(handle, protocol, slave, address, count, values);
    }
    int WriteSlaveRegister(int handle, std::uint32_t protocol, std::uint32_t slave, std::uint32_t address,
                           std::uint32_t* count, const std::uint32_t* values) override {
        return BISS_WriteSlaveRegister(handle, protocol, slave, address, count, values);
    }
    int WriteMasterRegister(int handle, std::uint32_t address, std::uint32_t value) override {
        return BISS_WriteMasterRegister(handle, address, value);
    }
    int ReadMasterRegister(int handle, std::uint32_t address, std::uint32_t* value) override {
        return BISS_ReadMasterRegister(handle, address, value);
    }
    int GetInterfaceInfo(int handle, std::uint32_t id, char* text) override {
        return BISS_GetInterfaceInfo(handle, id, text);
    }
    int SaveMasterConfig(int handle, const char* fileName) override {
        return BISS_SaveMasterConfig(handle, fileName);
    }
};

}  // namespace

// Stands outside the unnamed namespace so that other sources can link to it, and returns the base
// type because they cannot name BissCallInterface. The caller owns the new object.
std::unique_ptr<RV16BissCalls> makeBissCallInterface() {
    return std::make_unique<BissCallInterface>();
}
