#pragma once

// The program's own file picker, made for a touch screen in a cab: large rows; the removable media and
// the data folder as its places; a tap opens a folder or picks a file, Accept takes it. It opens a file
// that exists (of the given extensions) or saves one: a folder is chosen, then the name is typed on the
// text keyboard, and replacing a file that exists is asked first. It shows as a page of the page stack,
// with its own bottom bar, and leaves the stack before it answers. A page keeps one as a member and
// opens it as often as it needs.

#include "UString.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QWidget;
class TBitBtn;

class FilePicker : public QObject {
    Q_OBJECT
public:
    // The chosen file's path; not called when the picker is left without one.
    using Answer = std::function<void(const UString& path)>;

    // A place the picker starts from.
    struct Place {
        QString Name;
        QString Folder;
    };
    // Folders listed beyond this many entries are cut (a stick may hold anything).
    static constexpr int kMaxEntries = 2000;

    // Its panels become children of the form.
    explicit FilePicker(QWidget* form);

    // A file to read: one whose extension (given without the dot, matched without regard to case) is one
    // of the extensions.
    void Open(const UString& caption, const QStringList& extensions, Answer answer);
    // A file to write with the extension (added to a typed name that lacks it); the keyboard offers the
    // default name.
    void Save(const UString& caption, const QString& extension, const UString& defaultName, Answer answer);

    // The removable media, then the data folder.
    static std::vector<Place> Places();

    // What is shown: the places (empty folder) or a folder's entries.
    const QString& Folder() const { return folder_; }
    // Taps and buttons.
    void ListClick(QListWidgetItem* item);
    void BackButtonClick(QObject* sender);
    void UpButtonClick(QObject* sender);
    void DownButtonClick(QObject* sender);
    void AcceptButtonClick(QObject* sender);

    // Components.
    QFrame* Panel = nullptr;
    QLabel* CaptionLabel = nullptr;
    QLabel* FolderLabel = nullptr;
    QListWidget* List = nullptr;
    QFrame* Menu = nullptr;
    TBitBtn* BackButton = nullptr;
    TBitBtn* UpButton = nullptr;
    TBitBtn* DownButton = nullptr;
    TBitBtn* AcceptButton = nullptr;

private:
    enum Kind { PlaceRow, UpRow, FolderRow, FileRow };

    void Show(const UString& caption);
    void ShowPlaces();
    void ShowFolder(const QString& folder);
    void AddRow(const QString& text, Kind kind, const QString& path);
    bool Matches(const QString& name) const;
    void AskName();
    void NameEntered(const UString& text);
    // Leaves the stack, then answers.
    void Finish(const QString& path);

    QWidget* form_;
    bool replaced_ = false;
    bool saving_ = false;
    QStringList extensions_;
    QString defaultName_;
    QString caption_;
    Answer answer_;
    QString folder_;
    QString root_; // the place the folder lies in
};
