// Every text the terminal's pages show, harvested from the real start-up (every form made, every page set
// up) once in English and once in German: each caption, label, tab, check box, combo box row and hint that
// German leaves in English is listed with its page, its control and the English text that needs a row in
// Data/Language/Phrases.txt. German button captions must also fit their buttons.
//
// What is never translated: numbers, format markers ("%s", "%.1f", "\n"), the units and names of
// kKeptWords, words written wholly in capitals (GPS, RTK, PTO), single letters, and pictures without
// lettering. The contents of edit boxes, lists and grids are the operator's data, not the program's texts.
//
// The report is also written to "untranslated-German.txt" in the test's folder of the build, and German
// pictures of a few pages to "german-<page>.png".

#include "ShellTest.h"
#include "PhraseWords.h"

#include "../ui/QtTestApplication.h"

#include "RGButton.h"
#include "TBitBtn.h"
#include "TerminalForms.h"
#include "TestPaths.h"
#include "UiText.h"
#include "transport/TransportSelection.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A label whose German text had to shrink by more than one step (a quarter of its size) to fit, or below
// 8 pixels, is too small to read in a cab.
bool TooSmall(int german, int english) {
    return german > 0 && english > 0 && (german < 8 || german < english * 3 / 4 - 1);
}

// One text as a page shows it.
struct ShownText {
    std::string place; // form / control path
    std::string kind;
    QString text;
    bool translated = false; // a button caption the translator changed
    std::string tooWide;     // a caption that does not fit its button, and why
    int pixels = 0;          // a label's font size
};

class Harvest {
public:
    std::vector<ShownText> texts;

    void Form(const char* name, QWidget* form) {
        if (form != nullptr) Walk(form, name);
    }

private:
    void Add(const std::string& place, const char* kind, const QString& text) {
        if (text.trimmed().isEmpty()) return;
        texts.push_back({place, kind, text, false, {}});
    }
    static std::string Name(QObject* object, int index) {
        const QString name = object->objectName();
        if (!name.isEmpty()) return name.toStdString();
        return std::string(object->metaObject()->className()) + "#" + std::to_string(index);
    }
    void Button(TRGButton* button, const std::string& place) {
        TBitBtn* source = button->Source;
        if (source == nullptr) return;
        const QString caption = source->Caption();
        if (caption.isEmpty()) return;
        ShownText shown{place, "button", caption, button->CaptionTranslated(), {}};
        if (shown.translated) {
            shown.text = button->CaptionLines().join(u' ');
            const QFontMetrics metrics(CaptionFont(button->CaptionPointSize()));
            int widest = 0;
            for (const QString& line : button->CaptionLines())
                widest = std::max(widest, metrics.horizontalAdvance(line));
            const int tall = metrics.height() * int(button->CaptionLines().size());
            if (widest > button->width() - 4 || tall > button->height() - 3)
                shown.tooWide = std::to_string(widest) + " x " + std::to_string(tall) + " pixels on " +
                                std::to_string(button->width()) + " x " + std::to_string(button->height());
        } else if (caption.startsWith(u'=')) {
            // A picture shows its own English lettering unless the caption is translated.
            const QImage picture = button->Glyph().toImage();
            if (picture.height() < 32 || FindLetteringEnd(picture) <= 3) return;
            shown.text = caption.mid(1);
        }
        texts.push_back(shown);
    }
    void Walk(QWidget* widget, const std::string& place) {
        if (qobject_cast<TBitBtn*>(widget) != nullptr) return; // replaced, or hidden for good
        if (!widget->toolTip().isEmpty()) Add(place, "hint", widget->toolTip());
        if (auto* button = qobject_cast<TRGButton*>(widget)) {
            Button(button, place);
            return;
        }
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            if (!combo->isEditable())
                for (int i = 0; i < combo->count(); ++i)
                    Add(place, "combo row", combo->itemText(i));
            return;
        }
        if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
            qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QAbstractItemView*>(widget))
            return;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) Add(place, "caption", button->text());
        if (auto* group = qobject_cast<QGroupBox*>(widget)) Add(place, "group", group->title());
        if (auto* tabs = qobject_cast<QTabWidget*>(widget))
            for (int i = 0; i < tabs->count(); ++i)
                Add(place, "tab", tabs->tabText(i));
        if (auto* bar = qobject_cast<QTabBar*>(widget);
            bar != nullptr && qobject_cast<QTabWidget*>(bar->parent()) == nullptr)
            for (int i = 0; i < bar->count(); ++i)
                Add(place, "tab", bar->tabText(i));
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            Add(place, "label", label->text());
            if (!texts.empty() && texts.back().place == place)
                texts.back().pixels = QFontInfo(label->font()).pixelSize();
        }
        int index = 0;
        for (QObject* child : widget->children())
            if (auto* w = qobject_cast<QWidget*>(child); w != nullptr && !w->isWindow()) {
                // A page control's own sheet holder says nothing to a reader.
                const std::string name = Name(w, index++);
                Walk(w, name == "qt_tabwidget_stackedwidget" ? place : place + "/" + name);
            }
    }
};

class PageTexts : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        std::filesystem::create_directory_symlink(Shipped(), dir_ / "Data");
        RunHold = false;
    }
    void TearDown() override {
        Close();
        SelectCanTransport(StartSwitches());
        CAN::TransportSelection::Clear();
        ShellTest::TearDown();
    }
    static std::filesystem::path Shipped() {
        return std::filesystem::weakly_canonical(std::filesystem::path(TestPath("data")) / ".." / ".." /
                                                 "data");
    }

    // The program started and set up, its conditions accepted; every form walked.
    std::vector<ShownText> StartAndHarvest() {
        forms.Make(QStringList{"ordanix", "/X"});
        MainForm->show();
        MainForm->StartSystem();
        PCForm->StartupAcceptButton->OnClick(PCForm->StartupAcceptButton);
        // The pages' refreshes put their texts in place.
        for (int i = 0; i < 8; ++i)
            MainForm->TimerTimer(MainForm->Timer);
        Harvest harvest;
        const std::pair<const char*, QWidget*> pages[] = {{"GPSForm", GPSForm},
                                                          {"VehicleForm", VehicleForm},
                                                          {"VehicleSelectForm", VehicleSelectForm},
                                                          {"StatForm", StatForm},
                                                          {"CANForm", CANForm},
                                                          {"PCForm", PCForm},
                                                          {"EditNumberForm", EditNumberForm},
                                                          {"EditTextForm", EditTextForm},
                                                          {"PrintForm", PrintForm},
                                                          {"RadioForm", RadioForm},
                                                          {"PathForm", PathForm},
                                                          {"RunlineForm", RunlineForm},
                                                          {"SprayForm", SprayForm},
                                                          {"HeaderForm", HeaderForm},
                                                          {"HeaderLevelForm", HeaderLevelForm},
                                                          {"TankForm", TankForm},
                                                          {"MarkForm", MarkForm},
                                                          {"FieldSelectForm", FieldSelectForm},
                                                          {"JobForm", JobForm},
                                                          {"OperatorForm", OperatorForm},
                                                          {"GraphForm", GraphForm},
                                                          {"TerminalForm", TerminalForm},
                                                          {"MainForm", MainForm}};
        for (const auto& [name, form] : pages)
            harvest.Form(name, form);
        return harvest.texts;
    }
    void Close() {
        if (MainForm != nullptr) MainForm->close();
        forms.Release();
    }

    TerminalForms forms;
};

TEST_F(PageTexts, GermanLeavesNoPageTextInEnglishAndItsCaptionsFitTheirButtons) {
    // Both runs start on a terminal already set up: a new installation shows its quick set-up page, which
    // then sits in the main form, in the first run only.
    StartAndHarvest();
    Close();
    Unmake();
    Make();
    const std::vector<ShownText> english = StartAndHarvest();
    ASSERT_FALSE(english.empty());
    System().Language = UString("German");
    ASSERT_TRUE(System().SaveSettings(false));
    Close();
    Unmake();
    Make();

    const std::vector<ShownText> german = StartAndHarvest();
    // A few pages in German as an operator sees them, for a person to look at.
    const struct {
        const char* name;
        QWidget* form;
        const char* panel;
        const char* menu;
    } shots[] = {{"gnss", GPSForm, "SetupPanel", "SetupMenu"},
                 {"wheel", VehicleForm, "WheelPanel", "WheelMenu"},
                 {"vehicle", VehicleSelectForm, "VehiclePanel", "EditMenu"},
                 {"gnss-menu", GPSForm, "GPSGrid", "MenuPanel"},
                 {"keyboard", EditTextForm, "Panel", "MenuPanel"},
                 {"quick-setup", PCForm, "QuickSetupPanel", "QuickSetupMenu"},
                 {"system", PCForm, "Panel", "MenuPanel"},
                 {"operator-other", OperatorForm, "SetupOtherPanel", "SetupOtherMenu"},
                 {"radio", GPSForm, "RadioPanel", "RadioMenu"}};
    for (const auto& shot : shots) {
        auto* panel = shot.form->findChild<QWidget*>(shot.panel);
        auto* menu = shot.form->findChild<QWidget*>(shot.menu);
        if (panel == nullptr || menu == nullptr) continue;
        System().PushPage(panel, menu, 1);
        MainForm->grab().save(QString("german-%1.png").arg(shot.name));
        System().Back();
    }
    // The runs are paired by place, so that a control shown in one language only is reported by its place
    // rather than shifting every text after it; a place's rows of one kind (a combo box's) are told apart
    // by their number.
    const auto index = [](const std::vector<ShownText>& texts) {
        std::vector<std::pair<std::string, const ShownText*>> keyed;
        std::map<std::string, int> seen;
        for (const ShownText& shown : texts) {
            const std::string key = shown.place + " (" + shown.kind + ")";
            const int nth = seen[key]++;
            keyed.emplace_back(nth == 0 ? key : key + " #" + std::to_string(nth + 1), &shown);
        }
        return keyed;
    };
    const auto germanKeyed = index(german);
    const std::map<std::string, const ShownText*> englishAt = [&] {
        const auto keyed = index(english);
        return std::map<std::string, const ShownText*>(keyed.begin(), keyed.end());
    }();
    const std::map<std::string, const ShownText*> germanAt(germanKeyed.begin(), germanKeyed.end());
    std::ostringstream unpaired;
    for (const auto& [key, shown] : englishAt)
        if (germanAt.count(key) == 0)
            unpaired << "  " << key << " \"" << shown->text.toStdString() << "\" shown in English only\n";
    for (const auto& [key, shown] : germanAt)
        if (englishAt.count(key) == 0)
            unpaired << "  " << key << " \"" << shown->text.toStdString() << "\" shown in German only\n";
    EXPECT_TRUE(unpaired.str().empty()) << "the same pages in both languages:\n" << unpaired.str();
    const std::set<QString> known =
        LanguageWords("GERMAN", QString::fromStdString((Shipped() / "Language" / "Phrases.txt").string()));
    ASSERT_FALSE(known.empty()) << "the phrase table has a German column";

    std::ostringstream report;
    std::set<QString> rows;
    std::string lastPage;
    for (const auto& [key, shownAt] : germanKeyed) {
        const auto paired = englishAt.find(key);
        if (paired == englishAt.end()) continue;
        const ShownText& shown = *shownAt;
        const ShownText& inEnglish = *paired->second;
        QStringList missing;
        for (const QString& word : Words(shown.text))
            if (!KeptWord(word) && known.count(word.toLower()) == 0) missing << word;
        std::string small;
        if (TooSmall(shown.pixels, inEnglish.pixels))
            small = std::to_string(shown.pixels) + " pixels high (" + std::to_string(inEnglish.pixels) +
                    " in English)";
        if (missing.isEmpty() && shown.tooWide.empty() && small.empty()) continue;
        const std::string page = shown.place.substr(0, shown.place.find('/'));
        if (page != lastPage) report << page << ":\n";
        lastPage = page;
        QString englishText = inEnglish.text;
        if (shown.kind == "button" && englishText.startsWith(u'=')) englishText.remove(0, 1);
        report << "  " << shown.place.substr(page.size()) << " (" << shown.kind << ") \""
               << englishText.toStdString() << "\"";
        if (!missing.isEmpty()) {
            rows.insert(englishText);
            if (shown.text != englishText) report << " shown as \"" << shown.text.toStdString() << "\"";
            report << ": " << missing.join(", ").toStdString() << " left in English";
        }
        if (!shown.tooWide.empty())
            report << "; German caption \"" << shown.text.toStdString() << "\" too wide: " << shown.tooWide;
        if (!small.empty())
            report << "; German label \"" << shown.text.toStdString() << "\" shrunk to " << small;
        report << "\n";
    }
    // What the pages' code asked the translator for and the table lacks: whole texts, not their words.
    std::vector<QString> asked;
    for (const UString& text : LanguageForm->Missing()) {
        const QString q = ToQString(text);
        bool left = false;
        for (const QString& word : Words(q))
            left = left || (!KeptWord(word) && known.count(word.toLower()) == 0);
        if (left) asked.push_back(q);
    }
    bool askedHead = false;
    for (const QString& q : asked) {
        const bool part = std::any_of(asked.begin(), asked.end(), [&](const QString& other) {
            return other != q && other.contains(q) && Words(q).size() == 1;
        });
        if (part) continue;
        if (!askedHead) report << "Asked of the translator by the pages' code:\n";
        askedHead = true;
        report << "  \"" << q.toStdString() << "\"\n";
        rows.insert(q);
    }
    if (!rows.empty()) {
        report << "English texts that need a German row in Data/Language/Phrases.txt:\n";
        for (const QString& row : rows)
            report << "  " << row.toStdString() << "\n";
    }
    std::ofstream("untranslated-German.txt") << report.str();
    EXPECT_TRUE(report.str().empty()) << report.str();
}

} // namespace
