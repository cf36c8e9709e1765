/*
 * Builds Master's shared operations on its pure virtual ones: the commands to all slaves go
 * through sendCommand, the identification reads through readBigEndian and readSlaveRegisters. A
 * master that can time out SSI writes overrides both timeout methods together, since the defaults
 * report and enforce that it cannot.
 */
#include "interface/biss/master.h"

#include "common/communication_exceptions.h"

namespace biss {

namespace {

std::uint64_t readBigEndian(Master& master, unsigned char slaveId, unsigned char address,
                            unsigned char count) {
    const std::vector<unsigned char> bytes = master.readSlaveRegisters(slaveId, address, count);
    // Without this check a short read would give a smaller number that looks like a valid id.
    if (bytes.size() != count) {
        throw exception::RegisterCommunicationFailed();
    }
    std::uint64_t value = 0;
    for (unsigned char b : bytes) {
        // The bytes 0x12, 0x34 give 0x1234; up to 8 bytes fit.
        value = (value << 8) | b;
    }
    return value;
}

}  // namespace

bool Master::isSsiWriteTimeoutSupported() {
    return false;
}

void Master::configSsiWriteTimeout(double /*timeout*/) {
    throw exception::NotSupported();
}

void Master::deactivateDataChannelsOfAllSlaves() {
    sendCommand(0, 0);
}

void Master::activateRegisterAndCommandCommunicationOfAllSlaves() {
    sendCommand(0, 1);
}

void Master::switchAllBusCouplersToBypass() {
    sendCommand(0, 2);
}

std::uint64_t Master::readSlaveDeviceId(unsigned char slaveId) {
    return readBigEndian(*this, slaveId, 0x78, 6);
}

std::uint16_t Master::readSlaveProfileId(unsigned char slaveId) {
    return static_cast<std::uint16_t>(readBigEndian(*this, slaveId, 0x42, 2));
}

std::uint16_t Master::readSlaveManufacturerId(unsigned char slaveId) {
    return static_cast<std::uint16_t>(readBigEndian(*this, slaveId, 0x7E, 2));
}

}  // namespace biss
