/*
 * Queues functions to the application object's thread and catches what they throw; the constructor
 * moves the dispatcher there because Qt runs a queued call on its target's thread.
 */
#include "QtGuiDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <exception>

QtGuiDispatcher::QtGuiDispatcher() {
    if (QCoreApplication* app = QCoreApplication::instance()) moveToThread(app->thread());
}

bool QtGuiDispatcher::Post(std::function<void()> work) {
    // An empty function is refused now, while the caller can still be told.
    if (!work) return false;
    return QMetaObject::invokeMethod(
        this,
        [work = std::move(work)] {
            // An exception must not unwind through the event loop: that ends the program.
            try {
                work();
            } catch (const std::exception& error) {
                std::fprintf(stderr, "Work posted to the GUI thread failed: %s\n", error.what());
            } catch (...) {
                std::fprintf(stderr, "Work posted to the GUI thread failed.\n");
            }
        },
        Qt::QueuedConnection);
}
