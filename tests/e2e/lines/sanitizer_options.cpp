// The address sanitizer's defaults for this program. The runtime of the toolchain (GCC 12's)
// guesses the bounds of a thread's dynamic TLS block: a block that starts 16 bytes past a page
// boundary is taken for one with an old glibc header before it, and the made-up bounds read from
// there crash the leak check at exit ("Tracer caught signal 11"). Where the chip libraries' blocks
// land depends on everything allocated before them, so any row of the tables here may meet it;
// this program does without the runtime's tracking of those blocks. The chip libraries keep only a
// flag in thread-local storage, so the leak check loses nothing by it. ASAN_OPTIONS still apply on
// top of these.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif
