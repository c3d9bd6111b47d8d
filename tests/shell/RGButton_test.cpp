#include "ShellForms.h"

#include "UShellServices.h"
#include "UiText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <map>

namespace {

// A phrase table with a few entries; every other text has no translation.
class Phrases : public UTranslator {
public:
    std::map<QString, QString> table;
    UString Translate(const UString& english) override { return TranslateText(english); }
    UString TranslateText(const UString& text) override {
        const auto found = table.find(ToQString(text));
        return found == table.end() ? text : ToUString(found->second);
    }
};

struct InstalledPhrases {
    InstalledPhrases() { UShellServices::SetTranslator(&phrases); }
    ~InstalledPhrases() { UShellServices::SetTranslator(nullptr); }
    Phrases phrases;
};

QRgb Face(const TRGButton& button, int face, int x, int y) { return button.Faces[face].pixel(x, y) & 0xFFFFFF; }

class RGButtonTest : public ShellForms {
protected:
    // A bitmap button on a bar of the main window, replaced.
    TRGButton* Make(const QString& caption, int width = 76, int height = 76) {
        auto* button = new TBitBtn(bar, QStringLiteral("Button%1").arg(++count), caption, "1", 2, 4, width, height);
        return system.ReplaceButton(button, bar);
    }
    QFrame* bar = new QFrame(MainForm);
    int count = 0;
};

TEST_F(RGButtonTest, LibraryHasEveryPictureAndMatchesCaptionsExactly) {
    for (const char* caption : TButtonForm::Captions())
        EXPECT_NE(ButtonForm->GlyphByCaption(QString::fromLatin1(caption)), nullptr) << caption;
    const QPixmap* accept = ButtonForm->GlyphByCaption("=Accept");
    ASSERT_NE(accept, nullptr);
    EXPECT_EQ(accept->size(), QSize(76, 76));
    EXPECT_EQ(ButtonForm->GlyphByCaption("=MenuHide"), nullptr); // the library has "=HideMenu"
    EXPECT_EQ(ButtonForm->GlyphByCaption("=menu"), nullptr);
    EXPECT_EQ(ButtonForm->GlyphByCaption("Menu"), nullptr);
    EXPECT_NE(ButtonForm->GlyphByCaption("=End Line"), nullptr);
}

TEST_F(RGButtonTest, TakesTheLibraryPictureOrKeepsItsOwn) {
    EXPECT_EQ(Make("=Accept")->Glyph().toImage(), ButtonForm->GlyphByCaption("=Accept")->toImage());
    auto* hide = new TBitBtn(bar, "Hide", "=MenuHide", "1", 2, 4);
    QPixmap own(20, 20);
    own.fill(Qt::red);
    hide->SetGlyph(own);
    EXPECT_EQ(system.ReplaceButton(hide, bar)->Glyph().toImage(), own.toImage());
    // No "=": never looked up, even when a library picture has that name.
    EXPECT_TRUE(Make("Accept")->Glyph().isNull());
}

TEST_F(RGButtonTest, TakesThePlaceAndHidesTheButton) {
    auto* button = new TBitBtn(bar, "Placed", "Start", "3", 162, 4, 76, 76);
    TRGButton* replacement = system.ReplaceButton(button, bar);
    EXPECT_EQ(replacement->geometry(), QRect(162, 4, 76, 76));
    EXPECT_EQ(replacement->parentWidget(), bar);
    EXPECT_TRUE(button->isHidden());
    EXPECT_FALSE(replacement->isHidden());
    EXPECT_EQ(replacement->Source, button);
}

// A button that a layout places: the replacement takes its place in the layout, at the button's size.
TEST_F(RGButtonTest, TakesTheButtonsPlaceInALayout) {
    auto* panel = new QFrame(MainForm);
    auto* row = new QHBoxLayout(panel);
    auto* before = new QLabel("Before", panel);
    auto* button = new TBitBtn(panel, "Laid", "Start", QString(), 0, 0, 120, 60);
    button->setFixedSize(120, 60);
    row->addWidget(before);
    row->addWidget(button);
    TRGButton* replacement = system.ReplaceButton(button, panel);
    EXPECT_EQ(row->indexOf(replacement), 1);
    EXPECT_EQ(row->indexOf(button), -1);
    EXPECT_EQ(replacement->minimumSize(), QSize(120, 60));
    EXPECT_EQ(replacement->maximumSize(), QSize(120, 60));
    panel->resize(400, 100);
    panel->show();
    row->activate();
    EXPECT_GT(replacement->x(), before->x()) << "beside the label, where the button was";
    EXPECT_EQ(replacement->size(), QSize(120, 60));
}

TEST_F(RGButtonTest, FacesByDayNightAndPressed) {
    struct Case {
        bool pressed;
        bool night;
        int face;
    };
    for (const Case& c : {Case{false, false, 0}, Case{false, true, 1}, Case{true, false, 2}, Case{true, true, 2}})
        EXPECT_EQ(TRGButton::FaceIndex(c.pressed, c.night), c.face) << c.pressed << c.night;

    // A large library picture with no language: the picture alone on the face colour.
    TRGButton* accept = Make("=Accept");
    EXPECT_FALSE(accept->CaptionTranslated());
    EXPECT_EQ(Face(*accept, 0, 1, 1), kDayFace);
    EXPECT_EQ(Face(*accept, 1, 1, 1), kNightFace);
    EXPECT_EQ(Face(*accept, 2, 1, 1), kPressedFace);
    // The picture's lettering stays (dark pixels in the top rows), and the picture's white is transparent.
    bool dark = false;
    for (int y = 8; y < 22; ++y)
        for (int x = 5; x < 71; ++x)
            dark = dark || qRed(accept->Faces[1].pixel(x, y)) < 32;
    EXPECT_TRUE(dark);

    // Without a picture: a dark grey frame around the face colour.
    TRGButton* text = Make("Map");
    EXPECT_EQ(Face(*text, 1, 38, 1), kPictureFrame);
    EXPECT_EQ(Face(*text, 1, 38, 38) , kNightFace);
}

TEST_F(RGButtonTest, PaintShowsTheFaceOfTheModeAndThePress) {
    TRGButton* accept = Make("=Accept");
    auto shown = [accept] { return accept->grab().toImage().pixel(1, 1) & 0xFFFFFF; };
    EXPECT_EQ(shown(), kDayFace);
    system.ColorMode = true;
    EXPECT_EQ(shown(), kNightFace);
    accept->MouseDown();
    EXPECT_EQ(shown(), kPressedFace);
}

TEST_F(RGButtonTest, TranslatedCaptionWipesThePicturesLettering) {
    InstalledPhrases phrases;
    phrases.phrases.table["=Accept"] = "Annehmen";
    phrases.phrases.table["Start Calibrate Steering"] = "Start Calibrate Steering";
    phrases.phrases.table["Go"] = "Los Jetzt Gleich";
    TRGButton* accept = Make("=Accept");
    EXPECT_TRUE(accept->CaptionTranslated());
    EXPECT_EQ(accept->CaptionLines(), QStringList{"Annehmen"});
    const int end = accept->LetteringEnd();
    EXPECT_GT(end, 15);
    EXPECT_LT(end, 30);
    // The band is the face colour but for the translated word drawn into it, and the pictogram below stays.
    int darkInBand = 0;
    for (int x = 2; x < 73; ++x)
        darkInBand += qRed(accept->Faces[0].pixel(x, 4)) < 200;
    EXPECT_EQ(darkInBand, 0);

    // A translation equal to the caption counts as none; a translated caption of three words on a wide
    // button stands on three lines.
    EXPECT_FALSE(Make("Start Calibrate Steering", 150, 76)->CaptionTranslated());
    TRGButton* wide = Make("Go", 150, 76);
    EXPECT_EQ(wide->CaptionLines(), (QStringList{"Los", "Jetzt", "Gleich"}));
}

TEST_F(RGButtonTest, AnEnglishCaptionTooWideForTheButtonBreaksAtItsBlanks) {
    const struct {
        const char* caption;
        QStringList lines;
    } cases[] = {
        {"Auto Detect Ports", {"Auto", "Detect", "Ports"}},
        {"Device Manager", {"Device", "Manager"}},
        {"Set Zero", {"Set Zero"}},                       // fits: one line
        {"Calibration\\nDone", {"Calibration", "Done"}}, // its own breaks kept
        {"Unbreakablecaptionword", {"Unbreakablecaptionword"}},
    };
    for (const auto& c : cases) {
        TRGButton* button = Make(QString::fromLatin1(c.caption));
        EXPECT_EQ(button->CaptionLines(), c.lines) << c.caption;
        const QFontMetrics metrics(CaptionFont(button->CaptionPointSize()));
        if (c.lines.size() > 1)
            for (const QString& line : button->CaptionLines())
                EXPECT_LE(metrics.horizontalAdvance(line), 76) << c.caption << ": " << line.toStdString();
    }
}

TEST(CaptionText, SplitsAtBackslashNThenCommasThenBlanks) {
    struct Case {
        const char* caption;
        bool translated;
        QStringList lines;
    };
    const Case cases[] = {
        {"Start\\n---\\nCalibrate\\nSteering", false, {"Start", "---", "Calibrate", "Steering"}},
        {"Start\\nNow, please", true, {"Start", "Now, please"}},
        {"Cancel  Reverse", false, {"Cancel  Reverse"}},
        {"Rate, Left, Right", true, {"Rate", "Left", "Right"}},
        {"Zero Cross Track", true, {"Zero", "Cross", "Track"}},
        {"Trailing\\n", false, {"Trailing"}},
        {"", false, {""}},
        {"", true, {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCaption(QString::fromLatin1(c.caption), c.translated), c.lines) << c.caption;
}

TEST(CaptionText, FontFallsFrom14To9ThenTo8) {
    EXPECT_EQ(FitCaptionPointSize({"OK"}, 76, 76, false), 14);
    // A line that only fits at the smallest size tried, then one that fits at none of them.
    const QString line = "Calibrate";
    int nine = 0;
    for (int width = 20; width < 300 && nine == 0; ++width)
        if (FitCaptionPointSize({line}, width, 76, false) == 9) nine = width;
    ASSERT_GT(nine, 0);
    EXPECT_EQ(FitCaptionPointSize({line}, nine - 1, 76, false), 8);
    EXPECT_EQ(FitCaptionPointSize({line}, 3, 76, false), 8);
    // With a picture the lines may take only 0.4 of the height: four lines on a 76-pixel button do not fit.
    EXPECT_EQ(FitCaptionPointSize({"a", "b", "c", "d"}, 76, 76, true), 8);
    EXPECT_GT(FitCaptionPointSize({"a", "b", "c", "d"}, 76, 76, false), 8);
}

TEST(CaptionText, LetteringSearchStopsAfterFiveEmptyRows) {
    QImage picture(76, 76, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    EXPECT_EQ(FindLetteringEnd(picture), 0);
    picture.setPixel(30, 12, qRgb(0, 0, 0));
    picture.setPixel(30, 17, qRgb(10, 10, 10));
    EXPECT_EQ(FindLetteringEnd(picture), 18);
    picture.setPixel(30, 23, qRgb(0, 0, 0)); // after five rows without a dark pixel: not seen
    EXPECT_EQ(FindLetteringEnd(picture), 18);
    picture.setPixel(3, 19, qRgb(0, 0, 0)); // outside the searched columns
    picture.setPixel(40, 20, qRgb(40, 0, 0)); // not dark
    EXPECT_EQ(FindLetteringEnd(picture), 18);
}

TEST_F(RGButtonTest, ReleaseClicksRunsTheHandlerWithTheHiddenButtonAsSender) {
    auto* button = new TBitBtn(bar, "Clicked", "=Accept", "5", 2, 4);
    std::vector<QObject*> senders;
    button->OnClick = [&senders](QObject* sender) { senders.push_back(sender); };
    TRGButton* replacement = system.ReplaceButton(button, bar);
    MainForm->show();
    bar->show();
    Press(replacement);
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], button);
    EXPECT_EQ(replacement->Pressed, 0);
    EXPECT_EQ(sounds.played, std::vector<std::string>{"SoundClick"});
}

TEST_F(RGButtonTest, BusyFlagBlocksEveryButtonWhileAHandlerRuns) {
    auto* first = new TBitBtn(bar, "First", "=Accept", "5", 2, 4);
    auto* second = new TBitBtn(bar, "Second", "=Cancel", "1", 82, 4);
    int secondClicks = 0;
    second->OnClick = [&secondClicks](QObject*) { ++secondClicks; };
    TRGButton* secondFace = system.ReplaceButton(second, bar);
    bool busyInside = false;
    first->OnClick = [&](QObject*) {
        busyInside = TRGButton::Busy();
        // A press that the handler's message pumping lets through does nothing, not even the pressed face.
        secondFace->MouseDown();
        EXPECT_EQ(secondFace->Pressed, 0);
        secondFace->MouseUp();
    };
    TRGButton* firstFace = system.ReplaceButton(first, bar);
    firstFace->MouseDown();
    firstFace->MouseUp();
    EXPECT_TRUE(busyInside);
    EXPECT_EQ(secondClicks, 0);
    EXPECT_FALSE(TRGButton::Busy());
    secondFace->MouseDown();
    secondFace->MouseUp();
    EXPECT_EQ(secondClicks, 1);

    // Set from outside (the GPS page around its own work).
    TRGButton::SetBusy(true);
    secondFace->MouseDown();
    secondFace->MouseUp();
    EXPECT_EQ(secondClicks, 1);
}

TEST(ShadedEdge, BandRunsLightRedToYellowAndBack) {
    const QColor expected[] = {QColor(255, 160, 160), QColor(255, 208, 80), QColor(255, 255, 0),
                               QColor(255, 208, 80), QColor(255, 160, 160)};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ShadedEdgeColour(i, 5), expected[i]) << i;
    EXPECT_EQ(ShadedEdgeColour(0, 1), QColor(255, 160, 160));

    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter canvas(&image);
    DrawShadedEdge(canvas, 0, 2, 3, 30, 5);
    DrawShadedEdge(canvas, 1, 35, 0, 20, 5); // past the right edge: clipped
    DrawShadedEdge(canvas, 0, 0, 15, 10, 0);  // no band width
    DrawShadedEdge(canvas, 8, 0, 15, 10, 5);  // no such type
    DrawShadedEdge(canvas, 0, 0, 15, -1, 5);  // negative length
    canvas.end();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(image.pixelColor(2, 3 + i), expected[i]) << i;
        EXPECT_EQ(image.pixelColor(31, 3 + i), expected[i]) << i;
        EXPECT_EQ(image.pixelColor(32, 3 + i), QColor(Qt::black)) << "the end point is left out";
    }
    EXPECT_EQ(image.pixelColor(1, 3), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(35, 0), expected[0]);
    EXPECT_EQ(image.pixelColor(37, 19), expected[2]);
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(image.pixelColor(x, 16), QColor(Qt::black)) << x;
}

TEST(ShadedEdge, CornersAndJunctionsStayInTheirSquare) {
    // Each square corner and junction of width 5 paints only the 6 x 6 square around its point, and the
    // corner pixel of the band's outer edge is light red.
    struct Case {
        int type;
        int x, y;
        QRect square;
    };
    const Case cases[] = {{2, 10, 10, QRect(10, 10, 6, 6)}, {3, 20, 10, QRect(15, 10, 6, 6)},
                          {4, 10, 20, QRect(10, 15, 6, 6)}, {5, 20, 20, QRect(15, 15, 6, 6)},
                          {6, 10, 10, QRect(10, 10, 6, 6)}, {7, 10, 10, QRect(10, 10, 6, 6)}};
    for (const Case& c : cases) {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter canvas(&image);
        DrawShadedEdge(canvas, c.type, c.x, c.y, 0, 5);
        canvas.end();
        int painted = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (image.pixelColor(x, y) != QColor(Qt::black)) {
                    ++painted;
                    EXPECT_TRUE(c.square.contains(x, y)) << "type " << c.type << " at " << x << "," << y;
                }
        EXPECT_GT(painted, 10) << c.type;
    }
    // A quarter ring with a radius leaves its centre alone and paints its ring.
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter canvas(&image);
    DrawShadedEdge(canvas, 2, 0, 0, 10, 5);
    canvas.end();
    EXPECT_EQ(image.pixelColor(14, 14), QColor(Qt::black));
    EXPECT_NE(image.pixelColor(14, 2), QColor(Qt::black));
}

} // namespace
