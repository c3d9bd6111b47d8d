#pragma once

// A module of the CAN page's published view, as a test binds it.

#include "CanView.h"

inline CanModuleView Module(CanModuleView::Kind kind, uint32_t node, uint32_t ident = 0,
                            bool timedOut = false) {
    CanModuleView view;
    view.Type = kind;
    view.Node = node;
    view.Ident = ident;
    view.TimedOut = timedOut;
    return view;
}
