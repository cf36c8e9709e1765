/*
 * Gives access by handle to a connection's EDS image, by parameter id or by byte address, and runs
 * the auto-detection of slaves. Parameter and register calls work on the image through the EDS
 * connector; BISS_ReadEdsParams and BISS_WriteEdsParams move it from and to a slave. To change a
 * slave's EDS, read it, set the fields and write it back.
 */
#include "biss_1sl/biss_interface_eds.h"

#include <stdexcept>
#include <string>

#include "biss_1sl/biss_call.h"
#include "interface/eds/eds_database.h"

using biss_1sl::call::dispatch;
using biss_1sl::call::requirePointers;
using zemo::BISS_Dll::BISSConnection;

namespace {

// Turns the lookup's out_of_range into InvalidParameter, so an unknown id is reported like other
// bad arguments, with the id in the text.
const biss::eds::DataBase::EdsParameter& convertEdsParam(std::uint32_t id) {
    try {
        return biss::eds::DataBase::get(id);
    } catch (const std::out_of_range&) {
        throw zemo::InvalidParameter("Invalid EDS-parameter: id = " + std::to_string(id) + ".");
    }
}

// The check must precede the cast, which would turn 0x10005 into the valid-looking address 5.
std::uint16_t edsAddress(std::uint32_t address) {
    if (address > 0xFFFF) {
        throw zemo::InvalidAddress("EDS address " + std::to_string(address) + " beyond 16 bits");
    }
    return static_cast<std::uint16_t>(address);
}

}  // namespace

int BISS_AutoDetection(int handle, const char* profileFilePath, std::uint32_t* result, int apply) {
    const std::string path = biss_1sl::call::fileName(profileFilePath);
    return dispatch(handle, [&](BISSConnection& c) {
        requirePointers(result);
        try {
            *result = c.biss().autoDetection(path);
            // The number of slaves is already stored, so the caller has it even if programming the
            // master fails.
            if (apply != 0) {
                c.biss().WriteMasterParams();
            }
        } catch (const zemo::VtException&) {
            // Library exceptions pass unchanged and keep their own status. This handler has to
            // stand before the general one, which turns what is left into CommFailed.
            throw;
        } catch (const std::exception& e) {
            throw zemo::CommFailed(e.what());
        }
    });
}

int BISS_SetEdsParam(int handle, std::uint32_t id, std::uint32_t value) {
    return dispatch(handle, [&](BISSConnection& c) {
        c.biss().getEdsConnector()->setEdsParam(convertEdsParam(id), value);
    });
}

int BISS_GetEdsParam(int handle, std::uint32_t id, std::uint32_t* value) {
    return dispatch(handle, [&](BISSConnection& c) {
        requirePointers(value);
        // No field of the database is wider than 32 bits.
        *value = static_cast<std::uint32_t>(c.biss().getEdsConnector()->getEdsParam(convertEdsParam(id)));
    });
}

int BISS_SetEdsRegister(int handle, std::uint32_t address, std::uint32_t value) {
    return dispatch(handle, [&](BISSConnection& c) {
        const std::uint16_t edsAddr = edsAddress(address);
        // Refused instead of cut: 0x1FF would otherwise be stored as 0xFF.
        if (value > 0xFF) {
            throw zemo::InvalidValue("EDS byte " + std::to_string(value) + " beyond 8 bits");
        }
        c.biss().getEdsConnector()->setEdsRegister(edsAddr, static_cast<std::uint8_t>(value));
    });
}

int BISS_GetEdsRegister(int handle, std::uint32_t address, std::uint32_t* value) {
    return dispatch(handle, [&](BISSConnection& c) {
        requirePointers(value);
        *value = c.biss().getEdsConnector()->getEdsRegister(edsAddress(address));
    });
}

int BISS_ReadEdsParams(int handle, std::uint32_t slave) {
    return dispatch(handle, [&](BISSConnection& c) { c.biss().ReadEdsFromSlave(slave); });
}

int BISS_WriteEdsParams(int handle, std::uint32_t slave) {
    return dispatch(handle, [&](BISSConnection& c) { c.biss().WriteEdsToSlave(slave); });
}
