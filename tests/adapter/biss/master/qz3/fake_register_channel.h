// A QZ3 register channel that records every operation and answers reads from a register array.
// Instruction bits written to 0xF4 finish at once unless `instructionsRun` is set.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "adapter/biss/master/qz3/register_communication.h"
#include "common/chip/register_map.h"
#include "common/communication_exceptions.h"

namespace qz3_test {

using Image = chip::RegisterMap<unsigned char, unsigned char>;

class FakeRegisterChannel : public biss::master::RegisterCommunication<Image> {
public:
    struct Op {
        std::string kind;  // "init", "write", "read", "multi", "sequence"
        std::vector<Image> images;
        std::vector<unsigned char> addresses;
        double seconds = -1;
    };

    std::array<unsigned char, 256> registers{};
    std::vector<Op> ops;
    bool instructionsRun = false;
    /// Operations left before every operation throws usb::exception::CommunicationFailed; -1: never.
    int failAfter = -1;
    /// The multi-cycle read fails as a chip that never reports new data would.
    bool failMultiCycle = false;
    /// Called before each read, to change what the chip shows.
    std::function<void(FakeRegisterChannel&)> beforeRead;

    FakeRegisterChannel() { registers[0xF0] = 0xD9; }

    void init() override {
        step();
        ops.push_back({"init", {}, {}, -1});
    }
    void writeRegisters(const Image& image) override {
        step();
        ops.push_back({"write", {image}, {}, -1});
        store(image);
    }
    Image readRegisters(const std::vector<unsigned char>& addresses) override {
        step();
        ops.push_back({"read", {}, addresses, -1});
        if (beforeRead) {
            beforeRead(*this);
        }
        Image image;
        for (unsigned char a : addresses) {
            image.setRegisterValue(a, registers[a]);
        }
        return image;
    }
    std::vector<Image> readMultiCycleRegisters(const std::vector<unsigned char>& addresses,
                                               unsigned count) override {
        step();
        ops.push_back({"multi", {}, addresses, static_cast<double>(count)});
        if (failMultiCycle) {
            throw usb::exception::Timeout("no new data");
        }
        std::vector<Image> images;
        for (unsigned i = 0; i < count; ++i) {
            Image image;
            for (unsigned char a : addresses) {
                image.setRegisterValue(a, registers[a]);
            }
            images.push_back(image);
        }
        return images;
    }
    void writeRegistersSequence(const std::vector<Image>& sequence) override {
        step();
        ops.push_back({"sequence", sequence, {}, -1});
        for (const Image& image : sequence) {
            store(image);
        }
    }
    void writeRegistersSequence(const std::vector<Image>& sequence, double seconds) override {
        step();
        ops.push_back({"sequence", sequence, {}, seconds});
        for (const Image& image : sequence) {
            store(image);
        }
    }

    /// The registers of every image written (write and sequence), in order, as (address, value).
    std::vector<std::pair<unsigned, unsigned>> writtenRegisters() const {
        std::vector<std::pair<unsigned, unsigned>> out;
        for (const Op& op : ops) {
            if (op.kind == "write" || op.kind == "sequence") {
                for (const Image& image : op.images) {
                    for (const auto& [a, v] : image) {
                        out.emplace_back(a, v);
                    }
                }
            }
        }
        return out;
    }

private:
    void step() {
        if (failAfter == 0) {
            throw usb::exception::CommunicationFailed("adapter gone");
        }
        if (failAfter > 0) {
            --failAfter;
        }
    }
    void store(const Image& image) {
        for (const auto& [a, v] : image) {
            registers[a] = (a == 0xF4 && !instructionsRun) ? static_cast<unsigned char>(v & 0x21) : v;
        }
    }
};

}  // namespace qz3_test
