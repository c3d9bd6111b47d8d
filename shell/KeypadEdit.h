#pragma once

// What the keys of the two keypads do to the text box's text, caret and selection, apart from the form.
// A selection runs from Start for Length characters; without one the caret is Cursor.

#include <QString>

struct KeypadEdit {
    QString Text;
    int Cursor = 0;
    int Start = 0;
    int Length = 0;

    bool HasSelection() const { return Length > 0; }
    // Where an edit happens: the selection's start, else the caret; in the text.
    int At() const;
    // Drops the selection; the caret stays at pos.
    void Place(int pos);
    // Deletes the selection; the caret goes to its start.
    void DeleteSelection();
    // Inserts at the caret (at a selection's start, which stays) and steps behind it.
    void Insert(const QString& text);
    // Removes one character, moving the caret and the selection with the text after it.
    void RemoveAt(int index);

    // Numeric keypad.
    // A digit or a point typed.
    void NumberKey(QChar key);
    // The point key: an existing point goes first, so the value holds one, where it was typed last.
    void PointKey();
    // With signAllowed a positive value becomes negative; a negative one always becomes positive.
    void SignKey(bool signAllowed);
    // The first "-" anywhere goes to the front.
    void NormaliseSign();
    // Left at the start pads a "0" in front; right at the end appends padding.
    void NumberLeft();
    void Right(QChar padding);
    // A selection, else the character before the caret; at the start the first character.
    void NumberDelete();

    // Text keyboard.
    void TextDelete();
    void TextLeft();
    // The character spinner on the character before the caret.
    void SpinUp(bool capsLock);
    void SpinDown(bool capsLock);
};

// Whether a range's lower limit lets a value have a sign: it reaches below zero, or there is no range.
inline bool SignAllowed(double upper, double lower) { return lower < 0 || (upper == 0 && lower == 0); }

// The character a key of the text keyboard types: the caption's first character (so "&&" types one "&"),
// a letter in lower case unless exactly one of shift and caps lock is on.
QChar TypedCharacter(const QString& caption, bool shiftOn, bool capsLock);
