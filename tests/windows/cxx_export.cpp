// A C++ function exported next to the fixture's C exports: its name reaches the export table
// mangled, as a helper of the core would if it were exported by mistake.
#include <string>

__declspec(dllexport) std::string fxHelperText(int code) {
    return "code " + std::to_string(code);
}
