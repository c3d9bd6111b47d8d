#include "GPSTreeType.h"

#include "UShellServices.h"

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

bool GPSTreeType::SetUniqueName(bool numberAlways, bool isNew, const UString& suffix) {
    const UString base = name_;
    const UString bare = base.Concat(suffix);
    if (!numberAlways) {
        // The node itself may sit in the parent's list: it must not count as holding the name.
        name_ = UString();
        const bool free = ParentAccepts(bare);
        name_ = bare;
        if (free) return true;
        name_ = base;
    }
    for (unsigned n = 1; n <= 99; ++n) {
        const UString candidate = bare.Concat(UString::Format("%02u", n));
        if (ParentAccepts(candidate)) return Rename(candidate, isNew);
    }
    // Every numbered name is taken: another node's folder must not be handed out.
    return false;
}
