// A recording BiSS master and adapter stack for the single-slave handle's unit tests.
#pragma once

#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "biss_1sl/adapter_stack.h"
#include "interface/biss/master.h"

namespace test_biss1sl {

/// The QZ4 clock and frame-rate codes, written here from their tables so that the handle's
/// arithmetic is checked against numbers of our own.
inline const chip::ParameterValueToValueMap<unsigned char>& clockTable() {
    using M = chip::ParameterValueMapper<unsigned char>;
    // Code 16 lies in no range, so the table has a hole there. Code 4 gives 10e6 / 5 = 2 MHz, and
    // going back floor(5 + 0.5) - 1 = 4. Code 18 gives 1e6 / 3. The inverse functions return long
    // long so that a value beyond a range is not wrapped into a byte: 40 MHz gives -1, not 255.
    static const chip::ParameterValueToValueMap<unsigned char> table{
        M(
            0, 15, [](unsigned char c) { return 10e6 / (c + 1); },
            [](double x) { return static_cast<long long>(std::floor(10e6 / x + 0.5)) - 1; }),
        M(
            17, 17, [](unsigned char) { return 500e3; }, [](double) { return 17LL; }),
        M(
            18, 31, [](unsigned char c) { return 1e6 / (c - 15); },
            [](double x) { return static_cast<long long>(std::floor(1e6 / x + 0.5)) + 15; }),
    };
    return table;
}

inline const chip::ParameterValueToValueMap<unsigned char>& frameRateTable() {
    using M = chip::ParameterValueMapper<unsigned char>;
    // Codes 0 to 123 divide 1 MHz and codes 128 to 255 divide 32 kHz, so 99 gives 10 kHz and 255
    // gives 32000 / 128 = 250 Hz. Code 124 is an infinite rate. Codes 125 to 127 share the rate 0
    // and all go back to 125, so 126 and 127 do not survive a round trip.
    static const chip::ParameterValueToValueMap<unsigned char> table{
        M(
            0, 123, [](unsigned char c) { return 1e6 / (c + 1); },
            [](double x) { return static_cast<long long>(std::floor(1e6 / x + 0.5)) - 1; }),
        M(
            124, 124, [](unsigned char) { return std::numeric_limits<double>::infinity(); },
            [](double) { return 124LL; }),
        M(
            125, 127, [](unsigned char) { return 0.0; }, [](double) { return 125LL; }),
        M(
            128, 255, [](unsigned char c) { return 32000.0 / (c - 127); },
            [](double x) { return static_cast<long long>(std::floor(32000.0 / x + 0.5 - 1 + 128)); }),
    };
    return table;
}

/// Records every call as text ("setFrameRate(1000)") and answers from its scripted state.
/// A failure scripted for an operation name is thrown once, on the next call of that name.
class FakeMaster : public biss::Master {
public:
    std::vector<std::string> calls;
    // Keyed by the bare operation name, without parentheses or arguments. Only operations that go
    // through record() can fail this way; an entry for a plain getter would stay here unused.
    std::map<std::string, std::function<void()>> failNext;

    // Handed out by reference through getDataChannels(), so a caller can change the list without
    // leaving an entry in calls. The list becomes visible when initPhysicalDataChannel() prints
    // it.
    std::vector<biss::DataChannel> channels;
    biss::RegisterProtocol registerProtocol = biss::RegisterProtocol::BISS_C;
    double masterClock = 2.5e6;
    double frameRate = std::numeric_limits<double>::infinity();
    bool ssiTimeoutSupported = false;

    // Must hold at least one frame before a read, as front() of an empty deque is undefined. The
    // last frame is never removed, so a single scripted frame answers any number of reads.
    std::deque<biss::SingleCycleDataFrame> frames;  // readSingleCycleDataFrame answers
    // Returned whole whatever count is asked for, which lets a test deliver too many or too few
    // frames.
    std::vector<biss::SingleCycleDataFrame> burst;  // readSingleCycleDataFrames answer
    std::vector<unsigned char> readAnswer;          // readSlaveRegisters answer
    std::uint32_t writtenAnswer = std::numeric_limits<std::uint32_t>::max();  // max: all bytes
    std::map<unsigned char, unsigned char> masterRegisters;
    bool masterAnswersOtherAddress = false;
    // At most one write and one read can wait here. Starting another of the same kind replaces the
    // waiting callback, which is then never called.
    std::function<void(unsigned int)> pendingWrite;
    std::function<void(std::vector<unsigned char>)> pendingRead;

    // A semicolon follows every call, the last one too, so expected texts must end with one.
    std::string joined() const {
        std::string s;
        for (const auto& c : calls) {
            s += c + ";";
        }
        return s;
    }

    // The reference points into the vector, so adding a further channel can invalidate it.
    biss::DataChannel& addDataChannel() override { return channels.emplace_back(); }
    biss::DataChannel& addDataChannel(const biss::DataChannel& c) override {
        return channels.emplace_back(c);
    }
    biss::DataChannel& getDataChannel(unsigned int i) override { return channels.at(i); }
    // The index must be below the channel count. Later channels move down by one.
    void removeDataChannel(unsigned int i) override { channels.erase(channels.begin() + i); }
    std::vector<biss::DataChannel>& getDataChannels() override { return channels; }

    void initCommunication() override { record("initCommunication()"); }
    // Each channel is printed as data length, slash, decimal polynomial and a comma, so 24 bits
    // with polynomial 0x43 give "24/67,". An empty list gives "initPhysicalDataChannel()".
    void initPhysicalDataChannel() override {
        std::ostringstream s;
        s << "initPhysicalDataChannel(";
        for (const auto& c : channels) {
            s << c.getDataLength() << "/" << c.getCrcPolynomial() << ",";
        }
        s << ")";
        record(s.str());
    }

    void setMasterClock(double hz) override {
        // Recording comes first because it may throw: a scripted failure then leaves the old clock
        // in place. The other setters that keep a value follow the same order.
        record("setMasterClock(" + num(hz) + ")");
        masterClock = hz;
    }
    double getMasterClock() const override { return masterClock; }
    double roundMasterClock(double hz) const override { return hz; }
    ValueIterator nearestPossibleMasterClockValueIterator(double) const override { return {}; }

    void setFrameRate(double hz) override {
        record("setFrameRate(" + num(hz) + ")");
        frameRate = hz;
    }
    double getFrameRate() const override { return frameRate; }
    // Goes through the code and back, so the result is a rate the table can express and not the
    // rate asked for.
    double roundFrameRate(double hz) const override {
        const auto& t = frameRateTable();
        return t.calcByParameter(t.roundParameterByValue(hz));
    }
    ValueIterator nearestPossibleFrameRateValueIterator() const override { return {}; }
    ValueIterator nearestPossibleFrameRateValueIterator(double) const override { return {}; }

    void setBissBRegisterCommunicationClockDivisor(double d) override {
        record("setBissBRegisterCommunicationClockDivisor(" + num(d) + ")");
    }
    double getBissBRegisterCommunicationClockDivisor() const override { return 0; }
    double roundBissBRegisterCommunicationClockDivisor(double d) const override { return d; }
    ValueIterator nearestPossibleBissBRegisterCommunicationClockDivisorIterator(double) const override {
        return {};
    }

    void setProtocol(biss::Protocol p) override {
        record("setProtocol(" + std::to_string(static_cast<int>(p)) + ")");
    }
    // Fixed answer: setProtocol() is only logged and does not change it.
    biss::Protocol getProtocol() const override { return biss::Protocol::BISS_C; }
    bool isProtocol(biss::Protocol) const override { return false; }
    void setRegisterProtocol(biss::RegisterProtocol p) override {
        record("setRegisterProtocol(" + std::to_string(static_cast<int>(p)) + ")");
        // Kept, unlike the frame protocol, so that a second access with the same register protocol
        // finds it already active.
        registerProtocol = p;
    }
    biss::RegisterProtocol getRegisterProtocol() const override { return registerProtocol; }
    bool isRegisterProtocol(biss::RegisterProtocol p) const override { return p == registerProtocol; }
    void configurePhysicalInterface(biss::PhysicalInterface p) override {
        record("configurePhysicalInterface(" + biss::to_string(p) + ")");
    }
    biss::PhysicalInterface getPhysicalInterface() const override { return biss::PhysicalInterface::RS422; }
    std::set<biss::PhysicalInterface> getPhysicalInterfaceOptions() const override { return {}; }

    void enableHoldCdm() override { record("enableHoldCdm()"); }
    void disableHoldCdm() override { record("disableHoldCdm()"); }
    // Stays false even after enableHoldCdm(); the hold can be seen only in the log.
    bool isHoldCdmActive() const override { return false; }
    bool isSsiWriteTimeoutSupported() override { return ssiTimeoutSupported; }
    void configSsiWriteTimeout(double s) override { record("configSsiWriteTimeout(" + num(s) + ")"); }

    biss::SingleCycleDataFrame readSingleCycleDataFrame() override {
        // A scripted failure leaves here before the queued access is completed, so that access
        // waits for the next frame that is read successfully.
        record("readSingleCycleDataFrame()");
        // An access queued by a mode-1 read completes with the next frame.
        if (pendingWrite) {
            // The member is emptied before the callback runs, so the callback may queue a new
            // access without it being wiped afterwards. The argument 1 reports one register
            // written. If a write and a read both wait, the write goes first and the read takes
            // the following frame.
            std::exchange(pendingWrite, nullptr)(1);
        } else if (pendingRead) {
            std::exchange(pendingRead, nullptr)(readAnswer);
        }
        biss::SingleCycleDataFrame f = frames.front();
        if (frames.size() > 1) {
            frames.pop_front();
        }
        return f;
    }
    std::vector<biss::SingleCycleDataFrame> readSingleCycleDataFrames(unsigned int count) override {
        // The count appears only in the log; it does not limit the answer.
        record("readSingleCycleDataFrames(" + std::to_string(count) + ")");
        return burst;
    }

    void sendCommand(unsigned char ida, unsigned char cmd) override {
        record("sendCommand(" + std::to_string(ida) + "," + std::to_string(cmd) + ")");
    }
    void sendCommandViaReducedBissFrames(unsigned char ida, unsigned char cmd) override {
        record("sendCommandViaReducedBissFrames(" + std::to_string(ida) + "," + std::to_string(cmd) + ")");
    }

    std::uint32_t writeSlaveRegisters(unsigned char slave, unsigned char address,
                                      const std::vector<unsigned char>& bytes) override {
        record("writeSlaveRegisters(" + std::to_string(slave) + "," + std::to_string(address) + "," +
               std::to_string(bytes.size()) + ")");
        // Reached only when record() did not throw, so a failed write leaves the bytes of the
        // previous one.
        lastWritten = bytes;
        // The largest 32-bit value means that every byte was accepted. Any other value, 0
        // included, is returned as it is, to play a short write.
        return writtenAnswer == std::numeric_limits<std::uint32_t>::max()
                   ? static_cast<std::uint32_t>(bytes.size())
                   : writtenAnswer;
    }
    // Returns no count, so a caller has to derive the number of written bytes itself.
    void writeSlaveRegistersViaReducedBissFrames(unsigned char slave, unsigned char address,
                                                 const std::vector<unsigned char>& bytes) override {
        record("writeSlaveRegistersViaReducedBissFrames(" + std::to_string(slave) + "," +
               std::to_string(address) + "," + std::to_string(bytes.size()) + ")");
    }
    std::vector<unsigned char> readSlaveRegisters(unsigned char slave, unsigned char address,
                                                  unsigned char count) override {
        record("readSlaveRegisters(" + std::to_string(slave) + "," + std::to_string(address) + "," +
               std::to_string(count) + ")");
        // The answer does not depend on the count: a request for 44 registers still gets the
        // scripted bytes, and an empty vector plays a silent slave.
        return readAnswer;
    }

    void startAsynchronousWriteSlaveRegisters(unsigned char slave, unsigned char address,
                                              std::vector<unsigned char> bytes,
                                              std::function<void(unsigned int)> done) override {
        // Logs the value of the first byte where the synchronous write logs the number of bytes.
        // An empty list makes at(0) throw std::out_of_range before anything is recorded.
        record("startAsynchronousWriteSlaveRegisters(" + std::to_string(slave) + "," +
               std::to_string(address) + "," + std::to_string(bytes.at(0)) + ")");
        pendingWrite = std::move(done);
    }
    void startAsynchronousReadSlaveRegisters(unsigned char slave, unsigned char address, unsigned char count,
                                             std::function<void(std::vector<unsigned char>)> done) override {
        record("startAsynchronousReadSlaveRegisters(" + std::to_string(slave) + "," +
               std::to_string(address) + "," + std::to_string(count) + ")");
        pendingRead = std::move(done);
    }
    // Neither logged nor completed: the callback is dropped.
    void startAsynchronousSendCommand(unsigned char, unsigned char,
                                      std::function<void(unsigned short)>) override {}

    void writeMasterRegister(unsigned char address, unsigned char value) override {
        record("writeMasterRegister(" + std::to_string(address) + "," + std::to_string(value) + ")");
        masterRegisters[address] = value;
    }
    void writeMasterRegister(const std::map<unsigned char, unsigned char>&) override {}
    // Not recorded, so it cannot be made to fail by name. An address not yet in the map is added
    // with the value 0.
    unsigned char readMasterRegister(unsigned char address) override { return masterRegisters[address]; }
    std::map<unsigned char, unsigned char> readMasterRegister(unsigned char address,
                                                              unsigned int count) override {
        record("readMasterRegister(" + std::to_string(address) + "," + std::to_string(count) + ")");
        // Plays a reply that lacks the requested address. The cast keeps the key in one byte, so
        // address 0xFF answers for 0.
        if (masterAnswersOtherAddress) {
            return {{static_cast<unsigned char>(address + 1), 0}};
        }
        // Holds one entry whatever count was asked for.
        return {{address, masterRegisters[address]}};
    }

    std::vector<unsigned char> lastWritten;

private:
    // Uses the default stream format of six significant digits, which fixes the expected texts:
    // 2e6 prints as "2e+06", 500000 as "500000" and infinity as "inf".
    static std::string num(double v) {
        std::ostringstream s;
        s << v;
        return s.str();
    }
    void record(const std::string& call) {
        // Logged before any failure is thrown, so a failing call is still seen in calls.
        calls.push_back(call);
        const std::string name = call.substr(0, call.find('('));
        auto it = failNext.find(name);
        if (it != failNext.end()) {
            // The function is moved out and its entry erased before it runs, because the throw
            // leaves this method at once; erasing afterwards would never happen and the failure
            // would repeat.
            auto thrower = std::move(it->second);
            failNext.erase(it);
            thrower();
        }
    }
};

/// What the fake opener was asked and what it builds.
struct FakeAdapters {
    std::vector<std::string> opened;           // "5:serial"
    // Counted up by the FakeStack constructor and down by its destructor, so 0 means that the
    // handle has released its adapter.
    int alive = 0;                             // stacks not yet destroyed
    std::function<void()> failOpen;            // thrown by the next open
    // Not owned. It is valid only while the handle keeps that stack, and null once the newest
    // stack is gone.
    FakeMaster* last = nullptr;                // master of the newest stack
    std::function<void(FakeMaster&)> prepare;  // runs on each new master
};

// Number 4 has its own limits, driver text and an empty serial number; every other number shares
// one set of answers. The FakeAdapters it refers to must outlive it, since the destructor still
// writes there.
class FakeStack : public biss_1sl::AdapterStack {
public:
    FakeStack(FakeAdapters& adapters, std::uint32_t number, std::string serial)
        : adapters_(adapters), number_(number), serial_(std::move(serial)) {
        ++adapters_.alive;
        adapters_.last = &master_;
        // Set before prepare runs, so a test can replace these registers there.
        master_.masterRegisters = {{0xEA, 0x21}, {0xEB, 0x07}};
        if (adapters_.prepare) {
            adapters_.prepare(master_);
        }
    }
    ~FakeStack() override {
        --adapters_.alive;
        // A newer stack may have registered itself before this one is destroyed; its pointer must
        // then be left alone.
        if (adapters_.last == &master_) {
            adapters_.last = nullptr;
        }
    }

    biss::Master& master() override { return master_; }
    const ValueTable& frameRateTable() const override { return test_biss1sl::frameRateTable(); }
    const ValueTable& masterClockTable() const override { return clockTable(); }
    std::string serialNumber() const override {
        // A serial number that was asked for is echoed; an empty request gets a fixed one, as if
        // the first adapter had been found.
        return number_ == 4 ? "" : (serial_.empty() ? "SN0001" : serial_);
    }
    std::string driverVersion() const override { return number_ == 4 ? "D2XX 3.2.1" : "libusb 1.0.26"; }
    std::uint32_t maxRegisterCount() const override { return number_ == 4 ? 8 : 64; }
    std::uint32_t maxDataChannelCount() const override { return number_ == 4 ? 3 : 8; }

private:
    FakeAdapters& adapters_;
    std::uint32_t number_;
    std::string serial_;
    FakeMaster master_;
};

inline biss_1sl::AdapterOpener fakeOpener(FakeAdapters& adapters) {
    // Captures the adapters by reference, so they must outlive every handle that holds this
    // opener.
    return [&adapters](std::uint32_t number, const std::string& serial,
                       biss_1sl::SerialMatch match) -> std::unique_ptr<biss_1sl::AdapterStack> {
        // Recorded before a scripted failure, so a failed opening is listed too.
        adapters.opened.push_back(std::to_string(number) + ":" + serial +
                                  (match == biss_1sl::SerialMatch::whole ? " (whole)" : ""));
        if (adapters.failOpen) {
            // Cleared by hand before the call: a moved-from std::function has no specified
            // content, and f() throws, so nothing after it would run.
            auto f = std::move(adapters.failOpen);
            adapters.failOpen = nullptr;
            f();
        }
        return std::make_unique<FakeStack>(adapters, number, serial);
    };
}

/// A frame whose channel i holds values[i] with the CRC verdict crcOk[i].
inline biss::SingleCycleDataFrame frameOf(std::uint32_t timestamp, const std::vector<std::uint64_t>& values,
                                          const std::vector<bool>& crcOk = {}) {
    std::vector<biss::SingleCycleDataFrame::DataChannel> channels;
    for (std::size_t i = 0; i < values.size(); ++i) {
        BitVector<> bits;
        // Pushes all 64 bits whatever length the handle has set for the channel, so the values are
        // not cut to that length.
        bits.push_back<std::uint64_t>(values[i]);
        // Channels beyond the end of crcOk count as good, so tests that do not care about the CRC
        // can leave the argument out.
        channels.emplace_back(bits, std::uint16_t{0}, i < crcOk.size() ? bool(crcOk[i]) : true, false);
    }
    return biss::SingleCycleDataFrame(timestamp, std::move(channels));
}

}  // namespace test_biss1sl
