// AddressSanitizer's defaults for every test program (biss_add_test links this in under the
// sanitizer). The chip libraries the end-to-end programs load keep a thread-local flag, and the
// leak check at exit walks the dynamic TLS blocks the sanitizer noted: the sanitizer of GCC 12
// takes a block that happens to start 16 bytes into a page for one with an old glibc header in
// front, reads a begin and a size from the bytes before it, and crashes the check. Which block
// lands there depends on the order of the allocations before it, so it comes and goes with the
// cases a program runs and with how the test code is laid out. Without the interception of
// __tls_get_addr those blocks are not walked; the flag holds no pointer, so no leak can hide
// there. ASAN_OPTIONS still overrides this.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif
