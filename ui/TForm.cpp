/*
 * Builds a parentless widget with its name, title and size.
 */
#include "TForm.h"

TForm::TForm(const QString& name, const QString& caption, int clientWidth, int clientHeight) : QWidget(nullptr) {
    setObjectName(name);
    setWindowTitle(caption);
    resize(clientWidth, clientHeight);
}
