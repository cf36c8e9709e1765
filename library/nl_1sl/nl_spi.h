// The NL chip's own SPI protocol over the FTDI bridge: the port set-up (open, re-program the
// clock, close), the driver version text and the chip accesses. Every access leaves the PC as one
// USB write: chip select low, one MPSSE data command with its SPI bytes, chip select high; the
// full-duplex ones then read back as many bytes as were clocked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "NL_1SL_interface.h"
#include "library/nl_1sl/ft_class.h"

struct SpiFrameDefinition;

class NLSpi : public FTClass {
public:
    /// Description of the ZI3V's FTDI bridge.
    static constexpr const char* kDescription = "ZI3V A";

    /// The chip's SPI opcodes.
    static constexpr std::uint8_t kReadRequest = 0x97;
    static constexpr std::uint8_t kRegisterWrite = 0xD2;
    static constexpr std::uint8_t kStatusAndData = 0xAD;
    static constexpr std::uint8_t kBlockRead = 0x81;
    static constexpr std::uint8_t kBlockWrite = 0xCF;
    static constexpr std::uint8_t kSensorData = 0xA6;
    static constexpr std::uint8_t kActivateChannels = 0xB0;

    /// Longest block transfers: the MPSSE length field carries one byte of (length - 1).
    static constexpr std::uint32_t kMaxBlockRead = 253;
    static constexpr std::uint32_t kMaxBlockWrite = 254;
    static constexpr std::uint32_t kMaxSensorBytes = 255;
    /// How long a register access waits for the chip to leave busy, in ms.
    static constexpr std::int32_t kStatusPollMs = 100;
    /// Register addresses on the link.
    static constexpr std::uint32_t kAddresses = 256;
    /// Words of a sensor record: multiturn, single-turn, error bit, warning bit, additional field.
    static constexpr std::size_t kSensorWords = NL_SENSOR_WORDS;

    /// Read and write time-out of the port for the clock divisor d, in ms: 18 × k with
    /// k = trunc(32 × 2(d + 1) / 12 + 32.5), at least 8000.
    static std::uint32_t portTimeoutMs(std::uint32_t divisor);

    /// With `open`: opens the port (3 when the bridge does not open, 8 when MPSSE does not start)
    /// or, when it is open, re-programs the time-out and the SPI clock (8, or 13 when the clock
    /// command or the purge fails; the next transfer then tries again). Either way `divisor` is
    /// the divisor in force from then on. Without: closes the port (13 when that fails).
    NL_ErrorEnum ePortSetup(bool open, std::uint32_t divisor);
    bool bPortOpen() const { return portOpen_; }

    /// The FTDI driver version (word 9) as "major.minor.build" in hexadecimal.
    void vDriverVersionText(char* text, std::size_t capacity) const;

    /// The chip's status byte as a result: bit 0 ready (0), else bit 1 busy (26), bit 2 data
    /// request failed (25), bit 3 address refused (24), bit 7 sensor data invalid (23); none 0.
    static NL_ErrorEnum eDecodeStatus(std::uint8_t status);

    // ---- single transfers: true when sent (and, for the full-duplex ones, read back whole) ----
    bool bReadRequest(std::uint8_t address);
    bool bRegisterWrite(std::uint8_t address, std::uint8_t value);
    /// The status byte and the data byte of the chip's answer.
    bool bStatusAndData(std::uint8_t* status, std::uint8_t* data);
    bool bActivateDataChannels(std::uint8_t mask);

    // ---- accesses: NL codes ----
    /// One status exchange: 8 when it fails, else the decoded status byte.
    NL_ErrorEnum eStatusCheck();
    /// n registers from `address` into values[n] (one value per register, 32 bits wide): 7 for
    /// n above 253 (nothing sent), 8 when the transfer fails (values untouched).
    NL_ErrorEnum eBlockRead(std::uint8_t address, std::uint32_t n, std::uint32_t* values);
    /// The low bytes of values[n] to n registers from `address`: 7 for n above 254
    /// (nothing sent), 8 when the transfer fails.
    NL_ErrorEnum eBlockWrite(std::uint8_t address, std::uint32_t n, const std::uint32_t* values);
    /// The block read, then one status check (its result when the read went through).
    NL_ErrorEnum eReadBlockChecked(std::uint8_t address, std::uint32_t n, std::uint32_t* values);
    /// The block write, then one status check (its result when the write went through).
    NL_ErrorEnum eWriteBlockChecked(std::uint8_t address, std::uint32_t n, const std::uint32_t* values);
    /// Register read with status polling: 8 when a transfer fails (value untouched); else the
    /// last status (26 when the chip stayed busy for 100 ms), the last data byte written.
    NL_ErrorEnum eReadRegister(std::uint8_t address, std::uint32_t* value);
    /// Register write of the low byte with status polling: 8, or the last status.
    NL_ErrorEnum eWriteRegister(std::uint8_t address, std::uint32_t value);
    /// Registers `first` to first + *count - 1 into values[*count], one polled read each: 6 when
    /// the range passes 255 (nothing sent); the first failure ends the run with *count set to
    /// the registers read before it (values[*count] holds the failing read's data byte).
    NL_ErrorEnum eReadRegisterRange(std::uint8_t first, std::uint32_t* values, std::uint32_t* count);
    /// values[*count] to registers `first` to first + *count - 1, one polled write each: 6 when
    /// the range passes 255 (nothing sent); the first failure ends the run with *count set to
    /// the registers written before it.
    NL_ErrorEnum eWriteRegisterRange(std::uint8_t first, std::uint32_t* count, const std::uint32_t* values);
    /// One sensor frame of the layout into record[5]: 7 for a multiturn or single-turn field
    /// wider than 32 bits (nothing sent), 8 when the transfer fails, 13 when the CRC is wrong;
    /// the record is written only on success.
    NL_ErrorEnum eReadSensor(const SpiFrameDefinition& definition,
                             std::array<std::uint32_t, kSensorWords>& record);

private:
    /// Queues chip select low, the data command for `length` SPI bytes and the bytes that
    /// `queueBytes` queues, chip select high, and sends it: true when sent.
    template <class QueueBytes>
    bool burst(bool duplex, std::uint32_t length, QueueBytes&& queueBytes);
    /// A burst of the given bytes followed by reading back as many: true when sent and read.
    bool duplexTransfer(std::uint8_t* bytes, std::uint32_t length);
    /// Polls the status after a request until the chip leaves busy or 100 ms have passed.
    NL_ErrorEnum pollStatus(std::uint8_t* data);
    /// Restarts the MPSSE engine with the port's pins, the clock divisor in force and its
    /// time-outs, and empties the receive queue: true when done.
    bool resynchronise();

    bool portOpen_ = false;
    /// The clock divisor of the last port set-up: the one the host asked for.
    std::uint32_t divisor_ = 0;
    /// A transfer failed halfway: the engine may still wait for the rest of a command and
    /// answers may be left in the receive queue, so the next transfer starts the engine afresh.
    bool resyncDue_ = false;
};
