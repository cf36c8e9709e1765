// QZ3 register access over SPI: the chip's write, read, status and instruction frames on the
// bridge's SPI master, and combined write-pause-read bursts for the control-bit traffic.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "adapter/biss/master/qz3/register_communication.h"
#include "common/chip/register_map.h"
#include "interface/spi/spi_slave.h"

namespace usb {
class FtdiMPSSE;
class FtdiMPSSESpiMode;
class FtdiMPSSEPin;
}  // namespace usb

namespace biss::master {

using Qz3RegisterMap = chip::RegisterMap<unsigned char, unsigned char>;

class FtdiMpsseQz3RegisterCommunication : public RegisterCommunication<Qz3RegisterMap> {
public:
    using SpiSlave = spi::Slave<unsigned char, 8u, true>;

    /// Sets pin 4 high and pin 9 low, builds the SPI master on the engine with the QZ3 on
    /// select pin 3 (6 MHz, mode 0, select active low). The engine must outlive the object.
    explicit FtdiMpsseQz3RegisterCommunication(usb::FtdiMPSSE& mpsse);
    /// The same protocol over another SPI slave, which is not owned and must outlive the
    /// object. The single-stream operations need the bridge's own slave; with any other the
    /// combined write-and-read sends plain messages and the raw sequences are refused.
    explicit FtdiMpsseQz3RegisterCommunication(SpiSlave& slave);

    FtdiMpsseQz3RegisterCommunication(const FtdiMpsseQz3RegisterCommunication&) = delete;
    FtdiMpsseQz3RegisterCommunication& operator=(const FtdiMpsseQz3RegisterCommunication&) = delete;

    /// The instruction frame 0x07, 0x80.
    void init() override;
    /// One write frame per run of consecutive addresses, all in one flush; nothing for an empty image.
    void writeRegisters(const Qz3RegisterMap& registers) override;
    /// One read frame per run of the sorted addresses (repeats dropped).
    Qz3RegisterMap readRegisters(const std::vector<unsigned char>& addresses) override;
    /// `count` images, each read once the status frame reports new data. A status that reports
    /// none within 1000 ms throws usb::exception::Timeout.
    std::vector<Qz3RegisterMap> readMultiCycleRegisters(const std::vector<unsigned char>& addresses,
                                                        unsigned count) override;
    void writeRegistersSequence(const std::vector<Qz3RegisterMap>& sequence) override;
    void writeRegistersSequence(const std::vector<Qz3RegisterMap>& sequence, double seconds) override;
    virtual ~FtdiMpsseQz3RegisterCommunication();

    /// The writes, `pause` seconds of bus clocks, then the reads, in one burst.
    Qz3RegisterMap writeAndReadRegisters(const Qz3RegisterMap& writes,
                                         const std::vector<unsigned char>& readAddresses, double pause);
    /// `numberOfSequences` times: the write registers (values of sequence s at
    /// writeValues + s * numberOfWriteRegisters), `pause` seconds, the read registers (values to
    /// readValues + s * numberOfReadRegisters); all in one stream. Address arrays must be strictly
    /// ascending and the register counts at least 1 (std::invalid_argument otherwise, before
    /// anything is sent). Returns the number of sequences done.
    unsigned writeAndReadRegistersSequence(const unsigned char* writeAddresses,
                                           const unsigned char* writeValues, unsigned numberOfWriteRegisters,
                                           const unsigned char* readAddresses, unsigned char* readValues,
                                           unsigned numberOfReadRegisters, unsigned numberOfSequences,
                                           double pause);
    /// As above without reads.
    unsigned writeRegistersSequence(const unsigned char* addresses, const unsigned char* values,
                                    unsigned numberOfWriteRegisters, unsigned numberOfSequences,
                                    double pause);

    void comWriteData(unsigned char address, const std::vector<unsigned char>& values);
    std::vector<unsigned char> comReadData(unsigned char address, unsigned count);
    unsigned char comReadStatus();
    void comWriteInstruction(unsigned char instruction);

    SpiSlave* getSpiSlave() const { return spiSlave; }

    /// The write frame 0x02, address, values.
    static std::vector<unsigned char> generateWriteDataTransferRequest(
        unsigned char address, const std::vector<unsigned char>& values);
    /// Writes the frame into the buffer and returns its size, count + 2; a null buffer only gives
    /// the size; a smaller buffer throws std::overflow_error.
    static unsigned generateWriteDataTransferRequest(unsigned char* buffer, unsigned bufferSize,
                                                     unsigned char address, const unsigned char* values,
                                                     unsigned count);
    /// The read frame 0x03, address, `count` zero bytes.
    static std::vector<unsigned char> generateReadDataTransferRequest(unsigned char address, unsigned count);
    static unsigned generateReadDataTransferRequest(unsigned char* buffer, unsigned bufferSize,
                                                    unsigned char address, unsigned count);

private:
    /// A run of consecutive registers: its first address and its values (or its length for reads).
    struct Run {
        unsigned char start;
        std::vector<unsigned char> values;
    };
    static std::vector<Run> runsOf(const Qz3RegisterMap& registers);
    static std::vector<Run> runsOf(const std::vector<unsigned char>& sortedAddresses);
    static std::vector<unsigned char> sortedUnique(const std::vector<unsigned char>& addresses);
    using Frames = std::vector<std::vector<unsigned char>>;
    /// One write frame per run of consecutive registers of the image, appended in address order.
    static void appendWriteFrames(Frames& frames, const Qz3RegisterMap& image);
    /// The write frames of every image of the sequence, in order.
    static Frames writeFramesOf(const std::vector<Qz3RegisterMap>& sequence);
    /// One read frame per run.
    static Frames readFramesOf(const std::vector<Run>& runs);

    usb::FtdiMPSSE* mpsse = nullptr;
    std::unique_ptr<usb::FtdiMPSSESpiMode> spiMaster;
    std::unique_ptr<usb::FtdiMPSSEPin> chipSelectPin;
    SpiSlave* spiSlave = nullptr;
};

}  // namespace biss::master
