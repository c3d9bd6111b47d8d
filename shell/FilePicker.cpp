/*
 * Walks the user from a list of places through folders to a file and passes the chosen path to a
 * callback. Open and Save store the mode, the extensions and the callback, then share Show, which
 * fills the list and pushes the panel as a page. One list serves both levels: each row carries its
 * kind and path as item data, and ListClick acts on these, whether called by a tap or by Accept.
 * Opening a file goes from Accept straight to Finish, while saving passes through AskName and
 * NameEntered first.
 */
#include "FilePicker.h"

#include "Edittext.h"
#include "FileSystem.h"
#include "PageForm.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UDirectory.h"
#include "UFile.h"
#include "UiText.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 56;
// Item data of a row: its Kind as an int and its path. The Up row has an empty path, because its
// target is worked out from folder_.
constexpr int kRole = Qt::UserRole;
constexpr int kPathRole = Qt::UserRole + 1;

QString Tr(const char* english) {
    return ToQString(SystemManager::Translate(UString(english)));
}

} // namespace

FilePicker::FilePicker(QWidget* form) : QObject(form), form_(form) {
    Panel = new QFrame(form);
    Panel->setObjectName("FilePickerPanel");
    Panel->hide();
    auto* layout = new QVBoxLayout(Panel);
    layout->setContentsMargins(10, 6, 10, 6);
    CaptionLabel = new QLabel(Panel);
    CaptionLabel->setObjectName("FilePickerCaption");
    CaptionLabel->setFont(PageFont(16, true));
    layout->addWidget(CaptionLabel);
    FolderLabel = new QLabel(Panel);
    FolderLabel->setObjectName("FilePickerFolder");
    FolderLabel->setFont(PageFont(11));
    layout->addWidget(FolderLabel);
    List = new QListWidget(Panel);
    List->setObjectName("FilePickerList");
    List->setFont(PageFont(16));
    List->setIconSize(QSize(32, 32));
    List->setUniformItemSizes(true);
    // Scrolling per item makes the scroll bar count in rows, so the page steps of the up and down
    // buttons move by whole rows.
    List->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(List, 1);
    connect(List, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { ListClick(item); });

    Menu = MakeBottomBar(form, "FilePickerMenu");
    BackButton = new TBitBtn(Menu, "FilePickerBackButton", "=MenuBack", "1", 2, 4);
    BackButton->OnClick = [this](QObject* sender) { BackButtonClick(sender); };
    UpButton = new TBitBtn(Menu, "FilePickerUpButton", "=ScrollUp", "2", 82, 4);
    UpButton->OnClick = [this](QObject* sender) { UpButtonClick(sender); };
    DownButton = new TBitBtn(Menu, "FilePickerDownButton", "=ScrollDown", "3", 162, 4);
    DownButton->OnClick = [this](QObject* sender) { DownButtonClick(sender); };
    AcceptButton = new TBitBtn(Menu, "FilePickerAcceptButton", "=Accept", "5", 322, 4);
    AcceptButton->OnClick = [this](QObject* sender) { AcceptButtonClick(sender); };
}

// Built anew for each showing of the places, so a stick plugged in meanwhile appears the next
// time. The label uses the last part of the path: "/media/stick" gives "stick" after the
// translated "USB: ".
std::vector<FilePicker::Place> FilePicker::Places() {
    std::vector<Place> places;
    for (const std::string& folder : platform::RemovableMedia()) {
        const QString path = QString::fromStdString(folder);
        places.push_back({Tr("USB") + ": " + QFileInfo(path).fileName(), path});
    }
    const QString data =
        QDir::cleanPath(QString::fromStdString(UFile::NativePath(System().DataFolderPath())));
    if (!data.isEmpty()) places.push_back({Tr("Data Folder"), data});
    return places;
}

void FilePicker::Open(const UString& caption, const QStringList& extensions, Answer answer) {
    saving_ = false;
    extensions_ = extensions;
    answer_ = std::move(answer);
    Show(caption);
}

void FilePicker::Save(const UString& caption, const QString& extension, const UString& defaultName,
                      Answer answer) {
    saving_ = true;
    extensions_ = QStringList{extension};
    defaultName_ = ToQString(defaultName);
    answer_ = std::move(answer);
    Show(caption);
}

void FilePicker::Show(const UString& caption) {
    if (!replaced_) {
        // Made after the pages' set-up: its buttons are replaced here, once.
        System().ReplaceButtons(Menu);
        replaced_ = true;
    }
    caption_ = ToQString(caption);
    CaptionLabel->setText(caption_);
    // Each opening starts at the places, not in the folder used last, since ShowPlaces clears
    // folder_ and root_.
    ShowPlaces();
    System().PushPage(Panel, Menu, 0);
}

void FilePicker::AddRow(const QString& text, Kind kind, const QString& path) {
    // Giving the list as parent appends the row and makes the list its owner; List->clear()
    // deletes it.
    auto* item = new QListWidgetItem(text, List);
    item->setData(kRole, int(kind));
    item->setData(kPathRole, path);
    item->setSizeHint(QSize(0, kRowHeight));
    QStyle* style = List->style();
    switch (kind) {
    case PlaceRow:
        item->setIcon(style->standardIcon(QStyle::SP_DriveHDIcon));
        break;
    case UpRow:
        item->setIcon(style->standardIcon(QStyle::SP_FileDialogToParent));
        break;
    case FolderRow:
        item->setIcon(style->standardIcon(QStyle::SP_DirIcon));
        break;
    case FileRow:
        item->setIcon(style->standardIcon(QStyle::SP_FileIcon));
        break;
    }
}

void FilePicker::ShowPlaces() {
    folder_.clear();
    root_.clear();
    List->clear();
    FolderLabel->setText(Tr("Choose a place"));
    for (const Place& place : Places())
        AddRow(place.Name, PlaceRow, place.Folder);
}

// Only the part after the last dot counts: "a.tar.gz" is matched as "gz". With no extensions at
// all, no file matches.
bool FilePicker::Matches(const QString& name) const {
    const QString suffix = QFileInfo(name).suffix();
    for (const QString& extension : extensions_)
        if (suffix.compare(extension, Qt::CaseInsensitive) == 0) return true;
    return false;
}

void FilePicker::ShowFolder(const QString& folder) {
    folder_ = QDir::cleanPath(folder);
    List->clear();
    FolderLabel->setText(folder_);
    AddRow(Tr("Up"), UpRow, QString());
    const QFileInfoList entries =
        QDir(folder_).entryInfoList(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Readable,
                                    QDir::DirsFirst | QDir::Name | QDir::IgnoreCase);
    // Counts only rows that pass the filters, so skipped names don't use up the limit. Folders are
    // sorted first, so files are the first to be cut.
    int shown = 0;
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith('.')) continue;
        if (!entry.isDir() && !Matches(entry.fileName())) continue;
        if (++shown > kMaxEntries) break;
        AddRow(entry.fileName(), entry.isDir() ? FolderRow : FileRow, entry.absoluteFilePath());
    }
}

void FilePicker::ListClick(QListWidgetItem* item) {
    if (item == nullptr) return;
    // Copied before the switch, because ShowPlaces and ShowFolder clear the list and with it
    // delete the item.
    const QString path = item->data(kPathRole).toString();
    switch (Kind(item->data(kRole).toInt())) {
    case PlaceRow:
        // Cleaned like folder_, because Up compares the two as text: a trailing slash on one of
        // them would let Up climb past the place. From "/media/stick/a" Up shows "/media/stick",
        // and the next Up shows the places.
        root_ = QDir::cleanPath(path);
        ShowFolder(path);
        break;
    case UpRow:
        // Never above the place the folder lies in.
        if (folder_ == root_)
            ShowPlaces();
        else
            ShowFolder(QFileInfo(folder_).path());
        break;
    case FolderRow:
        ShowFolder(path);
        break;
    case FileRow:
        List->setCurrentItem(item);
        // A tapped file lends its name to the keyboard; accepting it unchanged leads to the
        // question about replacing.
        if (saving_) defaultName_ = item->text();
        break;
    }
}

void FilePicker::BackButtonClick(QObject*) {
    // Dropped before leaving, which also releases whatever the callback had captured.
    answer_ = nullptr;
    System().Back();
}

void FilePicker::UpButtonClick(QObject*) {
    QScrollBar* bar = List->verticalScrollBar();
    // The scroll bar limits the value to its range, so neither end needs a check here or in
    // DownButtonClick.
    bar->setValue(bar->value() - bar->pageStep());
}

void FilePicker::DownButtonClick(QObject*) {
    QScrollBar* bar = List->verticalScrollBar();
    bar->setValue(bar->value() + bar->pageStep());
}

void FilePicker::AcceptButtonClick(QObject*) {
    QListWidgetItem* item = List->currentItem();
    // A row can be current without being selected, so both are checked before Accept acts on it.
    const bool file = item != nullptr && item->isSelected() && Kind(item->data(kRole).toInt()) == FileRow;
    if (!saving_) {
        if (file)
            Finish(item->data(kPathRole).toString());
        else if (item != nullptr && item->isSelected())
            ListClick(item);
        return;
    }
    // At the places there is no folder to save into yet, so Accept opens the selected place.
    // Inside a folder it asks for the name whatever row is selected; subfolders are entered by a
    // tap.
    if (folder_.isEmpty()) {
        if (item != nullptr && item->isSelected()) ListClick(item);
        return;
    }
    AskName();
}

void FilePicker::AskName() {
    if (EditTextForm == nullptr) return;
    // Cancel leaves the picker on its folder with answer_ kept, so Accept can be pressed again.
    // The text is captured by value because the reference need not outlive the call, and the timer
    // is bound to this, so it does nothing once the picker is destroyed.
    EditTextForm->EditText(
        [this](bool accepted, const UString& text) {
            // The keyboard leaves the stack after this answer; what follows comes after it.
            if (accepted) QTimer::singleShot(0, this, [this, text] { NameEntered(text); });
            return true;
        },
        ToUString(caption_), ToUString(defaultName_));
}

void FilePicker::NameEntered(const UString& text) {
    QString name = ToQString(text.Trim());
    // A refused name ends the attempt but not the picker: the page stays and the user can try
    // again.
    if (name.isEmpty() || !CheckFileName(ToUString(name), UString(), true)) return;
    const QString& extension = extensions_.value(0);
    // With the extension "csv", "field" becomes "field.csv", "field.CSV" stays as it is and
    // "field.txt" becomes "field.txt.csv".
    if (!extension.isEmpty() && !Matches(name)) name += '.' + extension;
    const QString path = QDir(folder_).filePath(name);
    if (!QFileInfo::exists(path)) {
        Finish(path);
        return;
    }
    System().ShowMessage(
        ToUString(Tr("The file") + " \"" + name + "\" " + Tr("already exists. Replace it?")),
        [this, path](bool replace) {
            if (replace) Finish(path);
        },
        true);
}

void FilePicker::Finish(const QString& path) {
    // Taken out of the member first, so the callback may open this picker again without
    // overwriting the function that is running. A moved-from std::function has no specified
    // content, hence the explicit nullptr.
    Answer answer = std::move(answer_);
    answer_ = nullptr;
    System().Back();
    if (answer) answer(ToUString(path));
}
