/*
 * Edits the text of an on-screen keypad, with a caret and an optional selection. Most keys find
 * their position with At and finish with Place, which limits the caret to the text and drops the
 * selection. RemoveAt and NormaliseSign instead shift caret and selection by hand, so that both
 * stay on the same characters. The number keys also hold the text to one decimal point and move a
 * minus to the front.
 */
#include "KeypadEdit.h"

#include <algorithm>

// With a selection its start is the position, not the caret.
int KeypadEdit::At() const { return std::clamp(HasSelection() ? Start : Cursor, 0, int(Text.size())); }

void KeypadEdit::Place(int pos) {
    Cursor = std::clamp(pos, 0, int(Text.size()));
    Start = Cursor;
    Length = 0;
}

void KeypadEdit::DeleteSelection() {
    if (!HasSelection()) return;
    const int start = std::clamp(Start, 0, int(Text.size()));
    Text.remove(start, Length);
    Place(start);
}

// Does not replace a selection: the text goes in before it. Callers that want it replaced delete
// it first, as NumberKey does.
void KeypadEdit::Insert(const QString& text) {
    const int at = At();
    Text.insert(at, text);
    Place(at + int(text.size()));
}

void KeypadEdit::RemoveAt(int index) {
    if (index < 0 || index >= Text.size()) return;
    Text.remove(index, 1);
    // A caret exactly at the index stays, since the removed character was behind it.
    if (Cursor > index) --Cursor;
    if (HasSelection()) {
        if (index < Start)
            --Start;
        else if (index < Start + Length)
            --Length;
    }
}

void KeypadEdit::NumberKey(QChar key) {
    DeleteSelection();
    Insert(QString(key));
    NormaliseSign();
}

void KeypadEdit::PointKey() {
    const int point = int(Text.indexOf(QLatin1Char('.')));
    // The old point goes first, so the new one wins: "12.5" with the caret after the 1 becomes
    // "1.25".
    if (point >= 0) RemoveAt(point);
    NumberKey(QLatin1Char('.'));
}

// An existing minus can be removed even where a sign is not allowed. The caret moves with the
// digits, and a selection is dropped in each case.
void KeypadEdit::SignKey(bool signAllowed) {
    const int at = At();
    if (Text.startsWith(QLatin1Char('-'))) {
        Text.remove(0, 1);
        Place(std::max(0, at - 1));
    } else if (signAllowed) {
        Text.prepend(QLatin1Char('-'));
        Place(at + 1);
    } else {
        Place(at);
    }
    NormaliseSign();
}

// Moves a minus typed inside the number to the front: "12-" becomes "-12" with the caret still at
// the end.
void KeypadEdit::NormaliseSign() {
    const int minus = int(Text.indexOf(QLatin1Char('-')));
    if (minus <= 0) return;
    Text.remove(minus, 1);
    Text.prepend(QLatin1Char('-'));
    // Characters before the old place moved one to the right; the caret behind it stays.
    if (Cursor <= minus) ++Cursor;
    if (HasSelection() && Start <= minus) {
        if (Start + Length > minus)
            ++Length;
        else
            ++Start;
    }
}

void KeypadEdit::NumberLeft() {
    const int at = At();
    if (at >= 1) {
        Place(at - 1);
        return;
    }
    // At the left edge the key adds a leading zero instead: "5" becomes "05" with the caret
    // between the two.
    Text.prepend(QLatin1Char('0'));
    Place(1);
}

// Starts from the end of a selection. At the end of the text it appends the caller's padding
// character, so the key lengthens the text.
void KeypadEdit::Right(QChar padding) {
    const int end = HasSelection() ? Start + Length : Cursor;
    if (end < Text.size()) {
        Place(end + 1);
        return;
    }
    Text.append(padding);
    Place(int(Text.size()));
}

void KeypadEdit::NumberDelete() {
    if (HasSelection()) {
        DeleteSelection();
        return;
    }
    const int at = At();
    if (at > 0) {
        Text.remove(at - 1, 1);
        // At the left edge the first character is deleted instead, whereas TextDelete does nothing
        // there.
        Place(at - 1);
    } else if (!Text.isEmpty()) {
        Text.remove(0, 1);
        Place(0);
    }
}

void KeypadEdit::TextDelete() {
    if (HasSelection()) {
        DeleteSelection();
        return;
    }
    const int at = At();
    if (at == 0) return;
    Text.remove(at - 1, 1);
    Place(at - 1);
}

void KeypadEdit::TextLeft() { Place(std::max(0, At() - 1)); }

namespace {

QChar FirstLetter(bool capsLock) { return capsLock ? QLatin1Char('A') : QLatin1Char('a'); }

// The spinner's step from one character; a null character for one it does not know.
QChar SpunUp(QChar c, bool capsLock) {
    // The upward cycle runs digits, point, underscore, space, letters of one case, then 0 again.
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '8') return QChar(u + 1);
    if (u == '9') return QLatin1Char('.');
    if (u == '.') return QLatin1Char('_');
    if (u == '_') return QLatin1Char(' ');
    if (u == ' ') return FirstLetter(capsLock);
    if ((u >= 'A' && u <= 'Y') || (u >= 'a' && u <= 'y')) return QChar(u + 1);
    if (u == 'Z' || u == 'z') return QLatin1Char('0');
    return QChar();
}

QChar SpunDown(QChar c, bool capsLock) {
    const char16_t u = c.unicode();
    if (u >= '1' && u <= '9') return QChar(u - 1);
    if (u == '0') return capsLock ? QLatin1Char('Z') : QLatin1Char('z');
    // Going down, small letters run on into the capitals before the space, so this is not the
    // exact reverse of SpunUp.
    if (u == 'a') return QLatin1Char('Z');
    if (u == 'A') return QLatin1Char(' ');
    if (u == ' ') return QLatin1Char('_');
    if ((u >= 'B' && u <= 'Z') || (u >= 'b' && u <= 'z')) return QChar(u - 1);
    if (u == '_') return QLatin1Char('.');
    if (u == '.') return QLatin1Char('9');
    return QChar();
}

// Changes the character before the caret. At the left edge, or after a character the step does not
// know, such as "-", it inserts a first letter instead.
void Spin(KeypadEdit& edit, bool capsLock, QChar (*step)(QChar, bool)) {
    const int at = edit.At();
    edit.Place(at);
    if (at == 0) {
        edit.Insert(QString(FirstLetter(capsLock)));
        return;
    }
    const QChar next = step(edit.Text.at(at - 1), capsLock);
    if (next.isNull()) {
        edit.Insert(QString(FirstLetter(capsLock)));
        return;
    }
    // The caret stays behind the character, so repeated presses keep spinning the same one.
    edit.Text[at - 1] = next;
}

} // namespace

void KeypadEdit::SpinUp(bool capsLock) { Spin(*this, capsLock, &SpunUp); }

void KeypadEdit::SpinDown(bool capsLock) { Spin(*this, capsLock, &SpunDown); }

QChar TypedCharacter(const QString& caption, bool shiftOn, bool capsLock) {
    if (caption.isEmpty()) return QChar();
    const QChar c = caption.at(0);
    // Shift and caps lock cancel each other: "A" gives "a" with both or neither on, and "A" with
    // just one. Captions that do not begin with a capital A to Z are unaffected.
    if (c.unicode() >= 'A' && c.unicode() <= 'Z' && shiftOn == capsLock) return c.toLower();
    return c;
}
