// A host of the RV16 library: loads RV16_1SL_interface at run time, as a host program does, and
// talks to an RV16 encoder chip through a USB adapter.
//
// Here the adapters and the chip are the simulated ones: the demo puts a simulated RV16 chip with
// a turning magnet on the simulated BiSS line and links the simulators for that set-up only; the
// library itself finds the simulated adapter drivers by their usual file names, exactly as it
// finds the real ones.
//
//   rv16_demo LIBRARY [ADAPTER...]      ADAPTER: ZI3V (the default), RU4Z, VO5Z
#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "RV16_1SL_interface.h"
#include "sim/control.h"

namespace {

/// The exports the demo uses, found by name in the loaded library.
struct Rv16 {
    decltype(&::RV16_GetDLLVersion) GetDLLVersion;
    decltype(&::RV16_Open) Open;
    decltype(&::RV16_Close) Close;
    decltype(&::RV16_GetLastError) GetLastError;
    decltype(&::RV16_SetInterface) SetInterface;
    decltype(&::RV16_GetInterfaceInfo) GetInterfaceInfo;
    decltype(&::RV16_ReadParams) ReadParams;
    decltype(&::RV16_GetParam) GetParam;
    decltype(&::RV16_GetConfig) GetConfig;
    decltype(&::RV16_ReadRegister) ReadRegister;
    decltype(&::RV16_ReadDevId) ReadDevId;
    decltype(&::RV16_ReadSens) ReadSens;
};

template <class F>
bool bind(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    if (function == nullptr) {
        std::fprintf(stderr, "the library has no %s\n", name);
    }
    return function != nullptr;
}

bool load(void* library, Rv16& rv) {
    return bind(library, "RV16_GetDLLVersion", rv.GetDLLVersion) && bind(library, "RV16_Open", rv.Open) &&
           bind(library, "RV16_Close", rv.Close) && bind(library, "RV16_GetLastError", rv.GetLastError) &&
           bind(library, "RV16_SetInterface", rv.SetInterface) &&
           bind(library, "RV16_GetInterfaceInfo", rv.GetInterfaceInfo) &&
           bind(library, "RV16_ReadParams", rv.ReadParams) && bind(library, "RV16_GetParam", rv.GetParam) &&
           bind(library, "RV16_GetConfig", rv.GetConfig) &&
           bind(library, "RV16_ReadRegister", rv.ReadRegister) &&
           bind(library, "RV16_ReadDevId", rv.ReadDevId) && bind(library, "RV16_ReadSens", rv.ReadSens);
}

/// Prints the library's text for a failed call; true when the call succeeded.
bool check(const Rv16& rv, int handle, int result, const char* what) {
    if (result == eRV16_OK) {
        return true;
    }
    RV16_ErrorEnum code{};
    RV16_ErrorTypeEnum type{};
    char text[RV16_ERROR_TEXT_SIZE] = {};
    rv.GetLastError(handle, &code, &type, text);
    std::printf("  %s failed: %d %s\n", what, result, text);
    return false;
}

struct Adapter {
    const char* name;
    RV16_InterfaceEnum id;
};

/// Puts the simulated adapter on the desk, with a simulated RV16 chip on its BiSS line whose
/// magnet turns by 3.7 counts of 4096 in every BiSS frame.
void setUpSimulation(const Adapter& adapter) {
    sim_biss_reset();
    if (adapter.id == eRV16_INTERFACE_ZI3V) {
        sim_ftdi_reset();
        sim_zi3v_reset();
        sim_qz3_set_identity(0x84, 0x01);
    } else {
        sim_usb_reset();
        sim_qz4_use_for_new_adapters(1);
        const bool ru4z = adapter.id == eRV16_INTERFACE_RU4Z;
        const int usb = sim_usb_add_adapter(0x1209, ru4z ? 0x0003 : 0x3101, ru4z ? "Vt-Design" : "Maker",
                                            ru4z ? "Lanternix" : "VO5Z", "DEMO0001");
        sim_qz4_set_identity(usb, 0x44, 0x01);
    }
    sim_rv16_attach(0);
    sim_rv16_set_magnet(0, 3.7, 1000.0);
}

bool demo(const Rv16& rv, const Adapter& adapter) {
    std::printf("%s:\n", adapter.name);
    setUpSimulation(adapter);
    int handle = 0;
    if (!check(rv, 0, rv.Open(&handle), "RV16_Open")) {
        return false;
    }
    bool ok = check(rv, handle, rv.SetInterface(handle, adapter.id, ""), "RV16_SetInterface");
    if (ok) {
        char serial[RV16_INTERFACE_INFO_SIZE] = {};
        char driver[RV16_INTERFACE_INFO_SIZE] = {};
        rv.GetInterfaceInfo(handle, 0, serial);
        rv.GetInterfaceInfo(handle, 1, driver);
        std::uint32_t version = 0;
        rv.GetConfig(handle, eRV16_CFG_MASTER_VERSION, &version);
        std::printf("  adapter selected: serial \"%s\", driver %s, BiSS master version 0x%02X\n", serial,
                    driver, static_cast<unsigned>(version));
        ok = check(rv, handle, rv.ReadParams(handle), "RV16_ReadParams");
    }
    if (ok) {
        std::uint32_t slaves = 0;
        std::uint32_t resolution = 0;
        std::uint32_t offset = 0;
        rv.GetConfig(handle, eRV16_CFG_SLAVE_COUNT, &slaves);
        rv.GetParam(handle, eRV16_PARAM_17, &resolution);
        rv.GetParam(handle, eRV16_PARAM_22, &offset);
        std::printf("  parameters read: %u slave(s) on the line, resolution setting %u, position offset %u\n",
                    static_cast<unsigned>(slaves), static_cast<unsigned>(resolution),
                    static_cast<unsigned>(offset));
        std::array<std::uint32_t, 16> registers{};
        std::uint32_t count = 16;
        ok = check(rv, handle, rv.ReadRegister(handle, 0, &count, registers.data()), "RV16_ReadRegister");
        if (ok) {
            std::printf("  registers 0-15:");
            for (std::uint32_t i = 0; i < count; ++i) {
                std::printf(" %02X", static_cast<unsigned>(registers[i]));
            }
            std::printf("\n");
        }
    }
    if (ok) {
        std::array<std::uint32_t, RV16_DEVICE_ID_WORDS> id{};
        ok = check(rv, handle, rv.ReadDevId(handle, id.data()), "RV16_ReadDevId");
        if (ok) {
            std::printf("  device id: %02X %02X %02X %02X\n", static_cast<unsigned>(id[0]),
                        static_cast<unsigned>(id[1]), static_cast<unsigned>(id[2]),
                        static_cast<unsigned>(id[3]));
        }
    }
    if (ok) {
        std::printf("  positions while the magnet turns:");
        for (int i = 0; i < 6 && ok; ++i) {
            std::array<std::uint32_t, RV16_MAX_SLAVES> positions{}, errors{}, warnings{};
            std::uint32_t status = 0, ports = 0, gain = 0;
            ok = check(
                rv, handle,
                rv.ReadSens(handle, positions.data(), errors.data(), warnings.data(), &status, &ports, &gain),
                "RV16_ReadSens");
            if (ok) {
                std::printf(" %u", static_cast<unsigned>(positions[0]));
            }
        }
        std::printf("\n");
    }
    rv.Close(handle);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s LIBRARY [ZI3V|RU4Z|VO5Z...]\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    Rv16 rv{};
    if (!load(library, rv)) {
        return 1;
    }
    std::uint32_t version[RV16_VERSION_WORDS] = {};
    rv.GetDLLVersion(version);
    std::printf("RV16 library %u.%u loaded from %s\n", static_cast<unsigned>(version[1]),
                static_cast<unsigned>(version[0]), argv[1]);

    const Adapter known[] = {
        {"ZI3V", eRV16_INTERFACE_ZI3V}, {"RU4Z", eRV16_INTERFACE_RU4Z}, {"VO5Z", eRV16_INTERFACE_VO5Z}};
    std::vector<Adapter> chosen;
    for (int i = 2; i < argc; ++i) {
        bool found = false;
        for (const Adapter& a : known) {
            if (std::strcmp(argv[i], a.name) == 0) {
                chosen.push_back(a);
                found = true;
            }
        }
        if (!found) {
            std::fprintf(stderr, "unknown adapter %s\n", argv[i]);
            return 2;
        }
    }
    if (chosen.empty()) {
        chosen.push_back(known[0]);
    }
    bool ok = true;
    for (const Adapter& a : chosen) {
        ok = demo(rv, a) && ok;
    }
    dlclose(library);
    return ok ? 0 : 1;
}
