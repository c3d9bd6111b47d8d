#pragma once

// A click on a control that is not a button (a selector's picture or label, a check box's caption): the
// handler runs when the left button is released over it. The handler goes with the control.

#include <functional>

class QWidget;

void SetWidgetClick(QWidget* widget, std::function<void()> handler);
