/*
 * Installs the UI services on a temporary folder and uses them through their global access points,
 * then removes them and checks that the earlier state is back. Message pump, dispatcher, screen
 * metrics and printer are tried in between, as they need the installation.
 */
#include "MessagePump.h"
#include "QtPrinterCanvas.h"
#include "UGuiDispatcher.h"
#include "UPlatform.h"
#include "UPrinter.h"
#include "UiServices.h"

#include "QtTestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

TEST(UiServices, InstallsEveryServiceAndRemovesThemAgain) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Keeps the address of the sink in place before, to check at the end that the same object is
    // back.
    platform::MessageBoxSink* console = &platform::CurrentMessageBoxSink();

    InstallUiServices(folder.path());
    EXPECT_NE(&platform::CurrentMessageBoxSink(), console);
    EXPECT_NE(platform::CurrentMessagePump(), nullptr);
    ASSERT_NE(UGuiDispatcher::Current(), nullptr);

    // Posted work runs when the code below pumps messages.
    int runs = 0;
    UGuiDispatcher::Current()->Post([&] { ++runs; });
    ProcessMessages();
    EXPECT_EQ(runs, 1);

    ScreenMetrics metrics;
    GetScreenMetrics(metrics);
    EXPECT_GT(metrics.ScreenWidth, 0);
    EXPECT_GT(metrics.ScreenHeight, 0);
    EXPECT_LE(metrics.WorkRight, metrics.ScreenWidth);
    EXPECT_LE(metrics.WorkBottom, metrics.ScreenHeight);

    {
        // The inner block destroys the printer before the services are removed.
        UPrinter printer;
        ASSERT_TRUE(printer.HasPrinter());
        EXPECT_NE(dynamic_cast<QtPrinterCanvas*>(printer.Canvas()), nullptr);
        printer.SetTextArea({0, 0, 1000, 1000});
        ASSERT_TRUE(printer.Start(UString("Report"), false));
        printer.WriteLine(UString("x"));
        printer.Close();
        EXPECT_FALSE(printer.IsCancelled());
    }
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("Report.pdf"))));

    RemoveUiServices();
    EXPECT_EQ(&platform::CurrentMessageBoxSink(), console);
    EXPECT_EQ(platform::CurrentMessagePump(), nullptr);
    EXPECT_EQ(UGuiDispatcher::Current(), nullptr);
    // The struct still holds the sizes read earlier, so a zero shows that the call overwrote them.
    GetScreenMetrics(metrics);
    EXPECT_EQ(metrics.ScreenWidth, 0);
    EXPECT_FALSE(UPrinter().HasPrinter());
}

} // namespace
