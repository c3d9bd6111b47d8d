/*
 * Exercises the vehicle receiver's set-up frame in both directions: TransferSetup(false) loads the
 * widgets from the record, TransferSetup(true) stores them back. Tests of the bare transfer call
 * it directly, while those that need visible tabs, buttons or the keypad go through OpenSetup,
 * which loads the frames, so the record has to be filled before it. Operator choices go through
 * Choose, which also emits the combo's activated signal; setting the index from code does not.
 * Only the reset button test runs the guidance thread, and it checks what reaches the scripted
 * receiver.
 */
#include "setup/GpspageTest.h"

#include "Edittext.h"
#include "GpsControls.h"
#include "Pcpage.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

using gps_controls::SetComboText;
using gps_controls::Shown;

namespace {

class ReceiverFrameTest : public GpsPageTest {
protected:
    // The set-up sub-page opened from the menu: the frames load their receivers.
    void OpenSetup() {
        // A failed ASSERT in a helper returns from the helper only; the calling test goes on.
        Page().ShowPage(0);
        Press(Page().SetupButton);
        ASSERT_TRUE(OnTop(Page().SetupPanel, Page().SetupMenu));
    }
    // A sheet that is not in the tab widget has index -1, which counts as not shown.
    static bool TabShown(QTabWidget* tabs, QWidget* sheet) { return tabs->isTabVisible(tabs->indexOf(sheet)); }
    static std::vector<std::string> Items(QComboBox* combo) {
        std::vector<std::string> items;
        for (int i = 0; i < combo->count(); ++i)
            items.push_back(combo->itemText(i).toStdString());
        return items;
    }
    // A keypad entry out of range: the range message over the keypad, which stays open under it.
    void Refused(const char* text) {
        // Key's result is of no use here: it is true as soon as the keypad is not on top, and the
        // range message covers it. The two page checks below tell a refusal from an accepted
        // value.
        Key(text);
        ASSERT_TRUE(OnTop(PCForm->NotifyPanel, PCForm->CopyMenu)) << text;
        Press(PCForm->BitBtn13);
        ASSERT_TRUE(OnTop(EditNumberForm->Panel, EditNumberForm->MenuPanel)) << text;
    }
    std::string MainSettings() const { return Read(folder_ / "Ordanix.ini"); }
};

const std::vector<std::string> kTopconModes = {"RTK (CMR/Normal)", "RTK (RTCM2.x)", "RTK (RTCM3.x)", "Omnistar"};
// The position in the list is not the mode's number throughout: the first four items are modes 1
// to 4, but TerraStar, the fifth, is mode 6 and the RTCA slave, the sixth, is mode 5.
const std::vector<std::string> kNovatelModes = {"RTK (CMR/Normal)", "RTK (RTCM2.x)", "RTK (RTCM3.x)",
                                                "Omnistar",         "TerraStar",     "RTK Slave (RTCA)"};

TEST_F(ReceiverFrameTest, TypeAndModeLoadStoreAndTheModeListGrowsAndShrinks) {
    struct Case {
        int32_t type, mode;
        const char* typeShown;
        const char* modeShown;
        size_t modes;
        int32_t typeStored, modeStored;
    };
    // One frame serves all the cases, so after the two NovAtel ones the list has to lose two items
    // again. A mode the type does not offer, such as 9 on type 0, falls back to the first item and
    // is stored as 1.
    const Case cases[] = {
        {5, 6, "Novatel", "TerraStar", 6, 5, 6},
        {5, 5, "Novatel", "RTK Slave (RTCA)", 6, 5, 5},
        {3, 2, "Topcon Euro", "RTK (RTCM2.x)", 4, 1, 2}, // the old codes show as Topcon Euro, stored as 1
        {4, 4, "Topcon Euro", "Omnistar", 4, 1, 4},
        {6, 3, "Topcon Euro", "RTK (RTCM3.x)", 4, 1, 3},
        {7, 1, "Topcon Euro", "RTK (CMR/Normal)", 4, 1, 1},
        {1, 5, "Topcon Euro", "RTK (CMR/Normal)", 4, 1, 1}, // no RTCA slave on a Topcon
        {2, 6, "Topcon GMS200 ", "RTK (CMR/Normal)", 4, 2, 1},
        {8, 2, "Trimble", "RTK (RTCM2.x)", 4, 8, 2},
        {0, 9, "NMEA/Other", "RTK (CMR/Normal)", 4, 0, 1},
    };
    TGPSSetupForm& frame = Frame(0);
    for (const Case& c : cases) {
        Receiver(0).Type = c.type;
        Receiver(0).Mode = c.mode;
        frame.TransferSetup(false);
        EXPECT_EQ(Text(frame.R_TypeCombo->currentText()), c.typeShown) << c.type << "/" << c.mode;
        EXPECT_EQ(Text(frame.R_ModeCombo->currentText()), c.modeShown) << c.type << "/" << c.mode;
        EXPECT_EQ(static_cast<size_t>(frame.R_ModeCombo->count()), c.modes) << c.type << "/" << c.mode;
        // Nothing is edited between load and store, so a record can change just by passing through
        // the frame: type 3 comes back as 1.
        frame.TransferSetup(true);
        EXPECT_EQ(Receiver(0).Type, c.typeStored) << c.type << "/" << c.mode;
        EXPECT_EQ(Receiver(0).Mode, c.modeStored) << c.type << "/" << c.mode;
    }

    // The operator turns a NovAtel in TerraStar into a Topcon and back.
    Receiver(0).Type = 5;
    Receiver(0).Mode = 6;
    OpenSetup();
    Choose(frame.R_TypeCombo, "Topcon Euro");
    EXPECT_EQ(Items(frame.R_ModeCombo), kTopconModes);
    // TerraStar has no counterpart in the Topcon list, so the choice falls to the first mode.
    EXPECT_EQ(Text(frame.R_ModeCombo->currentText()), "RTK (CMR/Normal)");
    EXPECT_TRUE(Shown(frame.R_ZonePanel));
    EXPECT_FALSE(Shown(frame.R_RateCombo));
    EXPECT_TRUE(ButtonShown(frame.R_MirloskButton));
    Choose(frame.R_TypeCombo, "Novatel");
    EXPECT_EQ(Items(frame.R_ModeCombo), kNovatelModes);
    EXPECT_TRUE(Shown(frame.R_RateCombo));
    EXPECT_TRUE(Shown(frame.R_GlideCheck));
    EXPECT_FALSE(ButtonShown(frame.R_MirloskButton));
    Choose(frame.R_TypeCombo, "NMEA/Other");
    EXPECT_FALSE(Shown(frame.R_ModeCombo));
    EXPECT_FALSE(Shown(frame.R_RadioPortCombo));
    EXPECT_FALSE(ButtonShown(frame.R_ResetButton));
    EXPECT_FALSE(ButtonShown(frame.R_RadioButton));
    EXPECT_FALSE(TabShown(frame.RoverPage, frame.R_NMEASheet));
    // The GMS200's own tab, only for it.
    EXPECT_FALSE(TabShown(frame.RoverPage, frame.R_GMS200Sheet));
    // The trailing space belongs to the item's text; Choose looks for an exact match and fails
    // without it.
    Choose(frame.R_TypeCombo, "Topcon GMS200 ");
    EXPECT_TRUE(TabShown(frame.RoverPage, frame.R_GMS200Sheet));
}

TEST_F(ReceiverFrameTest, TheAccuracyDefaultsFollowTypeAndModeWhileUseDefaultIsTicked) {
    Receiver(0).Type = 5;
    Receiver(0).Mode = 1;
    Receiver(0).Default = true;
    Receiver(0).X = 9.99; // the defaults replace what the file held
    OpenSetup();
    TGPSSetupForm& frame = Frame(0);
    struct Case {
        const char* type;
        const char* mode;
        const char* h;
        const char* v;
        const char* time;
        const char* allowFloat;
        const char* portLabel;
        bool port;
    };
    // The limits come in two sets: 0.04/0.5/1.0 for the RTK modes, 0.35/2.0/0.0 for Omnistar,
    // TerraStar and a plain NMEA receiver. The port follows a different rule: Omnistar has none on
    // a NovAtel but one with its own label on a Topcon.
    const Case cases[] = {
        {"Novatel", "RTK (CMR/Normal)", "0.04", "0.5", "1.0", "As Engaged", "Radio/CORS Port:", true},
        {"Novatel", "Omnistar", "0.35", "2.0", "0.0", "Always", "", false},
        {"Novatel", "TerraStar", "0.35", "2.0", "0.0", "Always", "", false},
        {"Novatel", "RTK Slave (RTCA)", "0.04", "0.5", "1.0", "As Engaged", "RTCA Port:", true},
        {"Topcon Euro", "Omnistar", "0.35", "2.0", "0.0", "Always", "Omnistar Port:", true},
        {"Topcon Euro", "RTK (RTCM3.x)", "0.04", "0.5", "1.0", "As Engaged", "Radio/CORS Port:", true},
        {"NMEA/Other", "RTK (CMR/Normal)", "0.35", "2.0", "0.0", "Always", "", false},
    };
    for (const Case& c : cases) {
        Choose(frame.R_TypeCombo, c.type);
        // NMEA/Other hides the mode list, so no mode is picked for it and the one in the table
        // only names the case. It gets the wide limits although that mode is an RTK one.
        if (frame.R_ModeCombo->isVisibleTo(frame.RoverPage)) Choose(frame.R_ModeCombo, c.mode);
        const std::string what = std::string(c.type) + " " + c.mode;
        EXPECT_EQ(Text(frame.RA_HEdit->text()), c.h) << what;
        EXPECT_EQ(Text(frame.RA_VEdit->text()), c.v) << what;
        EXPECT_EQ(Text(frame.RA_TimeEdit->text()), c.time) << what;
        EXPECT_EQ(Text(frame.RA_FloatCombo->currentText()), c.allowFloat) << what;
        EXPECT_FALSE(frame.RA_HEdit->isEnabled()) << what;
        EXPECT_FALSE(frame.RA_TimeEdit->isEnabled()) << what;
        EXPECT_EQ(Shown(frame.R_RadioPortCombo), c.port) << what;
        if (c.port) EXPECT_EQ(Text(frame.R_RadioPortLabel->text()), c.portLabel) << what;
    }
    // Stored as shown.
    Choose(frame.R_TypeCombo, "Novatel");
    Choose(frame.R_ModeCombo, "Omnistar");
    frame.TransferSetup(true);
    EXPECT_EQ(Receiver(0).X, 0.35);
    EXPECT_EQ(Receiver(0).Z, 2.0);
    EXPECT_EQ(Receiver(0).Time, 0.0);
    // 1 is the stored form of "Always".
    EXPECT_EQ(Receiver(0).AllowFloat, 1);

    // Unticked, the operator's own limits stay whatever the mode, and the port label stays too.
    frame.RA_DefaultCheck->click();
    ASSERT_FALSE(frame.RA_DefaultCheck->isChecked());
    EXPECT_TRUE(frame.RA_HEdit->isEnabled());
    EXPECT_FALSE(frame.RA_TimeEdit->isEnabled()); // "Always" ignores no dropout time
    frame.RA_HEdit->setText("0.10");
    // With the defaults ticked this mode would bring 0.04 and show the port list. Unticked, the
    // typed 0.10 stays and the list remains hidden, as Omnistar left it.
    Choose(frame.R_ModeCombo, "RTK (RTCM2.x)");
    EXPECT_EQ(Text(frame.RA_HEdit->text()), "0.10");
    EXPECT_FALSE(Shown(frame.R_RadioPortCombo));
    Choose(frame.RA_FloatCombo, "Never");
    EXPECT_TRUE(frame.RA_TimeEdit->isEnabled());
    frame.TransferSetup(true);
    EXPECT_EQ(Receiver(0).X, 0.10);
    EXPECT_FALSE(Receiver(0).Default);
}

TEST_F(ReceiverFrameTest, NmeaOutputRateBaudAndTheSatelliteCount) {
    TGPSSetupForm& frame = Frame(0);
    GPS::_Setup::PortRecord& output = Receiver(0).OutputMessage.GPS;
    Receiver(0).Type = 1;
    struct Case {
        double period;
        int32_t baud;
        const char* rate;
        const char* baudShown;
    };
    // The record holds a period in seconds, the list a rate per second: 0.2 becomes 1 / 0.2 = 5.0.
    // A period of 0.005 would be 200 per second and is shown as 1.0 instead.
    const Case cases[] = {{0.2, 0, "5.0", "4800"}, {1.0, 115200, "1.0", "115200"}, {0.005, 230400, "1.0", "230400"}};
    for (const Case& c : cases) {
        output.Rate = c.period;
        output.Baud = c.baud;
        // Set anew in each round, here and before the store below, because both directions put the
        // satellite count back to 4; a value left from the last round would prove nothing.
        Receiver(0).Satellites = 9;
        frame.TransferSetup(false);
        EXPECT_EQ(Text(frame.R_NMEARateCombo->currentText()), c.rate) << c.period;
        EXPECT_EQ(Text(frame.R_NMEABaudCombo->currentText()), c.baudShown) << c.baud;
        EXPECT_EQ(output.Baud, c.baud == 0 ? 4800 : c.baud); // a baud of 0 is mended in the record
        EXPECT_EQ(Receiver(0).Satellites, 4);
    }
    // The way back takes the reciprocal, 5 giving 0.2 and 2 giving 0.5. A zero, which cannot be
    // divided by, and text that is no number both give a period of 1 second.
    const std::pair<const char*, double> typed[] = {{"0", 1.0}, {"5", 0.2}, {"x", 1.0}, {"2", 0.5}};
    for (const auto& [text, period] : typed) {
        frame.R_NMEARateCombo->setEditText(text);
        Receiver(0).Satellites = 7;
        frame.TransferSetup(true);
        EXPECT_DOUBLE_EQ(output.Rate, period) << text;
        EXPECT_EQ(Receiver(0).Satellites, 4);
    }
    // The flags in their order, none taken from a neighbour.
    frame.TransferSetup(false);
    frame.R_NMEA_GGALONGCheck->setChecked(true);
    frame.R_NMEA_GSTCheck->setChecked(true);
    frame.TransferSetup(true);
    EXPECT_TRUE(output.GGALong);
    EXPECT_TRUE(output.GST);
    EXPECT_FALSE(output.GGA);
    EXPECT_FALSE(output.GSA);
    EXPECT_FALSE(Receiver(0).OutputMessage.PC.GGALong); // the program's own link is not this frame's
}

TEST_F(ReceiverFrameTest, AutoselectWritesTheCentralMeridianAndTellsTheZone) {
    struct Case {
        double longitude;
        const char* meridian;
        const char* message;
    };
    // Zones are 6 degrees wide, counted from -180. For 150.2, 330.2 / 6 is 55.03, so zone 56 with
    // its meridian at 56 * 6 - 183 = 153; for -0.5, 179.5 / 6 is 29.9, so zone 30 and -3. The
    // field takes the plain number, the message a sign and three digits.
    const Case cases[] = {{150.2, "153", "Set to Central Meridian +153\xC2\xB0 (Zone# 56)"},
                          {-0.5, "-3", "Set to Central Meridian -003\xC2\xB0 (Zone# 30)"}};
    Receiver(0).Type = 1;
    OpenSetup();
    TGPSSetupForm& frame = Frame(0);
    for (const Case& c : cases) {
        // Changed after the frame was loaded: the button has to work from the position at the
        // moment it is pressed.
        Receiver(0).geodetic.position.x = c.longitude;
        // 9 is neither of the expected meridians, so a button that wrote to the record at once
        // would be noticed.
        Receiver(0).ZoneCM = 9;
        Press(frame.R_ZoneButton);
        EXPECT_EQ(Text(frame.R_ZoneEdit->text()), c.meridian) << c.longitude;
        ASSERT_TRUE(OnTop(PCForm->NotifyPanel, PCForm->NotifyMenu));
        EXPECT_EQ(Text(PCForm->NotifyLabel->text()), c.message);
        AnswerMessage(true);
        EXPECT_EQ(Receiver(0).ZoneCM, 9); // only the next store sets it
    }
    frame.TransferSetup(true);
    EXPECT_EQ(Receiver(0).ZoneCM, -3);
}

TEST_F(ReceiverFrameTest, ThePreStartTimeIsKeptInRange) {
    // The pre-start fields sit on the GMS200 tab, which is shown for type 2.
    Receiver(0).Type = 2;
    Receiver(0).PreStart = true;
    Receiver(0).PreStartTime.Hour = 6;
    Receiver(0).PreStartTime.Minute = 30;
    OpenSetup();
    TGPSSetupForm& frame = Frame(0);
    // Pages of a tab widget that are not current are hidden, so the panel's visibility can be
    // judged only with its sheet in front.
    frame.RoverPage->setCurrentWidget(frame.R_GMS200Sheet);
    ASSERT_TRUE(frame.RG_StartPanel->isVisibleTo(frame.RoverPage));
    EXPECT_EQ(Text(frame.RG_StartHourEdit->text()), "6");
    Touch(frame.RG_StartHourEdit);
    // 24 and 60 are the first values past the range. The keypad stays open after the refusal, so
    // the next Key answers the same field.
    Refused("24");
    EXPECT_TRUE(Key("23"));
    EXPECT_EQ(Text(frame.RG_StartHourEdit->text()), "23");
    Touch(frame.RG_StartMinuteEdit);
    Refused("60");
    EXPECT_TRUE(Key("0"));
    frame.TransferSetup(true);
    EXPECT_EQ(Receiver(0).PreStartTime.Hour, 23);
    EXPECT_EQ(Receiver(0).PreStartTime.Minute, 0);
    // Out of range from anywhere else, the time stored stays: never wrapped into another hour.
    frame.RG_StartHourEdit->setText("280");
    frame.RG_StartMinuteEdit->setText("75");
    frame.TransferSetup(true);
    EXPECT_EQ(Receiver(0).PreStartTime.Hour, 23);
    EXPECT_EQ(Receiver(0).PreStartTime.Minute, 0);
    // Unticked, the pre-start time hides.
    frame.RG_StartCheck->click();
    EXPECT_FALSE(frame.RG_StartPanel->isVisibleTo(frame.RoverPage));
}

// The reset buttons store, save with the hand-over, and the guidance thread configures the receiver from
// the settings just stored.
TEST_F(ReceiverFrameTest, TheResetButtonsSaveHandOverAndReachTheReceiver) {
    Receiver(0).Type = 1;
    Receiver(0).Mode = 1;
    StartEngine(1);
    OpenSetup();
    TGPSSetupForm& frame = Frame(0);
    struct Case {
        TBitBtn* button;
        const char* mask;
        const char* written;
    };
    // The masks differ, so finding 15 in the file and on the port shows that the second button
    // saved again. The last column is a command awaited from the receiver set-up after that
    // button.
    const Case cases[] = {
        {frame.R_ResetButton, "12", "em,,jps/MP:0.2\r"},
        {frame.R_MirloskButton, "15", "em,,/msg/nmea/GGA:0.2\r"},
    };
    for (const Case& c : cases) {
        // Drops what start-up or the previous button sent, so the commands found below belong to
        // this press.
        peer_.Clear();
        SetComboText(frame.R_MaskCombo, QString::fromLatin1(c.mask));
        Press(c.button);
        EXPECT_EQ(Receiver(0).ElevationMask, QString::fromLatin1(c.mask).toUInt());
        EXPECT_NE(MainSettings().find(std::string("\"ElevationMask\" = ") + c.mask), std::string::npos) << c.mask;
        const std::string mask = std::string("set,/par/pos/elm,") + c.mask + "\r";
        // The record and the file are checked right after the press, but the commands are written
        // by the guidance thread and have to be waited for.
        EXPECT_TRUE(Eventually([&] { return peer_.Wrote(mask) && peer_.Wrote(c.written); }))
            << c.mask << ": " << peer_.Written();
    }
    // The Omnistar HP-port reset asks first; refused, nothing is sent.
    Choose(frame.R_TypeCombo, "Topcon GMS200 ");
    // The type must be chosen first, since it brings up the tab that holds the Omnistar button.
    // That choice is still only in the list, which is why the record can show whether the refused
    // reset stored anything.
    frame.RoverPage->setCurrentWidget(frame.R_GMS200Sheet);
    Press(frame.R_OmnistarButton);
    AnswerMessage(false);
    EXPECT_EQ(Receiver(0).Type, 1); // not stored either
}

} // namespace
