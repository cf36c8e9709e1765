// The BISS_ functions through which a chip object reaches the link, as one interface.
//
// Each member has the arguments and the result of the BISS_ function of the same name (a status
// id, 0 for success) and every pointer belongs to the caller. A chip object talks to the link
// only through this interface: each deliverable binds it to the BISS_ call interface of the core
// build it links (`makeBissCallInterface`, biss_call_interface.cpp), unit tests to a scripted
// stand-in.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace chip_library {

/// The serial text a chip object's selection opens an RU4Z or VO5Z by (the ZI3V's open takes none):
/// `text` as the adapter's open finds it (the one whose serial number is the text before any other,
/// else the first whose serial number ends with it; empty: the first one found), or, with `whole`,
/// only the adapter whose serial number is the whole of `text`. A plain text (null: empty) converts
/// to the first kind: the host's text, as the host named it.
struct AdapterSerial {
    AdapterSerial(const char* serial) : text(serial != nullptr ? serial : "") {}
    AdapterSerial(const char* serial, bool wholeOnly)
        : text(serial != nullptr ? serial : ""), whole(wholeOnly) {}

    const char* text;
    bool whole = false;
};

class BissCalls {
public:
    virtual ~BissCalls() = default;

    virtual int Open(int* handle) = 0;
    virtual int Close(int handle) = 0;
    virtual int SetInterface(int handle, std::uint32_t interfaceNumber, const char* serial) = 0;
    /// The RU4Z or VO5Z opened only where its serial number is the whole of `serial`.
    virtual int SetInterfaceByWholeSerial(int handle, std::uint32_t interfaceNumber, const char* serial) = 0;
    virtual int GetInterface(int handle, std::uint32_t* interfaceNumber) = 0;
    virtual int SetComParam(int handle, std::uint32_t id, std::uint32_t value) = 0;
    virtual int GetComParam(int handle, std::uint32_t id, std::uint32_t* value) = 0;
    virtual int SetFrameParam(int handle, std::uint32_t channel, std::uint32_t id, std::uint32_t value) = 0;
    virtual int GetFrameParam(int handle, std::uint32_t channel, std::uint32_t id, std::uint32_t* value) = 0;
    virtual int WriteMasterParams(int handle) = 0;
    virtual int InitBissComm(int handle) = 0;
    /// high and low: one word per data channel (8 entries); done may be null.
    virtual int ReadSCD(int handle, std::uint32_t* high, std::uint32_t* low, std::uint32_t* crcOk,
                        std::uint32_t mode, std::uint32_t* done) = 0;
    /// high and low: one word per frame; timestamps and status words may be null.
    virtual int ReadSCDFrames(int handle, std::uint32_t count, std::uint32_t* high, std::uint32_t* low,
                              std::uint32_t* timestamps, std::uint32_t* statusWords) = 0;
    /// high and low: one word per data channel (8 entries); timestamp and status word may be null.
    virtual int GetSCDFrame(int handle, std::uint32_t index, std::uint32_t* high, std::uint32_t* low,
                            std::uint32_t* timestamp, std::uint32_t* statusWord) = 0;
    /// count: the registers asked; on return the registers delivered into values, also when the
    /// read fails (0 when it delivered none). values beyond them are left as they were.
    virtual int ReadSlaveRegister(int handle, std::uint32_t protocol, std::uint32_t slave,
                                  std::uint32_t address, std::uint32_t* count, std::uint32_t* values) = 0;
    virtual int WriteSlaveRegister(int handle, std::uint32_t protocol, std::uint32_t slave,
                                   std::uint32_t address, std::uint32_t* count,
                                   const std::uint32_t* values) = 0;
    virtual int WriteMasterRegister(int handle, std::uint32_t address, std::uint32_t value) = 0;
    virtual int ReadMasterRegister(int handle, std::uint32_t address, std::uint32_t* value) = 0;
    /// text: at least 100 bytes.
    virtual int GetInterfaceInfo(int handle, std::uint32_t id, char* text) = 0;
    virtual int SaveMasterConfig(int handle, const char* fileName) = 0;
};

/// BiSS calls that pass every call on to `calls`, for a chip object's layer that looks at some of
/// them on their way (it overrides those).
class ForwardingBissCalls : public BissCalls {
public:
    explicit ForwardingBissCalls(std::unique_ptr<BissCalls> calls) : calls_(std::move(calls)) {}

    int Open(int* handle) override { return calls_->Open(handle); }
    int Close(int handle) override { return calls_->Close(handle); }
    int SetInterface(int handle, std::uint32_t interfaceNumber, const char* serial) override {
        return calls_->SetInterface(handle, interfaceNumber, serial);
    }
    int SetInterfaceByWholeSerial(int handle, std::uint32_t interfaceNumber, const char* serial) override {
        return calls_->SetInterfaceByWholeSerial(handle, interfaceNumber, serial);
    }
    int GetInterface(int handle, std::uint32_t* interfaceNumber) override {
        return calls_->GetInterface(handle, interfaceNumber);
    }
    int SetComParam(int handle, std::uint32_t id, std::uint32_t value) override {
        return calls_->SetComParam(handle, id, value);
    }
    int GetComParam(int handle, std::uint32_t id, std::uint32_t* value) override {
        return calls_->GetComParam(handle, id, value);
    }
    int SetFrameParam(int handle, std::uint32_t channel, std::uint32_t id, std::uint32_t value) override {
        return calls_->SetFrameParam(handle, channel, id, value);
    }
    int GetFrameParam(int handle, std::uint32_t channel, std::uint32_t id, std::uint32_t* value) override {
        return calls_->GetFrameParam(handle, channel, id, value);
    }
    int WriteMasterParams(int handle) override { return calls_->WriteMasterParams(handle); }
    int InitBissComm(int handle) override { return calls_->InitBissComm(handle); }
    int ReadSCD(int handle, std::uint32_t* high, std::uint32_t* low, std::uint32_t* crcOk, std::uint32_t mode,
                std::uint32_t* done) override {
        return calls_->ReadSCD(handle, high, low, crcOk, mode, done);
    }
    int ReadSCDFrames(int handle, std::uint32_t count, std::uint32_t* high, std::uint32_t* low,
                      std::uint32_t* timestamps, std::uint32_t* statusWords) override {
        return calls_->ReadSCDFrames(handle, count, high, low, timestamps, statusWords);
    }
    int GetSCDFrame(int handle, std::uint32_t index, std::uint32_t* high, std::uint32_t* low,
                    std::uint32_t* timestamp, std::uint32_t* statusWord) override {
        return calls_->GetSCDFrame(handle, index, high, low, timestamp, statusWord);
    }
    int ReadSlaveRegister(int handle, std::uint32_t protocol, std::uint32_t slave, std::uint32_t address,
                          std::uint32_t* count, std::uint32_t* values) override {
        return calls_->ReadSlaveRegister(handle, protocol, slave, address, count, values);
    }
    int WriteSlaveRegister(int handle, std::uint32_t protocol, std::uint32_t slave, std::uint32_t address,
                           std::uint32_t* count, const std::uint32_t* values) override {
        return calls_->WriteSlaveRegister(handle, protocol, slave, address, count, values);
    }
    int WriteMasterRegister(int handle, std::uint32_t address, std::uint32_t value) override {
        return calls_->WriteMasterRegister(handle, address, value);
    }
    int ReadMasterRegister(int handle, std::uint32_t address, std::uint32_t* value) override {
        return calls_->ReadMasterRegister(handle, address, value);
    }
    int GetInterfaceInfo(int handle, std::uint32_t id, char* text) override {
        return calls_->GetInterfaceInfo(handle, id, text);
    }
    int SaveMasterConfig(int handle, const char* fileName) override {
        return calls_->SaveMasterConfig(handle, fileName);
    }

private:
    std::unique_ptr<BissCalls> calls_;
};

/// Forwarding BiSS calls that tell `accessed` of every slave register read and write on its way
/// back, for a record of what the chips hold.
class RegisterAccessCalls : public ForwardingBissCalls {
public:
    using ForwardingBissCalls::ForwardingBissCalls;

    int ReadSlaveRegister(int handle, std::uint32_t protocol, std::uint32_t slave, std::uint32_t address,
                          std::uint32_t* count, std::uint32_t* values) override {
        const int status =
            ForwardingBissCalls::ReadSlaveRegister(handle, protocol, slave, address, count, values);
        if (count != nullptr) {
            accessed(slave, false, address, *count, values, status);
        }
        return status;
    }
    int WriteSlaveRegister(int handle, std::uint32_t protocol, std::uint32_t slave, std::uint32_t address,
                           std::uint32_t* count, const std::uint32_t* values) override {
        const std::uint32_t asked = count != nullptr ? *count : 0;
        const int status =
            ForwardingBissCalls::WriteSlaveRegister(handle, protocol, slave, address, count, values);
        accessed(slave, true, address, asked, values, status);
        return status;
    }

protected:
    /// A register access of the chip at `slave` from `address` ended with BiSS status `status`:
    /// a read that delivered `count` registers into `values` (also when it failed after them), or
    /// a write of the `count` registers asked.
    virtual void accessed(std::uint32_t slave, bool write, std::uint32_t address, std::uint32_t count,
                          const std::uint32_t* values, int status) = 0;
};

/// The BISS_ call interface compiled into the library.
std::unique_ptr<BissCalls> makeBissCallInterface();

/// Selects `interfaceNumber` (0: none) on the connection `handle`, the RU4Z or VO5Z opened by
/// `serial` as it asks (`SetInterface`, or `SetInterfaceByWholeSerial` for a whole serial number).
inline int selectInterface(BissCalls& biss, int handle, std::uint32_t interfaceNumber, AdapterSerial serial) {
    return serial.whole ? biss.SetInterfaceByWholeSerial(handle, interfaceNumber, serial.text)
                        : biss.SetInterface(handle, interfaceNumber, serial.text);
}

/// Ids of the BISS_ communication and frame parameters that the chip objects use.
namespace biss_id {
// Communication parameters.
inline constexpr std::uint32_t kMasterVersion = 0;
inline constexpr std::uint32_t kMasterRevision = 1;
inline constexpr std::uint32_t kProtocol = 2;
inline constexpr std::uint32_t kClkeni = 3;
inline constexpr std::uint32_t kFreqScd = 4;
inline constexpr std::uint32_t kFreqAgs = 6;
inline constexpr std::uint32_t kSlaveId = 7;
inline constexpr std::uint32_t kRegisterAddress = 8;
inline constexpr std::uint32_t kWnr = 9;
inline constexpr std::uint32_t kRegisterValue = 10;
inline constexpr std::uint32_t kSsiWrite = 11;
/// Read-only: the data channels the selected master decodes in one frame.
inline constexpr std::uint32_t kMaxDataChannels = 13;
inline constexpr std::uint32_t kEnableTtl = 19;
// Frame parameters.
inline constexpr std::uint32_t kChannelLength = 0;
inline constexpr std::uint32_t kCrcPolynomial = 1;
inline constexpr std::uint32_t kCrcInverted = 2;
// Interface numbers of the BISS_ call interface.
inline constexpr std::uint32_t kNone = 0;
inline constexpr std::uint32_t kZi3v = 4;
inline constexpr std::uint32_t kRu4z = 5;
inline constexpr std::uint32_t kVo5z = 6;
/// Status ids the chip object tells apart.
inline constexpr int kInvalidInterface = 4;
inline constexpr int kCommFailed = 15;
inline constexpr int kMasterCommFailed = 12;
inline constexpr int kUsbError = 8;
/// A register access that moved fewer registers than asked (or a read answered with more).
inline constexpr int kRegisterCountError = 14;
}  // namespace biss_id

}  // namespace chip_library
