// A host that loads the RV16 library, opens a handle, selects the adapter named on the command
// line, reads, and returns from main without closing anything: the library's unloading at exit
// then releases the adapter. Run under the sanitizers, it must end cleanly with status 0.
#include <cstdio>
#include <cstring>

#include "rv16_api.h"
#include "support/sim_adapters.h"

int main(int argc, char** argv) {
    const test_support::SimAdapter* adapter = nullptr;
    for (const auto& candidate : test_support::kSimAdapters) {
        if (argc > 1 && std::strcmp(argv[1], candidate.name) == 0) {
            adapter = &candidate;
        }
    }
    if (adapter == nullptr) {
        std::fprintf(stderr, "usage: %s ZI3V|RU4Z|VO5Z\n", argv[0]);
        return 2;
    }
    sim_biss_reset();
    adapter->prepare();
    if (sim_rv16_attach(0) != 0) {
        return 3;
    }
    // Kept loaded to the end, as a host that exits without unloading it.
    static auto& rv = *new test_support::Rv16Api(E2E_LIBRARY);
    int handle = 0;
    const auto interfaceId = test_support::rv16Interface(*adapter);
    if (rv.RV16_Open(&handle) != 0 || rv.RV16_SetInterface(handle, interfaceId, "") != 0 ||
        rv.RV16_ReadParams(handle) != 0) {
        std::fprintf(stderr, "%s: the adapter did not answer\n", adapter->name);
        return 1;
    }
    return 0;
}
