// The built RV library exports exactly the functions its header declares, and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> headerFunctions() {
    std::ifstream in(RV_HEADER);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const std::regex declaration(R"(RV_API\s+int\s+RV_CALL\s+(\w+)\s*\()");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(all.begin(), all.end(), declaration); it != std::sregex_iterator();
         ++it) {
        names.insert((*it)[1]);
    }
    return names;
}

std::set<std::string> dynamicSymbols() {
    const std::string command = std::string(NM_PROGRAM) + " -D --defined-only " + RV_LIBRARY;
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

TEST(RvLibrary, ExportsExactlyTheFunctionsOfItsHeader) {
    const std::set<std::string> declared = headerFunctions();
    EXPECT_EQ(declared.size(), 48u);
    EXPECT_EQ(dynamicSymbols(), declared);
}

}  // namespace
