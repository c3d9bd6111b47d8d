/*
 * Sends messages through system.ShowMessage, presses the page's own buttons and checks the text,
 * the bottom menu, the visible buttons and the moment the caller's answer runs. The fixture turns
 * each recorded answer into a token appended to one string, so a single comparison covers which
 * answer ran, with what value, in what order and how often. The page count is compared as well,
 * since a message has to leave the page stack as it found it.
 */
#include "shell/ShellForms.h"

#include "UiText.h"

#include <QLabel>

namespace {

class MessagePageTest : public ShellForms {
protected:
    MessagePageTest() { Start(); }

    void Accept() { Press(Replacement(PCForm->NotifyAcceptButton)); }
    void Cancel() { Press(Replacement(PCForm->NotifyCancelButton)); }
    // CurrentPage() may be null, so that is tested first. Two stacked messages share NotifyPanel,
    // so this tells that a message is on top, not which one.
    bool OnTop() const {
        return system.CurrentPage() != nullptr && system.CurrentPage()->PageControl == PCForm->NotifyPanel;
    }
    // OnTop() is evaluated when the answer runs, not here: accepting "second" above "first" gives
    // "second+(on top);". The closure keeps the bare name pointer, so pass a literal.
    std::function<void(bool)> Recorder(const char* name) {
        return [this, name](bool answer) {
            answers += std::string(name) + (answer ? "+" : "-") + (OnTop() ? "(on top)" : "") + ";";
        };
    }
    std::string answers;
};

TEST_F(MessagePageTest, ConfirmationRunsItsAnswerAfterThePageIsGone) {
    system.ShowMessage(UString("Delete operator?"), Recorder("delete"), true);
    ASSERT_TRUE(OnTop());
    EXPECT_EQ(MainForm->BottomBar, PCForm->NotifyMenu);
    EXPECT_FALSE(Replacement(PCForm->NotifyCancelButton)->isHidden());
    EXPECT_FALSE(Replacement(PCForm->NotifyAcceptButton)->isHidden());
    EXPECT_EQ(PCForm->NotifyLabel->text(), "Delete operator?");
    Cancel();
    // The token lacks "(on top)", which proves the page was taken down before the answer ran.
    EXPECT_EQ(answers, "delete-;");
    EXPECT_EQ(system.PageCount(), 1u);

    system.ShowMessage(UString("Delete vehicle?"), Recorder("vehicle"), true);
    Accept();
    EXPECT_EQ(answers, "delete-;vehicle+;");
    // Answered once: the back button of another page later runs nothing.
    system.ShowMessage(UString("Copied"), nullptr, false);
    Press(Replacement(PCForm->BitBtn13));
    EXPECT_EQ(answers, "delete-;vehicle+;");
}

TEST_F(MessagePageTest, NoticeHasTheBackButtonAndItsTextAsGiven) {
    // The text is not translated, whatever the table says.
    system.ShowMessage(UString("Unable to copy files to USB disk"), nullptr, false);
    EXPECT_EQ(MainForm->BottomBar, PCForm->CopyMenu);
    EXPECT_EQ(PCForm->NotifyLabel->text(), "Unable to copy files to USB disk");
    Press(Replacement(PCForm->BitBtn13));
    EXPECT_FALSE(OnTop());
    EXPECT_EQ(system.PageCount(), 1u);
}

TEST_F(MessagePageTest, NoticeWithAnAnswerRunsItOnAccept) {
    system.ShowMessage(UString("Farm files successfully copied from USB disk - Ordanix must now be restarted"),
                       Recorder("restart"), false);
    // The answer makes the difference: without one, a notice gets CopyMenu and its back button.
    EXPECT_EQ(MainForm->BottomBar, PCForm->NotifyMenu);
    EXPECT_TRUE(Replacement(PCForm->NotifyCancelButton)->isHidden());
    EXPECT_FALSE(Replacement(PCForm->NotifyAcceptButton)->isHidden());
    Accept();
    EXPECT_EQ(answers, "restart+;");
}

TEST_F(MessagePageTest, StackedMessagesEachRunTheirOwnAnswerOnce) {
    system.ShowMessage(UString("First?"), Recorder("first"), true);
    system.ShowMessage(UString("Second"), Recorder("second"), false);
    EXPECT_EQ(PCForm->NotifyLabel->text(), "Second");
    EXPECT_TRUE(Replacement(PCForm->NotifyCancelButton)->isHidden());
    Accept();
    EXPECT_EQ(answers, "second+(on top);") << "the first message is on top again when the second's answer runs";
    // The first message shows its own text and buttons again.
    ASSERT_TRUE(OnTop());
    EXPECT_EQ(PCForm->NotifyLabel->text(), "First?");
    EXPECT_FALSE(Replacement(PCForm->NotifyCancelButton)->isHidden());
    Cancel();
    EXPECT_EQ(answers, "second+(on top);first-;");
    EXPECT_EQ(system.PageCount(), 1u);
}

TEST_F(MessagePageTest, AnswerThatAsksAgainGetsItsOwnAnswer) {
    // This answer opens a new message while the first is still being finished, so clearing the
    // first one's answer must not wipe out the second's.
    system.ShowMessage(UString("Delete?"), [this](bool yes) {
        answers += yes ? "yes;" : "no;";
        system.ShowMessage(UString("Really?"), Recorder("really"), true);
    }, true);
    Accept();
    ASSERT_TRUE(OnTop());
    EXPECT_EQ(PCForm->NotifyLabel->text(), "Really?");
    Accept();
    EXPECT_EQ(answers, "yes;really+;");
    EXPECT_EQ(system.PageCount(), 1u);
}

TEST_F(MessagePageTest, MessageWhileEngagedWaitsBehindTheDisengageQuestion) {
    guide.Data().VehicleEngaged = true;
    system.ShowMessage(UString("Delete?"), Recorder("delete"), true);
    EXPECT_EQ(MainForm->BottomBar, MainForm->DisengageMenu);
    // Cleared before the press, so the message can come forward once the question is accepted.
    guide.Data().VehicleEngaged = false;
    Press(Replacement(MainForm->DisengageAcceptButton));
    ASSERT_TRUE(OnTop());
    Accept();
    EXPECT_EQ(answers, "delete+;");
    EXPECT_EQ(system.PageCount(), 1u);
}

TEST_F(MessagePageTest, MessageLeftWithoutAnAnswerNeverRunsIt) {
    system.ShowMessage(UString("Left"), Recorder("left"), true);
    // Leaves by neither button. The pending "left" answer has to go with its page, or the next
    // Accept would run it.
    system.Back(true);
    system.ShowMessage(UString("Next?"), Recorder("next"), true);
    Accept();
    EXPECT_EQ(answers, "next+;");
}

} // namespace
