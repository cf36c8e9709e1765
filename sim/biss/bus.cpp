/*
 * Runs the simulated line one frame at a time over up to eight slaves, which the bus owns by id.
 * frame and controlFrame both go through exchange, which starts the frame of each present slave,
 * ORs their CDS, picks the CDM from it and then ends the frames. frame also collects the answers,
 * which FrameBitReader turns into a master's bit stream.
 */
#include "sim/biss/bus.h"

#include <algorithm>
#include <stdexcept>

namespace sim::biss {

Slave& Bus::attach(std::uint8_t id) {
    if (id >= slaves_.size()) {
        throw std::invalid_argument("slave id must be 0 to 7");
    }
    // An earlier slave at this id is destroyed here, so pointers to it dangle.
    slaves_[id] = std::make_unique<Slave>(id);
    return *slaves_[id];
}

void Bus::detach(std::uint8_t id) {
    if (id < slaves_.size()) {
        slaves_[id].reset();
    }
}

Slave* Bus::slave(std::uint8_t id) const {
    return id < slaves_.size() ? slaves_[id].get() : nullptr;
}

void Bus::reset() {
    for (auto& s : slaves_) {
        s.reset();
    }
    frames_ = 0;
}

bool Bus::exchange(bool cdmIfCdsLow, bool cdmIfCdsHigh, FrameResult* result) {
    ++frames_;
    bool cds = false;
    // The slave with the highest id sends first.
    for (std::size_t i = slaves_.size(); i-- > 0;) {
        Slave* s = slaves_[i].get();
        if (!s || s->absent()) {
            continue;
        }
        // Called outside the OR, which would skip it once a CDS is 1.
        const bool slaveCds = s->beginFrame();
        cds = cds || slaveCds;
        if (result && !s->vanished()) {
            result->slaves.push_back({s->id(), slaveCds, s->singleCycleData()});
        }
    }
    const bool cdm = cds ? cdmIfCdsHigh : cdmIfCdsLow;
    // A second pass, because the CDM depends on the CDS of all slaves.
    for (auto& s : slaves_) {
        if (s && !s->absent()) {
            s->endFrame(cdm);
        }
    }
    if (result) {
        result->cds = cds;
        result->cdm = cdm;
    }
    return cds;
}

FrameResult Bus::frame(bool cdmIfCdsLow, bool cdmIfCdsHigh) {
    FrameResult result;
    exchange(cdmIfCdsLow, cdmIfCdsHigh, &result);
    return result;
}

bool Bus::controlFrame(bool cdmIfCdsLow, bool cdmIfCdsHigh) {
    return exchange(cdmIfCdsLow, cdmIfCdsHigh, nullptr);
}

std::uint64_t FrameBitReader::take(std::uint32_t count) {
    std::uint64_t value = 0;
    while (count > 0) {
        if (slave_ >= slaves_.size()) {
            ranOut_ = true;
            // The missing bits read 0; shifting by 64 or more would be undefined.
            return count >= 64 ? 0 : value << count;
        }
        const ScdWord& word = slaves_[slave_].scd;
        const std::uint64_t field = inCrc_ ? word.crc : word.data;
        const std::uint32_t length = inCrc_ ? word.crcLength : word.dataLength;
        if (used_ >= length) {
            slave_ += inCrc_ ? 1 : 0;
            inCrc_ = !inCrc_;
            used_ = 0;
            continue;
        }
        // The field's bits are sent highest first: take the next ones from its top end.
        const std::uint32_t n = std::min(count, length - used_);
        const std::uint64_t mask = n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
        // With 12 data bits, take(8) shifts by 4; a second take(8) gets the 4 bits left, then the
        // top 4 of the CRC.
        const std::uint64_t bits = (field >> (length - used_ - n)) & mask;
        value = n >= 64 ? bits : (value << n) | bits;
        used_ += n;
        count -= n;
    }
    return value;
}

Bus& defaultBus() {
    // Never destroyed: a host may still close its adapters from its own exit handlers, after
    // this library's statics would have gone.
    static Bus& bus = *new Bus;
    return bus;
}

}  // namespace sim::biss
