/*
 * A host of one chip library that selects adapters, built as a host builds against the library as
 * installed: the public header from <prefix>/include, and the library either linked by
 * -l<CHIP>_1SL_interface from <prefix>/lib or, with HOST_DLOPEN, loaded at run time from the path
 * given as the first argument. The chip comes from the command line:
 *   -DHOST_HEADER='<RV16_1SL_interface.h>'   its public header
 *   -DHOST_CHIP=RV16                         the prefix of its exports
 *   -DHOST_SERIAL                            its SetInterface takes a serial text (all but NL)
 *   [-DHOST_DLOPEN]                          loads the library with dlopen
 * The other arguments are interface numbers. For each the host opens a handle, selects that
 * interface and closes the handle, printing "select <interface> <result>"; then it prints
 * "loaded <file>" for every shared object the process loaded, as the dynamic loader found it.
 */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>

#include HOST_HEADER
#include "print_loaded.h"

#ifdef HOST_DLOPEN
#include <dlfcn.h>
#endif

#define EXPORT_OF(chip, name) chip##_##name
#define EXPORT(chip, name) EXPORT_OF(chip, name)
#define TEXT_OF(x) #x
#define TEXT(x) TEXT_OF(x)

#ifdef HOST_DLOPEN
static __typeof__(EXPORT(HOST_CHIP, Open))* openHandle;
static __typeof__(EXPORT(HOST_CHIP, SetInterface))* selectInterface;
static __typeof__(EXPORT(HOST_CHIP, Close))* closeHandle;

/* The symbol's address into a function pointer, as POSIX has it for dlsym. */
static int find(void* library, const char* name, void** entry) {
    *entry = dlsym(library, name);
    if (*entry == NULL) {
        fprintf(stderr, "%s: %s\n", name, dlerror());
        return 0;
    }
    return 1;
}

static int load(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 0;
    }
    return find(library, TEXT(EXPORT(HOST_CHIP, Open)), (void**)&openHandle) &&
           find(library, TEXT(EXPORT(HOST_CHIP, SetInterface)), (void**)&selectInterface) &&
           find(library, TEXT(EXPORT(HOST_CHIP, Close)), (void**)&closeHandle);
}
#else
#define openHandle EXPORT(HOST_CHIP, Open)
#define selectInterface EXPORT(HOST_CHIP, SetInterface)
#define closeHandle EXPORT(HOST_CHIP, Close)
#endif

#ifdef HOST_SERIAL
#define SELECT(handle, interfaceNumber) selectInterface(handle, interfaceNumber, "")
#else
#define SELECT(handle, interfaceNumber) selectInterface(handle, interfaceNumber)
#endif

int main(int argc, char** argv) {
    int first = 1;
    int i;
#ifdef HOST_DLOPEN
    if (argc < 2 || !load(argv[1])) {
        return 1;
    }
    first = 2;
#endif
    for (i = first; i < argc; ++i) {
        const int interfaceNumber = atoi(argv[i]);
        int handle = 0;
        int status = openHandle(&handle);
        if (status != 0) {
            fprintf(stderr, "the open gave %d\n", status);
            return 1;
        }
        printf("select %d %d\n", interfaceNumber, SELECT(handle, interfaceNumber));
        closeHandle(handle);
    }
    dl_iterate_phdr(printLoaded, NULL);
    return 0;
}
