/*
 * Checks the system manager behind the main window: its page stack, day and night colours, the
 * replacement of buttons, the wait message, sounds and the keypads for edit fields. The fixtures
 * take the forms and the manager from ShellForms. Page tests push panels with their bottom bars
 * and read the outcome from the main window's current panel, bar and flag, next to the manager's
 * own count. Keypad tests open an edit field and then call the stored answer function directly,
 * since the text is written back only through it.
 */
#include "ShellForms.h"

#include "UiText.h"
#include "VclProperties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>

namespace {

// The start-up in the constructor leaves one entry on the stack, the start page, whose panel is
// null. Page counts in the tests include it, so one pushed page gives 2.
class PageStackTest : public ShellForms {
protected:
    PageStackTest() { Start(); }

    // A page panel with its bottom bar, as a form holds them.
    struct Page {
        // Both belong to PCForm, their Qt parent, which deletes them; the struct only points to
        // them, so copying it is harmless to ownership.
        QFrame* panel;
        QFrame* bar;
    };
    // Panel and bar begin hidden, so a test that finds one shown knows that the manager did it.
    Page MakePage(const QString& name) {
        auto* panel = new QFrame(PCForm);
        panel->setObjectName(name + "Panel");
        panel->hide();
        auto* bar = new QFrame(PCForm);
        bar->setObjectName(name + "Menu");
        bar->setGeometry(0, 0, 725, 84);
        bar->hide();
        return {panel, bar};
    }
    void Push(const Page& page, uint8_t flag = 0) { system.PushPage(page.panel, page.bar, flag); }
    // The run screen is the state with neither a page panel nor a bottom bar, so both pointers
    // must be null.
    bool RunScreenShown() const { return MainForm->PageControl == nullptr && MainForm->BottomBar == nullptr; }
};

TEST_F(PageStackTest, BackWithOneEntryShowsTheMainViewAndKeepsTheEntry) {
    ASSERT_EQ(system.PageCount(), 1u);
    // The bottom entry is not taken off: Back shows it again and the count stays at 1, however
    // often it is pressed.
    system.Back();
    EXPECT_TRUE(RunScreenShown());
    EXPECT_EQ(system.PageCount(), 1u);
    EXPECT_EQ(MainForm->PageFlag, 1);
    system.Back();
    EXPECT_EQ(system.PageCount(), 1u);
    EXPECT_TRUE(RunScreenShown());
}

TEST_F(PageStackTest, BackShowsTheEntryBelowAndBackToStartFromFiveDeep) {
    const Page a = MakePage("A"), b = MakePage("B");
    Push(a);
    Push(b, 1);
    EXPECT_EQ(MainForm->PageControl, b.panel);
    EXPECT_EQ(MainForm->BottomBar, b.bar);
    EXPECT_EQ(system.CurrentPage()->PageControl, b.panel);
    EXPECT_EQ(MainForm->PageFlag, 1);
    system.Back();
    EXPECT_EQ(MainForm->PageControl, a.panel);
    EXPECT_EQ(MainForm->BottomBar, a.bar);
    EXPECT_TRUE(b.panel->isHidden());
    EXPECT_TRUE(b.bar->isHidden());
    // The flag goes with the stack entry, not with the window: b was pushed with 1 and a with the
    // default 0, so going back to a restores 0.
    EXPECT_EQ(MainForm->PageFlag, 0);

    Push(b);
    Push(MakePage("C"));
    Push(MakePage("D"));
    // The five are the start entry, A, B, C and D; the first push of B no longer counts, as Back
    // took it off.
    ASSERT_EQ(system.PageCount(), 5u);
    // With true, Back drops everything above the bottom entry in one step, from 5 entries to 1.
    system.Back(true);
    EXPECT_EQ(system.PageCount(), 1u);
    EXPECT_TRUE(RunScreenShown());
    EXPECT_EQ(system.CurrentPage()->PageControl, nullptr);
}

TEST_F(PageStackTest, PushWhileEngagedShowsTheDisengageMenuFirst) {
    const Page a = MakePage("A");
    // Each pass engages just one of the two, which shows that either alone brings up the menu.
    for (bool vehicle : {true, false}) {
        guide.Data().VehicleEngaged = vehicle;
        guide.Data().ImplementEngaged = !vehicle;
        Push(a);
        // The push adds two entries: the requested page and, on top of it, the disengage menu.
        // With the start entry that makes 3, and since the page already lies below the menu, a
        // plain Back uncovers it.
        EXPECT_EQ(system.PageCount(), 3u);
        EXPECT_EQ(MainForm->PageControl, nullptr) << "the start page";
        EXPECT_EQ(MainForm->BottomBar, MainForm->DisengageMenu);
        EXPECT_EQ(MainForm->PageFlag, 1);
        // One back step reaches the requested page.
        system.Back();
        EXPECT_EQ(MainForm->PageControl, a.panel);
        EXPECT_EQ(MainForm->BottomBar, a.bar);
        // Takes the page off as well, so the next pass counts from one entry again.
        system.Back();
    }
    // Flag 1 pages open at once while engaged.
    Push(a, 1);
    // The implement is still engaged from the second pass, so it is flag 1 that lets the page open
    // without the menu; the start entry and this page make 2.
    EXPECT_EQ(MainForm->PageControl, a.panel);
    EXPECT_EQ(system.PageCount(), 2u);
}

TEST_F(PageStackTest, DisengageButtonsAcceptOrCancel) {
    const Page a = MakePage("A");
    guide.Data().VehicleEngaged = true;
    Push(a);
    // Cancel returns to where the operator was.
    Press(Replacement(MainForm->DisengageCancelButton));
    // Cancel takes off the menu and the requested page, from 3 entries to 1. Accept, further down,
    // takes off the menu only, from 3 to 2, which leaves the page on top.
    EXPECT_EQ(system.PageCount(), 1u);
    EXPECT_TRUE(RunScreenShown());
    Push(a);
    Press(Replacement(MainForm->DisengageAcceptButton));
    EXPECT_EQ(system.PageCount(), 2u);
    EXPECT_EQ(MainForm->PageControl, a.panel);
}

TEST_F(PageStackTest, ShowingTheSamePageAgainRunsItsShowHandlerOnce) {
    const Page a = MakePage("A");
    int shows = 0;
    QObject* sender = nullptr;
    // The panel's click handler doubles as its show handler: the manager runs it, with the main
    // form as sender, when the panel comes up after another page.
    SetPanelClick(a.panel, [&](QObject* s) {
        ++shows;
        sender = s;
    });
    Push(a);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(sender, MainForm);
    // The same panel again (a second message on the message page, say): it stays and is not refreshed.
    system.PushPage(a.panel, MakePage("B").bar, 0);
    EXPECT_EQ(shows, 1);
    EXPECT_FALSE(a.panel->isHidden());
    // The entry below holds the same panel, so Back must leave it up: hiding the old page without
    // comparing the panels would blank the screen.
    system.Back();
    EXPECT_EQ(shows, 1);
    EXPECT_FALSE(a.panel->isHidden());
    // Shown anew after another page: refreshed again.
    Push(MakePage("C"));
    system.Back();
    EXPECT_EQ(shows, 2);
}

TEST_F(PageStackTest, MainMenuButtonsPushAndHideTheMenu) {
    MainForm->show();
    // The manager replaces the designed button by a drawn one, so the press goes to the
    // replacement.
    Press(Replacement(MainForm->MainMenuButton));
    // The main menu is an entry with a bar but no panel. The null panel alone therefore does not
    // mean the run screen; the bar has to be checked too.
    EXPECT_EQ(MainForm->BottomBar, MainForm->MenuPanel);
    EXPECT_EQ(MainForm->PageControl, nullptr);
    EXPECT_EQ(system.PageCount(), 2u);
    Press(Replacement(MainForm->MainMenuHideButton));
    EXPECT_EQ(system.PageCount(), 1u);
    EXPECT_EQ(MainForm->BottomBar, nullptr);
}

TEST_F(PageStackTest, ThemeFollowsTheRulesOfEachKind) {
    auto* panel = new QFrame(MainForm);
    auto* label = new QLabel("plain", panel);
    auto* red = new QLabel("warning", panel);
    // Red and yellow stand for colours chosen on purpose. The theme swaps only the plain black and
    // white, so these two must read the same in both modes.
    QPalette palette = red->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    red->setPalette(palette);
    auto* yellowPanel = new QFrame(panel);
    palette = yellowPanel->palette();
    palette.setColor(QPalette::Window, Qt::yellow);
    yellowPanel->setPalette(palette);
    auto* inYellow = new QLabel("inside", yellowPanel);
    auto* edit = new QLineEdit(panel);
    auto* check = new QCheckBox("check", panel);
    auto* button = new TBitBtn(panel, "Kept", "Kept", "", 0, 0);
    auto* tabs = new QTabWidget(panel);
    auto* inTab = new QLabel("tab", tabs);

    struct Row {
        QWidget* control;
        QPalette::ColorRole role;
        QColor day;
        QColor night;
    };
    const Row rows[] = {
        {panel, QPalette::Window, Qt::white, Qt::black},
        {label, QPalette::WindowText, Qt::black, Qt::white},
        {red, QPalette::WindowText, Qt::red, Qt::red},
        {yellowPanel, QPalette::Window, Qt::yellow, Qt::yellow},
        {inYellow, QPalette::WindowText, Qt::black, Qt::white}, // a custom panel's children still follow
        {edit, QPalette::Base, Qt::white, Qt::black},
        {edit, QPalette::Text, Qt::black, Qt::white},
        {check, QPalette::WindowText, Qt::black, Qt::white},
    };
    // Night, day and night again shows that colours also come back: the plain label turns white,
    // black and white, while the red one stays red throughout.
    for (bool night : {true, false, true}) {
        system.SetDisplayMode(night);
        EXPECT_EQ(system.ColorMode, night);
        for (const Row& row : rows)
            EXPECT_EQ(row.control->palette().color(row.role), night ? row.night : row.day)
                << row.control->metaObject()->className() << " " << ToUString(row.control->objectName()).NarrowText()
                << " night " << night;
    }
    // The last pass was night, so the window itself must be black by now.
    EXPECT_EQ(MainForm->palette().color(QPalette::Window), QColor(Qt::black));
    // Buttons keep their own colours and page controls are not walked (their colours only follow the
    // window's, as every control's do).
    EXPECT_FALSE(button->testAttribute(Qt::WA_SetPalette));
    // Qt sets this attribute when a palette is assigned to the widget itself, not when colours are
    // inherited from the parent. It therefore tells a control the theme has walked from one that
    // merely follows its window.
    EXPECT_FALSE(inTab->testAttribute(Qt::WA_SetPalette));
}

TEST_F(PageStackTest, ShownPagesTakeTheTheme) {
    // The mode is set directly and not through SetDisplayMode, so no control has been recoloured
    // yet. The push itself has to bring the night colours to the panel, its bar and the label
    // inside.
    system.ColorMode = true;
    const Page a = MakePage("A");
    auto* label = new QLabel("text", a.panel);
    Push(a);
    EXPECT_EQ(a.panel->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(a.bar->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
}

class ReplaceButtonsTest : public ShellForms {};

TEST_F(ReplaceButtonsTest, EnabledReplacedAndShownDisabledHiddenForGood) {
    auto* form = new QFrame(MainForm);
    auto* bar = new QFrame(form);
    auto* inner = new QFrame(bar);
    auto* shown = new TBitBtn(bar, "Shown", "=Accept", "5", 322, 4);
    auto* hidden = new TBitBtn(bar, "Hidden", "=Cancel", "1", 2, 4);
    hidden->hide();
    // This one is visible but disabled, the reverse of the hidden button above. Together they show
    // that the enabled state, not the visibility, decides whether a button gets a replacement.
    auto* disabled = new TBitBtn(bar, "Disabled", "", "2", 82, 4);
    disabled->setEnabled(false);
    auto* nested = new TBitBtn(inner, "Nested", "Nested", "3", 0, 0);
    int clicks = 0;
    hidden->OnClick = [&clicks](QObject*) { ++clicks; };

    // The search goes down through nested frames, and a replacement is put into its button's own
    // parent, so the nested one lands in the inner frame and not in the bar.
    system.ReplaceButtons(form);
    ASSERT_NE(Replacement(shown), nullptr);
    ASSERT_NE(Replacement(hidden), nullptr);
    ASSERT_NE(Replacement(nested), nullptr);
    EXPECT_EQ(Replacement(disabled), nullptr);
    EXPECT_TRUE(disabled->isHidden());
    EXPECT_FALSE(Replacement(hidden)->isHidden()) << "hidden in the design but enabled: shown";
    EXPECT_EQ(Replacement(nested)->parentWidget(), inner);

    // Done again (a page set up twice), nothing is replaced twice.
    const auto faces = bar->findChildren<TRGButton*>().size();
    system.ReplaceButtons(form);
    EXPECT_EQ(bar->findChildren<TRGButton*>().size(), faces);

    // The function keys find the hidden buttons by their digits among the bar's children: they stay there,
    // enabled, and run the same handler.
    EXPECT_EQ(hidden->parentWidget(), bar);
    // The digit is the fourth constructor argument, kept as the button's hint.
    EXPECT_EQ(Hint(hidden), "1");
    EXPECT_TRUE(hidden->isEnabled());
    hidden->Click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(ReplaceButtonsTest, GlyphForCaptionLooksThroughTheReplacedButtons) {
    auto* bar = new QFrame(MainForm);
    // A caption that starts with an equals sign names a picture, and the lookup takes the name
    // without the sign. The three buttons give a name with a picture, a name without one and plain
    // words.
    new TBitBtn(bar, "Accept", "=Accept", "5", 322, 4);
    new TBitBtn(bar, "Hide", "=MenuHide", "1", 2, 4);
    new TBitBtn(bar, "Words", "Start", "2", 82, 4);
    system.ReplaceButtons(bar);
    const QPixmap* accept = system.GlyphForCaption(UString("Accept"));
    ASSERT_NE(accept, nullptr);
    // The pictures are compared by their pixels, as the two calls need not return the same object.
    EXPECT_EQ(accept->toImage(), ButtonForm->GlyphByCaption("=Accept")->toImage());
    EXPECT_EQ(system.GlyphForCaption(UString("accept")), accept) << "compared in lower case";
    EXPECT_EQ(system.GlyphForCaption(UString("")), nullptr);
    EXPECT_EQ(system.GlyphForCaption(UString("MenuHide")), nullptr) << "no picture of its own";
    // This button was replaced too, but its caption is plain words, so there is no picture to
    // find.
    EXPECT_EQ(system.GlyphForCaption(UString("Start")), nullptr);
    EXPECT_EQ(system.GlyphForCaption(UString("Cancel")), nullptr) << "no such button replaced";
}

class ServicesTest : public ShellForms {};

TEST_F(ServicesTest, WaitMessageShowsOnceAndHides) {
    // Passing the address of a flag is what brings up the Cancel button. Nothing presses it here,
    // so the flag must still be 0 at the end.
    uint8_t cancel = 0;
    system.ShowWaitMessage(UString("Calculating Runlines. Please wait..."), UString("Runlines"), UString("SoundBeep"),
                           &cancel);
    EXPECT_TRUE(system.WaitMessageShown());
    EXPECT_TRUE(MessageForm->isVisible());
    EXPECT_EQ(MessageForm->TextLabel->text(), "Calculating Runlines. Please wait...");
    EXPECT_EQ(MessageForm->windowTitle(), "Runlines");
    EXPECT_TRUE(MessageForm->AbortButton->isVisible());
    EXPECT_EQ(sounds.played, std::vector<std::string>{"SoundBeep"});

    // A second request while shown changes nothing on the screen and plays nothing.
    system.ShowWaitMessage(UString("Other"), UString("Other"), UString("SoundBeep"), nullptr);
    EXPECT_EQ(MessageForm->TextLabel->text(), "Calculating Runlines. Please wait...");
    EXPECT_EQ(sounds.played.size(), 1u);
    system.UpdateWaitMessage();
    EXPECT_TRUE(MessageForm->isVisible());

    system.HideWaitMessage();
    EXPECT_FALSE(system.WaitMessageShown());
    EXPECT_FALSE(MessageForm->isVisible());
    // Hiding twice is allowed: the second call finds nothing shown and leaves it so.
    system.HideWaitMessage();
    EXPECT_FALSE(MessageForm->isVisible());

    // Without a flag no Cancel; without a sound name nothing plays.
    system.ShowWaitMessage(UString("Loading"), UString("Load"), UString(), nullptr);
    // The button was visible in the first message, so this also shows that its state is set anew
    // for each message and not carried over.
    EXPECT_FALSE(MessageForm->AbortButton->isVisible());
    EXPECT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(cancel, 0);
    system.HideWaitMessage();
}

TEST_F(ServicesTest, SoundsAndClicksAreSilentOnTheEmbeddedSystem) {
    system.PlayClick();
    system.PlaySound(UString("SoundDisengage"));
    EXPECT_EQ(sounds.played, (std::vector<std::string>{"SoundClick", "SoundDisengage"}));
    // Kind 2 makes the system count as embedded. Neither a click nor a named sound reaches the
    // player from here on, so the list stays at the two names played before.
    system.SystemKind = 2;
    EXPECT_TRUE(system.IsEmbeddedPlatform());
    system.PlayClick();
    system.PlaySound(UString("SoundPreBeep"));
    EXPECT_EQ(sounds.played.size(), 2u);
}

TEST_F(ServicesTest, EditClickOpensTheKeypadOfTheTagAndWritesTheAcceptedText) {
    auto* number = new QLineEdit("12.5", MainForm);
    // The tag chooses the keypad: 1 opens the one for numbers, while a field with tag 2 or with
    // none gets the one for text.
    SetTag(number, 1);
    auto* name = new QLineEdit("Field 1", MainForm);
    auto* other = new QLineEdit("x", MainForm);
    SetTag(other, 2);
    auto* combo = new QComboBox(MainForm);
    combo->setEditable(true);
    combo->setCurrentText("COM1");
    // Counts writes to the field. One change at the end proves that the cancelled answer did not
    // write at all, not even the old text.
    QSignalSpy changed(number, &QLineEdit::textChanged);

    system.EditClick(number);
    // EditClick does not wait for the operator: it opens the keypad, stores this function and
    // returns. The field is written later, when the function is called with the accepted text.
    ASSERT_TRUE(EditNumberForm->OnAnswer);
    EXPECT_EQ(MainForm->PageControl, EditNumberForm->Panel);
    EXPECT_EQ(EditNumberForm->ValueEdit->text(), "12.5");
    EXPECT_TRUE(EditNumberForm->ValueLabel->text().isEmpty());
    EXPECT_EQ(EditNumberForm->Upper, 0);
    EXPECT_EQ(EditNumberForm->Lower, 0);
    // The function returns true for a cancel as well, so its result does not tell whether the text
    // was taken.
    EXPECT_TRUE(EditNumberForm->OnAnswer(false, UString("99")));
    EXPECT_EQ(number->text(), "12.5") << "cancelled";
    EXPECT_TRUE(EditNumberForm->OnAnswer(true, UString("7.25")));
    EXPECT_EQ(number->text(), "7.25");
    EXPECT_EQ(changed.count(), 1);

    for (QLineEdit* text : {name, other}) {
        // Cleared first, so that the check after the click proves this click has set the function
        // and not the one before.
        EditTextForm->OnAnswer = nullptr;
        system.EditClick(text);
        ASSERT_TRUE(EditTextForm->OnAnswer) << ToUString(text->text()).NarrowText();
        EXPECT_EQ(EditTextForm->TextEdit->text(), text->text());
        EXPECT_TRUE(EditTextForm->TextLabel->text().isEmpty());
    }
    // Both fields share one keypad and one answer function, and the last click decides whose it
    // is. The answer therefore goes to the second field, and the first keeps its text.
    EXPECT_TRUE(EditTextForm->OnAnswer(true, UString("y")));
    EXPECT_EQ(other->text(), "y");
    EXPECT_EQ(name->text(), "Field 1");

    system.EditClick(combo);
    // An editable combo box is served by the text keypad, filled from its current text and written
    // back the same way.
    EXPECT_EQ(EditTextForm->TextEdit->text(), "COM1");
    EXPECT_TRUE(EditTextForm->OnAnswer(true, UString("COM3")));
    EXPECT_EQ(combo->currentText(), "COM3");
}

} // namespace
