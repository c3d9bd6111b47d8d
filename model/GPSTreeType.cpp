/*
 * Derives a node's folder from the names along its parent chain, so no path is stored and a new
 * name on one node changes the paths of all nodes below it. AcceptsName judges a candidate and
 * asks the parent whether a sibling holds it. RenameChecked and the numbered names of
 * SetUniqueName pass that test first and then go through Rename, which checks no name itself and
 * moves the folder on disk.
 */
#include "GPSTreeType.h"

#include "UDirectory.h"
#include "UPlatform.h"
#include "UShellServices.h"

// Recurses up to the root: with a root named "C:\Farms", a nameless list under it and a child
// "North", the list gives "C:\Farms" and the child "C:\Farms\North".
UString GPSTreeType::Path() const {
    if (parent_ == nullptr) return name_;
    if (name_.IsEmpty()) return parent_->Path();
    return parent_->Path().ConcatChar('\\').Concat(name_);
}

bool GPSTreeType::IsNameFree(const UString&) {
    return true;
}

UString GPSTreeType::DescriptionPath(const UString& kind) const {
    return Path().ConcatChar('\\').Concat(kind).Concat(ProfileSuffix).ConcatChars(".ini");
}

bool GPSTreeType::CreateDirectory() {
    return UPath(Path()).Exists(true, true);
}

bool GPSTreeType::DeleteDirectory() {
    // With an empty name the path is the parent's folder.
    if (parent_ != nullptr && name_.IsEmpty()) return false;
    return ShellDeletePath(Path());
}

bool GPSTreeType::Rename(const UString& name, bool isNew) {
    if (isNew) {
        name_ = name;
        return true;
    }
    const UString oldName = name_;
    // Taken before name_ changes, because Path() builds on name_ and would otherwise give the
    // destination.
    const UString oldPath = Path();
    name_ = name;
    UPath folder(oldPath);
    if (folder.Rename(Path())) return true;
    // The move is refused when the new name is taken on disk; a node left on that name would save
    // into the other folder.
    if (UPath(oldPath).Exists()) name_ = oldName;
    return false;
}

bool GPSTreeType::ParentAccepts(const UString& name) const {
    return parent_ == nullptr || parent_->IsNameFree(name);
}

namespace {

void ShowInvalidName(const UString& name, const UString& why) {
    UString text("The name \"");
    text.Append(name).AppendNarrow("\" ").Append(why);
    ShowMessageBox(text, UString("Invalid Name"), UMessageButton::Ok);
}

} // namespace

bool GPSTreeType::AcceptsName(const UString& name, bool showMessage) {
    if (!CheckFileName(name, UString(), showMessage)) return false;
    if (!(name.Trim() == name)) {
        if (showMessage)
            ShowInvalidName(name, UString("may not start or end with a blank. Please modify the name"));
        return false;
    }
    if (name.Length() > kMaxNameLength) {
        if (showMessage)
            ShowInvalidName(name, UString::Format("is too long: at most %d characters are allowed. Please "
                                                  "modify the name",
                                                  kMaxNameLength));
        return false;
    }
    // The node may sit in its parent's list: its own name must not count as a sibling's.
    const UString own = name_;
    name_ = UString();
    const bool free = ParentAccepts(name);
    name_ = own;
    if (!free && showMessage) ShowInvalidName(name, UString("is already used here. Please choose another name"));
    return free;
}

bool GPSTreeType::RenameChecked(const UString& name, bool showMessage) {
    if (!AcceptsName(name, showMessage)) return false;
    if (name == name_) return true;
    const UString oldName = name_;
    // Without a folder there is nothing to move, so Rename is told the node is new and cannot
    // fail.
    const bool hadFolder = UPath(Path()).Exists();
    if (Rename(name, !hadFolder)) return true;
    // Rename leaves the new name in place when the old folder has vanished; here the old name
    // returns in that case too.
    name_ = oldName;
    if (showMessage) {
        UString text("Unable to rename \"");
        text.Append(oldName).AppendNarrow("\" to \"").Append(name).AppendNarrow("\"");
        ShowMessageBox(text, UString("Rename"), UMessageButton::Ok);
    }
    return false;
}

bool GPSTreeType::SetUniqueName(bool numberAlways, bool isNew, const UString& suffix) {
    const UString base = name_;
    const UString bare = base.Concat(suffix);
    if (!numberAlways && AcceptsName(bare, false)) {
        name_ = bare;
        return true;
    }
    for (unsigned n = 1; n <= 99; ++n) {
        // "Job" with suffix "A" tries "JobA01", then "JobA02". The digits count towards
        // kMaxNameLength: a bare name of 58 characters still fits at 60, one of 59 is refused for
        // every number.
        const UString candidate = bare.Concat(UString::Format("%02u", n));
        if (AcceptsName(candidate, false)) return Rename(candidate, isNew);
    }
    // Every numbered name is taken: another node's folder must not be handed out.
    return false;
}
