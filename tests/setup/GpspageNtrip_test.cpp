// The GNSS page's NTRIP view against a real caster on 127.0.0.1: the fields typed on the keypads, the
// stream list fetched by the guidance cycle, the client disabled while the view is open and connected
// anew when it is left; the password kept out of every widget, file and output of the run.

#include "GpsPortsTest.h"

#include "CasterPeers.h"
#include "NTRIPClient.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// This is the needle the first test searches for in the output, the files and the widget texts, so
// it must be a string that turns up nowhere else in the run. Its length also sets the number of
// asterisks expected in the password box.
constexpr const char* kPassword = "Zq7secretPW";
constexpr const char* kFields = "Ident;RTCM 3.2;1004(1);2;GPS;SNIP;AUS;0.00;0.00;0;0;str2str;none;N;N;0;";

// Drives the page as an operator would and then looks at the client's state behind it. Once
// StartEngine has run, the guidance thread works on the same client, so the tests go through
// Locked for every look at it.
class GpsNtripPage : public GpsPortsTest {
protected:
    NTRIP::Client& Client() { return guide.Data().Ntrip; }
    // Runs the reader while the client's lock is held and returns its result by value. Texts are
    // therefore turned into std::string inside the reader, so that nothing returned still points
    // into guarded state after the lock is released.
    template <typename Read>
    auto Locked(Read read) {
        std::lock_guard<UCriticalSection> guard(Client());
        return read(Client());
    }
    // A failed ASSERT ends only this helper, not the test that called it, so the steps after it
    // still run on whatever view is then open.
    void OpenPorts() {
        Page().ShowPage(0);
        Press(Page().CommSetupButton);
        ASSERT_TRUE(OnTop(Page().PortPanel, Page().PortMenu));
    }
    void OpenNtrip() {
        Press(Page().NTRIPButton);
        ASSERT_TRUE(OnTop(Page().NTRIPPanel, Page().NTRIPMenu));
    }
    // With accepted false the typed text is cancelled instead of confirmed, and the box must keep
    // what it showed before.
    void TypeInto(QWidget* box, const char* text, bool accepted = true) {
        Touch(box);
        Type(text, accepted);
    }
    // One tick of the fetch's timer, without waiting for it.
    void Tick() { QMetaObject::invokeMethod(Page().NTRIP_StreamTimer, "timeout", Qt::DirectConnection); }
    // Rows are returned in list order, so a comparison with the result also catches extra, missing
    // or reordered streams.
    std::vector<std::string> Streams() {
        std::vector<std::string> names;
        for (int i = 0; i < Page().NTRIP_Stream_Combo->count(); ++i)
            names.push_back(Page().NTRIP_Stream_Combo->itemText(i).toStdString());
        return names;
    }

    // Every text a widget of the program shows or holds.
    static std::vector<std::string> WidgetTexts() {
        std::vector<std::string> texts;
        auto add = [&texts](const QString& text) { texts.push_back(text.toStdString()); };
        // Covers hidden widgets too, so a view or keyboard that has been closed but still exists
        // is searched as well.
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
                // In a box with password echo, text() returns the real characters and
                // displayText() the masked ones. Both are taken, so a password that is merely
                // masked on the screen still counts as held by the widget.
                add(edit->text());
                add(edit->displayText());
            } else if (auto* label = qobject_cast<QLabel*>(widget)) {
                add(label->text());
            } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                // An editable list can show a typed text that is none of its rows, so the current
                // text is taken besides the items.
                add(combo->currentText());
                for (int i = 0; i < combo->count(); ++i)
                    add(combo->itemText(i));
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                add(button->text());
            } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
                add(memo->toPlainText());
            } else if (auto* grid = qobject_cast<QTableWidget*>(widget)) {
                for (int row = 0; row < grid->rowCount(); ++row)
                    for (int column = 0; column < grid->columnCount(); ++column)
                        if (grid->item(row, column) != nullptr) add(grid->item(row, column)->text());
            }
            // Added for widgets of every type, including those none of the casts above matched.
            add(widget->toolTip());
            add(widget->windowTitle());
        }
        return texts;
    }
    // The files of the program folder that hold the text.
    std::vector<std::string> FilesHolding(const std::string& text) const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_))
            if (entry.is_regular_file() && Read(entry.path()).find(text) != std::string::npos)
                files.push_back(entry.path().string());
        return files;
    }
};

TEST_F(GpsNtripPage, TheOperatorSetsUpTheCasterFetchesTheStreamsAndConnects) {
    caster::Str2Str caster("rover", kPassword, "PAGE1", kFields);
    ASSERT_TRUE(caster.Running());
    // Both captures start before the engine does, so whatever the guidance thread prints from its
    // first cycle on is searched too.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    StartEngine();

    OpenPorts();
    // Ticked before the view is opened: opening it clears Enabled in the setup while the tick
    // stays, and that tick is what makes the client connect when the view is left.
    Page().NTRIPCheck->click();
    EXPECT_TRUE(Locked([](NTRIP::Client& c) { return c.setup.Enabled; })) << "the tick is stored at once";
    OpenNtrip();
    EXPECT_FALSE(Locked([](NTRIP::Client& c) { return c.setup.Enabled; })) << "off while the view is open";
    // The blanks around the address, the user name and later the stream name are typed on purpose;
    // the stored values are expected without them.
    TypeInto(Page().NTRIP_URL_Edit, "  127.0.0.1 ");
    Touch(Page().NTRIP_URLPortNo_Edit);
    ASSERT_TRUE(Key(std::to_string(caster.CasterPort()).c_str()));
    TypeInto(Page().NTRIP_Username_Edit, " rover ");
    Touch(Page().NTRIP_Password_Edit);
    ASSERT_TRUE(TextKeyboardOpen());
    EXPECT_EQ(EditTextForm->TextEdit->text(), "") << "the keyboard opens empty";
    EXPECT_EQ(EditTextForm->TextEdit->echoMode(), QLineEdit::Password);
    Type(kPassword);
    EXPECT_EQ(Text(Page().NTRIP_Password_Edit->text()), std::string(std::strlen(kPassword), '*'));

    Press(Page().NTRIP_Stream_Button);
    EXPECT_TRUE(Page().StreamListPending());
    // The request is served on the guidance thread and its end is noticed by the page's timer, so
    // events must be processed here for the pending state to clear.
    ASSERT_TRUE(ProcessUntil([&] { return !Page().StreamListPending(); }));
    EXPECT_EQ(Streams(), (std::vector<std::string>{"PAGE1"}));
    // The fetch needs the address and the login, so the typed fields are already in the setup now,
    // before the view is left.
    EXPECT_EQ(Locked([](NTRIP::Client& c) { return std::string(c.setup.URL.NarrowText()); }), "127.0.0.1");
    EXPECT_EQ(Locked([](NTRIP::Client& c) { return std::string(c.setup.Username.NarrowText()); }), "rover");
    EXPECT_FALSE(Locked([](NTRIP::Client& c) { return c.setup.Enabled; })) << "the fetch does not connect";
    TypeInto(Page().NTRIP_Stream_Combo->lineEdit(), " PAGE1  ");

    // Leaving the view with the tick set: a fresh connection, logged in with what was typed.
    Press(Page().NTRIPExitButton);
    EXPECT_TRUE(OnTop(Page().PortPanel, Page().PortMenu));
    EXPECT_EQ(Locked([](NTRIP::Client& c) { return std::string(c.setup.StreamName.NarrowText()); }), "PAGE1");
    EXPECT_EQ(Locked([](NTRIP::Client& c) { return std::string(c.setup.Password.NarrowText()); }), kPassword);
    // The connection is made on the guidance thread, so its state is polled; if the wait runs out,
    // the client's own error text goes into the failure message.
    ASSERT_TRUE(ProcessUntil([&] { return Locked([](NTRIP::Client& c) { return c.state.IsReceiving(); }); }))
        << Locked([](NTRIP::Client& c) { return std::string(c.state.ErrorText().NarrowText()); });
    Page().UpdateStatus();
    // Asks whether the label would show if the panel did, which does not depend on the form really
    // being on the screen.
    EXPECT_TRUE(Page().NTRIP_Data_Label->isVisibleTo(Page().PortPanel));

    // Opening the view again lets the connection go even though nothing changes; unticked, it stays so.
    OpenNtrip();
    ASSERT_TRUE(ProcessUntil([&] { return Locked([](NTRIP::Client& c) { return c.state.ConnectionState == 0; }); }));
    Press(Page().NTRIPExitButton);
    // Leaving the view with the tick still set enables the client again, so it takes this click to
    // store the disabled state.
    Page().NTRIPCheck->click();
    EXPECT_FALSE(Locked([](NTRIP::Client& c) { return c.setup.Enabled; }));
    Press(Page().PortBackButton);
    EXPECT_TRUE(OnTop(Page().GPSGrid, Page().MenuPanel));
    // The engine is stopped before the captures are read and the folder is searched, so that
    // nothing is printed or saved behind the checks.
    guide.Stop();
    guide.Thread().Stop(10000);

    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find(kPassword), std::string::npos);
    EXPECT_EQ(err.find(kPassword), std::string::npos);
    // The message after << is evaluated only when the expectation fails, and then the list has at
    // least one entry to index.
    EXPECT_TRUE(FilesHolding(kPassword).empty()) << FilesHolding(kPassword)[0];
    // The counterpart of the check above: it shows that the settings really lie in the searched
    // folder, so that finding no password there means something.
    EXPECT_FALSE(FilesHolding("PAGE1").empty()) << "the settings were saved";
    for (const std::string& text : WidgetTexts())
        EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
}

TEST_F(GpsNtripPage, ACancelledPasswordKeepsTheStoredOne) {
    Locked([](NTRIP::Client& c) {
        // Six characters with the blank, hence the six asterisks expected below.
        c.setup.Password = UString("old pw");
        return 0;
    });
    OpenPorts();
    OpenNtrip();
    EXPECT_EQ(Text(Page().NTRIP_Password_Edit->text()), "******");
    TypeInto(Page().NTRIP_Password_Edit, "new", false);
    EXPECT_EQ(Text(Page().NTRIP_Password_Edit->text()), "******");
    Press(Page().NTRIPExitButton);
    // Leaving the view stores the other fields, but the asterisks in the box must not be taken for
    // a new password.
    EXPECT_EQ(Locked([](NTRIP::Client& c) { return std::string(c.setup.Password.NarrowText()); }), "old pw");

    // Accepted, it replaces the stored one when the fields are stored; blanks around it are dropped.
    OpenNtrip();
    TypeInto(Page().NTRIP_Password_Edit, " new ");
    // The mask counts the text as typed, two blanks and three letters, so five asterisks; the
    // blanks go only when the field is stored.
    EXPECT_EQ(Text(Page().NTRIP_Password_Edit->text()), "*****");
    Press(Page().NTRIPExitButton);
    EXPECT_EQ(Locked([](NTRIP::Client& c) { return std::string(c.setup.Password.NarrowText()); }), "new");
    for (const std::string& text : WidgetTexts())
        EXPECT_EQ(text.find("old pw"), std::string::npos) << text;
}

TEST_F(GpsNtripPage, AFetchWithoutAnAddressLeavesTheListAndShowsTheError) {
    Locked([](NTRIP::Client& c) {
        c.setup.StreamList.Add(NTRIP::Client::Setup::Stream{UString("OLD1"), UString(), UString(), UString()});
        c.setup.StreamName = UString("OLD1");
        return 0;
    });
    StartEngine();
    OpenPorts();
    OpenNtrip();
    EXPECT_EQ(Streams(), (std::vector<std::string>{"OLD1"}));
    Press(Page().NTRIP_Stream_Button);
    // A failed fetch must end the pending state just as a successful one does, or the page would
    // go on waiting.
    ASSERT_TRUE(ProcessUntil([&] { return !Page().StreamListPending(); }));
    // The failure must not empty the list: the old stream and its selection are what the operator
    // can still connect with.
    EXPECT_EQ(Streams(), (std::vector<std::string>{"OLD1"}));
    EXPECT_EQ(Text(Page().NTRIP_Stream_Combo->currentText()), "OLD1");
    EXPECT_NE(Locked([](NTRIP::Client& c) { return c.state.ErrorCode; }), 0);
    Press(Page().NTRIPExitButton);
    Page().UpdateStatus();
    EXPECT_EQ(Text(Page().NTRIP_Status_Label->text()),
              Locked([](NTRIP::Client& c) { return std::string(c.state.ErrorText().NarrowText()); }));
}

TEST_F(GpsNtripPage, AFetchTheEngineNeverServesIsGivenUpAfterItsBound) {
    // No guidance thread: nobody serves the request.
    OpenPorts();
    OpenNtrip();
    Press(Page().NTRIP_Stream_Button);
    ASSERT_TRUE(Page().StreamListPending());
    EXPECT_FALSE(Replacement(Page().NTRIP_Stream_Button)->isEnabled()) << "one fetch at a time";
    // Together the two steps put the bound between 10,000,000 and 40,000,000 clock units after the
    // press: still pending at the first, given up at the second. Moving the clock does not fire
    // the Qt timer, so each step is followed by a Tick.
    clock_.Advance(uint64_t{10} * 1000000u);
    Tick();
    EXPECT_TRUE(Page().StreamListPending()) << "within the client's own bounds";
    clock_.Advance(uint64_t{30} * 1000000u);
    Tick();
    EXPECT_FALSE(Page().StreamListPending());
    // The request flag in the client's setup has to be withdrawn along with the page's pending
    // state, or the two would disagree about whether a fetch is wanted.
    EXPECT_FALSE(Locked([](NTRIP::Client& c) { return c.setup.StreamListRequest; })) << "nothing left asked for";
    EXPECT_TRUE(Replacement(Page().NTRIP_Stream_Button)->isEnabled());
}

} // namespace
