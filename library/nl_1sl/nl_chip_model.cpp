/*
 * Maps typed sensor and ADI settings to numbered chip parameters and carries them out through a
 * handle that several slaves may share. The two views turn a settings struct into an ordered
 * parameter list, used alike for writing and for giving back, and pass each entry to the chip.
 * RevY wraps its reads and writes in onSlave, which borrows the handle's slave selection and
 * returns it, and turns result codes into exceptions.
 */
#include "library/nl_1sl/nl_chip_model.h"

#include "library/nl_1sl/nl_handle.h"

namespace nl {

namespace {

// Sensor-frame settings.
constexpr std::uint32_t kMtPdl = 18;
constexpr std::uint32_t kBissMultiTurnLength = 76;
constexpr std::uint32_t kSpiMultiTurnLength = 88;
constexpr std::uint32_t kSingleTurnOffset = 117;

// ADI settings.
constexpr std::uint32_t kStageCountMinusOne = 23;
constexpr std::uint32_t kAdiEnable = 31;

/// A nonzero handle result as the model reports it.
void check(int code) {
    if (code != eNL_OK) {
        throw Chip::AccessFailed(code);
    }
}

}  // namespace

RevY::RevY(std::shared_ptr<Handle> handle, std::uint32_t slaveId)
    : handle_(std::move(handle)), slaveId_(slaveId) {
    // Reads are later answered from the image, so it has to be filled before the object is used. A
    // failure here throws, and no object comes into being.
    onSlave([this] { return handle_->ReadParams(); });
}

template <class Operation>
void RevY::onSlave(Operation&& operation) {
    std::uint32_t previous = 0;
    check(handle_->eGetConfig(eNL_CURRENT_SLAVE, &previous));
    if (previous != slaveId_) {
        check(handle_->eSetConfig(eNL_CURRENT_SLAVE, slaveId_));
    }
    int result = eNL_OK;
    try {
        result = operation();
    } catch (...) {
        // The result of switching back is dropped so that the operation's own exception is the one
        // that reaches the caller.
        handle_->eSetConfig(eNL_CURRENT_SLAVE, previous);
        throw;
    }
    if (result != eNL_OK) {
        // The operation's failure is what is reported; the handle goes back to its slave anyway.
        handle_->eSetConfig(eNL_CURRENT_SLAVE, previous);
        throw AccessFailed(result);
    }
    std::uint32_t now = 0;
    // The selection is asked for again, not assumed, so the handle is set only if it is really
    // elsewhere. A failure here is reported even though the operation succeeded.
    check(handle_->eGetConfig(eNL_CURRENT_SLAVE, &now));
    if (now != previous) {
        check(handle_->eSetConfig(eNL_CURRENT_SLAVE, previous));
    }
}

void RevY::write(std::uint32_t parameter, std::uint64_t value) {
    onSlave([&] { return handle_->SetParam(parameter, value, eNL_WRITE_AND_VERIFY); });
}

void RevY::giveBack(std::span<const Setting> settings, chip_library::Owed owed) {
    int first = eNL_OK;
    for (const Setting& setting : settings) {
        // The slave id goes along as an argument, so this path does not pass through onSlave.
        const int r = handle_->giveBackParameter(slaveId_, setting.parameter, setting.value, owed);
        if (first == eNL_OK) {
            first = r;
        }
    }
    // Throwing only after the loop lets every setting have its turn; an empty list passes as
    // success.
    check(first);
}

std::uint64_t RevY::read(std::uint32_t parameter) {
    std::uint64_t value = 0;
    // data() is called inside the operation, when the handle is already on this slave.
    onSlave([&] { return handle_->data().eGetParam(parameter, &value); });
    return value;
}

SensorData RevY::readSensor() {
    Handle::SensorData words{};
    onSlave([&] { return handle_->ReadSens(words); });
    return {.multiTurn = words[0],
            .singleTurn = words[1],
            .error = words[2],
            .warning = words[3],
            .additional = words[4]};
}

SensorConfig SensorRevY::readConfig() {
    SensorConfig config;
    config.mtPdl = chip_->read(kMtPdl);
    config.bissMultiTurnLength = chip_->read(kBissMultiTurnLength);
    config.spiMultiTurnLength = chip_->read(kSpiMultiTurnLength);
    config.singleTurnOffset = chip_->read(kSingleTurnOffset);
    return config;
}

std::vector<Setting> SensorRevY::settingsOf(const SensorConfig& config) {
    // The order of this list is the order of the writes. If one throws, the parameters before it
    // keep their new values until the caller gives the old ones back.
    return {{kMtPdl, config.mtPdl},
            {kBissMultiTurnLength, config.bissMultiTurnLength},
            {kSpiMultiTurnLength, config.spiMultiTurnLength},
            {kSingleTurnOffset, config.singleTurnOffset}};
}

void SensorRevY::writeConfig(const SensorConfig& config) {
    for (const Setting& setting : settingsOf(config)) {
        chip_->write(setting.parameter, setting.value);
    }
}

void SensorRevY::giveBackConfig(const SensorConfig& config, chip_library::Owed owed) {
    chip_->giveBack(settingsOf(config), owed);
}

std::uint64_t SensorRevY::readPosition() {
    const SensorData data = chip_->readSensor();
    // The single-turn word is widened before the shift, since shifting a 32-bit value by 32 is
    // undefined. Multiturn 3 and single-turn 5 give 0x0000000500000003.
    return std::uint64_t{data.multiTurn} | (std::uint64_t{data.singleTurn} << 32);
}

void AdiRevY::enable() {
    chip_->write(kAdiEnable, 1);
}

void AdiRevY::disable() {
    chip_->write(kAdiEnable, 0);
}

bool AdiRevY::isEnabled() {
    return chip_->read(kAdiEnable) != 0;
}

std::uint32_t AdiRevY::stageCount() {
    // The field stores the count less one and is three bits wide, so the result runs from 1 to 8.
    return static_cast<std::uint32_t>(chip_->read(kStageCountMinusOne)) + 1u;
}

AdiSettings AdiRevY::readSettings() {
    AdiSettings s;
    s.stageCount = stageCount();
    s.p19 = chip_->read(19);
    s.p20 = chip_->read(20);
    s.p21 = chip_->read(21);
    s.p22 = chip_->read(22);
    s.p29 = chip_->read(29);
    s.p32 = chip_->read(32);
    s.p30 = chip_->read(30);
    s.p28 = chip_->read(28);
    s.p27 = chip_->read(27);
    s.p26 = chip_->read(26);
    s.p25 = chip_->read(25);
    return s;
}

std::vector<Setting> AdiRevY::settingsOf(const AdiSettings& s) {
    // Four stages are stored as 3. A count of 0 would wrap to 0xFFFFFFFF, far above the 7 the
    // field can hold. The enable parameter is not in the list, so writing or giving back settings
    // leaves it alone.
    return {{kStageCountMinusOne, static_cast<std::uint32_t>(s.stageCount - 1u)},
            {19, s.p19},
            {20, s.p20},
            {21, s.p21},
            {22, s.p22},
            {29, s.p29},
            {32, s.p32},
            {30, s.p30},
            {28, s.p28},
            {27, s.p27},
            {26, s.p26},
            {25, s.p25}};
}

void AdiRevY::writeSettings(const AdiSettings& s) {
    for (const Setting& setting : settingsOf(s)) {
        chip_->write(setting.parameter, setting.value);
    }
}

void AdiRevY::giveBackSettings(const AdiSettings& s, chip_library::Owed owed) {
    chip_->giveBack(settingsOf(s), owed);
}

}  // namespace nl
