// A GX chip object's HID adapter: which kind is open, the dispatch of every command to the
// kind's functions, and the steps of selecting and releasing the adapter.
#pragma once

#include <cstdint>
#include <string>

namespace gx {

class HidLink {
public:
    HidLink() = default;
    HidLink(const HidLink&) = delete;
    HidLink& operator=(const HidLink&) = delete;
    /// Closes an adapter still held (no set-mode).
    ~HidLink() { close(); }

    bool isOpen() const { return handle_ != 0; }
    bool kindB() const { return kindB_; }

    /// Opens the first adapter of the preferred kind, or of the other kind when none of the
    /// preferred one is attached. The adapter module's result (0 when one was opened).
    int open(bool kindBFirst);
    /// Closes the adapter without a set-mode and forgets it.
    void close();
    /// Releases the adapter: set-mode 0, close, forget.
    void release();

    /// The selection of an HID interface: open (preferred kind first), set-value, set-mode and,
    /// with `start`, the start command; then the version text. 0; 3 when no adapter opens or it
    /// refuses the value or the mode; 15 when it refuses the start. On every failure the adapter
    /// is closed (a refused value) or released and forgotten.
    int select(bool kindBFirst, std::uint32_t value, int mode, bool start);

    // The adapter module's results (0 success); 255 without an adapter.
    int setValue(std::uint32_t value);
    int setMode(int mode);
    int start();
    int version(int* value);
    int slaveCount(int* count);
    /// Register words; the slave index goes to kind B only. `value` gets the word.
    int writeRegister(std::uint32_t slave, std::uint16_t address, std::uint16_t value);
    int readRegister(std::uint32_t slave, std::uint16_t address, int* value);

    // Position commands (kind B with the slave index). After a failed exchange every given
    // output is 0.
    int readPosition(std::uint32_t slave, int* position, int* field12, int* field14, int* field6);
    int readCapturedPosition(std::uint32_t slave, int* position, int* field12, int* field14, int* field6);
    int readNormalizedAngle(std::uint32_t slave, int* angle, int* field26, int* field6);

    /// The adapter's version as "0x%.8X", read on selection.
    const std::string& versionText() const { return versionText_; }
    void setVersionText(int version);

private:
    int handle_ = 0;
    bool kindB_ = false;
    std::string versionText_;
};

}  // namespace gx
