/*
 * Splits path texts into components and mirrors disk folders as trees of nodes that can create,
 * find and delete what they name. UPath parses a text into drive, relative flag and names, and can
 * join them again, check them on disk or rename the entry. A node builds its full path by climbing
 * through its parents, so moving the top node's base path moves the whole tree. UDirectory lists
 * its folder once in Scan and keeps the nodes until Forget; FindOrAdd creates on disk a name it
 * has no node for. Deleting goes through ShellDeletePath, which refuses risky texts and uses the
 * trash.
 */
#include "UDirectory.h"

#include "FileSystem.h"
#include "UFile.h"
#include "UPlatform.h"
#include "Utf8.h"

#include <string>
#include <vector>

namespace {

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

// Empty texts and roots ("\", "/", a drive root such as "C:\") are never renamed or deleted.
bool IsRootText(const UWideString& text) {
    if (text.empty()) return true;
    if (text.size() == 1 && IsSeparator(text[0])) return true;
    return text.size() == 3 && IsSeparator(text[2]);
}

std::string Native(const UString& path) {
    return UFile::NativePath(path);
}

UString FromNative(const std::string& path) {
    return UString(platform::FromUtf8(path));
}

// A name can stand for one thing inside a folder: not empty, ".", ".." (blanks around them count as
// nothing, as paths trim them) and without a separator or NUL.
bool IsPlainName(const UString& name) {
    const UString trimmed = name.Trim();
    if (trimmed.IsEmpty() || trimmed.Equals(".") || trimmed.Equals("..")) return false;
    for (char16_t c : name.Wide())
        if (c == u'\\' || c == u'/' || c == 0) return false;
    return true;
}

// A name read from disk is only listed when the path built from it leads back to it: no "\" (which
// paths read as a separator), no blanks at either end (which paths trim) and well-formed UTF-8.
bool ListableName(const std::string& name) {
    const UString text = FromNative(name);
    // Ill-formed UTF-8 does not survive the trip to 16-bit text and back, so the two differ.
    if (platform::ToUtf8(text.Wide()) != name) return false;
    if (name.find('\\') != std::string::npos) return false;
    return text.Trim() == text && IsPlainName(text);
}

} // namespace

// ---- UPath ----

void UPath::Parse(const UString& text) {
    // Starts from a clean state, as the path may already be filled. "C:\Data\a.txt" gives drive C,
    // not relative, with the components Data and a.txt; "C:a.txt" has the drive but stays
    // relative.
    DeleteAll();
    relative_ = true;
    drive_ = UString();
    UWideString rest = text.Wide();
    if (rest.empty()) return;
    if (rest.size() >= 2 && rest[1] == u':') {
        drive_ = UString(rest.substr(0, 1));
        rest.erase(0, 2);
    }
    // A leading ".\" adds nothing to a path and is dropped; ".." is kept out of this branch and
    // stays a component.
    if (!rest.empty() && rest[0] == u'.' && (rest.size() == 1 || rest[1] != u'.')) {
        // Only a "." name goes; a name that merely starts with a dot is a name.
        std::size_t end = 0;
        while (end < rest.size() && !IsSeparator(rest[end]))
            ++end;
        if (UString(rest.substr(0, end)).Trim().Equals(".")) rest.erase(0, end < rest.size() ? end + 1 : end);
    } else if (!rest.empty() && IsSeparator(rest[0])) {
        relative_ = false;
        rest.erase(0, 1);
    }
    if (rest.empty()) return;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = start;
        while (end < rest.size() && !IsSeparator(rest[end]))
            ++end;
        // Empty parts are added too: "a\" yields "a" and an empty last name, so its DirectoryText
        // is "a".
        Add(UString(rest.substr(start, end - start)).Trim());
        if (end >= rest.size()) break;
        start = end + 1;
    }
}

UString UPath::Prefix() const {
    UString prefix;
    if (!drive_.IsEmpty()) prefix.Append(drive_).AppendChar(':');
    if (!relative_) prefix.AppendChar('\\');
    return prefix;
}

UString UPath::Joined(uint32_t count) const {
    UString text;
    for (uint32_t i = 0; i < count; ++i) {
        if (i) text.AppendChar('\\');
        const UString* component = UArraySmall<UString*>::Get(i);
        if (component) text.Append(*component);
    }
    return text;
}

UString UPath::Text() const {
    return Prefix().Concat(Joined(Count()));
}

UString UPath::DirectoryText() const {
    // The count is unsigned, so an empty path must not be reduced by one.
    return Prefix().Concat(Joined(Count() ? Count() - 1 : 0));
}

UString UPath::FileTitle() const {
    if (Count() == 0) return UString();
    const UWideString& name = Get(Count() - 1).Wide();
    // Looks for the last dot, but stops at a leading dot or at the second of two in a row:
    // "a.tar.gz" gives "a.tar", "a..b" gives "a", and ".profile" stays whole.
    std::size_t found = UWideString::npos;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != u'.') continue;
        if (i == 0 || (found != UWideString::npos && i == found + 1)) break;
        found = i;
    }
    return found == UWideString::npos ? UString(name) : UString(name.substr(0, found));
}

void UPath::SetLast(const UString& name) {
    if (Count() == 0)
        Add(name);
    else
        At(Count() - 1) = name;
}

// Walks down one level at a time, so that a missing folder is made after its parent. Levels above
// the last must be folders; the last may be a file unless foldersOnly is set, but if it is missing
// it is made as a folder. A path without components gives true.
bool UPath::Exists(bool create, bool foldersOnly) const {
    const uint32_t n = Count();
    UString sofar = Prefix();
    for (uint32_t i = 0; i < n; ++i) {
        if (i) sofar.AppendChar('\\');
        sofar.Append(Get(i));
        const std::string native = Native(sofar);
        platform::EntryKind kind = platform::PathKind(native);
        if (kind == platform::EntryKind::None) {
            if (!create) return false;
            platform::MakeFolder(native);
            // A folder that could not be made is still missing, whatever comes after it.
            kind = platform::PathKind(native);
            if (kind == platform::EntryKind::None) return false;
        }
        if ((foldersOnly || i + 1 < n) && kind != platform::EntryKind::Folder) return false;
    }
    return true;
}

bool UPath::Rename(const UString& newText) {
    const UString oldText = Text();
    if (IsRootText(newText.Wide()) || IsRootText(oldText.Wide())) return false;
    UPath target(newText);
    // Several components replace the whole chain; a single one changes just the last name.
    // Assigning through the base array leaves this path's drive and relative flag alone: "C:\a\b"
    // renamed to "d\e" becomes "C:\d\e".
    if (target.Count() > 1) {
        UArray<UString>& components = *this;
        components = target;
    } else {
        SetLast(newText);
    }
    const UString text = Text();
    if (text == oldText) return true;
    return platform::RenameNoReplace(Native(oldText), Native(text));
}

// ---- UFileNode ----

bool UFileNode::NamesEntry() const {
    // Under a parent, a name such as ".." or "a\b" would reach an entry elsewhere, so Delete and
    // Create refuse it. A top node has no parent folder to stay within.
    return parent_ == nullptr || IsPlainName(name_);
}

bool UFileNode::Delete() {
    if (!NamesEntry()) return false;
    return ShellDeletePath(FullPath());
}

bool UFileNode::Create() {
    if (name_.IsEmpty() || !NamesEntry()) return false;
    UFile file;
    // Appending creates a missing file and leaves an existing one as it is.
    if (!file.Open(FromNative(platform::ResolveCase(Native(FullPath()))),
                   UFile::ModeAppend | UFile::ModeBinary, false))
        return false;
    file.Close();
    return true;
}

// Recurses up to the top node, whose base path starts the text: base "C:\Data" with an empty name
// and a child "a" give "C:\Data\a". A node with a parent does not use its own basePath_.
UString UFileNode::FullPath() const {
    if (parent_) {
        const UString path = parent_->FullPath();
        if (!path.IsEmpty()) {
            if (name_.IsEmpty()) return path;
            return path.ConcatChar('\\').Concat(name_);
        }
    } else if (!basePath_.IsEmpty()) {
        if (name_.IsEmpty()) return basePath_;
        return basePath_.ConcatChar('\\').Concat(name_);
    }
    return name_.IsEmpty() ? UString(".") : name_;
}

void UFileNode::SetPath(const UString& path) {
    basePath_ = path;
}

UFileNode& UFileNode::FindOrCreate(const UString&, uint32_t) {
    return *this;
}

bool UFileNode::Exists(bool create) const {
    return UPath(FullPath()).Exists(create, false);
}

// ---- UDirectory ----

bool UDirectory::Create() {
    if (name_.IsEmpty() || !NamesEntry()) return false;
    return platform::MakeFolder(Native(FullPath()));
}

// The listed entries belong to the old path, so they are dropped before the new one is set.
void UDirectory::SetPath(const UString& path) {
    Forget();
    basePath_ = path;
}

UFileNode& UDirectory::FindOrCreate(const UString& name, uint32_t kind) {
    return Entry(FindOrAdd(name, kind));
}

void UDirectory::DropEntries() {
    Array::DeleteAll();
}

void UDirectory::Forget() {
    DropEntries();
    scanned_ = false;
}

bool UDirectory::Scan(bool create) {
    if (scanned_) return true;
    DropEntries();
    const UString full = FullPath();
    const UPath path(full);
    // A path without components, such as "." or a drive root, is not listed.
    if (path.Count() == 0 || !path.Exists(create, false)) return false;
    scanned_ = true;

    UString pattern = full.IsEmpty() ? UString(".") : full;
    if (!IsSeparator(pattern.Wide().back())) pattern.AppendChar('\\');
    pattern.Append(filter_.IsEmpty() ? UString("*") : filter_);
    const std::string native = Native(pattern);
    const std::size_t slash = native.rfind('/');
    // When the last slash is the first character, the folder is "/" and not an empty text.
    const std::string folder = native.substr(0, slash == 0 ? 1 : slash);
    const std::string filter = native.substr(slash + 1);

    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(folder, entries)) return false;
    bool matched = false;
    for (const platform::FolderEntry& entry : entries) {
        if (!platform::MatchPattern(filter, entry.Name)) continue;
        // Set before the next test, so the result is true even when the matching names are all
        // left out of the list.
        matched = true;
        if (entry.Name[0] == '.' || !ListableName(entry.Name)) continue;
        UFileNode* node =
            entry.IsFolder ? static_cast<UFileNode*>(new UDirectory(this)) : new UFileNode(this);
        node->name_ = FromNative(entry.Name);
        Append(node);
    }
    return matched;
}

int UDirectory::IndexOfName(const UString& name) const {
    // Upper case on both sides makes the search ignore case; the first match wins.
    const UString wanted = name.UpperCase();
    for (uint32_t i = 0; i < Slots::Count(); ++i) {
        const UFileNode* entry = Slots::Get(i);
        if (entry && entry->name_.UpperCase() == wanted) return static_cast<int>(i);
    }
    return -1;
}

// Looks among the nodes in memory and starts no scan. A new node gets its name before Create,
// which builds the path from it. The index is returned whatever Create reports, so it does not
// prove that the entry is on disk.
uint32_t UDirectory::FindOrAdd(const UString& name, uint32_t kind) {
    const int found = IndexOfName(name);
    if (found >= 0) return static_cast<uint32_t>(found);
    UFileNode* node = NewNode(kind != 0 ? kind : defaultKind_);
    node->name_ = name;
    const uint32_t index = Append(node);
    node->Create();
    return index;
}

UFileNode* UDirectory::NewNode(uint32_t kind) {
    if (kind == KindFile) return new UFileNode(this);
    return new UDirectory(this);
}

bool UDirectory::OnRemoving(uint32_t index) {
    // The entry's file or folder goes to the trash, but only when this directory is its parent.
    // True is returned whatever Delete gives.
    UFileNode* entry = Slots::Get(index);
    if (entry && entry->parent_ == this) entry->Delete();
    return true;
}

// ---- free functions ----

bool CheckFileName(const UString& name, const UString& extra, bool showMessage) {
    const UWideString forbidden = extra.Wide() + u"><\"\\/?*:|\t";
    const UWideString& text = name.Wide();
    const UString trimmed = name.Trim();
    // NUL has its own search because the zero-ended literal added to the set cannot carry one.
    // Trimming turns away names made of blanks.
    const bool ok = text.find_first_of(forbidden) == UWideString::npos &&
                    text.find(u'\0') == UWideString::npos && !trimmed.IsEmpty() && !trimmed.Equals(".") &&
                    !trimmed.Equals("..");
    if (ok) return true;
    if (showMessage) {
        UString message("The name \"");
        message.Append(name).AppendNarrow("\" is invalid since the characters  <>\"\\/?*:| or <tab>   are "
                                          "not allowed. Please modify the name");
        ShowMessageBox(message, UString("Invalid Name"), UMessageButton::Ok);
    }
    return false;
}

bool FileExists(const UString& path) {
    return platform::AnyMatch(Native(path));
}

// The last name is made as a folder as well, so pass a folder path without a file name.
bool MakeDirectories(const UString& path) {
    return UPath(path).Exists(true, false);
}

bool ShellDeletePath(const UString& path) {
    const UWideString& text = path.Wide();
    if (IsRootText(text) || text.find(u'\0') != UWideString::npos) return false;
    std::string native = Native(path);
    // A text the system cannot be given exactly would name something else.
    if (platform::FromUtf8(native) != UFile::NormalizeSlashes(path).Wide()) return false;
    // Trailing slashes would hide the last name: "data/../" has to be seen as ending in "..", or
    // the folder that holds data would go to the trash.
    while (!native.empty() && native.back() == '/')
        native.pop_back();
    if (native.empty()) return false;
    const std::size_t slash = native.rfind('/');
    const std::string last = slash == std::string::npos ? native : native.substr(slash + 1);
    if (last == "." || last == "..") return false;
    if (!platform::PathPresent(native)) return false;
    return platform::MoveToTrash(native);
}
