// The register channel of a BiSS master chip: register images written and read as a whole.
#pragma once

#include <vector>

namespace biss::master {

/// R is the register image type (chip::RegisterMap of the chip's address and value types).
/// The interface holds no data and is never destroyed through its own type.
template <typename R>
class RegisterCommunication {
public:
    /// Brings the chip's register interface into its working state.
    virtual void init() = 0;
    /// Writes every register of the image.
    virtual void writeRegisters(const R& registers) = 0;
    /// Reads the registers; the image holds each address once.
    virtual R readRegisters(const std::vector<typename R::Map::key_type>& addresses) = 0;
    /// `count` images of the same registers, each read once the chip reports new data.
    virtual std::vector<R> readMultiCycleRegisters(const std::vector<typename R::Map::key_type>& addresses,
                                                   unsigned count) = 0;
    /// The images one after the other, as fast as the channel allows.
    virtual void writeRegistersSequence(const std::vector<R>& sequence) = 0;
    /// The images one after the other, each register frame started `seconds` after the last.
    virtual void writeRegistersSequence(const std::vector<R>& sequence, double seconds) = 0;

protected:
    RegisterCommunication() = default;
    RegisterCommunication(const RegisterCommunication&) = default;
    RegisterCommunication& operator=(const RegisterCommunication&) = default;
    ~RegisterCommunication() = default;
};

}  // namespace biss::master
