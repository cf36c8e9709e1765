/* The foreign fixture DLL's name without the function the importing fixture takes from it: a
 * shipped DLL of another version, which would leave the importing DLL unloadable. */
__declspec(dllexport) int fxForeignOther(void) {
    return 7;
}
