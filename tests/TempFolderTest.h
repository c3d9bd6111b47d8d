#pragma once

// A test fixture with a fresh folder under /tmp, removed afterwards.

#include "UString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ordanix-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    UString PathOf(const char* name) const { return UString((dir_ / name).c_str()); }

    std::filesystem::path dir_;
};
