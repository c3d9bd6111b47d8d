#include "PageForm.h"

#include "SystemManager.h"
#include "TBitBtn.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

void TPageForm::InitPage() {
    System().TranslateControl(this);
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
    if (CaptionPanel == nullptr) MakeCaptionPage();
    System().PushPage(CaptionPanel, CaptionMenu, 0, 0, 0);
}
