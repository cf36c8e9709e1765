// What a built chip library exports, against what its public header declares.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

/// A function's body as its source defines it, and where.
struct Definition {
    std::string file;
    std::string body;
};

/// The end of the block that opens at `open` (a '{') in `text`: the index just past its closing
/// brace, string and character literals and comments skipped; npos for a block that never closes.
inline std::size_t blockEnd(const std::string& text, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            i = text.find('\n', i);
            if (i == std::string::npos) {
                return i;
            }
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i = text.find("*/", i + 2);
            if (i == std::string::npos) {
                return i;
            }
            ++i;
        } else if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c; ++i) {
                if (text[i] == '\\') {
                    ++i;
                }
            }
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i + 1;
        }
    }
    return std::string::npos;
}

/// The functions that the C++ sources of `folder` define as `<X>_API int <X>_CALL name(...) {...}`,
/// each with its body (its braces included).
inline std::map<std::string, std::vector<Definition>> definedFunctions(const std::string& folder) {
    std::map<std::string, std::vector<Definition>> defined;
    const std::regex definition(R"(\w+_API\s+int\s+\w+_CALL\s+(\w+)\s*\()");
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".cpp") {
            continue;
        }
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        for (auto it = std::sregex_iterator(all.begin(), all.end(), definition); it != std::sregex_iterator();
             ++it) {
            const auto start = static_cast<std::size_t>(it->position(0));
            const std::size_t open = all.find_first_of("{;", start);
            if (open == std::string::npos || all[open] == ';') {
                continue;  // a declaration
            }
            const std::size_t end = blockEnd(all, open);
            defined[(*it)[1]].push_back({entry.path().filename().string(),
                                         all.substr(open, end == std::string::npos ? end : end - open)});
        }
    }
    return defined;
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
