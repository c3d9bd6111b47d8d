#pragma once

#include "UGuiDispatcher.h"

#include <QObject>

// Runs posted work on the thread of the application object, in the order it was posted, through the
// event queue of an object that lives there.
class QtGuiDispatcher : public QObject, public UGuiDispatcher {
public:
    // Make it once the application object exists.
    QtGuiDispatcher();

    bool Post(std::function<void()> work) override;
};
