#include "QtMessagePump.h"

#include <QCoreApplication>
#include <QThread>

void QtMessagePump::ProcessPending() {
    QCoreApplication* app = QCoreApplication::instance();
    // Another thread's events are not this caller's to handle.
    if (app == nullptr || QThread::currentThread() != app->thread()) return;
    QCoreApplication::processEvents();
}
