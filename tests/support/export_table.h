// What a built chip library exports, against what its public header declares.
#pragma once

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace test_support {

/// The functions a public header declares as `<X>_API int <X>_CALL name(`.
inline std::set<std::string> declaredFunctions(const std::string& header) {
    std::ifstream in(header);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const std::regex declaration(R"(\w+_API\s+int\s+\w+_CALL\s+(\w+)\s*\()");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(all.begin(), all.end(), declaration); it != std::sregex_iterator();
         ++it) {
        names.insert((*it)[1]);
    }
    return names;
}

/// The defined dynamic symbols of a shared library, as `nm -D --defined-only` lists them.
inline std::set<std::string> exportedSymbols(const std::string& nm, const std::string& library) {
    const std::string command = nm + " -D --defined-only " + library;
    std::set<std::string> names;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return names;
    }
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name) {
            names.insert(name);
        }
    }
    pclose(pipe);
    return names;
}

}  // namespace test_support
