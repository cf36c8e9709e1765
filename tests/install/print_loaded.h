/*
 * For the hosts of tests/install: prints "loaded <file>" for every shared object the process has
 * loaded, as the dynamic loader found it (dl_iterate_phdr(printLoaded, NULL)). Needs _GNU_SOURCE
 * before the first system header.
 */
#include <link.h>
#include <stdio.h>

static int printLoaded(struct dl_phdr_info* info, size_t size, void* data) {
    (void)size;
    (void)data;
    if (info->dlpi_name != NULL && info->dlpi_name[0] != '\0') {
        printf("loaded %s\n", info->dlpi_name);
    }
    return 0;
}
