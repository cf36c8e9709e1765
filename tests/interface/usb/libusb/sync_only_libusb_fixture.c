/* A libusb look-alike with the synchronous entry points the tests call, but without the
 * device-memory entry points that only the asynchronous transfers use. */
#include <stddef.h>

struct version_record {
    unsigned short major, minor, micro, nano;
    const char* rc;
    const char* describe;
};

static const struct version_record version = {1, 0, 21, 0, "", ""};
static int contexts = 0;

int libusb_init(void** context) {
    if (context) {
        *context = &contexts;
    }
    ++contexts;
    return 0;
}

void libusb_exit(void* context) {
    (void)context;
    --contexts;
}

const struct version_record* libusb_get_version(void) {
    return &version;
}

const char* libusb_strerror(int code) {
    return code == 0 ? "Success" : "Other error";
}

long libusb_get_device_list(void* context, void*** list) {
    static void* empty[1] = {NULL};
    (void)context;
    *list = empty;
    return 0;
}

void libusb_free_device_list(void** list, int unref) {
    (void)list;
    (void)unref;
}
