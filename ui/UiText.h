#pragma once

// The system's strings to and from Qt's.

#include "UGUIAdapter.h"

inline QString ToQString(const UString& text) { return UGUI_ToQString(text); }
inline UString ToUString(const QString& text) { return UGUI_FromQString(text); }
