/* Exports only libusb_init and libusb_exit, as a libusb build lacking the other entry points. */
int libusb_init(void** context) {
    if (context) {
        *context = 0;
    }
    return 0;
}

void libusb_exit(void* context) { (void)context; }
