// The C control surface over the process's bus.
#include "sim/control_biss.h"

#include <exception>

#include "sim/biss/bus.h"

using sim::biss::defaultBus;
using sim::biss::Slave;

namespace {

// Looks at the id before the cast, as 256 would otherwise become slave 0.
Slave* at(unsigned id) {
    return id < 8 ? defaultBus().slave(static_cast<std::uint8_t>(id)) : nullptr;
}

// Runs f on the slave at id and returns what f returns; an empty place or an id above 7 gives -1.
// A std::exception from f becomes -1 too, since a C caller could not catch it.
template <typename F>
int withSlave(unsigned id, F&& f) {
    Slave* slave = at(id);
    if (!slave) {
        return -1;
    }
    try {
        return f(*slave);
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

extern "C" {

int sim_biss_reset(void) {
    defaultBus().reset();
    return 0;
}

int sim_biss_attach_slave(unsigned id) {
    if (id >= 8) {
        return -1;
    }
    // Puts in a fresh slave, so position, registers and faults set on an earlier one at this id
    // are gone.
    defaultBus().attach(static_cast<std::uint8_t>(id));
    return 0;
}

int sim_biss_detach_slave(unsigned id) {
    // Bus::detach accepts an empty place; the C call reports it as -1.
    if (!at(id)) {
        return -1;
    }
    defaultBus().detach(static_cast<std::uint8_t>(id));
    return 0;
}

int sim_biss_set_register(unsigned id, unsigned address, uint8_t value) {
    return withSlave(id, [&](Slave& s) {
        // Checked before the cast to 8 bits, under which 0x100 would pass as register 0.
        if (address > 0x7F) {
            return -1;
        }
        s.registers().write(static_cast<std::uint8_t>(address), value);
        return 0;
    });
}

int sim_biss_get_register(unsigned id, unsigned address, uint8_t* value) {
    return withSlave(id, [&](Slave& s) {
        if (address > 0x7F || !value) {
            return -1;
        }
        *value = s.registers().read(static_cast<std::uint8_t>(address));
        return 0;
    });
}

int sim_biss_set_bank_register(unsigned id, int address) {
    return withSlave(id, [&](Slave& s) {
        // Any negative address clears the bank register, so 0 stays usable as an address.
        if (address < 0) {
            s.registers().setBankRegister(std::nullopt);
        } else if (address > 0x7F) {
            return -1;
        } else {
            s.registers().setBankRegister(static_cast<std::uint8_t>(address));
        }
        return 0;
    });
}

int sim_biss_set_scd_format(unsigned id, unsigned position_bits, int error_bit, int warning_bit,
                            uint32_t crc_polynomial, uint16_t crc_start, int crc_inverted, int gray,
                            int ssi) {
    return withSlave(id, [&](Slave& s) {
        // Builds a complete format each time, so nothing set by an earlier call carries over. The
        // int flags count as set at any non-zero value.
        sim::biss::ScdFormat format;
        format.positionBits = position_bits;
        format.errorBit = error_bit != 0;
        format.warningBit = warning_bit != 0;
        format.crcPolynomial = crc_polynomial;
        format.crcStartValue = crc_start;
        format.crcInverted = crc_inverted != 0;
        format.gray = gray != 0;
        format.ssi = ssi != 0;
        s.setScdFormat(format);
        return 0;
    });
}

int sim_biss_set_position(unsigned id, uint64_t position) {
    return withSlave(id, [&](Slave& s) {
        s.setPosition(position);
        return 0;
    });
}

int sim_biss_set_status(unsigned id, int error, int warning) {
    return withSlave(id, [&](Slave& s) {
        // Both flags are set at once; to change one, pass the other's present value again.
        s.setStatus(error != 0, warning != 0);
        return 0;
    });
}

int sim_biss_set_absent(unsigned id, int absent) {
    return withSlave(id, [&](Slave& s) {
        s.setAbsent(absent != 0);
        return 0;
    });
}

int sim_biss_set_busy_frames(unsigned id, uint32_t frames) {
    return withSlave(id, [&](Slave& s) {
        s.faults().busyFrames = frames;
        return 0;
    });
}

int sim_biss_set_read_crc_fault(unsigned id, int byte) {
    return withSlave(id, [&](Slave& s) {
        // A negative byte turns the fault off, which leaves 0 as a real index.
        s.faults().flipReadCrcOfByte =
            byte < 0 ? std::nullopt : std::optional<std::uint32_t>(static_cast<std::uint32_t>(byte));
        return 0;
    });
}

int sim_biss_set_read_crc_fault_at(unsigned id, int address) {
    // Refused before the slave is looked up; either failure gives -1. The fault by address is
    // stored apart from the one by byte above, so both can be set, and clearing one leaves the
    // other.
    if (address > 127) {
        return -1;
    }
    return withSlave(id, [&](Slave& s) {
        s.faults().flipReadCrcAtAddress =
            address < 0 ? std::nullopt : std::optional<std::uint8_t>(static_cast<std::uint8_t>(address));
        return 0;
    });
}

int sim_biss_set_rw_echo_fault(unsigned id, int invert_read_bit, int invert_write_bit) {
    return withSlave(id, [&](Slave& s) {
        s.faults().invertReadBitEcho = invert_read_bit != 0;
        s.faults().invertWriteBitEcho = invert_write_bit != 0;
        return 0;
    });
}

int sim_biss_set_write_echo_fault(unsigned id, int byte, unsigned echo) {
    return withSlave(id, [&](Slave& s) {
        // Turning the fault off comes first, so echo does not matter then. Otherwise it must be 0
        // to 11, and a refused value leaves the earlier fault in place.
        if (byte < 0) {
            s.faults().flipWriteEcho.reset();
            return 0;
        }
        if (echo > 11) {
            return -1;
        }
        s.faults().flipWriteEcho = sim::biss::SlaveFaults::EchoFault{static_cast<std::uint32_t>(byte), echo};
        return 0;
    });
}

int sim_biss_set_early_stop(unsigned id, int bytes) {
    return withSlave(id, [&](Slave& s) {
        // 0 is a limit of its own here; only a negative number removes the limit.
        s.faults().stopAfterBytes =
            bytes < 0 ? std::nullopt : std::optional<std::uint32_t>(static_cast<std::uint32_t>(bytes));
        return 0;
    });
}

int sim_biss_set_header_fault(unsigned id, int corrupt) {
    return withSlave(id, [&](Slave& s) {
        s.faults().corruptHeader = corrupt != 0;
        return 0;
    });
}

int sim_biss_set_vanish(unsigned id, int vanish) {
    return withSlave(id, [&](Slave& s) {
        s.faults().vanish = vanish != 0;
        return 0;
    });
}

int sim_biss_set_fault_window(unsigned id, uint32_t first, uint32_t count) {
    return withSlave(id, [&](Slave& s) {
        // SIM_BISS_NEVER as first removes the window, and count is then ignored.
        s.setFaultWindow(first == SIM_BISS_NEVER
                             ? std::nullopt
                             : std::optional<sim::biss::SlaveFaults::Window>({first, count}));
        return 0;
    });
}

int sim_biss_set_lasting_fault(unsigned id, uint32_t from, int gone) {
    return withSlave(id, [&](Slave& s) {
        // One value holds the start and the gone flag, so each call replaces both; SIM_BISS_NEVER
        // removes the fault whatever gone says.
        s.faults().lasting = from == SIM_BISS_NEVER
                                 ? std::nullopt
                                 : std::optional<sim::biss::SlaveFaults::Lasting>({from, gone != 0});
        return 0;
    });
}

int sim_biss_clear_access_log(unsigned id) {
    return withSlave(id, [&](Slave& s) {
        s.clearAccessLog();
        return 0;
    });
}

int sim_biss_access_count(unsigned id, uint32_t* count) {
    return withSlave(id, [&](Slave& s) {
        if (!count) {
            return -1;
        }
        *count = static_cast<uint32_t>(s.accessLog().size());
        return 0;
    });
}

int sim_biss_access_at(unsigned id, uint32_t index, int* kind, uint8_t* address) {
    return withSlave(id, [&](Slave& s) {
        // Valid indices run from 0 to one less than sim_biss_access_count gives: with 3 entries,
        // index 3 gives -1. The outputs are written only once all checks have passed.
        if (!kind || !address || index >= s.accessLog().size()) {
            return -1;
        }
        const sim::biss::LoggedAccess& a = s.accessLog()[index];
        *kind = static_cast<int>(a.kind);
        *address = a.address;
        return 0;
    });
}

// Counts the frames of the whole bus, control frames included, since the last sim_biss_reset; it
// needs no slave and has no error value.
uint64_t sim_biss_frame_count(void) {
    return defaultBus().frameCount();
}

int sim_biss_command_count(unsigned id, uint32_t* count) {
    return withSlave(id, [&](Slave& s) {
        if (!count) {
            return -1;
        }
        *count = s.commandCount();
        return 0;
    });
}

int sim_biss_register_reads(unsigned id, uint32_t* count, uint8_t* last_address) {
    return withSlave(id, [&](Slave& s) {
        // Both outputs are required; with either null, neither is written.
        if (!count || !last_address) {
            return -1;
        }
        *count = s.readCount();
        *last_address = s.lastReadAddress();
        return 0;
    });
}

}  // extern "C"
