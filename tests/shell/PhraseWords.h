#pragma once

// Which words of a text a translation leaves in English: numbers, format markers ("%s", "%.1f", "\n"),
// the units and names of kKeptWords, words written wholly in capitals (GPS, RTK, PTO) and single letters
// stay as they are in every language; any other word must be one of the language's column of the phrase
// table.

#include <QFile>
#include <QString>
#include <QStringList>

#include <set>
#include <vector>

// Units, names and words that stay as they are in every language.
inline const char* const kKeptWords[] = {
    "m",       "cm",        "mm",         "km",         "ha",         "ac",       "ft",       "in",
    "mi",      "yd",        "kg",         "lb",         "l",          "gal",      "mph",      "kph",
    "kmh",     "h",         "min",        "s",          "ms",         "sec",      "Hz",       "kHz",
    "MHz",     "V",         "mA",         "kPa",        "psi",        "bar",      "rpm",      "deg",
    "dB",      "bps",       "baud",       "Ordanix",    "Korvex",     "Zembra",   "Ostrak",   "NTRIP",
    "Glonass", "GLONASS",   "Galileo",    "Beidou",     "BeiDou",     "OmniSTAR", "Omnistar", "Trimble",
    "Novatel", "NovAtel",   "Hemisphere", "Topcon",     "Septentrio", "u-blox",   "ublox",    "Windows",
    "Linux",   "Bluetooth", "WiFi",       "Wi",         "Fi",         "ISOBUS",   "Isobus",   "Peak",
    "PCAN",    "Kvaser",    "IXXAT",      "SocketCAN",  "xFill",      "RTCM",     "CMR",      "Hi",
    "Lo",      "OK",        "Brevolan",   "Quintorelo", "PacCrest",   "TrimTalk", "Leica",    "Mojo"};

// The words of a text: runs of letters; the characters after a backslash ("\n") and format markers
// ("%s", "%.2f", "%d") are no words.
inline std::vector<QString> Words(const QString& text) {
    std::vector<QString> words;
    QString word;
    auto end = [&] {
        if (!word.isEmpty()) words.push_back(word);
        word.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            end();
            ++i;
        } else if (c == u'%') {
            end();
            while (i + 1 < text.size() && !text[i + 1].isLetter())
                ++i;
            ++i; // the conversion letter
        } else if (c.isLetter()) {
            word += c;
        } else {
            end();
        }
    }
    end();
    return words;
}

// Whether a word is left as it is by the rule above.
inline bool KeptWord(const QString& word) {
    static const std::set<QString> kept = [] {
        std::set<QString> set;
        for (const char* w : kKeptWords)
            set.insert(QString(w).toLower());
        return set;
    }();
    if (word.size() < 2) return true;
    if (word == word.toUpper()) return true;
    return kept.count(word.toLower()) > 0;
}

// Every word of a language's column of the phrase table (its header names the columns).
inline std::set<QString> LanguageWords(const QString& language, const QString& table) {
    QFile file(table);
    std::set<QString> words;
    if (!file.open(QIODevice::ReadOnly)) return words;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    const QStringList heads = lines.isEmpty() ? QStringList() : lines.front().split(u'\t');
    const qsizetype german = heads.indexOf(language);
    for (qsizetype i = 1; i < lines.size() && german > 0; ++i) {
        const QStringList fields = lines[i].split(u'\t');
        if (german < fields.size())
            for (const QString& word : Words(fields[german]))
                words.insert(word.toLower());
    }
    return words;
}

// Whether a text shows a word that is neither kept nor one of the language's words.
inline bool LeftInEnglish(const QString& text, const std::set<QString>& languageWords) {
    for (const QString& word : Words(text))
        if (!KeptWord(word) && languageWords.count(word.toLower()) == 0) return true;
    return false;
}
