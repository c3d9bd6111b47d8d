#pragma once

// A form of the designs: a top-level widget that is never shown itself (apart from the few real windows)
// and holds the form's panels, which the main window hosts when a page is opened. Its caption is the
// window title; its objectName is the form's name.

#include <QString>
#include <QWidget>

class TForm : public QWidget {
    Q_OBJECT
public:
    TForm(const QString& name, const QString& caption, int clientWidth = 800, int clientHeight = 600);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
};
