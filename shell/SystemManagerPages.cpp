// The page stack and the page services.

#include "Gpsmain.h"
#include "SystemManager.h"

#include <QFrame>
#include <QWidget>

#include <vector>

namespace {
std::vector<UDisplayPage> pageStack;
}

void SystemManager::PushPage(QWidget* page, QWidget* bottomBar, uint8_t flag, int32_t a, int32_t b) {
    if (page == nullptr && !pageStack.empty()) page = pageStack.front().PageControl;
    ShowEntry(page, bottomBar, nullptr, a, b, flag);
    pageStack.push_back(UDisplayPage{page, bottomBar, nullptr, a, b, flag});
}

void SystemManager::Back(bool toStart) {
    if (toStart && pageStack.size() > 1) pageStack.resize(1);
    if (pageStack.size() <= 1) {
        ShowEntry(nullptr, nullptr, nullptr, 0, 0, 1);
        return;
    }
    const UDisplayPage& below = pageStack[pageStack.size() - 2];
    ShowEntry(below.PageControl, below.BottomBar, nullptr, below.A, below.B, below.Flag);
    pageStack.pop_back();
}

const UDisplayPage* SystemManager::CurrentPage() const { return pageStack.empty() ? nullptr : &pageStack.back(); }

void SystemManager::ShowEntry(QWidget* page, QWidget* bottomBar, void*, int32_t, int32_t, uint8_t) {
    if (MainForm == nullptr) return;
    for (QObject* child : MainForm->MainPanel->children())
        if (auto* widget = qobject_cast<QWidget*>(child)) widget->hide();
    MainForm->MainPanel->setVisible(page != nullptr);
    if (page != nullptr) {
        page->setParent(MainForm->MainPanel);
        page->setGeometry(MainForm->MainPanel->rect());
        page->show();
    }
    if (bottomBar != nullptr) {
        bottomBar->setParent(MainForm);
        bottomBar->move(0, MainForm->height() - bottomBar->height());
        bottomBar->show();
    }
}

void SystemManager::ReplaceButtons(QWidget*) {}

// Until the page services are built: no owner-drawn buttons, themes, sounds or wait form.
TRGButton* SystemManager::FindButton(TBitBtn*) const { return nullptr; }

void SystemManager::SetDisplayMode(bool night) { ColorMode = night; }

void SystemManager::UpdateImplementDisplay() {}

void SystemManager::ShowWaitMessage(const UString&, const UString&, const UString&, uint8_t*) {}

void SystemManager::HideWaitMessage() {}

bool SystemManager::WaitMessageShown() const { return false; }

void SystemManager::UpdateWaitMessage() {}

void SystemManager::PlaySound(const UString&) {}

void SystemManager::RefreshMainForm() {
    if (MainForm != nullptr) MainForm->ArrangePanels();
}
