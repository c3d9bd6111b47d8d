/*
 * Shows and hides one small wait window, with or without a Cancel button, for work that keeps the
 * GUI thread busy. Requests of the engine and the model enter through Sink, which brings them to
 * the GUI thread and hands them to the system manager. ShowWait keeps the caller's abort flag and
 * HideWait forgets it; in between, a click on Cancel or Escape writes 1 to it. The constructor
 * installs the sink and the destructor takes it out again.
 */
#include "Msgpage.h"

#include "Buttonform.h"
#include "SystemManager.h"
#include "UShellServices.h"
#include "UiText.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>

TMessageForm* MessageForm = nullptr;

// The engine's and the model's wait message: the system manager's, on the GUI thread. Requests of other
// threads are posted there; whether one is up is answered from the last request.
class TMessageForm::Sink : public UWaitMessageSink {
public:
    explicit Sink(TMessageForm* form) : form_(form) {}

    void Show(const UString& text, const UString& caption, const UString& sound, int) override {
        // Set before the call is posted, so a thread that asks Shown right after Show gets true
        // although the window may not be up yet.
        requested_ = true;
        Run([text, caption, sound] { System().ShowWaitMessage(text, caption, sound, nullptr); });
    }
    void Hide() override {
        requested_ = false;
        Run([] { System().HideWaitMessage(); });
    }
    bool Shown() override {
        if (OnGuiThread()) return System().WaitMessageShown();
        return requested_;
    }

private:
    bool OnGuiThread() const { return QThread::currentThread() == form_->thread(); }
    // A direct call is done before the work goes on; a queued one returns at once, so the lambdas
    // capture their texts by value.
    template <class F> void Run(F call) {
        if (OnGuiThread())
            call();
        else
            QMetaObject::invokeMethod(form_, call, Qt::QueuedConnection);
    }

    QPointer<TMessageForm> form_;
    std::atomic<bool> requested_{false};
};

TMessageForm::TMessageForm() : TPageForm("MessageForm", "Message", 420, 150), sink_(std::make_unique<Sink>(this)) {
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    TextLabel = new QLabel(this);
    TextLabel->setObjectName("TextLabel");
    TextLabel->setWordWrap(true);
    TextLabel->setAlignment(Qt::AlignCenter);
    TextLabel->setAutoFillBackground(true);
    QPalette palette = TextLabel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    TextLabel->setPalette(palette);
    TextLabel->setMargin(10);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(12);
    TextLabel->setFont(font);
    layout->addWidget(TextLabel, 1);
    AbortButton = new QPushButton(QStringLiteral("Cancel"), this);
    AbortButton->setObjectName("AbortButton");
    AbortButton->setIcon(QIcon(LoadGlyph(QStringLiteral("Cancel"))));
    AbortButton->setIconSize(QSize(32, 32));
    AbortButton->setMinimumHeight(44);
    connect(AbortButton, &QPushButton::clicked, this, [this] { AbortButtonClick(AbortButton); });
    layout->addWidget(AbortButton, 0, Qt::AlignHCenter);
    UShellServices::SetWaitMessageSink(sink_.get());
}

// The body runs before sink_ is destroyed, so the shell services let go of the sink while it still
// exists.
TMessageForm::~TMessageForm() { UShellServices::SetWaitMessageSink(nullptr); }

void TMessageForm::ShowPage(int) {}

void TMessageForm::ShowWait(const UString& text, const UString& title, uint8_t* abort) {
    TextLabel->setText(ToQString(text));
    setWindowTitle(ToQString(title));
    // Only the pointer is kept, so the flag must live until HideWait.
    abort_ = abort;
    AbortButton->setVisible(abort != nullptr);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // A 420 by 150 window on an 800 by 600 screen at the origin goes to 399 - 209 = 190 and
        // 299 - 74 = 225.
        move(area.center() - rect().center());
    }
    show();
    raise();
    // The caller may now block the event loop, so the window gets its paint events here; other
    // waiting events run too.
    QCoreApplication::processEvents();
}

void TMessageForm::HideWait() {
    hide();
    abort_ = nullptr;
}

void TMessageForm::AbortButtonClick(QObject*) {
    if (abort_ != nullptr) *abort_ = 1;
}

void TMessageForm::keyPressEvent(QKeyEvent* event) {
    // Cancel is the window's cancel button.
    if (event->key() == Qt::Key_Escape && AbortButton->isVisible())
        AbortButtonClick(AbortButton);
    else
        TPageForm::keyPressEvent(event);
}
