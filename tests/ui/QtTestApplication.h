#pragma once

// One QApplication for a whole test program, on the offscreen platform unless the caller chose another.

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

class QtTestApplication : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[8] = "ui_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

inline const auto* const qtTestEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestApplication);
