// The message page of the PC page's form: the one page on which every page shows its notices and asks
// its confirmations, through SystemManager::ShowMessage.

#include "Pcpage.h"
#include "RGButton.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UiText.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QFrame* Bar(QWidget* form, const char* name) {
    auto* bar = new QFrame(form);
    bar->setObjectName(name);
    bar->setGeometry(0, 0, 800, 85);
    bar->hide();
    return bar;
}

// A button or, once the page is set up, its owner-drawn replacement.
void ShowButton(TBitBtn* button, bool shown) {
    if (TRGButton* replacement = System().FindButton(button))
        replacement->setVisible(shown);
    else
        button->setVisible(shown);
}

} // namespace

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
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(16);
    font.setBold(true);
    NotifyLabel->setFont(font);
    layout->addWidget(NotifyLabel);

    NotifyMenu = Bar(this, "NotifyMenu");
    NotifyAcceptButton = new TBitBtn(NotifyMenu, "NotifyAcceptButton", "=Accept", "5", 322, 4);
    NotifyAcceptButton->OnClick = [this](QObject* sender) { NotifyAcceptButtonClick(sender); };
    NotifyCancelButton = new TBitBtn(NotifyMenu, "NotifyCancelButton", "=Cancel", "1", 2, 4);
    NotifyCancelButton->OnClick = [this](QObject* sender) { NotifyCancelButtonClick(sender); };

    CopyMenu = Bar(this, "CopyMenu");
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
    ShowButton(NotifyAcceptButton, true);
    ShowButton(NotifyCancelButton, message.Confirm);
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
