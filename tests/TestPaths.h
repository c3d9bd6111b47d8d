#pragma once

// The folders the tests read (fixtures, tools, stand-in libraries), looked up by key in the file the build
// writes beside the test programs, "ordanix-test-paths.txt" (lines "key=folder").

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

// The path of key, or null when the build names none.
inline const std::string* FindTestPath(const std::string& key) {
    static const std::map<std::string, std::string> paths = [] {
        std::map<std::string, std::string> read;
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        std::ifstream file(self.parent_path() / "ordanix-test-paths.txt");
        std::string line;
        while (std::getline(file, line)) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos) read[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return read;
    }();
    const auto found = paths.find(key);
    return found == paths.end() ? nullptr : &found->second;
}

inline const std::string& TestPath(const std::string& key) {
    const std::string* path = FindTestPath(key);
    if (path == nullptr) {
        std::fprintf(stderr, "ordanix-test-paths.txt beside the test program has no \"%s\"\n", key.c_str());
        std::abort();
    }
    return *path;
}

// The test fixtures of tests/data.
inline const std::string& TestDataDir() { return TestPath("data"); }
