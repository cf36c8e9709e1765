/*
 * Reads and writes a chip's registers over SPI, turning register images and address lists into
 * command frames. Consecutive addresses are merged into runs, each run becomes one frame of
 * command byte, start address and data, and a reply is as long as its frame with the data from
 * byte 2 on. Maps and vectors go through the slave's general transfer calls, while the raw-array
 * sequence methods lay out whole bursts in one send area and need an FTDI MPSSE slave. Both
 * constructors only set up spiSlave, which every transfer then uses.
 */
#include "adapter/biss/master/qz3/ftdi_mpsse_qz3_register_communication.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "common/communication_exceptions.h"
#include "common/platform/platform.h"
#include "interface/usb/ftdi/ftdi_mpsse.h"
#include "interface/usb/ftdi/ftdi_mpsse_pin.h"
#include "interface/usb/ftdi/ftdi_mpsse_spi_mode.h"
#include "interface/usb/ftdi/ftdi_mpsse_spi_mode_slave.h"

namespace biss::master {
namespace {

// Command bytes that open a frame. kWriteData and kReadData are followed by a register address,
// kWriteInstruction by the instruction itself, and kReadStatus by one filler byte that clocks the
// status out.
constexpr unsigned char kWriteData = 0x02;
constexpr unsigned char kReadData = 0x03;
constexpr unsigned char kReadStatus = 0x05;
constexpr unsigned char kWriteInstruction = 0x07;
constexpr int kSelectPin = 3;
// Applied only by the constructor that creates its own slave; a slave passed in keeps the clock it
// already has.
constexpr double kSpiClock = 6000000.0;
// How long a multi-cycle read waits for the chip to report new data, like the driver's other waits.
constexpr auto kNewDataTimeout = std::chrono::milliseconds(1000);

const char* const kUnexpectedLength = "Unexpected response massage length";
// Thrown when transferMessage reports fewer finished transfers than were queued.
const char* const kInterrupted = "Unexpected transfer interruption";

// Gives null for any other kind of slave. writeAndReadRegisters then falls back to plain
// transfers, while the raw-array sequence methods throw.
usb::FtdiMPSSESpiModeSlave* ftdiSlave(spi::Slave<unsigned char, 8u, true>* slave) {
    return dynamic_cast<usb::FtdiMPSSESpiModeSlave*>(slave);
}

// Describes one frame of a burst. Only the pointers are stored, so the buffers behind tx and rx
// must stay in place until transferMessage returns; write frames pass a null rx because their
// reply is not wanted.
spi::Transfer frameTransfer(const unsigned char* tx, unsigned char* rx, std::size_t length,
                            double pauseAfter) {
    spi::Transfer t;
    t.txData = tx;
    t.rxData = rx;
    t.length = static_cast<std::uint32_t>(length);
    t.wordLength = 8;
    t.toggleSlaveSelect = true;
    t.wordSize = 1;
    t.rxWordSize = 1;
    t.reserved = 0;
    t.pauseAfter = pauseAfter;
    return t;
}

/// Runs of an address array taken in the given order: a new run wherever an address exceeds the
/// previous one by more than 1. Each entry: index of the first address and the run's length.
std::vector<std::pair<unsigned, unsigned>> arrayRuns(const unsigned char* addresses, unsigned count) {
    std::vector<std::pair<unsigned, unsigned>> runs;
    for (unsigned i = 0; i < count; ++i) {
        // Addresses 0x10, 0x11, 0x14 give the runs (0, 2) and (2, 1). The sum is computed as int,
        // so 0xFF + 1 does not wrap to 0. A repeated or smaller address would be counted into the
        // current run, which is why callers check the order first.
        if (i == 0 || addresses[i] > addresses[i - 1] + 1) {
            runs.emplace_back(i, 1);
        } else {
            ++runs.back().second;
        }
    }
    return runs;
}

// Guards arrayRuns, whose runs are only right for ascending addresses without duplicates. It also
// rejects an empty list, so the callers can rely on at least one run; `what` names the operation
// in the message.
void requireStrictlyAscending(const unsigned char* addresses, unsigned count, const char* what) {
    if (addresses == nullptr || count == 0) {
        throw std::invalid_argument(std::string(what) + ": no registers");
    }
    for (unsigned i = 1; i < count; ++i) {
        // Equal neighbours fail too: a duplicate would lengthen a run by one and shift the values
        // after it to wrong addresses.
        if (addresses[i] <= addresses[i - 1]) {
            throw std::invalid_argument(std::string(what) + ": register addresses not strictly ascending");
        }
    }
}

}  // namespace

// Builds a slave of its own on the given engine. Only the address of the engine is kept, so the
// engine must outlive this object.
FtdiMpsseQz3RegisterCommunication::FtdiMpsseQz3RegisterCommunication(usb::FtdiMPSSE& engine)
    : mpsse(&engine) {
    // Pins 4 and 9 are set to fixed levels, high and low, before the SPI port is created. Their
    // pin objects are local, unlike chipSelectPin, which is a member because the slave is built on
    // it.
    usb::FtdiMPSSEPin pin4(engine, 4);
    pin4.configAsOutput(true);
    pin4.set(true);
    usb::FtdiMPSSEPin pin9(engine, 9);
    pin9.configAsOutput(true);
    pin9.set(false);
    spiMaster = std::make_unique<usb::FtdiMPSSESpiMode>(engine);
    chipSelectPin = std::make_unique<usb::FtdiMPSSEPin>(engine, kSelectPin);
    chipSelectPin->configAsOutput(true);
    spiSlave = spiMaster->addSlave(*chipSelectPin);
    spiSlave->setClockFrequency(kSpiClock);
    spiSlave->setSlaveSelectInverted(true);
    spiSlave->setSpiMode(spi::Mode::Mode0);
}

// Borrows a slave that the caller has already configured: no pin, clock, mode or select setting is
// touched here. The slave must outlive this object.
FtdiMpsseQz3RegisterCommunication::FtdiMpsseQz3RegisterCommunication(SpiSlave& slave) : spiSlave(&slave) {}

// Resets the pin first and the SPI port second, whatever the order in which the members are
// declared. spiSlave itself is not deleted here, whichever constructor set it.
FtdiMpsseQz3RegisterCommunication::~FtdiMpsseQz3RegisterCommunication() {
    chipSelectPin.reset();
    spiMaster.reset();
}

// ---- frames ----

std::vector<unsigned char> FtdiMpsseQz3RegisterCommunication::generateWriteDataTransferRequest(
    unsigned char address, const std::vector<unsigned char>& values) {
    // Two extra bytes hold the command and the start address: three values make a frame of five
    // bytes.
    std::vector<unsigned char> frame(values.size() + 2);
    frame[0] = kWriteData;
    frame[1] = address;
    std::copy(values.begin(), values.end(), frame.begin() + 2);
    return frame;
}

// Buffer variant for bursts that share one send area. A null buffer only asks for the size, count
// + 2, and writes nothing; a buffer that is too small throws before the first byte is stored. The
// return value tells the caller how far to advance.
unsigned FtdiMpsseQz3RegisterCommunication::generateWriteDataTransferRequest(unsigned char* buffer,
                                                                             unsigned bufferSize,
                                                                             unsigned char address,
                                                                             const unsigned char* values,
                                                                             unsigned count) {
    const unsigned size = count + 2;
    if (buffer == nullptr) {
        return size;
    }
    if (bufferSize < size) {
        throw std::overflow_error("write data transfer buffer to small");
    }
    buffer[0] = kWriteData;
    buffer[1] = address;
    std::copy(values, values + count, buffer + 2);
    return size;
}

std::vector<unsigned char> FtdiMpsseQz3RegisterCommunication::generateReadDataTransferRequest(
    unsigned char address, unsigned count) {
    // The zero bytes after the address carry no data; they keep the clock running while the chip
    // answers, one byte per register.
    std::vector<unsigned char> frame(count + 2, 0x00);
    frame[0] = kReadData;
    frame[1] = address;
    return frame;
}

// Same contract as the buffer variant for writes: a null buffer returns the size alone, and a
// short one throws with the buffer untouched.
unsigned FtdiMpsseQz3RegisterCommunication::generateReadDataTransferRequest(unsigned char* buffer,
                                                                            unsigned bufferSize,
                                                                            unsigned char address,
                                                                            unsigned count) {
    const unsigned size = count + 2;
    if (buffer == nullptr) {
        return size;
    }
    if (bufferSize < size) {
        throw std::overflow_error("write data transfer buffer to small");
    }
    buffer[0] = kReadData;
    buffer[1] = address;
    // The filler is written explicitly because a caller's buffer may hold old bytes.
    std::fill(buffer + 2, buffer + size, 0x00);
    return size;
}

std::vector<FtdiMpsseQz3RegisterCommunication::Run> FtdiMpsseQz3RegisterCommunication::runsOf(
    const Qz3RegisterMap& registers) {
    std::vector<Run> runs;
    // Starting at -2 makes address 0 open a run, since 0 > -1. With -1 it would not, and
    // runs.back() would be called on an empty vector.
    int previous = -2;
    for (const auto& [address, value] : registers) {
        // Relies on the map yielding ascending addresses. Registers 0x05, 0x06, 0x09 become one
        // run at 0x05 with two values and one at 0x09 with a single value.
        if (address > previous + 1) {
            runs.push_back(Run{address, {}});
        }
        runs.back().values.push_back(value);
        previous = address;
    }
    return runs;
}

// Same grouping for reads. The addresses must come from sortedUnique, because a duplicate would be
// added to the run as if it were the next register.
std::vector<FtdiMpsseQz3RegisterCommunication::Run> FtdiMpsseQz3RegisterCommunication::runsOf(
    const std::vector<unsigned char>& sortedAddresses) {
    std::vector<Run> runs;
    int previous = -2;
    for (const unsigned char address : sortedAddresses) {
        if (address > previous + 1) {
            runs.push_back(Run{address, {}});
        }
        // A placeholder: for reads only the number of values matters, as it sets the frame length
        // and the number of reply bytes to store.
        runs.back().values.push_back(0x00);
        previous = address;
    }
    return runs;
}

std::vector<unsigned char> FtdiMpsseQz3RegisterCommunication::sortedUnique(
    const std::vector<unsigned char>& addresses) {
    std::vector<unsigned char> sorted(addresses);
    // std::unique removes only neighbouring duplicates, so the sort has to come first.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

// Appends to the frames already there, so several images can be queued one after the other. An
// empty image adds nothing.
void FtdiMpsseQz3RegisterCommunication::appendWriteFrames(Frames& frames, const Qz3RegisterMap& image) {
    for (const Run& run : runsOf(image)) {
        frames.push_back(generateWriteDataTransferRequest(run.start, run.values));
    }
}

// Frame f belongs to runs[f]; the callers use this shared index to map reply bytes back to
// register addresses.
FtdiMpsseQz3RegisterCommunication::Frames FtdiMpsseQz3RegisterCommunication::readFramesOf(
    const std::vector<Run>& runs) {
    Frames frames;
    for (const Run& run : runs) {
        frames.push_back(
            generateReadDataTransferRequest(run.start, static_cast<unsigned>(run.values.size())));
    }
    return frames;
}

// Runs are formed within each image and not across images, so a register that appears in two
// images is written twice, in sequence order.
FtdiMpsseQz3RegisterCommunication::Frames FtdiMpsseQz3RegisterCommunication::writeFramesOf(
    const std::vector<Qz3RegisterMap>& sequence) {
    Frames frames;
    for (const Qz3RegisterMap& image : sequence) {
        appendWriteFrames(frames, image);
    }
    return frames;
}

// ---- single frames ----

void FtdiMpsseQz3RegisterCommunication::init() {
    // Returns once the instruction has been transferred, without polling the status.
    comWriteInstruction(0x80);
}

void FtdiMpsseQz3RegisterCommunication::comWriteInstruction(unsigned char instruction) {
    spiSlave->transfer({kWriteInstruction, instruction}, true);
}

unsigned char FtdiMpsseQz3RegisterCommunication::comReadStatus() {
    const std::vector<unsigned char> reply = spiSlave->transfer({kReadStatus, 0x00}, true);
    // The reply also has a byte for the command itself, so the status is the second of two bytes.
    // Checking the size first keeps reply[1] within the vector.
    if (reply.size() != 2) {
        throw usb::exception::CommunicationFailed(kUnexpectedLength);
    }
    return reply[1];
}

void FtdiMpsseQz3RegisterCommunication::comWriteData(unsigned char address,
                                                     const std::vector<unsigned char>& values) {
    spiSlave->transfer(generateWriteDataTransferRequest(address, values), true);
}

std::vector<unsigned char> FtdiMpsseQz3RegisterCommunication::comReadData(unsigned char address,
                                                                          unsigned count) {
    const std::vector<unsigned char> reply =
        spiSlave->transfer(generateReadDataTransferRequest(address, count), true);
    // A valid reply has the length of the request; its first two bytes came in while command and
    // address went out and are dropped below.
    if (reply.size() != count + 2) {
        throw usb::exception::CommunicationFailed(kUnexpectedLength);
    }
    return std::vector<unsigned char>(reply.begin() + 2, reply.end());
}

// ---- register images ----

void FtdiMpsseQz3RegisterCommunication::writeRegisters(const Qz3RegisterMap& registers) {
    // With no registers there are no frames, and the slave is not addressed at all.
    if (registers.empty()) {
        return;
    }
    Frames frames;
    appendWriteFrames(frames, registers);
    spiSlave->transfers(frames, -1);
}

Qz3RegisterMap FtdiMpsseQz3RegisterCommunication::readRegisters(const std::vector<unsigned char>& addresses) {
    Qz3RegisterMap result;
    if (addresses.empty()) {
        return result;
    }
    // Callers may pass addresses in any order and with duplicates; the result holds each register
    // once.
    const std::vector<Run> runs = runsOf(sortedUnique(addresses));
    const Frames frames = readFramesOf(runs);
    const std::vector<std::vector<unsigned char>> replies = spiSlave->transfers(frames, -1);
    if (replies.size() != frames.size()) {
        throw usb::exception::CommunicationFailed(kUnexpectedLength);
    }
    for (std::size_t f = 0; f < frames.size(); ++f) {
        // Checked per frame before any byte is used. A wrong length throws, and the registers
        // collected so far are lost with the local result.
        if (replies[f].size() != frames[f].size()) {
            throw usb::exception::CommunicationFailed(kUnexpectedLength);
        }
        for (std::size_t k = 0; k < runs[f].values.size(); ++k) {
            // For a run at 0x20 with three registers the reply has five bytes, and bytes 2, 3 and
            // 4 go to 0x20, 0x21 and 0x22.
            result.setRegisterValue(static_cast<unsigned char>(runs[f].start + k), replies[f][2 + k]);
        }
    }
    return result;
}

std::vector<Qz3RegisterMap> FtdiMpsseQz3RegisterCommunication::readMultiCycleRegisters(
    const std::vector<unsigned char>& addresses, unsigned count) {
    std::vector<Qz3RegisterMap> images;
    images.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        // The time limit starts anew for each image, so a call for three images can wait close to
        // three seconds without failing.
        const auto start = platform::now();
        // Polls without sleeping until status bit 0 is set. The status is read before the clock is
        // checked, so at least one read happens per image. A timeout throws and discards the
        // images already taken.
        while ((comReadStatus() & 0x01) == 0) {
            if (platform::now() - start >= kNewDataTimeout) {
                throw usb::exception::Timeout("wait for new single-cycle data has a timeout");
            }
        }
        images.push_back(readRegisters(addresses));
    }
    return images;
}

// Sends all images in one write-only call, so no replies are checked. A sequence without any
// register sends nothing.
void FtdiMpsseQz3RegisterCommunication::writeRegistersSequence(const std::vector<Qz3RegisterMap>& sequence) {
    const Frames frames = writeFramesOf(sequence);
    if (!frames.empty()) {
        spiSlave->writeOnlyTransfers(frames);
    }
}

void FtdiMpsseQz3RegisterCommunication::writeRegistersSequence(const std::vector<Qz3RegisterMap>& sequence,
                                                               double seconds) {
    const Frames frames = writeFramesOf(sequence);
    if (!frames.empty()) {
        // The slave takes a rate, so the time is passed as its reciprocal: 0.002 becomes 500.
        spiSlave->writeOnlyTransfers(frames, 1.0 / seconds);
    }
}

// ---- combined bursts ----

Qz3RegisterMap FtdiMpsseQz3RegisterCommunication::writeAndReadRegisters(
    const Qz3RegisterMap& writes, const std::vector<unsigned char>& readAddresses, double pause) {
    // All writes go ahead of all reads in one burst, so the reads see the registers after the
    // writes and the pause.
    Frames writeFrames;
    appendWriteFrames(writeFrames, writes);
    const std::vector<Run> readRuns = runsOf(sortedUnique(readAddresses));
    const Frames readFrames = readFramesOf(readRuns);
    Qz3RegisterMap result;
    if (writeFrames.empty() && readFrames.empty()) {
        return result;
    }
    // Copies the data of read frame f into the result. It does not check the length, so the reply
    // must hold as many bytes as the frame.
    auto store = [&](std::size_t f, const unsigned char* reply) {
        for (std::size_t k = 0; k < readRuns[f].values.size(); ++k) {
            result.setRegisterValue(static_cast<unsigned char>(readRuns[f].start + k), reply[2 + k]);
        }
    };

    if (usb::FtdiMPSSESpiModeSlave* slave = ftdiSlave(spiSlave)) {
        std::vector<unsigned char> sendArea;
        std::size_t receiveSize = 0;
        // The send area is filled completely before any transfer points into it; a later insert
        // could reallocate it and leave those pointers dangling.
        for (const auto& frame : writeFrames) {
            sendArea.insert(sendArea.end(), frame.begin(), frame.end());
        }
        for (const auto& frame : readFrames) {
            sendArea.insert(sendArea.end(), frame.begin(), frame.end());
            receiveSize += frame.size();
        }
        std::vector<unsigned char> receiveArea(receiveSize);
        std::vector<spi::Transfer> transfers;
        std::size_t tx = 0;
        for (std::size_t f = 0; f < writeFrames.size(); ++f) {
            // Only the last write frame carries the pause, which puts it between writes and reads.
            // Without writes there is no pause on this path.
            const double pauseAfter = f + 1 == writeFrames.size() ? pause : 0.0;
            transfers.push_back(
                frameTransfer(sendArea.data() + tx, nullptr, writeFrames[f].size(), pauseAfter));
            tx += writeFrames[f].size();
        }
        std::vector<std::size_t> readOffsets;
        std::size_t rx = 0;
        for (const auto& frame : readFrames) {
            transfers.push_back(
                frameTransfer(sendArea.data() + tx, receiveArea.data() + rx, frame.size(), 0.0));
            readOffsets.push_back(rx);
            tx += frame.size();
            rx += frame.size();
        }
        const unsigned done =
            slave->transferMessage(transfers.data(), static_cast<unsigned>(transfers.size()));
        // Checked before the receive area is read, so an interrupted burst never yields a partly
        // filled result.
        if (done < transfers.size()) {
            throw usb::exception::CommunicationFailed(kInterrupted);
        }
        for (std::size_t f = 0; f < readFrames.size(); ++f) {
            store(f, receiveArea.data() + readOffsets[f]);
        }
        return result;
    }

    // Another kind of slave: the pause becomes a message of zero bytes with the select active.
    std::vector<std::vector<unsigned char>> messages(writeFrames);
    const double clocks = std::ceil(spiSlave->getClockFrequency() * pause);
    // At 6 MHz a pause of 10 µs is 60 clocks, which gives 7 whole bytes and, halved, 3 filler
    // bytes. Fewer than 16 clocks, or a pause of zero or less, gives no filler message.
    const auto filler = clocks > 0 ? static_cast<std::size_t>(std::floor(std::floor(clocks / 8) / 2)) : 0u;
    if (filler != 0) {
        messages.emplace_back(filler, 0x00);
    }
    // Replies to the writes and the filler come first and are skipped. Two write frames and a
    // filler put the first read reply at index 3.
    const std::size_t firstRead = messages.size();
    messages.insert(messages.end(), readFrames.begin(), readFrames.end());
    const std::vector<std::vector<unsigned char>> replies = spiSlave->transfers(messages, -1);
    if (replies.size() != messages.size()) {
        throw usb::exception::CommunicationFailed(kUnexpectedLength);
    }
    for (std::size_t f = 0; f < readFrames.size(); ++f) {
        if (replies[firstRead + f].size() != readFrames[f].size()) {
            throw usb::exception::CommunicationFailed(kUnexpectedLength);
        }
        store(f, replies[firstRead + f].data());
    }
    return result;
}

unsigned FtdiMpsseQz3RegisterCommunication::writeAndReadRegistersSequence(
    const unsigned char* writeAddresses, const unsigned char* writeValues, unsigned numberOfWriteRegisters,
    const unsigned char* readAddresses, unsigned char* readValues, unsigned numberOfReadRegisters,
    unsigned numberOfSequences, double pause) {
    // The slave type is checked before all else, so a wrong kind throws even for zero sequences.
    // Zero sequences then return before the arrays are examined, so null arrays are accepted in
    // that case.
    usb::FtdiMPSSESpiModeSlave* slave = ftdiSlave(spiSlave);
    if (slave == nullptr) {
        throw std::runtime_error("only FtdiMPSSESpiModeSlave");
    }
    if (numberOfSequences == 0) {
        return 0;
    }
    requireStrictlyAscending(writeAddresses, numberOfWriteRegisters, "write and read sequence");
    requireStrictlyAscending(readAddresses, numberOfReadRegisters, "write and read sequence");
    if (writeValues == nullptr || readValues == nullptr) {
        throw std::invalid_argument("write and read sequence: no value buffer");
    }
    const auto writeRuns = arrayRuns(writeAddresses, numberOfWriteRegisters);
    const auto readRuns = arrayRuns(readAddresses, numberOfReadRegisters);
    // Each run adds two header bytes. Writing 0x10, 0x11, 0x14 and reading 0x20, 0x21 takes 3 + 4
    // + 2 + 2 = 11 bytes to send and 4 to receive per sequence.
    const std::size_t sendPerSequence =
        numberOfWriteRegisters + 2 * writeRuns.size() + numberOfReadRegisters + 2 * readRuns.size();
    const std::size_t receivePerSequence = numberOfReadRegisters + 2 * readRuns.size();
    // Both areas get their final size here, because the transfers keep pointers into them.
    std::vector<unsigned char> sendArea(sendPerSequence * numberOfSequences);
    std::vector<unsigned char> receiveArea(receivePerSequence * numberOfSequences);
    std::vector<spi::Transfer> transfers;
    transfers.reserve((writeRuns.size() + readRuns.size()) * numberOfSequences);
    std::size_t tx = 0;
    std::size_t rx = 0;
    for (unsigned s = 0; s < numberOfSequences; ++s) {
        // Values are stored row by row, one row per sequence in the order of writeAddresses. The
        // cast makes the product size_t, so it does not wrap at 32 bits where size_t is wider.
        const unsigned char* values = writeValues + static_cast<std::size_t>(s) * numberOfWriteRegisters;
        for (std::size_t r = 0; r < writeRuns.size(); ++r) {
            const auto [first, length] = writeRuns[r];
            const unsigned size = generateWriteDataTransferRequest(
                sendArea.data() + tx, static_cast<unsigned>(sendArea.size() - tx), writeAddresses[first],
                values + first, length);
            // The pause follows the last write of each sequence, ahead of that sequence's reads.
            const double pauseAfter = r + 1 == writeRuns.size() ? pause : 0.0;
            transfers.push_back(frameTransfer(sendArea.data() + tx, nullptr, size, pauseAfter));
            tx += size;
        }
        for (const auto& [first, length] : readRuns) {
            const unsigned size = generateReadDataTransferRequest(sendArea.data() + tx,
                                                                  static_cast<unsigned>(sendArea.size() - tx),
                                                                  readAddresses[first], length);
            transfers.push_back(frameTransfer(sendArea.data() + tx, receiveArea.data() + rx, size, 0.0));
            tx += size;
            rx += size;
        }
    }
    const unsigned done = slave->transferMessage(transfers.data(), static_cast<unsigned>(transfers.size()));
    // On an interruption readValues stays untouched, even for sequences that were complete,
    // although some writes may already have reached the chip.
    if (done < transfers.size()) {
        throw usb::exception::CommunicationFailed(kInterrupted);
    }
    // Walks the receive area a second time, in the order in which the read frames were queued.
    rx = 0;
    for (unsigned s = 0; s < numberOfSequences; ++s) {
        unsigned char* out = readValues + static_cast<std::size_t>(s) * numberOfReadRegisters;
        for (const auto& [first, length] : readRuns) {
            // Skips the two header bytes of the frame. `first` is an index into readAddresses, so
            // each value lands at the position of its address within the row.
            std::copy(receiveArea.begin() + static_cast<std::ptrdiff_t>(rx + 2),
                      receiveArea.begin() + static_cast<std::ptrdiff_t>(rx + 2 + length), out + first);
            rx += length + 2;
        }
    }
    return numberOfSequences;
}

// Write-only counterpart of writeAndReadRegistersSequence, with the same row layout for the values
// and the same checks, but no receive area.
unsigned FtdiMpsseQz3RegisterCommunication::writeRegistersSequence(const unsigned char* addresses,
                                                                   const unsigned char* values,
                                                                   unsigned numberOfWriteRegisters,
                                                                   unsigned numberOfSequences, double pause) {
    usb::FtdiMPSSESpiModeSlave* slave = ftdiSlave(spiSlave);
    if (slave == nullptr) {
        throw std::runtime_error("only FtdiMPSSESpiModeSlave");
    }
    if (numberOfSequences == 0) {
        return 0;
    }
    requireStrictlyAscending(addresses, numberOfWriteRegisters, "write sequence");
    if (values == nullptr) {
        throw std::invalid_argument("write sequence: no value buffer");
    }
    const auto runs = arrayRuns(addresses, numberOfWriteRegisters);
    // Four registers in two runs take 8 bytes per sequence, so ten sequences need 80.
    std::vector<unsigned char> sendArea((numberOfWriteRegisters + 2 * runs.size()) * numberOfSequences);
    std::vector<spi::Transfer> transfers;
    std::size_t tx = 0;
    for (unsigned s = 0; s < numberOfSequences; ++s) {
        const unsigned char* sequenceValues = values + static_cast<std::size_t>(s) * numberOfWriteRegisters;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const auto [first, length] = runs[r];
            const unsigned size = generateWriteDataTransferRequest(
                sendArea.data() + tx, static_cast<unsigned>(sendArea.size() - tx), addresses[first],
                sequenceValues + first, length);
            // Here the pause separates one sequence from the next, and it is also set after the
            // very last one.
            transfers.push_back(
                frameTransfer(sendArea.data() + tx, nullptr, size, r + 1 == runs.size() ? pause : 0.0));
            tx += size;
        }
    }
    const unsigned done = slave->transferMessage(transfers.data(), static_cast<unsigned>(transfers.size()));
    if (done < transfers.size()) {
        throw usb::exception::CommunicationFailed(kInterrupted);
    }
    return numberOfSequences;
}

}  // namespace biss::master
