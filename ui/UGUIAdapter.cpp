/*
 * Chooses an adapter by the control's exact class, gives it the image source and passes ownership
 * to the caller; no control or an unlisted class yields null.
 */
#include "UGUIAdapter.h"

#include "UGUI_ComboBox.h"
#include "UGUI_ListBox.h"
#include "UGUI_TreeView.h"

#include <QComboBox>
#include <QListWidget>
#include <QTreeWidget>

#include <typeinfo>

std::unique_ptr<UGUIBaseObject> CreateGUIAdapter(QWidget* control, UGUIImageSource* images) {
    if (!control) return nullptr;
    // A derived class (a tick-box list, a font box) is another control with rules of its own.
    const std::type_info& kind = typeid(*control);
    // typeid of the dereferenced pointer is the run-time class, so a match proves the static_cast
    // correct and a subclass ends in null.
    std::unique_ptr<UGUIBaseObject> adapter;
    if (kind == typeid(QTreeWidget))
        adapter = std::make_unique<UGUI_TreeView>(static_cast<QTreeWidget*>(control));
    else if (kind == typeid(QComboBox))
        adapter = std::make_unique<UGUI_ComboBox>(static_cast<QComboBox*>(control));
    else if (kind == typeid(QListWidget))
        adapter = std::make_unique<UGUI_ListBox>(static_cast<QListWidget*>(control));
    else
        return nullptr;
    adapter->SetImageSource(images);
    return adapter;
}
