/*
 * Shows a message box as a fixed-size Qt dialog and returns the chosen button's flag. Show takes
 * one of three ways: the console box when there is no QApplication, a queued dialog nobody waits
 * for when called off the GUI thread, or a dialog run by exec() on it. The platform functions
 * decide which buttons appear, their order, place and default; a click ends the dialog with the
 * button's flag, which ResultOf checks on the way out.
 */
#include "QtMessageBox.h"

#include "UPlatform.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

QString ToQString(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Ties a message flag to Qt's button and icon. The name becomes the button's object name and stays
// untranslated; the visible caption comes from StandardCaption.
struct ButtonKind {
    uint32_t flag;
    QDialogButtonBox::StandardButton standard;
    QStyle::StandardPixmap glyph;
    const char* name;
};

constexpr ButtonKind kinds[] = {
    {UMessageButton::Ok, QDialogButtonBox::Ok, QStyle::SP_DialogOkButton, "OK"},
    {UMessageButton::Cancel, QDialogButtonBox::Cancel, QStyle::SP_DialogCancelButton, "Cancel"},
    {UMessageButton::Yes, QDialogButtonBox::Yes, QStyle::SP_DialogYesButton, "Yes"},
    {UMessageButton::No, QDialogButtonBox::No, QStyle::SP_DialogNoButton, "No"},
    {UMessageButton::Retry, QDialogButtonBox::Retry, QStyle::SP_DialogRetryButton, "Retry"},
    {UMessageButton::Ignore, QDialogButtonBox::Ignore, QStyle::SP_DialogIgnoreButton, "Ignore"},
};

const ButtonKind& KindOf(uint32_t flag) {
    for (const ButtonKind& kind : kinds)
        if (kind.flag == flag) return kind;
    // A flag not in the table is shown as OK.
    return kinds[0];
}

// The toolkit's own, translated caption of a standard button.
QString StandardCaption(QDialogButtonBox::StandardButton standard) {
    // The button belongs to this temporary box, so its text is returned by value before both go.
    QDialogButtonBox box(standard);
    return box.button(standard)->text();
}

class QtFormTimer : public UFormTimer {
public:
    QtFormTimer(QObject* owner, std::function<void()> onTimer) : timer_(new QTimer(owner)) {
        timer_->setObjectName(QStringLiteral("Timeout"));
        // The timer is also the context of the connection, so the callback is disconnected when
        // the timer goes.
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(onTimer));
    }
    ~QtFormTimer() override { delete timer_.data(); }
    void Start(uint32_t intervalMilliseconds) override {
        // QTimer takes an int, so larger values are capped: 3000000000 becomes 2147483647 and not
        // a negative number.
        if (timer_) timer_->start(static_cast<int>(std::min<uint32_t>(intervalMilliseconds, INT_MAX)));
    }
    void Stop() override {
        if (timer_) timer_->stop();
    }

private:
    // The timer is also a child of its owner, which may delete it first. The pointer then turns
    // null, Start and Stop do nothing, and the destructor deletes null, which is harmless.
    QPointer<QTimer> timer_;
};

class MessageDialog : public QDialog, public UModalForm {
public:
    MessageDialog(const QString& text, const QString& caption, uint32_t flags);

    // The dialog owns its time-out, so that one shown without waiting keeps it as long as it lives.
    void StartTimeout(uint32_t seconds) { timeout_ = std::make_unique<UPlatformTimeout>(*this, seconds); }
    // Also false when no time-out was started.
    bool TimedOut() const { return timeout_ && timeout_->HasFired(); }

    std::unique_ptr<UFormTimer> CreateTimer(std::function<void()> onTimer) override {
        return std::make_unique<QtFormTimer>(this, std::move(onTimer));
    }
    // done() ends exec() and emits finished, so it serves both the dialog that is waited for and
    // the one that deletes itself.
    void SetModalResult(int result) override { done(result); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* cancel_ = nullptr;
    std::unique_ptr<UPlatformTimeout> timeout_;
};

MessageDialog::MessageDialog(const QString& text, const QString& caption, uint32_t flags)
    : QDialog(nullptr,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    const int width = QtMessageBox::ClientWidth;
    const int height = QtMessageBox::ClientHeight;
    setWindowTitle(caption);
    setFixedSize(width, height);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    auto* memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("Text"));
    // Leaves 47 pixels below the memo. The buttons start 30 above the bottom edge and are 25 high,
    // which gives a gap of 17 above them and 5 below.
    memo->setGeometry(8, 8, width - 16, height - 55);
    memo->setReadOnly(true);
    memo->setFrameShape(QFrame::NoFrame);
    // Takes the memo out of the tab order, so the keyboard stays with the buttons, while the mouse
    // can still select text.
    memo->setFocusPolicy(Qt::ClickFocus);
    memo->viewport()->setCursor(Qt::ArrowCursor);
    QPalette colours = memo->palette();
    const QColor face = colours.color(QPalette::Button);
    colours.setColor(QPalette::Base, face);
    // The selection shows only while the memo has the focus.
    colours.setColor(QPalette::Inactive, QPalette::Highlight, face);
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, colours.color(QPalette::Text));
    memo->setPalette(colours);
    memo->setPlainText(text);

    // Room for the six kinds in the table; count tells how many entries were filled in.
    uint32_t order[6];
    const int count = platform::MessageBoxButtons(flags, order);
    const uint32_t defaultFlag = platform::MessageBoxDefaultButton(flags);
    for (int i = 0; i < count; ++i) {
        const ButtonKind& kind = KindOf(order[i]);
        auto* button =
            new QPushButton(style()->standardIcon(kind.glyph), StandardCaption(kind.standard), this);
        button->setObjectName(QLatin1String(kind.name));
        button->setGeometry(platform::MessageBoxButtonLeft(width, count, i), height - 30, 75, 25);
        const int result = static_cast<int>(kind.flag);
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        if (kind.flag == UMessageButton::Cancel) cancel_ = button;
        if (kind.flag == defaultFlag) {
            // As the default button it answers Enter, and with the focus it answers Space.
            button->setDefault(true);
            button->setFocus();
        }
    }
}

void MessageDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape presses Cancel; without that button it does nothing.
        if (cancel_ != nullptr) cancel_->click();
        event->accept();
        // Returning here keeps Escape from QDialog, which would reject the dialog even when there
        // is no Cancel button.
        return;
    }
    QDialog::keyPressEvent(event);
}

// Passes the five listed flags through and turns any other result into Cancel, so a dialog ended
// in another way does not count as agreement.
uint32_t ResultOf(int modalResult) {
    switch (static_cast<uint32_t>(modalResult)) {
    case UMessageButton::Ok:
    case UMessageButton::Retry:
    case UMessageButton::Ignore:
    case UMessageButton::Yes:
    case UMessageButton::No:
        return static_cast<uint32_t>(modalResult);
    default:
        return UMessageButton::Cancel;
    }
}

} // namespace

uint32_t QtMessageBox::Show(const std::u16string& text, const std::u16string& caption, uint32_t flags,
                            uint32_t timeoutSeconds) {
    QCoreApplication* app = QCoreApplication::instance();
    // Widgets need a QApplication, so a program with only a core or GUI application object also
    // gets the console box.
    if (app == nullptr || qobject_cast<QApplication*>(app) == nullptr)
        return platform::ConsoleMessageBox().Show(text, caption, flags, timeoutSeconds);

    if (QThread::currentThread() != app->thread()) {
        // Copied before queueing, because the caller's strings may be gone by the time the dialog
        // is made.
        const QString shownText = ToQString(text);
        const QString shownCaption = ToQString(caption);
        QMetaObject::invokeMethod(
            app,
            [shownText, shownCaption, flags, timeoutSeconds] {
                auto* dialog = new MessageDialog(shownText, shownCaption, flags);
                // Nothing else keeps a pointer to this dialog, so it deletes itself once finished.
                QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
                dialog->setWindowModality(Qt::ApplicationModal);
                dialog->StartTimeout(timeoutSeconds);
                dialog->show();
            },
            Qt::QueuedConnection);
        // Nobody has chosen, so nothing is approved on the operator's behalf.
        return UMessageButton::Cancel;
    }

    MessageDialog dialog(ToQString(text), ToQString(caption), flags);
    dialog.StartTimeout(timeoutSeconds);
    const int modalResult = dialog.exec();
    // The time-out is asked first, since ResultOf does not know it and would make Cancel of it.
    return dialog.TimedOut() ? UMessageButton::TimedOut : ResultOf(modalResult);
}
