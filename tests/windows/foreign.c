/* A DLL that is not part of Windows: importing from it ties a deliverable to a file that the
 * hosts do not have. */
__declspec(dllexport) int fxForeignValue(void) {
    return 42;
}
