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

// The same folder for a fixture of another kind: made at once, removed when it goes (empty when it could
// not be made).
class ScopedTempFolder {
public:
    ScopedTempFolder() {
        char pattern[] = "/tmp/ordanix-test-XXXXXX";
        if (mkdtemp(pattern) != nullptr) path_ = pattern;
    }
    ~ScopedTempFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};
