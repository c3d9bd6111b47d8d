#pragma once

// Running a command line in a test (ogr2ogr, ogrinfo and the like) and taking what it printed.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The command's output, standard error included; a command that cannot run or fails fails the test.
inline std::string Shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command << "\n" << out;
    return out;
}
