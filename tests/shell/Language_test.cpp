// The phrase translator over a small fixture table (tests/data/language), and the system manager's
// translation façade.

#include "Language.h"
#include "Pcpage.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "TestPaths.h"
#include "UShellServices.h"
#include "UiText.h"
#include "ui/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The translator takes the folder, not a file, because the conditions texts are read from there
// beside the phrase table.
UString Fixture() {
    return UString((TestDataDir() + "/language").c_str());
}

UString U(const char16_t* text) {
    return UString(text);
}

// The texts are compared in UTF-16, so characters outside ASCII count exactly.
std::vector<std::u16string> Wide(const std::vector<UString>& texts) {
    std::vector<std::u16string> out;
    for (const UString& text : texts)
        out.push_back(text.Wide());
    return out;
}

// Each test starts with its own translator, with no language selected and nothing recorded as
// missing.
struct Translator : ::testing::Test {
    std::unique_ptr<TLanguageForm> form = std::make_unique<TLanguageForm>(Fixture());
    void Select(const char* name) { form->SelectLanguage(UString(name)); }
};

struct ColumnCase {
    const char* name;
    uint16_t column;
    const char* startup; // first line of the conditions text, "" for the English one
    bool chineseFont;
};

TEST_F(Translator, ChoosesTheColumnAndTheConditionsTextByName) {
    // Columns count from 0 in the table's head line: English is 0, the explanation 1, Chinese 2,
    // and so on to Bulgarian at 11. Two letters in either case are enough to choose one, and an
    // unknown name falls back to English.
    const ColumnCase cases[] = {
        {"Chinese", 2, "CN 1", true},
        {"Ukrainian", 3, "", false}, // by its first two letters; no text shipped
        {"GERMAN", 8, "", false},
        {"Ge", 8, "", false},
        {"Russian", 9, "RU 1", false},
        {"Portuguese", 10, "", false},
        {"Bulgarian", 11, "BG 1", false},
        {"Klingon", 0, "", false},
        {"English", 0, "", false},
    };
    for (const ColumnCase& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.name);
        EXPECT_EQ(form->SelectedColumn(), c.column);
        EXPECT_EQ(form->IsEnglish(), c.column == 0);
        // value(0) gives an empty string for an empty list, so languages without a conditions text
        // need no case of their own.
        EXPECT_EQ(form->StartupText().value(0), QString(c.startup));
        EXPECT_EQ(form->StartupFont() != nullptr, c.chineseFont);
    }
    // The empty setting is the system's language.
    form->SelectLanguage(UString());
    // The system's language depends on the machine, so the test compares two selections and
    // expects no particular column.
    const uint16_t column = form->SelectedColumn();
    form->SelectLanguage(TLanguageForm::SystemLanguageName());
    EXPECT_EQ(form->SelectedColumn(), column);
}

TEST_F(Translator, ChineseConditionsFollowTheDealerOnTheCommandLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"ordanix /s", "CN 1"}, {"ordanix -zembra", "CN ZEMBRA"}, {"ordanix /Ostrak", "CN OSTRAK"}};
    for (const auto& [command, first] : cases) {
        // The command line has to be set before the selection, which is when the text is chosen. A
        // switch may begin with a slash or a dash, in either case, and one that names no dealer
        // gives the general Chinese text.
        form->CommandLine = UString(command);
        Select("chinese");
        EXPECT_EQ(form->StartupText().value(0), QString(first)) << command;
    }
    QTextEdit box;
    box.setPlainText("English conditions");
    // The box gets the text of the last round of the loop, together with the font that can show
    // Chinese.
    form->ApplyStartupText(&box);
    EXPECT_EQ(box.toPlainText(), QString("CN OSTRAK"));
    EXPECT_EQ(box.font().family(), QString("Noto Sans CJK SC"));
    EXPECT_EQ(box.font().pixelSize(), 13);

    // A language without a shipped text leaves the box alone.
    Select("Ukrainian");
    form->ApplyStartupText(&box);
    EXPECT_EQ(box.toPlainText(), QString("CN OSTRAK"));
}

TEST_F(Translator, EnglishPassesEverythingThroughUnrecorded) {
    Select("English");
    // The flag starts as true, so a call that forgot to write it would be noticed.
    bool found = true;
    EXPECT_EQ(form->Translate("Map", &found), UString("Map"));
    EXPECT_FALSE(found);
    EXPECT_EQ(form->Translate(U(u"Пример: текст"), &found), U(u"Пример: текст"));
    EXPECT_TRUE(form->Missing().empty());
}

TEST(TranslatorKeys, KeepOnlyAsciiLettersLowerCasedAndDigits) {
    // Texts that differ only in case, spacing or punctuation share one key. A letter outside ASCII
    // is dropped, not replaced, so "Ärger" becomes "rger", and a text with nothing else has an
    // empty key.
    const std::pair<UString, std::string> cases[] = {
        {UString("Auto Calibrate Stopped."), "autocalibratestopped"},
        {UString("auto  calibrate-STOPPED"), "autocalibratestopped"},
        {UString("\"Quoted Text\""), "quotedtext"},
        {U(u"Ärger 5 km/h"), "rger5kmh"},
        {U(u"地图 ... !"), ""},
    };
    for (const auto& [text, key] : cases)
        EXPECT_EQ(TLanguageForm::MakeKey(text), key) << text.NarrowText();
    // A text past the limit is cut for its key rather than thrown out of a paint.
    const UString huge(std::u16string(9000, u'a'));
    EXPECT_EQ(TLanguageForm::MakeKey(huge), std::string(TLanguageForm::KeyLimit, 'a'));
}

// What one text becomes in one language. The found flag is true only when the whole text has a row
// with a filled cell. A text put together word by word reports false even if every word was
// translated.
struct LookupCase {
    const char* language;
    std::u16string text;
    std::u16string expected;
    bool found;
};

TEST_F(Translator, LooksUpWholeTextsThenWordByWord) {
    // A whole-text match returns the table's cell as it stands, so "  map!" loses its spaces and
    // its mark. Word by word, only the words change and everything between them stays, as the
    // brackets and colon of "Left (Section) Map:" show.
    const LookupCase cases[] = {
        {"Chinese", u"Swath", u"幅宽", true}, // the first of two rows
        {"German", u"Auto Calibrate Stopped", u"Autokalibrierung gestoppt.", true},
        {"German", u"  map!", u"Karte", true},
        {"German", u"Quoted Text", u"Zitat", true},
        {"Chinese", u"Auto Calibrate Finalising.", u"自动校正完成", true}, // a row of three fields
        {"Ukrainian", u"Map", u"Мапа", true},
        {"Portuguese", u"Map", u"Mapa", true},
        {"German", u"Speed", u"Speed", false}, // its German cell is empty
        {"German", u"Left (Section) Map:", u"Links (Teilbreite) Karte:", false},
        {"German", u"Left\\nRight", u"Links\\nRechts", false}, // the letter after a backslash is no word's
        {"German", u"Section 5", u"Teilbreite 5", false},
        {"German", u"5 Map", u"5 Karte", false},
        {"German", u"...", u"...", false}, // not answered by the row without an English text
        {"German", u"Ölstand — 5% [Lonely]", u"Ölstand — 5% [Lonely]", false},
    };
    for (const LookupCase& c : cases) {
        Select(c.language);
        // Starting from the opposite of the expected value makes a flag that was never written
        // fail.
        bool found = !c.found;
        EXPECT_EQ(form->Translate(UString(c.text), &found).Wide(), c.expected)
            << c.language << " " << UString(c.text).NarrowText();
        EXPECT_EQ(found, c.found) << UString(c.text).NarrowText();
    }
}

TEST_F(Translator, RecordsEachMissOnceInTheOrderMet) {
    Select("German");
    // The rounds stand for repeated paints of the same screen. Fifteen requests leave four
    // records, since each missing text is kept once, in the order first met.
    for (int frame = 0; frame < 3; ++frame) {
        form->Translate("Speed");
        form->Translate("Left Speed");
        form->Translate("5 Map");
        form->Translate("Map 12");
        form->Translate(".");
    }
    // "5 Map" begins with a digit: the whole text is not recorded, nor is the number of "Map 12".
    EXPECT_EQ(Wide(form->Missing()), (std::vector<std::u16string>{u"Speed", u"Left Speed", u"Map 12", u"."}));

    bool found = true;
    // LookupPhrase tries the whole text and never single words. "Left" and "Right" both have
    // German words, yet the phrase comes back unchanged and is recorded.
    EXPECT_EQ(form->LookupPhrase(UString("Left Right"), &found), UString("Left Right"));
    EXPECT_FALSE(found);
    EXPECT_EQ(form->Missing().back(), UString("Left Right"));

    // A second selection parses again but keeps what was recorded.
    Select("German");
    // The four texts of the loop and the one phrase after it.
    EXPECT_EQ(form->Missing().size(), 5u);
}

TEST_F(Translator, TextsPastTheKeyLimitAreLookedUpByTheirCutKey) {
    Select("German");
    // Only the key is cut. The text itself has to come back with all its 9000 characters.
    const UString huge(std::u16string(9000, u'x'));
    bool found = true;
    EXPECT_EQ(form->Translate(huge, &found), huge);
    EXPECT_FALSE(found);
}

TEST_F(Translator, FitLabelShrinksByQuartersThenWraps) {
    QFont font("Liberation Sans");
    font.setPixelSize(13);
    const UString text("Arbeitsbreite des Geräts");
    // The limits are measured with the same font the label uses, so the test does not depend on
    // fixed text widths.
    const auto width = [&](int pixels) {
        QFont f = font;
        f.setPixelSize(pixels);
        return QFontMetrics(f).horizontalAdvance(ToQString(text));
    };
    // 13 px is 10 points; quarters down give 7 points (9 px), 5 points (7 px), then 3 points (4 px).
    struct {
        int width;
        int pixels;
        bool wrap;
    } const cases[] = {
        {width(13), 13, false}, {width(9), 9, false}, {width(7), 7, false}, {width(7) - 1, 4, true}};
    for (const auto& c : cases) {
        // FitLabel changes the font it is given, so each case starts from a fresh copy at 13
        // pixels.
        QFont f = font;
        EXPECT_EQ(form->FitLabel(text, f, c.width), c.wrap) << c.width;
        EXPECT_EQ(f.pixelSize(), c.pixels) << c.width;
    }
}

TEST_F(Translator, TranslatesControlsByKind) {
    Select("German");
    QFrame panel;
    panel.setObjectName("Panel");
    auto* label = new QLabel("Map", &panel);
    auto* narrow = new QLabel("Width", &panel);
    narrow->setFont(QFont("Liberation Sans"));
    QFont narrowFont = narrow->font();
    narrowFont.setPixelSize(13);
    narrow->setFont(narrowFont);
    // Sixty pixels are enough for "Width" but not for its long German text at 13 pixels, which
    // forces the font to shrink.
    narrow->setFixedWidth(60);
    auto* missing = new QLabel("Left Speed", &panel);
    missing->setFixedWidth(5);
    auto* combo = new QComboBox(&panel);
    // The Cyrillic item has no ASCII letter or digit and so no key. It stands for a name typed by
    // the user and must stay as it is.
    combo->addItems({"Map", "Speed", QString::fromUtf16(u"Карта")});
    auto* check = new QCheckBox("Section", &panel);
    auto* button = new TBitBtn(&panel, "MapButton", "Map", "1", 0, 0);
    auto* radio = new QRadioButton("Map", &panel);
    auto* edit = new QLineEdit("Map", &panel);
    auto* group = new QGroupBox("Map", &panel);
    auto* inGroup = new QLabel("Left", group);
    auto* tabs = new QTabWidget(&panel);
    // The sheet has no parent until addTab takes it over. Its label is reached through the tab
    // widget.
    auto* sheet = new QFrame;
    auto* onSheet = new QLabel("Right", sheet);
    tabs->addTab(sheet, "Section");
    auto* inner = new QFrame(&panel);
    // This label sits two frames below the panel, so the walk has to go down through every level
    // and not just the direct children.
    auto* deep = new QLabel("Swath", new QFrame(inner));

    form->TranslateControl(&panel);

    EXPECT_EQ(label->text(), QString("Karte"));
    EXPECT_EQ(combo->itemText(0), QString("Karte"));
    EXPECT_EQ(combo->itemText(1), QString("Speed"));
    EXPECT_EQ(combo->itemText(2), QString::fromUtf16(u"Карта"));
    EXPECT_EQ(combo->currentText(), QString("Karte"));
    EXPECT_EQ(check->text(), QString("Teilbreite"));
    // "Map" has a translation, but bitmap buttons, radio buttons and edit boxes are left alone by
    // this walk.
    EXPECT_EQ(button->Caption(), QString("Map"));
    EXPECT_EQ(radio->text(), QString("Map"));
    EXPECT_EQ(edit->text(), QString("Map"));
    EXPECT_EQ(group->title(), QString("Karte"));
    EXPECT_EQ(inGroup->text(), QString("Links"));
    EXPECT_EQ(tabs->tabText(0), QString("Teilbreite"));
    EXPECT_EQ(onSheet->text(), QString("Rechts"));
    EXPECT_EQ(deep->text(), QString("Schwad"));

    // A found translation that does not fit shrinks its label; a word-by-word one is left as it is.
    EXPECT_EQ(narrow->text(), QString::fromUtf16(u"Arbeitsbreite des Geräts"));
    EXPECT_LT(narrow->font().pixelSize(), 13);
    EXPECT_EQ(missing->text(), QString("Links Speed"));
    EXPECT_FALSE(missing->wordWrap());
}

TEST_F(Translator, PlacedLabelsGrowIntoFreeRoomAndPictureCaptionsAndPushButtonsAreTranslated) {
    Select("German");
    QFrame panel;
    panel.resize(400, 200);
    QFont font("Liberation Sans");
    font.setPixelSize(13);
    // Labels placed by hand, outside a layout, so the translator has to find the room for longer
    // text itself.
    const auto place = [&](const char* text, int x, int y, int w) {
        auto* label = new QLabel(text, &panel);
        label->setFont(font);
        label->setGeometry(x, y, w, 20);
        return label;
    };
    // Room to the right: the label widens and keeps its font.
    QLabel* free = place("Width", 10, 10, 40);
    // A control right beside it: the font shrinks as before.
    QLabel* boxed = place("Width", 10, 40, 40);
    auto* beside = new QFrame(&panel);
    // The label above ends at x 50 and this frame starts at 52 in the same row, so there is no
    // room to widen.
    beside->setGeometry(52, 40, 100, 20);
    // Right-aligned before a box: it grows to the left.
    QLabel* right = place("Width", 300, 70, 40);
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* after = new QFrame(&panel);
    // The label covers x 300 to 339 and this frame starts at 342. Being right-aligned, the label
    // can only gain room on its left.
    after->setGeometry(342, 70, 20, 20);
    // A layout gives its label the room it asks for.
    auto* column = new QWidget(&panel);
    column->setGeometry(0, 100, 60, 40);
    auto* layout = new QVBoxLayout(column);
    auto* laid = new QLabel("Width", column);
    laid->setFont(font);
    layout->addWidget(laid);
    // The caption of a picture label, and the pages' own push buttons; bitmap buttons wait for their
    // owner-drawn replacements.
    auto* picture = new QLabel(&panel);
    picture->setGeometry(0, 150, 50, 40);
    // A label inside a label: the walk must also look into labels that hold just a picture.
    auto* caption = new QLabel("Swath", picture);
    auto* toggle = new QPushButton("Map", &panel);
    toggle->setGeometry(100, 150, 50, 40);
    auto* bitmap = new TBitBtn(&panel, "MapButton", "Map", "1", 0, 0);
    bitmap->move(200, 150);

    form->TranslateControl(&panel);

    const QString german = QString::fromUtf16(u"Arbeitsbreite des Geräts");
    EXPECT_EQ(free->text(), german);
    EXPECT_EQ(free->font().pixelSize(), 13);
    // The new width must hold the whole German text at the unchanged font size.
    EXPECT_GE(free->width(), QFontMetrics(font).horizontalAdvance(german));
    EXPECT_EQ(free->x(), 10);
    EXPECT_EQ(boxed->width(), 40);
    EXPECT_LT(boxed->font().pixelSize(), 13);
    // For a QRect the right edge is x + width - 1, here 300 + 40 - 1 = 339, the same as before the
    // label grew.
    EXPECT_EQ(right->geometry().right(), 339) << "its right edge stays before the box";
    EXPECT_LT(right->x(), 300);
    EXPECT_EQ(right->font().pixelSize(), 13);
    EXPECT_EQ(laid->font().pixelSize(), 13);
    EXPECT_EQ(caption->text(), QString("Schwad"));
    EXPECT_EQ(toggle->text(), QString("Karte"));
    EXPECT_EQ(bitmap->Caption(), QString("Map"));
}

TEST_F(Translator, ControlsKeepTheirTextsWithNoLanguage) {
    QComboBox combo;
    combo.addItems({QString::fromUtf16(u"Поле №1"), "Map"});
    // The combo box itself is the root of the walk here, not a child of it, and no language was
    // ever selected.
    form->TranslateControl(&combo);
    EXPECT_EQ(combo.itemText(0), QString::fromUtf16(u"Поле №1"));
    EXPECT_EQ(combo.itemText(1), QString("Map"));
}

TEST(TranslatorTable, TheShippedTableHasTheHeadsAndOneRowPerKey) {
    // This is the table delivered with the program, not the small fixture used by the other tests.
    const std::string folder = TestPath("data") + "/../../data/Language";
    QFile file(QString::fromStdString(folder + "/Phrases.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Empty lines are skipped, which takes care of the newline at the end of the file. Empty
    // fields within a line are kept when it is split below.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // The translator picks a language by column number, so moving a column in this line would show
    // one language's texts under another's name.
    EXPECT_EQ(lines.front(),
              QString("ENGLISH\tExplanation (where required)\tCHINESE\tUKRAINE\tFINNISH\tITALIAN\t"
                      "FRENCH\tSPANISH\tGERMAN\tRUSSIAN\tPORTUGUESE\tBULGARIAN"));
    std::set<std::string> keys;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(u'\t');
        // An empty translation still needs its tab, or the cells after it would slide into the
        // wrong language.
        EXPECT_EQ(fields.size(), 12) << i;
        const std::string key = TLanguageForm::MakeKey(ToUString(fields.front()));
        EXPECT_FALSE(key.empty()) << i;
        // Rows are found by key, and of two rows with the same key the first one answers, so a
        // second would never be used. Rows that differ only in case or punctuation count as the
        // same.
        EXPECT_TRUE(keys.insert(key).second) << "a second row for " << key;
    }

    TLanguageForm shipped(UString(folder.c_str()));
    shipped.SelectLanguage(UString("Chinese"));
    bool found = false;
    EXPECT_EQ(shipped.Translate("Auto Calibrate Finalising.", &found).Wide(),
              std::u16string(u"自动校正完成"));
    EXPECT_TRUE(found);
}

// Puts a system manager and a translator in the program's global pointers, the way both the shell
// and the engine reach them.
struct Facade : ::testing::Test {
    Facade() {
        InstallSystem(&system, nullptr);
        LanguageForm = form.get();
    }
    // The destructor's body runs before the members are destroyed, so no global pointer is left on
    // a dead object. PCForm is cleared too because a test sets it.
    ~Facade() override {
        LanguageForm = nullptr;
        PCForm = nullptr;
        InstallSystem(nullptr, nullptr);
    }
    SystemManager system;
    std::unique_ptr<TLanguageForm> form = std::make_unique<TLanguageForm>(Fixture());
};

TEST_F(Facade, SelectsTheStoredLanguageAndServesTheEngineToo) {
    EXPECT_TRUE(system.IsDefaultLanguage());
    TPCForm pc;
    PCForm = &pc;
    auto* box = new QTextEdit("English conditions", &pc);
    // The test never hands this box over. Its object name and its place under PCForm are what lead
    // SelectLanguage to it.
    box->setObjectName("StartupEdit");

    // Storing the name changes nothing yet. The translator and the conditions box follow when
    // SelectLanguage is called.
    system.Language = UString("Russian");
    system.SelectLanguage();
    EXPECT_FALSE(system.IsDefaultLanguage());
    EXPECT_EQ(box->toPlainText(), QString("RU 1\nRU 2"));

    system.Language = UString("German");
    system.SelectLanguage();
    // The engine's call and the shell's two calls must all end at the same translator, including
    // its word-by-word fallback for "Left Map".
    EXPECT_EQ(UShellServices::Translate(UString("Map")), UString("Karte"));
    EXPECT_EQ(SystemManager::Translate(UString("Left Map")), UString("Links Karte"));
    EXPECT_EQ(SystemManager::TranslateText(UString("Swath")), UString("Schwad"));
    QLabel label("Section");
    system.TranslateControl(&label);
    EXPECT_EQ(label.text(), QString("Teilbreite"));

    // The engine's texts pass unchanged once the translator is gone.
    form.reset();
    // LanguageForm does not own the translator, so it has to be cleared by hand after the reset.
    // Otherwise the calls below would go through a freed object.
    LanguageForm = nullptr;
    EXPECT_EQ(UShellServices::Translate(UString("Map")), UString("Map"));
    EXPECT_TRUE(system.IsDefaultLanguage());
}

} // namespace
