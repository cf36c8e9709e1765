// EDS transfer between a slave and the handle's EDS image, and the slave identification reads.
#include <string>
#include <vector>

#include "biss_1sl/biss_handle.h"
#include "common/communication_exceptions.h"
#include "common/vt_exception.h"
#include "interface/eds/eds_database.h"

namespace biss_1sl {

namespace {

/// Slave registers of the EDS.
constexpr std::uint32_t BANK_WINDOW = 0x00;
constexpr std::uint32_t BANK_SELECT = 0x40;
constexpr std::uint32_t EDS_START_BANK = 0x41;
constexpr std::uint32_t PART_SIZE = biss::eds::EdsPart::Size;

// Bank numbers 0 and 0xFF count as not set. The argument has 64 bits so that a register byte and a
// getEdsParam result can both be tested without narrowing.
bool isBankAddress(std::uint64_t bank) {
    return bank != 0 && bank != 0xFF;
}

// Runs work and passes its result through, turning failures of the lower layers into zemo
// exceptions. Handlers are tried from top to bottom, so the general
// communication_interface::Exception has to stay last, or it would hide the types derived from it.
template <typename Work>
auto translatedIdentification(Work&& work) {
    try {
        return work();
    } catch (const biss::exception::FrameRateFail&) {
        throw zemo::AgsFailed(std::string());
    } catch (const biss::exception::CommunicationFailed&) {
        throw zemo::CommFailed(std::string());
    } catch (const usb::exception::CommunicationFailed&) {
        throw zemo::UsbError(std::string());
    } catch (const usb::exception::DeviceDisconnected&) {
        throw zemo::UsbError(std::string());
    } catch (const communication_interface::Exception&) {
        throw zemo::CommFailed(std::string());
    }
}

}  // namespace

// Only the low byte of bank is sent. The slave is left in this bank, as nothing here switches
// back, so each access to the bank window has to select its own bank first.
void BissHandle::switchToBank(std::uint32_t slaveId, std::uint32_t bank) {
    const std::vector<unsigned char> bytes{static_cast<unsigned char>(bank)};
    if (WriteSlaveRegister(0, slaveId, BANK_SELECT, bytes) != bytes.size()) {
        throw zemo::RegError(std::string());
    }
}

// Follows the slave's own pointers: register 0x41 gives the start bank, and the common part found
// there gives the BP bank. With 1 in the register and BANK1 = 2, it reads the common part from
// bank 1 and the BP part from bank 2.
void BissHandle::ReadEdsFromSlave(std::uint32_t slaveId) {
    const auto readPart = [&] {
        std::vector<unsigned char> bytes = ReadSlaveRegister(0, slaveId, BANK_WINDOW, PART_SIZE);
        // ReadSlaveRegister may return fewer registers than asked for, and a short part must not
        // reach the EDS image.
        if (bytes.size() != PART_SIZE) {
            throw zemo::RegError(std::string());
        }
        return bytes;
    };

    // Taking front() is valid because ReadSlaveRegister does not return an empty vector.
    const unsigned char startBank = ReadSlaveRegister(0, slaveId, EDS_START_BANK, 1).front();
    if (!isBankAddress(startBank)) {
        throw zemo::EdsUndefined("Start Address not defined.");
    }
    try {
        // Stored before the parts are read: if a later step throws, the new start bank remains
        // beside an image that is old or only half replaced.
        edsConfig_.getStartBank().setValue(startBank);
    } catch (const std::exception&) {
        throw zemo::InvalidEds("Invalid Eds address.");
    }
    switchToBank(slaveId, startBank);
    eds_->setPart(biss::eds::DataBase::CommonPart, readPart());

    // Comes from the common part just stored, so setPart has to run first.
    const std::uint64_t bpBank = eds_->getEdsParam(biss::eds::DataBase::COMMON::BANK1);
    // A BP bank equal to the start bank would only read the common part a second time.
    if (!isBankAddress(bpBank) || bpBank == startBank) {
        throw zemo::InvalidEds("Invalid BP-Bank-Address.");
    }
    switchToBank(slaveId, static_cast<std::uint32_t>(bpBank));
    eds_->setPart(biss::eds::DataBase::BpPart, readPart());
}

// Checks the start bank, the lengths (EDS 1 to 4, BP 0 to 3) and the BP bank before the first
// write, so a bad image leaves the slave as it was. Once writing has begun there is no rollback: a
// failure leaves the slave partly updated.
void BissHandle::WriteEdsToSlave(std::uint32_t slaveId) {
    using biss::eds::DataBase;
    const std::uint32_t startBank = edsConfig_.getStartBank().get();
    if (!edsConfig_.getStartBank().isValid() || !isBankAddress(startBank)) {
        throw zemo::InvalidEds("Address '" + std::to_string(startBank) + "' not valid.");
    }
    const std::uint64_t edsLength = eds_->getEdsParam(DataBase::COMMON::EDS_LEN);
    if (edsLength == 0 || edsLength > 4) {
        throw zemo::InvalidEds("Invalid Eds-length.");
    }
    if (eds_->getEdsParam(DataBase::BP13::BP_LEN) > 3) {
        throw zemo::InvalidEds("Invalid BP-length.");
    }
    const std::uint64_t bpBank = eds_->getEdsParam(DataBase::COMMON::BANK1);
    // The same rule as in ReadEdsFromSlave, so that a slave written here can be read back by it.
    if (!isBankAddress(bpBank) || bpBank == startBank) {
        throw zemo::InvalidEds("Invalid Bp-Bank-Address.");
    }
    // Both parts are taken (and their checksums checked) before the slave is touched.
    const std::vector<unsigned char> common = eds_->getPart(DataBase::CommonPart);
    const std::vector<unsigned char> bp = eds_->getPart(DataBase::BpPart);

    const std::vector<unsigned char> start{static_cast<unsigned char>(startBank)};
    if (WriteSlaveRegister(0, slaveId, EDS_START_BANK, start) != start.size()) {
        throw zemo::RegError(std::string());
    }
    switchToBank(slaveId, startBank);
    writeSlaveRegisterVerified(0, slaveId, BANK_WINDOW, common);
    switchToBank(slaveId, static_cast<std::uint32_t>(bpBank));
    writeSlaveRegisterVerified(0, slaveId, BANK_WINDOW, bp);
}

namespace {

// Checks the ranges first, so a bad argument leaves the master's register protocol alone. After a
// valid call the chosen protocol stays set in the master.
template <typename Read>
auto identification(biss::Master& master, std::uint32_t registerProtocol, std::uint32_t slaveId,
                    Read&& read) {
    if (registerProtocol > 1 || slaveId > 7) {
        throw zemo::InvalidParameter(std::string());
    }
    return translatedIdentification([&] {
        master.setRegisterProtocol(static_cast<biss::RegisterProtocol>(registerProtocol));
        return read(static_cast<unsigned char>(slaveId));
    });
}

}  // namespace

std::uint16_t BissHandle::readSlaveBissProfileId(std::uint32_t registerProtocol, std::uint32_t slaveId) {
    // Fetched before the arguments are checked: without an adapter the caller gets
    // InvalidInterface even if the arguments are wrong too.
    biss::Master& master = selectedMaster();
    return identification(master, registerProtocol, slaveId,
                          [&](unsigned char slave) { return master.readSlaveProfileId(slave); });
}

std::uint16_t BissHandle::readSlaveManufacturerId(std::uint32_t registerProtocol, std::uint32_t slaveId) {
    biss::Master& master = selectedMaster();
    return identification(master, registerProtocol, slaveId,
                          [&](unsigned char slave) { return master.readSlaveManufacturerId(slave); });
}

std::uint64_t BissHandle::readSlaveDeviceId(std::uint32_t registerProtocol, std::uint32_t slaveId) {
    biss::Master& master = selectedMaster();
    return identification(master, registerProtocol, slaveId,
                          [&](unsigned char slave) { return master.readSlaveDeviceId(slave); });
}

}  // namespace biss_1sl
