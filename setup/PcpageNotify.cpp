// The message page of the PC page's form: the one page on which every page shows its notices and asks
// its confirmations, through SystemManager::ShowMessage.

#include "PageForm.h"
#include "Pcpage.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UiText.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

void TPCForm::CreateNotifyComponents() {
    NotifyPanel = new QFrame(this);
    NotifyPanel->setObjectName("NotifyPanel");
    NotifyPanel->hide();
    auto* layout = new QVBoxLayout(NotifyPanel);
    layout->setContentsMargins(40, 40, 40, 40);
    NotifyLabel = new QLabel(NotifyPanel);
    NotifyLabel->setObjectName("NotifyLabel");
    NotifyLabel->setWordWrap(true);
    NotifyLabel->setAlignment(Qt::AlignCenter);
    NotifyLabel->setFont(PageFont(16, true));
    layout->addWidget(NotifyLabel);

    NotifyMenu = MakeBottomBar(this, "NotifyMenu");
    NotifyAcceptButton = new TBitBtn(NotifyMenu, "NotifyAcceptButton", "=Accept", "5", 322, 4);
    NotifyAcceptButton->OnClick = [this](QObject* sender) { NotifyAcceptButtonClick(sender); };
    NotifyCancelButton = new TBitBtn(NotifyMenu, "NotifyCancelButton", "=Cancel", "1", 2, 4);
    NotifyCancelButton->OnClick = [this](QObject* sender) { NotifyCancelButtonClick(sender); };

    CopyMenu = MakeBottomBar(this, "CopyMenu");
    BitBtn13 = new TBitBtn(CopyMenu, "BitBtn13", "=MenuBack", "1", 2, 4);
    BitBtn13->OnClick = [](QObject*) { System().Back(); };
}

void TPCForm::ShowMessage(const UString& text, std::function<void(bool)> answer, bool confirm) {
    const std::size_t depth = System().PageCount() + 1;
    // Messages left without an answer (their page was taken off the stack otherwise) go.
    std::erase_if(messages_, [depth](const Message& message) { return message.Depth >= depth; });
    Message message{ToQString(text), std::move(answer), confirm, depth};
    ShowNotifyText(message);
    // A notice that carries an answer (a restart after a copy) is answered by Accept.
    QWidget* bar = confirm || message.Answer ? NotifyMenu : CopyMenu;
    messages_.push_back(std::move(message));
    System().PushPage(NotifyPanel, bar, 0);
}

void TPCForm::ShowNotifyText(const Message& message) {
    NotifyLabel->setText(message.Text);
    ShowPageButton(NotifyAcceptButton, true);
    ShowPageButton(NotifyCancelButton, message.Confirm);
}

void TPCForm::NotifyAcceptButtonClick(QObject*) { Answer(true); }

void TPCForm::NotifyCancelButtonClick(QObject*) { Answer(false); }

void TPCForm::Answer(bool accepted) {
    const std::size_t depth = System().PageCount();
    std::function<void(bool)> answer;
    for (const Message& message : messages_)
        if (message.Depth == depth) answer = message.Answer;
    std::erase_if(messages_, [depth](const Message& message) { return message.Depth >= depth; });
    System().Back();
    // A message below this one shows its own text and buttons again.
    const UDisplayPage* current = System().CurrentPage();
    if (current != nullptr && current->PageControl == NotifyPanel)
        for (const Message& message : messages_)
            if (message.Depth == System().PageCount()) ShowNotifyText(message);
    if (answer) answer(accepted);
}
