// The run screen's status header on Mesa under Xvfb: which tiles show at which width, what each tile and
// the text panel read after a refresh, the alert's text and its one distance warning, and chosen pixels of
// a drawn header.

#include "GLTestApplication.h"

#include "DistanceWarning.h"
#include "GUI_Header.h"
#include "GUIView.h"
#include "GuideEvents.h"
#include "GuideMain.h"
#include "SoundPlayer.h"
#include "SystemManager.h"
#include "TempFolderTest.h"
#include "UShellServices.h"

#include <QOpenGLFramebufferObject>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Turns a header text into a std::string, so it compares with plain literals and gtest can print
// it on failure.
std::string S(const UString& text) { return text.NarrowText(); }

// Keeps the names of requested sounds in call order, repeats included, so a test can count how
// often one was asked for. Nothing is played.
class Sounds : public SoundPlayer {
public:
    void Play(const QString& name) override { played.push_back(name.toStdString()); }
    std::vector<std::string> played;
};

class HeaderTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        InstallSystem(&system, &guide);
        // The player can only be attached while the system object exists; from here on, sounds
        // requested through the system end up in the recorder.
        system.SetSoundPlayer(&sounds);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp. The player is detached while its recorder is still
        // alive: sounds is declared after system and so is destroyed before it, which would
        // otherwise leave system with a dangling pointer.
        system.SetSoundPlayer(nullptr);
        InstallSystem(nullptr, nullptr);
        TempFolderTest::TearDown();
    }

    // The baseline for the refresh tests: one configured receiver with a valid fix, engaged, with
    // a loaded trail. It returns a fresh copy, so a test can change one field and put any
    // difference in the header down to that field.
    static GUI_HeaderValues Values() {
        GUI_HeaderValues v;
        v.Now = 1000;
        v.Engage = true;
        v.Receivers[0].Configured = true;
        v.Receivers[0].Valid = true;
        v.Receivers[0].StrictValid = true;
        v.Receivers[0].Gps = 12;
        v.Receivers[0].Glonass = 8;
        v.Receivers[0].CorrectionAge = 2;
        v.Receivers[0].Horizontal = 0.0123;
        v.TrailLoaded = true;
        v.CoveredArea = 123456;
        v.PathNumber = 7;
        v.Farm = "Home";
        return v;
    }

    SystemManager system;
    GuideMain guide;
    Sounds sounds;
};

// Tiles appear in pairs, so each flag is checked on two members. The widths are multiples of a
// pitch, 0.7 of the header's height: at height 100 a pitch is 70, and the three cases are 455, 350
// and 105 wide. As width shrinks, the middle part and the correction pair go first, then the rest.
TEST_F(HeaderTest, TilesShowByWidth) {
    struct Case {
        double pitches;
        bool satellites, accuracy, correction, middle;
    };
    const Case cases[] = {{6.5, true, true, true, true}, {5, true, true, false, false}, {1.5, false, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitches);
        GUI_Header header;
        const float h = 100;
        header.SetRect(0, 0, float(c.pitches * 0.7 * h), h);
        EXPECT_EQ(header.Satellites.IsVisible(), c.satellites);
        EXPECT_EQ(header.Coverage.IsVisible(), c.satellites);
        EXPECT_EQ(header.Accuracy.IsVisible(), c.accuracy);
        EXPECT_EQ(header.Swath.IsVisible(), c.accuracy);
        EXPECT_EQ(header.Correction.IsVisible(), c.correction);
        EXPECT_EQ(header.Speed.IsVisible(), c.correction);
        EXPECT_EQ(header.Bar.IsVisible(), c.middle);
        EXPECT_EQ(header.Text.IsVisible(), c.middle);
    }
    GUI_Header header;
    header.SetRect(0, 0, 700, 100);
    // Ten pitches of 70 fit into 700. Speed starts three pitches from the right edge, 700 - 210 =
    // 490, plus an inset of 1.75. The text panel gets what is left between three pitches on either
    // side, 700 - 420 = 280.
    EXPECT_FLOAT_EQ(header.Speed.x, 700 - 210 + 1.75f);
    EXPECT_FLOAT_EQ(header.Text.width, 700 - 420);
    EXPECT_FLOAT_EQ(header.Bar.y, 51.25f);
}

TEST_F(HeaderTest, RefreshFillsTheTiles) {
    // One row of the table: change edits a copy of the baseline before the refresh, and check
    // reads the header afterwards. The text in what names the failing row in the trace.
    struct Case {
        const char* what;
        std::function<void(GUI_HeaderValues&)> change;
        std::function<void(const GUI_Header&)> check;
    };
    const Case cases[] = {
        {"12:8 and the rest", [](GUI_HeaderValues&) {},
         [](const GUI_Header& h) {
             EXPECT_EQ(S(h.Satellites.Rows[0].Text), "12:8");
             EXPECT_FALSE(h.Satellites.Rows[0].Alarm);
             EXPECT_EQ(S(h.Correction.Rows[0].Text), "2");
             // Three decimals without the leading zero: 0.0123 reads ".012".
             EXPECT_EQ(S(h.Accuracy.Rows[0].Text), ".012");
             // The covered area is shown divided by 10000 with one decimal: 123456 becomes 12.3456
             // and reads "12.3".
             EXPECT_EQ(S(h.Coverage.Rows[0].Text), "12.3");
             EXPECT_EQ(S(h.Swath.Rows[0].Text), "7");
             // Only Receivers[0] is filled in by the baseline, so the second row stays empty.
             EXPECT_TRUE(h.Satellites.Rows[1].Text.IsEmpty());
         }},
        {"BeiDou", [](GUI_HeaderValues& v) { v.Receivers[0].Beidou = 3; },
         [](const GUI_Header& h) { EXPECT_EQ(S(h.Satellites.Rows[0].Text), "12:8:3"); }},
        {"three GPS satellites", [](GUI_HeaderValues& v) { v.Receivers[0].Gps = 3; },
         [](const GUI_Header& h) { EXPECT_TRUE(h.Satellites.Rows[0].Alarm); }},
        {"corrections 20 s old", [](GUI_HeaderValues& v) { v.Receivers[0].CorrectionAge = 20; },
         [](const GUI_Header& h) { EXPECT_FALSE(h.Correction.Rows[0].Alarm); }},
        {"corrections 25 s old", [](GUI_HeaderValues& v) { v.Receivers[0].CorrectionAge = 25; },
         [](const GUI_Header& h) { EXPECT_TRUE(h.Correction.Rows[0].Alarm); }},
        {"trail not loaded", [](GUI_HeaderValues& v) { v.TrailLoaded = false; },
         [](const GUI_Header& h) { EXPECT_EQ(S(h.Coverage.Rows[0].Text), "?"); }},
        {"no receiver", [](GUI_HeaderValues& v) { v.Receivers[0].Configured = false; },
         [](const GUI_Header& h) {
             // Configured alone decides this: Valid and the satellite counts are still set, yet
             // the counts give way to the message.
             EXPECT_EQ(S(h.Satellites.Rows[0].Text), "No GPS");
             EXPECT_TRUE(h.Correction.Rows[0].Alarm);
         }},
        {"no fix outside simulation", [](GUI_HeaderValues& v) { v.Receivers[0].Valid = false; },
         [](const GUI_Header& h) { EXPECT_EQ(S(h.Accuracy.Rows[0].Text), "No GPS"); }},
        {"no fix in simulation", [](GUI_HeaderValues& v) {
             // The same lost fix as in the row before, but simulation suppresses the message: the
             // counts stay and the accuracy raises no alarm.
             v.Receivers[0].Valid = false;
             v.Simulate = true;
         },
         [](const GUI_Header& h) {
             EXPECT_EQ(S(h.Satellites.Rows[0].Text), "12:8");
             EXPECT_FALSE(h.Accuracy.Rows[0].Alarm);
         }},
        {"2 degrees fill a quarter", [](GUI_HeaderValues& v) { v.DemandedAngle = 2; },
         [](const GUI_Header& h) { EXPECT_DOUBLE_EQ(h.Bar.Value, 0.5); }},
        {"no swath without engage", [](GUI_HeaderValues& v) { v.Engage = false; },
         [](const GUI_Header& h) {
             EXPECT_TRUE(h.Swath.Rows[0].Text.IsEmpty());
             EXPECT_FALSE(h.Text.Show);
         }},
        {"centimetres", [](GUI_HeaderValues& v) {
             // With Metric off, the distance of 0.13 is scaled by 100 and shown as a signed whole
             // number with its own unit.
             v.Metric = false;
             v.VehicleXte = 0.13;
         },
         [](const GUI_Header& h) {
             EXPECT_EQ(S(h.Text.Vehicle.Text), "+13");
             EXPECT_EQ(S(h.Text.Vehicle.Unit), "cm");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new header for each row, because a header carries state from one refresh to the next
        // and an earlier row could otherwise affect a later one.
        GUI_Header header;
        GUI_HeaderValues v = Values();
        c.change(v);
        header.Refresh(v);
        c.check(header);
    }
}

TEST_F(HeaderTest, TheCaptionTurnsAndTheDistanceJumpsBackAfterEngageReturns) {
    // The same header is refreshed throughout, since both the turning caption and the distance
    // depend on earlier refreshes. Time comes only from v.Now, so the test never has to wait.
    GUI_Header header;
    GUI_HeaderValues v = Values();
    v.VehicleXte = 1.23;
    header.Refresh(v);
    EXPECT_EQ(S(header.Text.Caption), "Farm:");
    EXPECT_EQ(S(header.Text.Value), "\"Home\"");
    EXPECT_EQ(S(header.Text.Vehicle.Text), "+1.2");
    v.Now += 3000000;
    v.Engage = false;
    // The distance changes while engage is off. When engage returns 100000 later, the panel must
    // read the full +5.0 at once, with no trace of the earlier +1.2.
    v.VehicleXte = 5;
    header.Refresh(v);
    EXPECT_EQ(S(header.Text.Caption), "Field:");
    v.Now += 100000;
    v.Engage = true;
    header.Refresh(v);
    EXPECT_EQ(S(header.Text.Vehicle.Text), "+5.0") << "jumps to the new value";
    v.Now = 12000000;
    v.OffsetX = 0.5;
    header.Refresh(v);
    EXPECT_EQ(S(header.Text.Caption), "GPS Offset:");
    EXPECT_EQ(S(header.Text.Value), "(0.500,0.000)m");
}

TEST_F(HeaderTest, TheAlertShowsTheDistanceAndSoundsTheWarningOnce) {
    GuideAlert alert;
    alert.Active = true;
    alert.Text = "Exit Boundary";
    alert.Distance = 12.345;
    GUI_Alert box;
    box.SetRect(0, 0, 300, 40);
    // The box asks for the alert on each draw and gets a pointer to the local object, so later
    // edits to alert show at the next Draw. The alert must outlive the box's draws.
    box.Alert = [&alert]() { return &alert; };
    box.WarningOn = true;
    box.WarningDistance = 10;
    // Draw updates the text and the latch even without a view, so no OpenGL context is needed
    // here. The distance of 12.345 is still beyond the limit of 10, so the latch stays open.
    box.Draw(nullptr);
    EXPECT_EQ(S(box.Text), "Exit Boundary 12.35m");
    EXPECT_FALSE(TheDistanceWarning().Latched());
    alert.Distance = 9;
    box.Draw(nullptr);
    // A second draw inside the limit, at 9, must find the latch closed and stay silent. With the
    // other box below, three draws take place within the limit and the sound is counted once.
    box.Draw(nullptr);
    EXPECT_TRUE(TheDistanceWarning().Latched());
    // A second box on the same latch does not sound it again.
    GUI_Alert other;
    other.Alert = box.Alert;
    other.WarningOn = true;
    other.WarningDistance = 10;
    other.Draw(nullptr);
    EXPECT_EQ(std::count(sounds.played.begin(), sounds.played.end(), std::string("SoundDisengage")), 1);
    alert.Active = false;
    box.Draw(nullptr);
    EXPECT_TRUE(TheDistanceWarning().Latched()) << "no alert leaves the latch";
    alert.Active = true;
    // The distance is still 9, so it is the change to another alert text that opens the latch
    // again. This also leaves the shared latch open for tests that run later.
    alert.Text = "Start of line";
    box.Draw(nullptr);
    EXPECT_FALSE(TheDistanceWarning().Latched());
}

// The program's own words in the chosen language; a mark's name as the operator gave it.
TEST_F(HeaderTest, NoGpsAndTheAlertsShowInTheChosenLanguage) {
    // A small dictionary in place of the real translator. Both entry points give the same answer,
    // and text it does not know comes back unchanged.
    struct German : UTranslator {
        UString Translate(const UString& english) override { return TranslateText(english); }
        UString TranslateText(const UString& text) override {
            const std::string t = text.NarrowText();
            if (t == "No GPS") return UString("Kein GPS");
            if (t == "Exit Boundary") return UString("Grenze verlassen");
            if (t == "Slow Down! for curve") return UString("Langsam! Kurve");
            // The word has a translation on purpose: the "Rock" case below expects the original,
            // so it would fail if a point's name were sent through the translator.
            if (t == "Rock") return UString("Felsen");
            return text;
        }
    } german;
    UShellServices::SetTranslator(&german);
    GUI_Header header;
    GUI_HeaderValues v = Values();
    v.Receivers[0].Valid = false;
    header.Refresh(v);
    EXPECT_EQ(S(header.Satellites.Rows[0].Text), "Kein GPS");

    GuideAlert alert;
    alert.Active = true;
    GUI_Alert box;
    box.SetRect(0, 0, 300, 40);
    box.Alert = [&alert]() { return &alert; };
    const struct {
        const char* text;
        bool point, turn;
        const char* shown;
    } cases[] = {{"Exit Boundary", false, false, "Grenze verlassen 1.00m"},
                 {"Rock", true, false, "Rock 1.00m"},
                 {"", false, true, "Langsam! Kurve"}};
    for (const auto& c : cases) {
        alert.Text = c.text;
        alert.IsPoint = c.point;
        alert.TurnAhead = c.turn;
        alert.Distance = 1;
        box.Draw(nullptr);
        EXPECT_EQ(S(box.Text), c.shown) << c.text;
    }
    // The translator is a local object, so the pointer to it has to be cleared before the test
    // returns.
    UShellServices::SetTranslator(nullptr);
}

TEST_F(HeaderTest, DrawnHeaderShowsItsTilesAndTheBar) {
    GUIViewWidget window;
    window.resize(700, 100);
    window.show();
    GUIView view;
    ASSERT_TRUE(view.Create(&window));
    view.MakeCurrent();
    // Needs the context made current just above. Declared after the window and the view, it is
    // destroyed before them, while the context still exists.
    QOpenGLFramebufferObject fbo(700, 100);
    ASSERT_TRUE(fbo.bind());
    view.SetViewport(0, 0, 700, 100, 100);
    view.SetProjection();
    view.Clear(false);
    GUI_Header header;
    header.SetRect(0, 0, 700, 100);
    GUI_HeaderValues v = Values();
    v.DemandedAngle = 4;
    header.Refresh(v);
    // Prepare comes after Refresh and before Draw, with the context current and the framebuffer
    // bound.
    header.Prepare(&view);
    header.Draw(&view);
    glFinish();
    // toImage puts the top row first, while the header's y runs upwards. Row 25 is therefore about
    // y 75, inside the bar, which starts at 51.25.
    const QImage image = fbo.toImage();
    fbo.release();
    SaveArtefact(image, "run-header");
    // Tiles are black on the white page, the bar's centre strip green, its arrow yellow to the right.
    EXPECT_EQ(image.pixelColor(30, 50).red(), 0);
    // The middle of the 700 pixels is x 350. The positive angle of 4 sends the arrow to the right,
    // where x 400 samples it.
    const QColor strip = image.pixelColor(350, 25);
    EXPECT_TRUE(strip.green() > 150 && strip.red() < 20) << qPrintable(strip.name());
    const QColor arrow = image.pixelColor(400, 25);
    EXPECT_TRUE(arrow.red() > 200 && arrow.green() > 200 && arrow.blue() < 40) << qPrintable(arrow.name());
}

} // namespace
