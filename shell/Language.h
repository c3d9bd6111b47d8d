#pragma once

// The phrase translator: every English text the program shows passes through it on its way to the screen.
// It is a form that is never shown. Its phrase table and the conditions of use in the other languages are
// the program's data files (Data/Language); the language is chosen once at start-up.
//
// The phrase table is UTF-8 text, one row a line, fields separated by tabs. Line 0 holds the column heads
// (ENGLISH, a note for translators, then ten languages); in the other lines field 0 is the English text,
// field 1 the note and fields 2 to 11 the translations. A line may stop after any field and a field may be
// empty: an empty or absent cell shows the English text.
//
// Texts are matched by their key: the ASCII letters (lower-cased) and digits of the text, in order, so that
// case, blanks and punctuation do not matter.
//
// Lookups may come from other threads through the shell services (the engine's status texts), so the table
// and the list of misses are guarded by one lock.

#include "TForm.h"
#include "UShellServices.h"
#include "UString.h"

#include <QFont>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QTextEdit;

// Where the fields of one table line lie: pair k describes field k + 1 (the note, then each language).
struct TranslatePhrase {
    static constexpr int Columns = 11;
    uint16_t Start[Columns] = {}; // index in the line of the field's first character; 0: no such field
    uint16_t Length[Columns] = {};
};

class TLanguageForm : public TForm, public UTranslator {
    Q_OBJECT
public:
    // A key holds at most this many letters and digits; a longer text's key is cut there.
    static constexpr int KeyLimit = 8192;

    // Reads the table and the conditions texts from folder (the program's Data/Language when empty).
    explicit TLanguageForm(const UString& folder = UString());
    ~TLanguageForm() override;

    // Chooses the language by its English name ("German", "Ukrainian"); empty: the system's language.
    // "English" leaves the table unparsed and every text as it is.
    void SelectLanguage(const UString& name);

    // The translation of a whole text, else word by word (the found flag then false).
    UString Translate(const UString& text, bool* found);
    UString Translate(const char* text, bool* found = nullptr) { return Translate(UString(text), found); }
    UString Translate(const UString& english) override { return Translate(english, nullptr); }
    UString TranslateText(const UString& text) override { return Translate(text, nullptr); }
    // The whole-text lookup: a miss is recorded and gives the text unchanged.
    UString LookupPhrase(const UString& text, bool* found = nullptr);
    static std::string MakeKey(const UString& text);

    // Translates the control and what it holds, by kind of control.
    void TranslateControl(QWidget* control);
    // Shrinks font by quarters until text fits width; true when the label must wrap instead.
    bool FitLabel(const UString& text, QFont& font, int width) const;

    bool IsEnglish() const;
    uint16_t SelectedColumn() const;
    // Every text a lookup did not find, each once, in the order met.
    std::vector<UString> Missing() const;

    // The conditions of use for the selected language; empty: the box keeps its English text.
    const QStringList& StartupText() const { return startupText_; }
    const QFont* StartupFont() const { return startupChinese_ ? &startupFont_ : nullptr; }
    // Puts them into the start-up page's box.
    void ApplyStartupText(QTextEdit* box) const;

    // Makes this the translator of the shell services until it is destroyed.
    void InstallAsShellTranslator();

    // The command line the start-up texts look at ("-ZEMBRA", "OSTRAK"); the program's own by default.
    UString CommandLine;

    // The English name of the system's language ("Chinese"), at most 85 characters.
    static UString SystemLanguageName();

private:
    void ParseTable();
    void ChooseStartupText(const UString& lowerName);
    UString LookupLocked(const UString& text, bool* found);
    void RecordMissing(const UString& text);
    void TranslateChildren(QWidget* control);

    mutable std::mutex lock_;
    QStringList table_; // the table's lines as read
    QStringList startupTexts_[6];
    uint16_t selectedColumn_ = 0;
    std::vector<std::string> keys_;                       // one per table line
    std::vector<TranslatePhrase> phrases_;                // one per table line
    std::unordered_map<std::string, uint32_t> firstLine_; // key -> first line that has it (from line 1)
    std::vector<UString> missing_;
    std::unordered_set<std::u16string> missingSeen_;
    QStringList startupText_;
    QFont startupFont_;
    bool startupChinese_ = false;
    bool installed_ = false;
};

extern TLanguageForm* LanguageForm;
