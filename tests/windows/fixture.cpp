// The fixture DLL's exports. Small, but it pulls in what a deliverable pulls in: the platform
// layer's Windows side, C++ exceptions, std::thread and std::mutex (winpthread), std::filesystem
// and tinyxml2, so that its import table shows whether the runtime was linked statically.
#include "FX_1SL_interface.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/platform/platform.h"

namespace {

// Guards the set of open handles, which FX_Open and FX_Close change.
platform::Lock handlesLock;
std::set<std::int32_t> handles;
std::mutex waitMutex;

// Keeps exceptions from crossing the C boundary: invalid_argument becomes FX_BAD_INPUT and
// anything else FX_INVALID_HANDLE, including the runtime_error of FX_GetLibraryFolder.
template <typename F>
std::int32_t guarded(F&& body) noexcept {
    try {
        return body();
    } catch (const std::invalid_argument&) {
        return FX_BAD_INPUT;
    } catch (...) {
        return FX_INVALID_HANDLE;
    }
}

}  // namespace

extern "C" {

FX_API std::int32_t FX_CALL FX_Open(std::int32_t* handle) {
    return guarded([&] {
        if (handle == nullptr) {
            throw std::invalid_argument("no handle");
        }
        std::lock_guard<platform::Lock> guard(handlesLock);
        // One above the highest open handle: with 1 and 3 open the next is 4. Closing the highest
        // frees its number for reuse.
        const std::int32_t next = handles.empty() ? 1 : *handles.rbegin() + 1;
        handles.insert(next);
        *handle = next;
        return FX_OK;
    });
}

FX_API std::int32_t FX_CALL FX_Close(std::int32_t handle) {
    return guarded([&] {
        std::lock_guard<platform::Lock> guard(handlesLock);
        // erase returns how many entries it removed, so a second close of the same handle ends as
        // FX_INVALID_HANDLE.
        if (handles.erase(handle) == 0) {
            throw std::out_of_range("unknown handle");
        }
        return FX_OK;
    });
}

FX_API std::int32_t FX_CALL FX_GetLibraryFolder(char* buffer, std::uint32_t* size) {
    return guarded([&] {
        if (buffer == nullptr || size == nullptr) {
            throw std::invalid_argument("no buffer");
        }
        // The system library must be found and unloaded through the same layer as the driver DLLs.
        platform::LibraryHandle kernel = platform::loadLibrary(L"kernel32.dll");
        // The symbol is only compared with null, never called, so the library can be unloaded
        // before the result is judged, and the failure path unloads it too.
        const bool found = platform::loadSymbol(kernel, "GetTickCount") != nullptr;
        platform::unloadLibrary(kernel);
        if (!found) {
            throw std::runtime_error("no system library");
        }
        const std::string folder = platform::currentModulePath().parent_path().string();
        // On entry *size is the buffer's capacity, on return the bytes needed with the terminator.
        // A folder of 10 characters needs 11: a capacity of 10 leaves the buffer untouched and
        // sets *size to 11.
        if (folder.size() + 1 > *size) {
            *size = static_cast<std::uint32_t>(folder.size() + 1);
            return std::int32_t{FX_BUFFER_TOO_SMALL};
        }
        std::memcpy(buffer, folder.c_str(), folder.size() + 1);
        *size = static_cast<std::uint32_t>(folder.size() + 1);
        return std::int32_t{FX_OK};
    });
}

FX_API std::int32_t FX_CALL FX_ReadValue(const char* xml, std::int32_t* value) {
    return guarded([&] {
        tinyxml2::XMLDocument document;
        // The order matters: the null checks come before Parse, and the root element is checked
        // before its text is read. "<v>5</v>" yields 5.
        if (xml == nullptr || value == nullptr || document.Parse(xml) != tinyxml2::XML_SUCCESS ||
            document.RootElement() == nullptr ||
            document.RootElement()->QueryIntText(value) != tinyxml2::XML_SUCCESS) {
            throw std::invalid_argument("bad document");
        }
        return FX_OK;
    });
}

FX_API std::int32_t FX_CALL FX_Wait(std::uint32_t milliseconds) {
    return guarded([&] {
        std::thread worker([milliseconds] {
            // Concurrent calls sleep one after another, each for at most 1000 ms.
            std::lock_guard<std::mutex> guard(waitMutex);
            platform::sleepMs(std::min<std::uint32_t>(milliseconds, 1000));
        });
        // A std::thread destroyed while still joinable terminates the process, so the join must
        // come before the return.
        worker.join();
        return FX_OK;
    });
}

}  // extern "C"
