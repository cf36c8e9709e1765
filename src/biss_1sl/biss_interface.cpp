/*
 * Offers the single-slave handle as plain functions that take an integer handle and answer with a
 * status number. Most of them put their work into a lambda and give it to dispatch, which finds
 * the connection through the shared controller and runs the work on its BissHandle. The work
 * reports failure by throwing, so pointer checks and the change of standard exceptions into
 * numbered ones sit inside the lambda. BissHandle delivers vectors and strings; the functions here
 * cut them to the fixed arrays of the caller and write optional outputs only where a pointer was
 * given.
 */
#include "biss_1sl/biss_interface.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "biss_1sl/biss_call.h"
#include "biss_1sl/version.h"

// The one definition behind the extern declaration in the header, so all sources that include it
// share the same connections and last status.
zemo::CentralController<zemo::BISS_Dll::BISSConnection> DllCore;

namespace {

/// Runs the work on the handle's single-slave handle and returns the status id.
template <typename Work>
int dispatch(int handle, Work&& work) {
    // Narrows the connection to its BissHandle, so the work below never handles the connection
    // itself. The work is captured by reference and has to run before this call returns.
    return biss_1sl::call::dispatch(handle,
                                    [&work](zemo::BISS_Dll::BISSConnection& c) { work(c.biss()); });
}

using biss_1sl::call::requirePointers;

/// The selection of BISS_SetInterface, the RU4Z or VO5Z found by `serial` as `match` asks.
int setInterface(int handle, std::uint32_t interfaceNumber, const char* serial, biss_1sl::SerialMatch match) {
    // A null serial becomes an empty text first, since a std::string must not be built from a null
    // pointer.
    const std::string serialText = serial != nullptr ? serial : "";
    return dispatch(handle, [&](biss_1sl::BissHandle& biss) {
        biss.SetInterface(interfaceNumber, serialText, match);
        // Without an interface there is no master to ask. Otherwise both registers are read before
        // either parameter is stored, so a failed read leaves the two parameters as SetInterface
        // left them. The call then reports the failure although the selection has already been
        // made.
        if (interfaceNumber != biss_1sl::INTERFACE_NONE) {
            std::uint32_t revision = 0;
            std::uint32_t version = 0;
            biss.ReadMasterRegister(0xEA, &revision);
            biss.ReadMasterRegister(0xEB, &version);
            biss.getComParams().getMasterVersion() = version;
            biss.getComParams().getMasterRevision() = revision;
        }
    });
}

}  // namespace

int BISS_Open(int* handle) {
    if (handle == nullptr) {
        // Nowhere to put a handle: nothing is created.
        DllCore.eventStatus().Set(zemo::InvalidParameter("Null pointer argument"));
        return DllCore.eventStatus().Id();
    }
    *handle = DllCore.Open();
    // Open returns the handle, so its outcome has to be fetched from the controller's status.
    return static_cast<std::int16_t>(DllCore.eventStatus().Id());
}

int BISS_Close(int handle) {
    // The status of the deselection is kept before Close runs and takes precedence over the status
    // of Close. The connection is closed even when the deselection failed.
    const int first = BISS_SetInterface(handle, biss_1sl::INTERFACE_NONE, "");
    DllCore.Close(handle);
    if (first != 0) {
        return first;
    }
    return static_cast<std::int16_t>(DllCore.eventStatus().Id());
}

int BISS_GetDLLVersion(std::uint32_t* minor, std::uint32_t* major) {
    // Either pointer may be null; the other number is still written.
    if (minor != nullptr) {
        *minor = biss_1sl::Version::MINOR;
    }
    if (major != nullptr) {
        *major = biss_1sl::Version::MAJOR;
    }
    return 0;
}

int BISS_SetInterface(int handle, std::uint32_t interfaceNumber, const char* serial) {
    // With this match a serial of "123" also accepts an adapter whose serial number merely ends in
    // 123, whereas the whole match accepts only 123 itself.
    return setInterface(handle, interfaceNumber, serial, biss_1sl::SerialMatch::end);
}

int BISS_SetInterfaceByWholeSerial(int handle, std::uint32_t interfaceNumber, const char* serial) {
    return setInterface(handle, interfaceNumber, serial, biss_1sl::SerialMatch::whole);
}

int BISS_GetInterface(int handle, std::uint32_t* interfaceNumber) {
    return dispatch(handle, [&](biss_1sl::BissHandle& biss) {
        // Checked inside the work, so that the exception for a null pointer becomes the returned
        // status instead of leaving the function.
        requirePointers(interfaceNumber);
        biss.GetInterface(interfaceNumber);
    });
}

int BISS_SetComParam(int handle, BISS_ComParamEnum id, std::uint32_t value) {
    return dispatch(handle, [&](biss_1sl::BissHandle& biss) {
        zemo::VirtualConfigValue<std::uint32_t>* parameter = biss_1sl::comParamAdaptor(biss, id);
        // Only setValue is covered: what the lookup of the parameter throws passes on unchanged.
        // The two standard exceptions are siblings, so the order of the handlers does not matter.
        try {
            parameter->setValue(value);
        } catch (const std::domain_error& e) {
            throw zemo::InvalidValue(e.what());
        } catch (const std::invalid_argument& e) {
            throw zemo::InvalidParameter(e.what());
        }
    });
}

int BISS_GetComParam(int handle, BISS_ComParamEnum id, std::uint32_t* value) {
    return dispatch(handle, [&](biss_1sl::BissHandle& biss) {
        requirePointers(value);
        const zemo::VirtualConfigValue<std::uint32_t>* parameter =
            biss_1sl::comParamAdaptor(std::as_const(biss), id);
        // The caller's value is assigned only after get() has returned, so it keeps its old
        // content when the parameter cannot be read.
        try {
            *value = parameter->get();
        } catch (const std::runtime_error& e) {
            throw zemo::InvalidParameter(e.what());
        }
    });
}

int BISS_SetFrameParam(int handle, std::uint32_t channel, BISS_FrameParamEnum id, std::uint32_t value) {
    return dispatch(handle, [&](biss_1sl::BissHandle& biss) { biss.SetFrameParam(channel, id, value); });
}

int BISS_GetFrameParam(int handle, std::uint32_t channel, BISS_FrameParamEnum id, std::uint32_t* value) {
    return dispatch(handle, [&](biss_1sl::BissHandle& biss) {
        requirePointers(value);
        biss.GetFrameParam(channel, id, value);
    });
}

int BISS_WriteMasterParams(int handle) {
    return dispatch(handle, [](biss_1sl::BissHandle& biss) { biss.WriteMasterParams(); });
}

int BISS_InitBissComm(int handle) {
    return dispatch(handle, [](biss_1sl::BissHandle& biss) { biss.InitBissComm(); });
}

int BISS_ReadSCD(int handle, std::uint32_t* high, std::uint32_t* low, std::uint32_t* crcOk,
                 std::uint32_t mode, bool* done) {
    return dispatch(handle, [&](biss_1sl::BissHandle& biss) {
        // The optional done pointer is left out of the check and tested before it is written.
        requirePointers(high, low, crcOk);
        *crcOk = 0;
        std::vector<std::uint32_t> highList;
        std::vector<std::uint32_t> lowList;
        // The result goes to locals first, so a ReadSCD that throws leaves high, low and done as
        // they were, while *crcOk has already been cleared.
        bool handleDone = false;
        biss.ReadSCD(highList, lowList, crcOk, mode, handleDone);
        // The handle gives at most one word per data channel.
        const std::size_t n =
            std::min<std::size_t>({highList.size(), lowList.size(), BISS_MAX_DATA_CHANNELS});
        // Only the first n entries are written; with three channels, entries 3 to 7 keep what the
        // caller had in them.
        std::copy_n(highList.begin(), n, high);
        std::copy_n(lowList.begin(), n, low);
        if (done != nullptr) {
            *done = handleDone;
        }
    });
}

int BISS_ReadSCDFrames(int handle, std::uint32_t count, std::uint32_t* high, std::uint32_t* low,
                       std::uint32_t* timestamps, std::uint32_t* statusWords) {
    return dispatch(handle, [&](biss_1sl::BissHandle& biss) {
        requirePointers(high, low);
        std::vector<std::uint64_t> values;
        std::vector<std::uint32_t> stamps;
        std::vector<std::uint32_t> words;
        bool lost = false;
        // Lost frames do not discard the read: the exception is noted, the received frames are
        // copied out below, and only then is the loss reported. Any other exception leaves the
        // caller's arrays unwritten.
        try {
            biss.ReadSCDFrames(count, &values, &stamps, &words);
        } catch (const zemo::UsbDataLoss&) {
            lost = true;
        }
        biss_1sl::call::copyFrames(values, stamps, words, count, high, low, timestamps, statusWords);
        if (lost) {
            // Without loss the stamps of count frames span count - 1 steps; whatever exceeds that
            // is missing. Four frames stamped 10, 11, 13 and 14 span 4 steps instead of 3, so 1
            // frame was lost. Unsigned subtraction keeps this right when the stamp wraps past its
            // 32-bit end: from 4294967294 to 2 is also 4 steps.
            const std::uint32_t missing =
                stamps.back() - stamps.front() - static_cast<std::uint32_t>(count - 1);
            throw zemo::UsbDataLoss("During the USB transfer " + std::to_string(missing) +
                                    " BiSS frames were lost");
        }
    });
}

int BISS_GetSCDFrame(int handle, std::uint32_t index, std::uint32_t* high, std::uint32_t* low,
                     std::uint32_t* timestamp, std::uint32_t* statusWord) {
    return dispatch(handle, [&](biss_1sl::BissHandle& biss) {
        requirePointers(high, low);
        std::vector<std::uint64_t> values;
        std::uint32_t stamp = 0;
        std::uint32_t word = 0;
        biss.GetSCDFrame(index, &values, &stamp, &word);
        // Limits the copy to the array size promised to the caller, even if the handle returns
        // more values.
        const std::size_t n = std::min<std::size_t>(values.size(), BISS_MAX_DATA_CHANNELS);
        for (std::size_t i = 0; i < n; ++i) {
            // Splits the 64-bit value: 0x0000000512345678 gives 0x00000005 in high and 0x12345678
            // in low.
            high[i] = static_cast<std::uint32_t>(values[i] >> 32);
            low[i] = static_cast<std::uint32_t>(values[i]);
        }
        if (timestamp != nullptr) {
            *timestamp = stamp;
        }
        if (statusWord != nullptr) {
            *statusWord = word;
        }
    });
}

int BISS_WriteSlaveRegister(int handle, std::uint32_t registerProtocol, std::uint32_t slaveId,
                            std::uint32_t address, std::uint32_t* count, const std::uint32_t* values) {
    std::vector<unsigned char> bytes;
    // A null values pointer is accepted with a count of 0, which then fails further down as a
    // wrong number of bytes rather than as a null pointer.
    const bool badArguments = count == nullptr || (values == nullptr && *count != 0);
    // The bytes are gathered before dispatch, where an exception would not become a status. Both
    // kinds of failure are therefore kept in flags and thrown once the work runs.
    bool outOfMemory = false;
    if (!badArguments) {
        try {
            bytes.reserve(*count);
            for (std::uint32_t i = 0; i < *count; ++i) {
                // Bits above the lowest eight are dropped without an error: 0x1A5 is written as
                // 0xA5.
                bytes.push_back(static_cast<unsigned char>(values[i] & 0xFF));
            }
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    }
    return dispatch(handle, [&](biss_1sl::BissHandle& biss) {
        // Has to stay first, because the lines below write through count.
        if (badArguments) {
            throw zemo::InvalidParameter("Null pointer argument");
        }
        if (outOfMemory) {
            throw std::bad_alloc();  // reported as the PC running out of memory, as every call does
        }
        if (bytes.empty()) {
            throw zemo::InvalidNumberOfBytes(std::string());
        }
        *count = 0;
        // The count was cleared beforehand, so it stays 0 when the write throws.
        const std::uint32_t written = biss.WriteSlaveRegister(registerProtocol, slaveId, address, bytes);
        *count = written;
        // A partial write is an error too, but *count already tells how many registers were
        // written.
        if (written != bytes.size()) {
            throw zemo::RegError(std::string());
        }
    });
}

int BISS_ReadSlaveRegister(int handle, std::uint32_t registerProtocol, std::uint32_t slaveId,
                           std::uint32_t address, std::uint32_t* count, std::uint32_t* values) {
    return dispatch(handle, [&](biss_1sl::BissHandle& biss) {
        requirePointers(count, values);
        // The request is saved before *count is cleared; from then on *count only ever tells what
        // was delivered.
        const std::uint32_t asked = *count;
        *count = 0;
        const std::vector<unsigned char> bytes =
            biss.ReadSlaveRegister(registerProtocol, slaveId, address, asked);
        // Never more entries than the caller asked for.
        const std::uint32_t received = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), asked));
        std::copy_n(bytes.begin(), received, values);
        *count = received;
        // A wrong length is reported after the copy. Asked for 4 and given 3, the caller gets
        // three values, a count of 3 and the error; given 6, it gets the first four and the same
        // error.
        if (bytes.size() != asked) {
            throw zemo::RegError(std::string());
        }
    });
}

int BISS_WriteMasterRegister(int handle, std::uint32_t address, std::uint32_t value) {
    return dispatch(handle, [&](biss_1sl::BissHandle& biss) { biss.WriteMasterRegister(address, value); });
}

int BISS_ReadMasterRegister(int handle, std::uint32_t address, std::uint32_t* value) {
    // The value is written only after a successful read, so a failure leaves the caller's variable
    // alone.
    return dispatch(handle, [&](biss_1sl::BissHandle& biss) {
        requirePointers(value);
        biss.ReadMasterRegister(address, value);
    });
}

int BISS_GetInterfaceInfo(int handle, std::uint32_t id, char* text) {
    return dispatch(handle, [&](biss_1sl::BissHandle& biss) {
        requirePointers(text);
        std::string info;
        biss.GetInterfaceInfo(id, &info);
        // Leaves room for the terminating zero: a text of 120 characters is cut to 99, and the
        // zero goes to index 99, the last byte of the buffer.
        const std::size_t n = std::min<std::size_t>(info.size(), BISS_INTERFACE_INFO_SIZE - 1);
        std::memcpy(text, info.data(), n);
        text[n] = '\0';
    });
}
