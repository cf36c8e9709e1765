/* A host of one chip library, built with mingw-w64 against the installed Windows tree alone: the
 * public header from <prefix>/include, the import library from <prefix>/lib. It opens and closes
 * a handle, so that it imports the library's DLL (tests/windows/install).
 *   -DHOST_HEADER='<RV16_1SL_interface.h>'   its public header
 *   -DHOST_CHIP=RV16                         the prefix of its exports
 */
#include <stdio.h>

#include HOST_HEADER

#define EXPORT_OF(chip, name) chip##_##name
#define EXPORT(chip, name) EXPORT_OF(chip, name)

int main(void) {
    int handle = 0;
    const int status = EXPORT(HOST_CHIP, Open)(&handle);
    printf("open %d\n", status);
    return status == 0 ? EXPORT(HOST_CHIP, Close)(handle) : 1;
}
