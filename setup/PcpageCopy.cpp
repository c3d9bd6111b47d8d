// The system page's copy of the farm tree to and from removable media.

#include "Pcpage.h"

#include "FarmCopy.h"
#include "FileSystem.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UShellServices.h"
#include "UiText.h"
#include "Utf8.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>

#include <cstdio>

namespace {

QString Tr(const char* english) { return ToQString(SystemManager::Translate(UString(english))); }

// The text is UTF-8 before the separators are changed, and in UTF-8 a backslash byte is never part
// of a longer character, so the byte-wise loop cannot damage a name. The slashes let the result be
// compared with mount points.
std::string Native(const UString& path) {
    std::string text = platform::ToUtf8(path.Wide());
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

// Whether path lies on the medium mounted at point.
bool Within(const std::string& path, const std::string& point) {
    // The root needs its own answer: the test below would look for a slash at path[1] and report
    // "/opt/app" as outside "/".
    if (point == "/") return true;
    // The separator after the prefix tells neighbours apart: for the point "/media/usb",
    // "/media/usb/bin" is within and "/media/usb2" is not.
    return path == point || (path.size() > point.size() && path.compare(0, point.size(), point) == 0 &&
                             path[point.size()] == '/');
}

} // namespace

// The panel has no menu of its own. CopyButtonClick shows it with CopyMenu, the bar that
// CreateNotifyComponents makes, so both must have run before the page opens.
void TPCForm::CreateCopyComponents() {
    CopyPanel = new QFrame(this);
    CopyPanel->setObjectName("CopyPanel");
    CopyPanel->setGeometry(0, 0, 800, 515);
    CopyPanel->hide();
    auto* title = new QLabel("Copy Farm Files", CopyPanel);
    title->setObjectName("CopyTitleLabel");
    title->setGeometry(20, 20, 760, 30);
    title->setFont(PageFont(16, true));
    auto* caption = new QLabel("Drive to copy to/from:", CopyPanel);
    caption->setObjectName("DiskCaptionLabel");
    caption->setGeometry(20, 80, 250, 30);
    caption->setFont(PageFont(12));
    DiskCombo = new QComboBox(CopyPanel);
    DiskCombo->setObjectName("DiskCombo");
    DiskCombo->setGeometry(270, 76, 500, 44);
    DiskCombo->setFont(PageFont(12));
    DiskCopyToButton = new TBitBtn(CopyPanel, "DiskCopyToButton", "Copy from PC to USB Memory Stick", "", 20, 160, 360, 76);
    DiskCopyToButton->OnClick = [this](QObject* s) { DiskCopyToButtonClick(s); };
    DiskCopyFromButton =
        new TBitBtn(CopyPanel, "DiskCopyFromButton", "Copy from USB Memory Stick to PC", "", 410, 160, 360, 76);
    DiskCopyFromButton->OnClick = [this](QObject* s) { DiskCopyFromButtonClick(s); };
    // Enabled once media are listed; a disabled button is not replaced, so these stay the form's own.
    DiskCopyToButton->setEnabled(false);
    DiskCopyFromButton->setEnabled(false);
}

// There is no slash at the end, which DiskCopyFromButtonClick relies on when it appends
// ".incoming/".
std::string TPCForm::FarmFolder() {
    return Native(DataFolder) + "/Farm";
}

// Reads the media afresh at each opening and fills drives_ and DiskCombo in step, so that one row
// number serves both; SelectedDrive depends on that.
void TPCForm::CopyButtonClick(QObject*) {
    System().HidePopUp();
    DiskCopyToButton->setEnabled(true);
    DiskCopyFromButton->setEnabled(true);
    DiskCombo->clear();
    drives_.clear();
    // The medium the program runs from is not a place to copy the farm tree to or from.
    const std::string program = Native(System().ProgramFolder());
    // Without a lister the list is simply empty, and the page still opens with the text for no
    // disks.
    for (const platform::RemovableDrive& drive : driveLister_ ? driveLister_() : std::vector<platform::RemovableDrive>{}) {
        // With the program in "/media/usb/app" the drive at "/media/usb" is passed over; an
        // unknown program folder excludes nothing.
        if (!program.empty() && Within(program, drive.MountPoint)) continue;
        if (platform::PathKind(drive.MountPoint) != platform::EntryKind::Folder) continue;
        drives_.push_back(drive);
        DiskCombo->addItem(QString::fromStdString(drive.MountPoint + " " + drive.Label));
    }
    if (!drives_.empty()) {
        DiskCombo->setEditable(false);
        DiskCombo->setCurrentIndex(0);
    } else {
        // A combo box without rows can show a text only while it is editable. SelectedDrive also
        // reads this state as "nothing to choose".
        DiskCombo->setEditable(true);
        DiskCombo->setEditText(Tr("No Available Disks"));
    }
    DiskCopyToButton->setVisible(!drives_.empty());
    DiskCopyFromButton->setVisible(!drives_.empty());
    System().PushPage(CopyPanel, CopyMenu, 0);
}

// An empty string means that there is no medium, and both copy handlers test for it before they
// start a copy.
QString TPCForm::SelectedDrive() const {
    const int row = DiskCombo->currentIndex();
    if (DiskCombo->isEditable() || row < 0 || static_cast<std::size_t>(row) >= drives_.size()) return QString();
    return QString::fromStdString(drives_[static_cast<std::size_t>(row)].MountPoint);
}

void TPCForm::DiskCopyToButtonClick(QObject*) {
    const QString medium = SelectedDrive();
    const FarmCopy::Result result =
        medium.isEmpty() ? FarmCopy::Result{} : FarmCopy::CopyToMedium(FarmFolder(), medium.toStdString());
    if (!result.Ok()) std::fprintf(stderr, "Farm copy to %s failed at %s\n", medium.toUtf8().constData(), result.Detail.c_str());
    System().ShowMessage(UString(result.Ok() ? "Farm files successfully copied to USB disk"
                                             : "Unable to copy files to USB disk"),
                         nullptr, false);
}

// A failure gives a plain notice and leaves the operator on the copy page. A success passes an
// answer to ShowMessage, so the notice has Accept alone, and the restart runs after it is
// accepted.
void TPCForm::DiskCopyFromButtonClick(QObject*) {
    const QString medium = SelectedDrive();
    const FarmCopy::Result result =
        medium.isEmpty() ? FarmCopy::Result{} : FarmCopy::CopyFromMedium(medium.toStdString(), FarmFolder());
    if (!result.Ok()) {
        std::fprintf(stderr, "Farm copy from %s refused or failed at %s\n", medium.toUtf8().constData(),
                     result.Detail.c_str());
        UString text("Unable to copy files from USB disk");
        // A tree that was read but did not pass its checks says which name stopped it.
        if (result.Status == FarmCopy::Outcome::Refused) {
            const std::string incoming = FarmFolder() + ".incoming/";
            std::string name = result.Detail;
            // Only the name inside the tree is shown: with the farm folder "/data/Farm",
            // "/data/Farm.incoming/A/b.txt" becomes "A/b.txt". A detail without that prefix stays
            // whole.
            if (name.compare(0, incoming.size(), incoming) == 0) name = name.substr(incoming.size());
            text = text.ConcatChars(" - ").Concat(SystemManager::Translate(UString("the data on it are not valid"))).ConcatChars(": ").Concat(UString(platform::FromUtf8(name)));
        }
        System().ShowMessage(text, nullptr, false);
        return;
    }
    // The copied tree takes the farm tree's place at the next start, before anything is loaded or saved.
    System().ShowMessage(UString("Farm files successfully copied from USB disk - Ordanix must now be restarted"),
                         [](bool) { System().Restart(); }, false);
}
