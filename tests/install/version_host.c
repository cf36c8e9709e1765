/*
 * A host of one chip library, built as a host builds against the library as installed: the public
 * header from <prefix>/include, the library by -l<CHIP>_1SL_interface from <prefix>/lib (or as
 * the CMake package or pkg-config file of the prefix gives them). The chip comes from the command
 * line:
 *   -DHOST_HEADER='<RV16_1SL_interface.h>'   its public header
 *   -DHOST_VERSION=RV16_GetDLLVersion        its version export
 *   -DHOST_WORDS=RV16_VERSION_WORDS          the header's count of version words
 *   -DHOST_WORD=uint32_t                     the type of a word, as the export declares it
 * Prints "version" and the words the export wrote on one line, then "loaded <file>" for every
 * shared object the process loaded, as the dynamic loader found it.
 */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include HOST_HEADER
#include "print_loaded.h"

int main(void) {
    HOST_WORD version[HOST_WORDS];
    size_t i;
    int status;
    /* All bits set: a word the export leaves unwritten shows. */
    memset(version, 0xff, sizeof version);
    status = HOST_VERSION(version);
    if (status != 0) {
        fprintf(stderr, "the version export gave %d\n", status);
        return 1;
    }
    printf("version");
    for (i = 0; i < sizeof version / sizeof version[0]; ++i) {
        printf(" %lu", (unsigned long)version[i]);
    }
    printf("\n");
    dl_iterate_phdr(printLoaded, NULL);
    return 0;
}
