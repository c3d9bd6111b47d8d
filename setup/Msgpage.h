#pragma once

// The wait window: a small stay-on-top window, not a page, that the system manager shows while a long
// operation runs on the GUI thread, with a Cancel button when the operation can be stopped. It is also
// the wait message of the engine and the model, which reach it through their shell services.

#include "PageForm.h"
#include "UString.h"

#include <cstdint>
#include <memory>

class QLabel;
class QPushButton;

class TMessageForm : public TPageForm {
    Q_OBJECT
public:
    // Installs itself as the shell services' wait message.
    TMessageForm();
    ~TMessageForm() override;

    // Not a page.
    void ShowPage(int kind = 0);

    // Shows the window without waiting, with Cancel only when there is a flag, and lets it paint.
    void ShowWait(const UString& text, const UString& title, uint8_t* abort);
    void HideWait();
    // Sets the caller's flag to 1; the window stays until the system manager hides it.
    void AbortButtonClick(QObject* sender);

    QLabel* TextLabel = nullptr;
    QPushButton* AbortButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    uint8_t* abort_ = nullptr;
    class Sink;
    std::unique_ptr<Sink> sink_;
};

extern TMessageForm* MessageForm;
