#pragma once

// The GNSS page's port and NTRIP views for a test: the page fixture with the machine's own serial ports
// out of reach (every port of the settings none, a device tree of the test's own) and a dispatcher that
// runs work of other threads on this one.

#include "GpspageTest.h"

#include "GpspagePorts.h"
#include "QtGuiDispatcher.h"
#include "SerialDevices.h"
#include "SysfsTree.h"
#include "UGuiDispatcher.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class GpsPortsTest : public GpsPageTest {
protected:
    GpsPortsTest() {
        previousDispatcher_ = UGuiDispatcher::Set(&dispatcher_);
        NoPorts();
    }
    ~GpsPortsTest() override {
        // The probes end before the dispatcher their ends are posted to.
        if (GPSForm != nullptr) GPSForm->Ports.reset();
        UGuiDispatcher::Set(previousDispatcher_);
    }

    void NoPorts() {
        GuideData& data = guide.Data();
        for (uint32_t i = 0; i < data.Ports.Count(); ++i)
            data.Ports.At(i).settings.Port = 0;
        data.Interface.Setup->Com.Port = 0;
        data.Interface.Setup->ComBT.Port = 0;
        data.MerivanePort.Port = 0;
        std::lock_guard<UCriticalSection> guard(data.Ntrip);
        data.Ntrip.setup.OutputPort.Port = 0;
    }

    // Runs the event loop until the condition holds, at most the bound of real time.
    static bool ProcessUntil(const std::function<bool()>& condition,
                             std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            QCoreApplication::processEvents();
            std::this_thread::yield();
        }
        return true;
    }
    static std::string Text(const QComboBox* combo) { return combo->currentText().toStdString(); }
    using GpsPageTest::Text;

    SysfsTree sysfs;

private:
    platform::DeviceTree tree_ = sysfs.Tree();
    platform::ScopedDeviceTree treeInstalled_{tree_};
    QtGuiDispatcher dispatcher_;
    UGuiDispatcher* previousDispatcher_ = nullptr;
};
