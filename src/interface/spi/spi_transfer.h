// Message types of the SPI interfaces.
#pragma once

#include <cstdint>

namespace spi {

/// SPI clock mode number (clock polarity and phase).
enum class Mode : std::uint8_t {
    Mode0 = 0,
    Mode1 = 1,
    Mode2 = 2,
    Mode3 = 3,
};

/// One message of a message array. A message with neither send nor receive buffer is skipped.
struct Transfer {
    const unsigned char* txData = nullptr;  ///< bytes to send; null for a receive-only message
    unsigned char* rxData = nullptr;        ///< buffer for the received bytes; null to send only
    std::uint32_t length = 0;               ///< bytes to send and/or receive
    std::uint32_t wordLength = 8;           ///< bits per word
    bool toggleSlaveSelect = false;         ///< select before the message, release after it
    std::uint8_t wordSize = 1;              ///< bytes per word
    std::uint8_t rxWordSize = 1;            ///< bytes per received word
    double reserved = 0.0;
    double pauseAfter = 0.0;  ///< seconds of bus silence after the message; 0 or less: none
};

/// One message of a linked-list transfer. Every message of such a list needs a receive buffer.
struct Message {
    const unsigned char* txData = nullptr;
    unsigned char* rxData = nullptr;
    std::uint32_t length = 0;
};

/// A node of a singly linked list of messages, each with its own time slot.
struct Master_Transfer {
    Message* message = nullptr;
    Master_Transfer* next = nullptr;  ///< null ends the list
    /// Seconds from the start of this message to the start of the next; 0 or less, or a slot
    /// shorter than the message itself, means no gap.
    double timeSlot = 0.0;
};

}  // namespace spi
