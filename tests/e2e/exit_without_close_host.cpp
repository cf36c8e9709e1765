// A host that loads a chip library, opens a handle, selects the adapter named on the command line
// (by the library's number for it), reads the chip's parameters, and returns from main without
// closing anything: the library's unloading at exit then releases the adapter. Run under the
// sanitizers, it must end cleanly with status 0.
//
// Built once per chip library: CHIP_PREFIX names its exports and ATTACH_CHIP(0) puts its chip on
// the simulated BiSS bus as slave 0; a library that reads parameters only for a chosen chip
// revision is given CHIP_REVISION. A library that also drives the GX HID adapter is given
// ATTACH_HID_CHIP(adapter, channel), which puts its chip behind a channel of that adapter; the
// adapter is then named HID on the command line. A library that reaches its chip directly on the
// FTDI bridge's SPI port is given ATTACH_SPI_CHIP(), which puts the chip there; that link is
// named SPI. CHIP_SELECT_WITHOUT_SERIAL marks a selection export that takes no serial number.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/control.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"
#include CHIP_CONTROL_HEADER

int main(int argc, char** argv) {
    const char* const adapterName = argc > 2 ? argv[1] : "";
    const test_support::SimAdapter* adapter = nullptr;
    for (const auto& candidate : test_support::kSimAdapters) {
        if (std::strcmp(adapterName, candidate.name) == 0) {
            adapter = &candidate;
        }
    }
    const bool hid = std::strcmp(adapterName, "HID") == 0;
    const bool spi = std::strcmp(adapterName, "SPI") == 0;
    if (adapter == nullptr && !hid && !spi) {
        std::fprintf(stderr, "usage: %s ZI3V|RU4Z|VO5Z|HID|SPI <interface number>\n", argv[0]);
        return 2;
    }
    const int interfaceNumber = std::atoi(argv[2]);
    sim_biss_reset();
    int attached = -1;
    if (adapter != nullptr) {
        test_support::prepareForLoadedLibrary(*adapter);
        attached = ATTACH_CHIP(0);
    } else if (hid) {
#ifdef ATTACH_HID_CHIP
        test_support::sim_adapters::prepareHid();
        attached = ATTACH_HID_CHIP(test_support::sim_adapters::hidAdapter, 0);
#endif
    } else {
#ifdef ATTACH_SPI_CHIP
        test_support::kZi3v.prepare();
        attached = ATTACH_SPI_CHIP();
#endif
    }
    if (attached < 0) {
        return 3;
    }
    // Kept loaded to the end, as a host that exits without unloading it.
    const auto& library = test_support::loadedOnce(E2E_LIBRARY);
    const std::string prefix = CHIP_PREFIX;
    const auto open = library.bind<int (*)(int*)>((prefix + "_Open").c_str());
    const auto readChip = library.bind<int (*)(int)>((prefix + "_" CHIP_READ).c_str());
    int handle = 0;
    const int opened = open(&handle);
#ifdef CHIP_SELECT_WITHOUT_SERIAL
    const auto select = library.bind<int (*)(int, int)>((prefix + "_SetInterface").c_str());
    const int selected = opened == 0 ? select(handle, interfaceNumber) : -1;
#else
    const auto select = library.bind<int (*)(int, int, const char*)>((prefix + "_SetInterface").c_str());
    const int selected = opened == 0 ? select(handle, interfaceNumber, "") : -1;
#endif
#ifdef CHIP_REVISION
    const auto useRevision = library.bind<int (*)(int, unsigned)>((prefix + "_UseRevision").c_str());
    const int chosen = selected == 0 ? useRevision(handle, CHIP_REVISION) : -1;
#else
    const int chosen = selected;
#endif
    const int read = chosen == 0 ? readChip(handle) : -1;
    if (read != 0) {
        std::fprintf(stderr, "%s: open %d, select %d, revision %d, read %d\n", adapterName, opened, selected,
                     chosen, read);
        return 1;
    }
    return 0;
}
