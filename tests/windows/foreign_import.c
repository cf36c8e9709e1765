/* Pulls a function of the foreign fixture DLL into the fixture, which then imports that DLL. */
__declspec(dllimport) int fxForeignValue(void);

int fxUseForeign(void);
int fxUseForeign(void) {
    return fxForeignValue();
}
