#pragma once

#include "PageForm.h"
#include "UString.h"

#include <cstddef>
#include <functional>
#include <vector>

class QLabel;

class QTextEdit;

class TPCForm : public TPageForm {
    Q_OBJECT
public:
    TPCForm();

    // Opens the page: 1 the start-up conditions panel, any other the page's main panel.
    void ShowPage(int kind = 0);

    // The message page (PcpageNotify.cpp): every page's notices and confirmations. The text is shown as
    // given. A confirmation has Accept and Cancel, which run the answer with true and false once the page
    // is gone from the stack; a notice with an answer has Accept alone; one without has the back button.
    void ShowMessage(const UString& text, std::function<void(bool)> answer, bool confirm);
    void NotifyAcceptButtonClick(QObject* sender);
    void NotifyCancelButtonClick(QObject* sender);

    QFrame* NotifyPanel = nullptr;
    QLabel* NotifyLabel = nullptr;
    QFrame* NotifyMenu = nullptr;
    TBitBtn* NotifyAcceptButton = nullptr;
    TBitBtn* NotifyCancelButton = nullptr;
    QFrame* CopyMenu = nullptr;
    TBitBtn* BitBtn13 = nullptr;

    // The start-up panel: the conditions of use, which the operator accepts before the run screen shows.
    QFrame* StartupPanel = nullptr;
    QTextEdit* StartupEdit = nullptr;
    QFrame* StartupMenu = nullptr;
    TBitBtn* StartupExitButton = nullptr;
    TBitBtn* StartupAcceptButton = nullptr;

    void StartupAcceptButtonClick(QObject* sender);
    void StartupExitButtonClick(QObject* sender);

private:
    void CreateNotifyComponents();
    // Messages stacked on the page stack, each with its own answer; depth is the stack's size with the
    // message's page on top.
    struct Message {
        QString Text;
        std::function<void(bool)> Answer;
        bool Confirm = false;
        std::size_t Depth = 0;
    };
    void ShowNotifyText(const Message& message);
    void Answer(bool accepted);
    std::vector<Message> messages_;
};

extern TPCForm* PCForm;

// The conditions of use as the form holds them, in English.
extern const char* const kStartupConditions;
