// Slave and master register access and commands of the single-slave handle.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

#include "biss_1sl/biss_handle.h"
#include "common/communication_exceptions.h"
#include "common/vt_exception.h"

namespace biss_1sl {

namespace {

// Bounds the three numbers before they are narrowed to unsigned char: protocol 0 or 1, slave 0 to
// 7, start address 0 to 127. The protocol and slave are tested first, so slave 8 with address 200
// gives InvalidParameter, not InvalidAddress.
void checkSlaveAccess(std::uint32_t registerProtocol, std::uint32_t slaveId, std::uint32_t address) {
    if (registerProtocol > 1 || slaveId > 7) {
        throw zemo::InvalidParameter(std::string());
    }
    if (address > 127) {
        throw zemo::InvalidAddress(std::string());
    }
}

// Runs the work and turns the exceptions of the BiSS and USB layers into the numbered zemo ones.
// Every handler throws, so the return type is deduced from the work alone. Handlers are tried from
// top to bottom, so the specific BiSS failures have to stay above the general CommunicationFailed,
// which would otherwise take any of them that derive from it.
template <typename Work>
auto translatedSlaveWrite(Work&& work) {
    try {
        return work();
    } catch (const biss::exception::RegisterAccessFailed& e) {
        throw zemo::RegError(e.what());
    } catch (const biss::exception::FrameRateFail&) {
        throw zemo::AgsFailed(std::string());
    } catch (const biss::exception::RegisterCommunicationFailed& e) {
        // A write that got no good answer, in every deliverable alike: the chip libraries tell it
        // from a transfer that failed (library/common/access_fate.h).
        throw zemo::RegCommFailed(e.what());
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

// The counterpart for reads. ReadSlaveRegister also throws RegisterCommunicationFailed itself when
// the answer is empty, and relies on this mapping to turn it into RegCommFailed.
template <typename Work>
auto translatedSlaveRead(Work&& work) {
    try {
        return work();
    } catch (const biss::exception::RegisterAccessFailed& e) {
        throw zemo::RegError(e.what());
    } catch (const biss::exception::RegisterCommunicationFailed& e) {
        throw zemo::RegCommFailed(e.what());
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

// For commands, which return nothing: register failures have no handler of their own here, and an
// argument that the master refuses with std::invalid_argument becomes InvalidParameter.
template <typename Work>
void translatedCommand(Work&& work) {
    try {
        work();
    } catch (const std::invalid_argument&) {
        throw zemo::InvalidParameter(std::string());
    } catch (const biss::exception::FrameRateFail&) {
        throw zemo::AgsFailed(std::string());
    } catch (const biss::exception::CommunicationFailed& e) {
        throw zemo::CommFailed(e.what());
    } catch (const usb::exception::CommunicationFailed&) {
        throw zemo::UsbError(std::string());
    } catch (const usb::exception::DeviceDisconnected&) {
        throw zemo::UsbError(std::string());
    } catch (const communication_interface::Exception&) {
        throw zemo::CommFailed(std::string());
    }
}

// Master registers have a mapping of their own: a BiSS failure means that the master did not
// answer properly (MasterCommFailed), and other interface failures count as UsbError. It also
// takes work without a result, since returning a void expression is allowed in a function whose
// deduced type is void.
template <typename Work>
auto translatedMasterRegister(Work&& work) {
    try {
        return work();
    } catch (const biss::exception::CommunicationFailed&) {
        throw zemo::MasterCommFailed(std::string());
    } catch (const communication_interface::Exception&) {
        throw zemo::UsbError(std::string());
    }
}

}  // namespace

std::uint32_t BissHandle::WriteSlaveRegister(std::uint32_t registerProtocol, std::uint32_t slaveId,
                                             std::uint32_t address, const std::vector<unsigned char>& bytes) {
    biss::Master& master = selectedMaster();
    checkSlaveAccess(registerProtocol, slaveId, address);
    // Both flags are read once, so the steps before and after the transfer follow the same choice.
    const bool ssiWrite = comParams_.getSsiwrite().get() != 0;
    const bool holdCdm = comParams_.getHoldCdm().get() != 0;
    return translatedSlaveWrite([&]() -> std::uint32_t {
        const auto requested = static_cast<biss::RegisterProtocol>(registerProtocol);
        // The comparison has to come before the protocol is set; afterwards the two would be equal
        // and the data channel would not be initialised again.
        const bool changed = master.getRegisterProtocol() != requested;
        master.setRegisterProtocol(requested);
        master.setFrameRate(registerFrameRate());
        if (ssiWrite) {
#ifdef BISS_RV_FAMILY
            // The RV family writes in SSI mode at one frame per millisecond.
            master.setFrameRate(1000.0);
#else
            // Only plus infinity marks the free-running case; a finite frame rate is kept as
            // registerFrameRate() gave it.
            if (std::isinf(master.getFrameRate()) && master.getFrameRate() > 0) {
                // A free-running master gets a frame period long enough for the write.
                double bits = 2;
                // Adds the data and CRC bits of every channel to the 2 bits counted at the start.
                // One channel with 32 data and 6 CRC bits makes 40.
                for (const biss::DataChannel& channel : master.getDataChannels()) {
                    bits += static_cast<double>(channel.getDataLength()) + channel.getCrcLength();
                }
                // The frame time is the bits over the clock plus 25 microseconds, but at least 1
                // ms. With 40 bits at 1 MHz that is 65 microseconds, so the floor gives 1000
                // frames per second; at 40 kHz it is 1.025 ms, about 976 frames per second before
                // rounding.
                const double period = std::max(bits / master.getMasterClock() + 24e-6 + 1e-6, 1e-3);
                master.setFrameRate(master.roundFrameRate(1.0 / period));
            }
#endif
            master.enableHoldCdm();
            // Only masters that support the timeout get it. The parameter is scaled by 1e-6, so 50
            // is passed on as 0.00005.
            if (master.isSsiWriteTimeoutSupported()) {
                master.configSsiWriteTimeout(comParams_.getSsiwriteTimeout().get() * 1e-6);
            }
        }
        if (holdCdm) {
            master.enableHoldCdm();
        }
        // Done after the frame rate and hold settings and before the transfer, and only when the
        // register protocol differs from the one the master had.
        if (changed) {
            master.initPhysicalDataChannel();
        }
        std::uint32_t written;
        const auto slave = static_cast<unsigned char>(slaveId);
        const auto first = static_cast<unsigned char>(address);
        // The reduced-frame call yields no count here, so a return without an exception is
        // reported as all bytes written. The ordinary call gives its own count, which may be
        // checked against the number of bytes asked for.
        if (comParams_.getProtocol().get() == 2 && ssiWrite) {
            master.writeSlaveRegistersViaReducedBissFrames(slave, first, bytes);
            written = static_cast<std::uint32_t>(bytes.size());
        } else {
            written = master.writeSlaveRegisters(slave, first, bytes);
        }
        if (ssiWrite) {
            master.setFrameRate(master.getFrameRate());
            master.disableHoldCdm();
        }
        if (holdCdm) {
            master.disableHoldCdm();
        }
        return written;
    });
}

std::vector<unsigned char> BissHandle::ReadSlaveRegister(std::uint32_t registerProtocol,
                                                         std::uint32_t slaveId, std::uint32_t address,
                                                         std::uint32_t count) {
    biss::Master& master = selectedMaster();
    checkSlaveAccess(registerProtocol, slaveId, address);
    // Zero registers are refused here, before the protocol or frame rate of the master is touched.
    if (count == 0) {
        throw zemo::InvalidNumberOfBytes(std::string());
    }
    return translatedSlaveRead([&] {
        const auto requested = static_cast<biss::RegisterProtocol>(registerProtocol);
        const bool changed = master.getRegisterProtocol() != requested;
        // The protocol is set only when it differs, and the data channel is then initialised once
        // the frame rate stands.
        if (changed) {
            master.setRegisterProtocol(requested);
        }
        master.setFrameRate(registerFrameRate());
        if (changed) {
            master.initPhysicalDataChannel();
        }
        std::vector<unsigned char> bytes =
            master.readSlaveRegisters(static_cast<unsigned char>(slaveId),
                                      static_cast<unsigned char>(address), static_cast<unsigned char>(count));
        // Thrown inside the work so that the translation applies to it. Callers can therefore
        // count on at least one byte, which writeSlaveRegisterVerified needs for its front().
        if (bytes.empty()) {
            throw biss::exception::RegisterCommunicationFailed();
        }
        return bytes;
    });
}

// Writes and reads back one register at a time, so a mismatch stops the run with the earlier bytes
// already written and the later ones untouched. Each address is checked only when its turn comes:
// three bytes from address 126 write 126 and 127, then fail with InvalidAddress at 128. An empty
// list does nothing.
void BissHandle::writeSlaveRegisterVerified(std::uint32_t registerProtocol, std::uint32_t slaveId,
                                            std::uint32_t address, const std::vector<unsigned char>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint32_t target = address + static_cast<std::uint32_t>(i);
        WriteSlaveRegister(registerProtocol, slaveId, target, {bytes[i]});
        if (ReadSlaveRegister(registerProtocol, slaveId, target, 1).front() != bytes[i]) {
            throw zemo::VerifyFailed(std::string());
        }
    }
}

void BissHandle::SendCommand(std::uint32_t slaveSelection, std::uint32_t command) {
    biss::Master& master = selectedMaster();
    // Keeps both values within what the casts to unsigned char below can hold.
    if (slaveSelection > 255 || command > 3) {
        throw zemo::InvalidValue(std::string());
    }
    translatedCommand([&] {
        const auto ida = static_cast<unsigned char>(slaveSelection);
        const auto cmd = static_cast<unsigned char>(command);
        // The reduced-frame path is chosen by the same pair of parameters as in
        // WriteSlaveRegister, so commands and register writes take matching routes.
        if (comParams_.getProtocol().get() == 2 && comParams_.getSsiwrite().get() != 0) {
            master.sendCommandViaReducedBissFrames(ida, cmd);
        } else {
            master.sendCommand(ida, cmd);
        }
    });
}

void BissHandle::WriteMasterRegister(std::uint32_t address, std::uint32_t value) {
    biss::Master& master = selectedMaster();
    if (address > 255) {
        throw zemo::InvalidAddress(std::string());
    }
    if (value > 255) {
        throw zemo::InvalidValue(std::string());
    }
    translatedMasterRegister([&] {
        master.writeMasterRegister(static_cast<unsigned char>(address), static_cast<unsigned char>(value));
    });
}

void BissHandle::ReadMasterRegister(std::uint32_t address, std::uint32_t* value) {
    // The returned master is not used; the call stands first so that anything it raises comes
    // ahead of the address error, as in WriteMasterRegister.
    selectedMaster();
    if (address > 255) {
        throw zemo::InvalidAddress(std::string());
    }
    *value = readBissMasterRegisterValue(static_cast<std::uint8_t>(address));
}

// Asks the master for one register and takes its value out of the returned map. The address needs
// no check, as its type already limits it to 0 to 255.
std::uint32_t BissHandle::readBissMasterRegisterValue(std::uint8_t address) {
    biss::Master& master = selectedMaster();
    return translatedMasterRegister([&]() -> std::uint32_t {
        std::map<unsigned char, unsigned char> registers;
        // An out_of_range from the master has no handler in translatedMasterRegister, so it is
        // turned into MasterCommFailed here.
        try {
            registers = master.readMasterRegister(address, 1);
        } catch (const std::out_of_range&) {
            throw zemo::MasterCommFailed("Invalid Responsee.");
        }
        // Looked up with find, because operator[] would add a missing register with the value 0
        // and pass that off as an answer.
        const auto it = registers.find(address);
        if (it == registers.end()) {
            // The master's answer does not hold the register that was asked for.
            throw zemo::MasterCommFailed("Invalid Responsee.");
        }
        return it->second;
    });
}

}  // namespace biss_1sl
