#include "Language.h"

#include "TBitBtn.h"
#include "UPlatform.h"
#include "UiText.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

#include <algorithm>
#include <cstdlib>

TLanguageForm* LanguageForm = nullptr;

namespace {

// The conditions-of-use files, in the order of startupTexts_.
const char* const startupFiles[6] = {"Startup_Russian.txt",        "Startup_Ukrainian.txt",
                                     "Startup_Bulgarian.txt",      "Startup_Chinese.txt",
                                     "Startup_Chinese_ZEMBRA.txt", "Startup_Chinese_OSTRAK.txt"};
enum { Russian, Ukrainian, Bulgarian, Chinese, ChineseZembra, ChineseOstrak };

// The lines of a UTF-8 text file, line ends (LF or CR LF) removed; none when it cannot be read.
QStringList ReadLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r')) line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast(); // the final line end
    return lines;
}

bool IsDelimiter(char16_t c) {
    static const std::u16string delimiters = u":()[]\\| +-=*&%$#@^~;<>,.";
    return delimiters.find(c) != std::u16string::npos;
}

// Font sizes the way the forms were designed: points at 96 pixels an inch, heights in pixels.
int PixelsOfPoints(int points) {
    return (points * 96 + 36) / 72;
}
int PointsOfPixels(int pixels) {
    return (pixels * 72 + 48) / 96;
}

// Whether a layout of the widget's parent (or one nested in it) places the widget.
bool LayoutHolds(QLayout* layout, QWidget* widget) {
    if (layout == nullptr) return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget || LayoutHolds(item->layout(), widget)) return true;
    }
    return false;
}
bool InLayout(QWidget* widget) {
    QWidget* parent = widget->parentWidget();
    return parent != nullptr && LayoutHolds(parent->layout(), widget);
}

// Widens a placed label to its text where its parent has room and no other control lies in the way:
// rightwards, or leftwards for a right-aligned label.
void GrowLabel(QLabel* label, const QString& text) {
    QWidget* parent = label->parentWidget();
    if (parent == nullptr) return;
    const int needed = QFontMetrics(label->font()).horizontalAdvance(text) + 2 * label->margin() +
                       2 * label->frameWidth() + 2;
    const QRect place = label->geometry();
    if (needed <= place.width() || needed > label->maximumWidth()) return;
    const int extra = needed - place.width();
    const bool right = (label->alignment() & Qt::AlignRight) != 0;
    const QRect grown = right ? place.adjusted(-extra, 0, 0, 0) : place.adjusted(0, 0, extra, 0);
    const QRect added = right ? QRect(grown.left(), place.top(), extra, place.height())
                              : QRect(place.right() + 1, place.top(), extra, place.height());
    if (!parent->rect().contains(grown)) return;
    for (QObject* child : parent->children()) {
        auto* other = qobject_cast<QWidget*>(child);
        if (other == nullptr || other == label || other->isWindow()) continue;
        if (other->geometry().intersects(added)) return;
    }
    label->setGeometry(grown);
}

} // namespace

TLanguageForm::TLanguageForm(const UString& folder) : TForm("LanguageForm", "Language") {
    const QString base =
        folder.IsEmpty() ? ToQString(ProgramDirectory()) + "/Data/Language" : ToQString(folder);
    table_ = ReadLines(base + "/Phrases.txt");
    for (int i = 0; i < 6; ++i)
        startupTexts_[i] = ReadLines(base + "/" + startupFiles[i]);
    CommandLine = ToUString(QCoreApplication::arguments().join(u' '));
    startupFont_ = QFont("Noto Sans CJK SC");
    startupFont_.setPixelSize(13);
}

TLanguageForm::~TLanguageForm() {
    if (installed_) UShellServices::SetTranslator(nullptr);
}

void TLanguageForm::InstallAsShellTranslator() {
    UShellServices::SetTranslator(this);
    installed_ = true;
}

UString TLanguageForm::SystemLanguageName() {
    UString name = ToUString(QLocale::languageToString(QLocale::system().language()));
    return name.Left(85);
}

void TLanguageForm::SelectLanguage(const UString& setting) {
    std::lock_guard<std::mutex> hold(lock_);
    selectedColumn_ = 0;
    startupText_.clear();
    startupChinese_ = false;
    UString name = setting;
    if (name.IsEmpty())
        name = SystemLanguageName();
    else if (name.LowerCase().Equals("english"))
        return;

    ParseTable();
    const QString lower = ToQString(name.LowerCase());
    const QStringList heads = table_.isEmpty() ? QStringList() : table_.front().split(u'\t');
    if (!lower.isEmpty()) {
        for (int k = 0; k + 1 < heads.size() && k < TranslatePhrase::Columns && selectedColumn_ == 0; ++k)
            if (heads[k + 1].toLower() == lower) selectedColumn_ = uint16_t(k + 1);
        // A name that only begins like a head still selects it ("Ukrainian": UKRAINE).
        const QString two = lower.left(2);
        for (int k = 0; k + 1 < heads.size() && k < TranslatePhrase::Columns && selectedColumn_ == 0; ++k)
            if (heads[k + 1].toLower().left(2) == two) selectedColumn_ = uint16_t(k + 1);
    }
    ChooseStartupText(name.LowerCase());
}

void TLanguageForm::ParseTable() {
    keys_.assign(size_t(table_.size()), std::string());
    phrases_.assign(size_t(table_.size()), TranslatePhrase());
    firstLine_.clear();
    for (int line = 0; line < table_.size(); ++line) {
        const QString& text = table_[line];
        qsizetype tab = text.indexOf(u'\t');
        const qsizetype englishEnd = tab < 0 ? text.size() : tab;
        keys_[size_t(line)] = MakeKey(ToUString(text.left(std::min<qsizetype>(englishEnd, KeyLimit))));
        TranslatePhrase& phrase = phrases_[size_t(line)];
        // A field the 16-bit positions cannot describe counts as absent.
        for (int k = 0; k < TranslatePhrase::Columns && tab >= 0 && tab + 1 <= 0xFFFF; ++k) {
            const qsizetype start = tab + 1;
            tab = text.indexOf(u'\t', start);
            const qsizetype end = tab < 0 ? text.size() : tab;
            if (end - start > 0xFFFF) break;
            phrase.Start[k] = uint16_t(start);
            phrase.Length[k] = uint16_t(end - start);
        }
        // Line 0 holds the heads. A row without a key (an empty English text) would answer every
        // text made only of punctuation; such rows answer nothing.
        if (line > 0 && !keys_[size_t(line)].empty()) firstLine_.emplace(keys_[size_t(line)], uint32_t(line));
    }
}

void TLanguageForm::ChooseStartupText(const UString& lowerName) {
    const QString two = ToQString(lowerName).left(2);
    int kind = -1;
    if (two == "ru")
        kind = Russian;
    else if (two == "uk")
        kind = Ukrainian;
    else if (two == "bu")
        kind = Bulgarian;
    else if (two == "ch") {
        const QString command = ToQString(CommandLine).toUpper();
        kind = command.contains("-ZEMBRA")  ? ChineseZembra
               : command.contains("OSTRAK") ? ChineseOstrak
                                            : Chinese;
    }
    // A conditions text that was not shipped leaves the English one in place rather than an empty box.
    if (kind < 0 || startupTexts_[kind].isEmpty()) return;
    startupText_ = startupTexts_[kind];
    startupChinese_ = kind >= Chinese;
}

void TLanguageForm::ApplyStartupText(QTextEdit* box) const {
    std::lock_guard<std::mutex> hold(lock_);
    if (box == nullptr || startupText_.isEmpty()) return;
    if (startupChinese_) box->setFont(startupFont_);
    box->setPlainText(startupText_.join(u'\n'));
}

bool TLanguageForm::IsEnglish() const {
    return SelectedColumn() == 0;
}

uint16_t TLanguageForm::SelectedColumn() const {
    std::lock_guard<std::mutex> hold(lock_);
    return selectedColumn_;
}

std::vector<UString> TLanguageForm::Missing() const {
    std::lock_guard<std::mutex> hold(lock_);
    return missing_;
}

std::string TLanguageForm::MakeKey(const UString& text) {
    std::string key;
    for (char16_t c : text.Wide()) {
        if (int(key.size()) >= KeyLimit) break; // cut rather than fail a paint or a refresh
        if (c >= u'A' && c <= u'Z')
            key += char(c - u'A' + 'a');
        else if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            key += char(c);
    }
    return key;
}

void TLanguageForm::RecordMissing(const UString& text) {
    if (missingSeen_.insert(text.Wide()).second) missing_.push_back(text);
}

UString TLanguageForm::LookupPhrase(const UString& text, bool* found) {
    std::lock_guard<std::mutex> hold(lock_);
    return LookupLocked(text, found);
}

UString TLanguageForm::LookupLocked(const UString& text, bool* found) {
    if (found != nullptr) *found = false;
    if (selectedColumn_ == 0) return text;
    const char16_t first = text.CharAt(0);
    if (first >= u'0' && first <= u'9') return text;
    const auto line = firstLine_.find(MakeKey(text));
    if (line != firstLine_.end()) {
        const TranslatePhrase& phrase = phrases_[line->second];
        const int k = selectedColumn_ - 1;
        if (phrase.Start[k] != 0 && phrase.Length[k] != 0) {
            if (found != nullptr) *found = true;
            return ToUString(table_[int(line->second)].mid(phrase.Start[k], phrase.Length[k]));
        }
    }
    RecordMissing(text);
    return text;
}

UString TLanguageForm::Translate(const UString& text, bool* found) {
    std::lock_guard<std::mutex> hold(lock_);
    if (found != nullptr) *found = false;
    if (selectedColumn_ == 0) return text;
    bool whole = false;
    UString result = LookupLocked(text, &whole);
    if (whole) {
        if (found != nullptr) *found = true;
        return result;
    }
    // Word by word; the delimiters, and the character after a backslash ("\n"), stay as they are.
    const std::u16string& in = text.Wide();
    std::u16string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        if (IsDelimiter(in[i])) {
            out += in[i];
            if (in[i] == u'\\' && i + 1 < in.size()) out += in[++i];
            ++i;
            continue;
        }
        size_t end = i;
        while (end < in.size() && !IsDelimiter(in[end]))
            ++end;
        out += LookupLocked(UString(in.substr(i, end - i)), nullptr).Wide();
        i = end;
    }
    return UString(std::move(out));
}

bool TLanguageForm::FitLabel(const UString& text, QFont& font, int width) const {
    // Sizes are handled in pixels, so the measure does not depend on the screen's resolution.
    int pixels = font.pixelSize() > 0 ? font.pixelSize() : PixelsOfPoints(int(font.pointSizeF() + 0.5));
    int points = PointsOfPixels(pixels);
    const int half = pixels / 2;
    const QString line = ToQString(text);
    QFont canvas = font;
    canvas.setPixelSize(std::max(pixels, 1));
    bool wrap = false;
    bool shrunk = false;
    for (int pass = 0; pass < 5; ++pass) {
        if (width >= QFontMetrics(canvas).horizontalAdvance(line)) break;
        shrunk = true;
        points = points * 3 / 4;
        pixels = PixelsOfPoints(points);
        canvas.setPixelSize(std::max(pixels, 1));
        if (pixels <= half) {
            wrap = true;
            break;
        }
    }
    if (shrunk) font.setPixelSize(std::max(pixels, 1));
    return wrap;
}

void TLanguageForm::TranslateChildren(QWidget* control) {
    for (QObject* child : control->children())
        if (auto* widget = qobject_cast<QWidget*>(child)) TranslateControl(widget);
}

void TLanguageForm::TranslateControl(QWidget* control) {
    if (control == nullptr) return;
    auto tr = [this](const QString& text, bool* found = nullptr) {
        return ToQString(Translate(ToUString(text), found));
    };
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        const QString text = combo->currentText();
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemText(i, tr(combo->itemText(i)));
        if (combo->isEditable()) combo->setEditText(tr(text));
        return;
    }
    if (auto* check = qobject_cast<QCheckBox*>(control)) {
        check->setText(tr(check->text()));
        return;
    }
    // Bitmap buttons translate their own captions once replaced by the owner-drawn ones; the pages'
    // plain push buttons (keyboard and test toggles) are never replaced.
    if (auto* push = qobject_cast<QPushButton*>(control);
        push != nullptr && qobject_cast<TBitBtn*>(control) == nullptr) {
        push->setText(tr(push->text()));
        return;
    }
    if (qobject_cast<QAbstractButton*>(control) != nullptr) return;
    if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(tr(group->title()));
        TranslateChildren(group);
        return;
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(control)) {
        // A page control holds tab sheets: each sheet's caption, then what it holds.
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setTabText(i, tr(tabs->tabText(i)));
            TranslateChildren(tabs->widget(i));
        }
        return;
    }
    if (auto* bar = qobject_cast<QTabBar*>(control)) {
        for (int i = 0; i < bar->count(); ++i)
            bar->setTabText(i, tr(bar->tabText(i)));
        TranslateChildren(bar);
        return;
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
        bool found = false;
        const QString text = tr(label->text(), &found);
        label->setText(text);
        // A layout gives a label the room its text asks for; a placed label first grows into free room
        // beside it, and only then shrinks its font.
        if (found && !label->wordWrap() && !InLayout(label)) {
            GrowLabel(label, text);
            QFont font = label->font();
            const bool wrap = FitLabel(ToUString(text), font, label->width());
            label->setFont(font);
            label->setWordWrap(wrap);
        }
        // A picture label may carry its own caption labels.
        TranslateChildren(label);
        return;
    }
    TranslateChildren(control);
}
