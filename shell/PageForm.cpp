/*
 * Supplies what the pages share: their set-up, a plain caption page, click handlers for widgets
 * without one, and small factories for bars and fonts. Click handlers are kept in child objects of
 * the widget they serve, so Qt's ownership ends them with it. A panel's handler is run by an
 * explicit call to RunPanelClick, while a control's is driven by an event filter on mouse
 * releases.
 */
#include "PageForm.h"

#include "RGButton.h"
#include "SystemManager.h"
#include "TBitBtn.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

void TPageForm::InitPage() {
    System().TranslateControl(this);
    // Comes last because a TRGButton paints its caption once, in AssignFrom, and does not follow
    // later changes of it.
    System().ReplaceButtons(this);
}

void TPageForm::MakeCaptionPage() {
    CaptionPanel = new QFrame(this);
    CaptionPanel->setObjectName(objectName() + "CaptionPanel");
    CaptionPanel->hide();
    auto* layout = new QVBoxLayout(CaptionPanel);
    auto* title = new QLabel(windowTitle(), CaptionPanel);
    title->setObjectName("CaptionLabel");
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    CaptionMenu = new QFrame(this);
    CaptionMenu->setObjectName(objectName() + "CaptionMenu");
    CaptionMenu->setGeometry(0, 0, 725, 84);
    CaptionMenu->hide();
    CaptionBackButton = new TBitBtn(CaptionMenu, "CaptionBackButton", "=MenuBack", "1", 2, 4);
    CaptionBackButton->OnClick = [](QObject*) { System().Back(); };
}

void TPageForm::ShowCaptionPage() {
    if (CaptionPanel == nullptr) {
        // Made after the page's set-up: its button is replaced here.
        MakeCaptionPage();
        System().ReplaceButtons(CaptionMenu);
    }
    System().PushPage(CaptionPanel, CaptionMenu, 0, 0, 0);
}

namespace {

// Holds a panel's click handler as the panel's child, so that it goes with the panel.
class PanelClick : public QObject {
public:
    PanelClick(QWidget* panel, std::function<void(QObject*)> handler)
        : QObject(panel), Handler(std::move(handler)) {
        setObjectName(QStringLiteral("PanelClick"));
    }
    std::function<void(QObject*)> Handler;
};

PanelClick* ClickOf(QWidget* panel) {
    // Direct children only, or a panel without a handler would answer with that of a panel nested
    // in it.
    return panel->findChild<PanelClick*>(QStringLiteral("PanelClick"), Qt::FindDirectChildrenOnly);
}

} // namespace

void SetPanelClick(QWidget* panel, std::function<void(QObject* sender)> handler) {
    // A panel has one handler at most: a second call replaces the first.
    if (PanelClick* click = ClickOf(panel))
        click->Handler = std::move(handler);
    else
        new PanelClick(panel, std::move(handler));
}

bool RunPanelClick(QWidget* panel, QObject* sender) {
    PanelClick* click = ClickOf(panel);
    if (click == nullptr || !click->Handler) return false;
    // A copy: the handler may set another.
    const auto handler = click->Handler;
    handler(sender);
    return true;
}

namespace {

class ControlClick : public QObject {
public:
    ControlClick(QWidget* control, std::function<void(QObject*)> handler)
        : QObject(control), control_(control), handler_(std::move(handler)) {
        control->installEventFilter(this);
    }
    // False passes the event on to the control, true swallows it. A release outside the control is
    // passed on, so sliding off cancels the click; one on a disabled control is swallowed without
    // running the handler.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != control_ || event->type() != QEvent::MouseButtonRelease) return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !control_->rect().contains(mouse->position().toPoint()))
            return false;
        if (control_->isEnabled()) handler_(control_);
        return true;
    }

private:
    QWidget* control_;
    std::function<void(QObject*)> handler_;
};

} // namespace

void SetControlClick(QWidget* control, std::function<void(QObject* sender)> handler) {
    // Each call adds a filter. Qt asks the newest first and a handled click stops there, so the
    // latest handler wins. It must not be empty, as it is called without a test.
    new ControlClick(control, std::move(handler));
}

QFrame* MakeBottomBar(QWidget* form, const char* name) {
    auto* bar = new QFrame(form);
    bar->setObjectName(name);
    bar->setGeometry(0, 0, 800, 85);
    bar->hide();
    return bar;
}

void ShowPageButton(TBitBtn* button, bool shown) {
    // AssignFrom has hidden the original, so showing that one would put it on top of its
    // replacement.
    if (TRGButton* replacement = System().FindButton(button))
        SetControlVisible(replacement, shown);
    else
        SetControlVisible(button, shown);
}

QFont PageFont(int points, bool bold) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}
