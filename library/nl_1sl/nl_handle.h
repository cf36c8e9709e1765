// One NL handle: the direct SPI channel to the chip (it is itself an NLSpi), the chip data of up
// to eight BiSS slave positions, the banked internal parameters, the connection of the BiSS call
// interface, the library configuration values and the error ring.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "NL_1SL_interface.h"
#include "library/common/biss_calls.h"
#include "library/common/error_ring.h"
#include "library/nl_1sl/nl_data_class.h"
#include "library/nl_1sl/nl_internal_parameters.h"
#include "library/nl_1sl/nl_spi.h"

class Handle : public NLSpi {
public:
    static constexpr std::uint32_t kSlots = 8;
    static constexpr std::uint32_t kConfigValues = 9;

    explicit Handle(std::unique_ptr<chip_library::BissCalls> biss);
    ~Handle() override;

    /// Opens the BiSS connection and sets its clock enable, clock and TTL parameters: the BiSS
    /// status of the open (0 success; then no connection exists).
    int iOpenConnection();

    /// Selects interface n (0 none, 1 SPI, 2 ZI3V, 3 RU4Z, 4 VO5Z) with the adapter serial.
    NL_ErrorEnum eSetInterface(std::uint32_t n, const char* serial);
    std::uint32_t ulCurrentInterface() const { return interface_; }
    /// 14 without an interface, 0 for SPI, else the BiSS re-initialisation (17 on failure).
    NL_ErrorEnum eInitialize();

    /// Stores a configuration value: 5 for id 5 or above 8, 7 for a current slave above 7; with
    /// the SPI port open a new divisor (id 6) is programmed at once.
    NL_ErrorEnum eSetConfig(std::uint32_t id, std::uint32_t value);
    /// 5 for id 5 or above 8, else the value.
    NL_ErrorEnum eGetConfig(std::uint32_t id, std::uint32_t* value) const;
    /// Parameters 500 to 544 for the current slave's chip data.
    NL_ErrorEnum eExtendedParametersOn();
    /// Serial number (0) or driver version (1) of the interface into text[NL_INTERFACE_INFO_SIZE].
    NL_ErrorEnum eGetInterfaceInfo(std::uint32_t infoId, char* text);

    /// The chip data of the current slave position.
    NL_DataClass& data() { return data_[config_[eNL_CURRENT_SLAVE]]; }
    const NL_DataClass& data() const { return data_[config_[eNL_CURRENT_SLAVE]]; }
    const NL_1SL::InternalParameters& internalParameters() const { return internal_; }

    chip_library::ErrorRing& ring() { return ring_; }
    const chip_library::ErrorRing& ring() const { return ring_; }
    bool bConfigChanged() const { return configChanged_; }
    int iConnection() const { return connection_; }

private:
    NL_ErrorEnum masterCheck(std::uint32_t n);

    std::unique_ptr<chip_library::BissCalls> biss_;
    std::array<NL_DataClass, kSlots> data_;
    std::uint32_t interface_ = eNL_INTERFACE_NONE;
    int connection_ = 0;
    NL_1SL::InternalParameters internal_;
    chip_library::ErrorRing ring_;
    bool configChanged_ = false;
    std::array<std::uint32_t, kConfigValues> config_{0, 0, 0, 4, 124, 0, 23, 20, 0};
};
