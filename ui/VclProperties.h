#pragma once

// The two design-time properties every control of the forms carries, as dynamic properties: "hint" (a
// text; for buttons the digit of the function key that presses them) and "tag" (a number; for edit boxes
// the kind of keypad that edits them).

#include <QObject>
#include <QString>
#include <QVariant>

inline QString Hint(const QObject* control) { return control->property("hint").toString(); }
inline void SetHint(QObject* control, const QString& hint) { control->setProperty("hint", hint); }
inline int Tag(const QObject* control) { return control->property("tag").toInt(); }
inline void SetTag(QObject* control, int tag) { control->setProperty("tag", tag); }
