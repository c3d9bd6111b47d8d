// The adapter for a page's list box, combo box or tree view, and the text conversion the adapters share.
#pragma once

#include "UGUIObject.h"

#include <QString>

#include <memory>

class QWidget;

// By the control's exact class: a QTreeWidget gets a UGUI_TreeView, a QComboBox a UGUI_ComboBox, a
// QListWidget a UGUI_ListBox, each emptying the control; any other class, one derived from these
// included, or none gets none. The caller deletes the adapter before the control.
std::unique_ptr<UGUIBaseObject> CreateGUIAdapter(QWidget* control, UGUIImageSource* images = nullptr);

inline QString UGUI_ToQString(const UString& text) {
    return QString::fromUtf16(text.WideText(), text.Length());
}

inline UString UGUI_FromQString(const QString& text) {
    return UString(UWideString(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
}
