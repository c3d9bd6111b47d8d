/*
 * Owns one set of Qt service objects and registers their addresses with the code that uses them.
 * The registered pointers lead into that set, so installing and removing must keep registration
 * and lifetime in step.
 */
#include "UiServices.h"

#include "QtGuiDispatcher.h"
#include "QtMessageBox.h"
#include "QtMessagePump.h"
#include "QtPrinterCanvas.h"
#include "QtScreenMetrics.h"
#include "UPlatform.h"
#include "UPrinter.h"

#include <QDir>

#include <memory>

namespace {

struct Services {
    QtMessageBox messageBox;
    QtMessagePump pump;
    QtGuiDispatcher dispatcher;
    QtScreenMetrics screen;
};

std::unique_ptr<Services> installed;

} // namespace

void InstallUiServices(const QString& printFolder) {
    // Unregisters an earlier set before the assignment below replaces it.
    RemoveUiServices();
    installed = std::make_unique<Services>();
    platform::SetMessageBoxSink(&installed->messageBox);
    platform::SetMessagePump(&installed->pump);
    UGuiDispatcher::Set(&installed->dispatcher);
    SetScreenMetricsSource(&installed->screen);

    QString folder = printFolder;
    if (folder.isEmpty()) {
        const UString program = ProgramDirectory();
        folder =
            QDir(QString::fromUtf16(program.WideText(), program.Length())).filePath(QStringLiteral("Print"));
    }
    // The folder is captured by value because the factory outlives this function's local variable.
    UPrinter::SetCanvasFactory([folder] { return std::make_unique<QtPrinterCanvas>(folder); });
}

void RemoveUiServices() {
    if (!installed) return;
    // The pointers are withdrawn before reset destroys the objects behind them; the other order
    // would leave them dangling.
    UPrinter::SetCanvasFactory(nullptr);
    SetScreenMetricsSource(nullptr);
    UGuiDispatcher::Set(nullptr);
    platform::SetMessagePump(nullptr);
    platform::SetMessageBoxSink(nullptr);
    installed.reset();
}
