// Paths, file nodes and folder views over the platform's file functions.
//
// Paths are written the Windows way: "\" between names, an optional drive letter with a
// colon. "/" also separates names, so the system's own paths parse as well. Every disk access turns
// "\" into "/" and looks existing names up without regard to letter case (the trees come from Windows);
// renames never replace anything and deletions go to the trash.
#pragma once

#include "UArray.h"
#include "UArrayUpdate.h"
#include "UString.h"

#include <cstdint>

// A path split into its names. The components are the array's elements, each trimmed of blanks; an
// empty name between two separators stays as an empty component.
class UPath : public UArray<UString> {
public:
    UPath() = default;
    explicit UPath(const UString& text) { Parse(text); }

    // A leading "." name is dropped; ".." is never resolved. An empty text gives an empty relative
    // path, never the root.
    void Parse(const UString& text);

    bool IsRelative() const { return relative_; }
    // The drive letter alone, without its colon; empty when there is none.
    const UString& Drive() const { return drive_; }

    // The drive with ":" when there is one, then "\" when the path is rooted.
    UString Prefix() const;
    // The prefix and the components joined by "\".
    UString Text() const;
    // The same without the last component.
    UString DirectoryText() const;
    // The last component up to its last dot, a dot that starts the name or follows another dot
    // ending the search; the whole component when there is no such dot.
    UString FileTitle() const;
    // Replaces the last component; an empty path gets one.
    void SetLast(const UString& name);

    // Walks the path from its first component: every component must exist, as a folder except the last
    // (which must be one too with foldersOnly). With create, missing folders are made on the way, and a
    // folder that could not be made counts as missing. A path without components exists.
    bool Exists(bool create = false, bool foldersOnly = false) const;
    // Renames or moves the file or folder. A one-name text replaces the last component; a longer path
    // replaces all of them (drive and rooted flag stay). Never replaces an existing entry. The path
    // keeps the new text even when the move fails. Refuses empty texts and roots.
    bool Rename(const UString& newText);

private:
    UString Joined(uint32_t count) const;

    bool relative_ = true;
    UString drive_;
};

class UDirectory;

// A file, or the base of a folder view. A plain node has no entries; its array interface says so.
class UFileNode : public UArrayVirtualBase<UFileNode> {
public:
    // Kinds of new entries: KindFile is a file, every other value a folder.
    static constexpr uint32_t KindFolder = 1;
    static constexpr uint32_t KindFile = 2;

    UFileNode() = default;
    // A node whose name is the whole path.
    explicit UFileNode(const UString& path) : name_(path) {}
    // A node listed by parent, with an empty name. Does not add itself to the parent's entries.
    explicit UFileNode(UDirectory* parent) : parent_(parent) {}
    UFileNode(const UFileNode&) = default;
    UFileNode& operator=(const UFileNode&) = default;
    ~UFileNode() override = default;

    // Sends the file or folder at the full path to the trash. An entry of a folder whose name does not
    // name one thing inside that folder (empty, ".", "..", holding a separator) deletes nothing.
    virtual bool Delete();
    // An empty file, created when missing; an existing one stays unchanged.
    virtual bool Create();
    // The parent's path and the name, or the base path and the name; "." for a node without either.
    virtual UString FullPath() const;
    // Sets the folder in which a node without parent lies.
    virtual void SetPath(const UString& path);
    virtual bool IsDirectory() const { return false; }
    virtual void SetDefaultKind(uint32_t) {}
    virtual UString Filter() const { return UString(); }
    virtual void SetFilter(const UString&) {}
    // The entry with that name, made and created on disk when missing; a plain node gives itself.
    virtual UFileNode& FindOrCreate(const UString& name, uint32_t kind = 0);

    UString Name() const { return name_; }
    // Whether the full path exists; with create, missing folders on the way are made.
    bool Exists(bool create = false) const;

protected:
    // Whether the name can stand for one entry inside the parent folder.
    bool NamesEntry() const;

    UDirectory* parent_ = nullptr;
    UString name_;
    UString basePath_;

    friend class UDirectory;
};

// A node that holds entries, with change notification; its array interface works on them.
class UFileNodeList : public UFileNode, public UArrayUpdate<UFileNode> {
    using List = UArrayUpdate<UFileNode>;

public:
    using UFileNode::UFileNode;
    UFileNodeList() = default;
    // Entries point back at the node that lists them.
    UFileNodeList(const UFileNodeList&) = delete;
    UFileNodeList& operator=(const UFileNodeList&) = delete;

    UFileNode& AddNew() override { return List::AddNew(); }
    UFileNode& Add(const UFileNode& node) override { return List::Add(node); }
    UFileNode& Add(UFileNode* node) override { return List::Add(node); }
    UFileNode& InsertNew(uint32_t i) override { return List::InsertNew(i); }
    UFileNode& Insert(uint32_t i, const UFileNode& node) override { return List::Insert(i, node); }
    UFileNode& Insert(uint32_t i, UFileNode* node) override { return List::Insert(i, node); }
    void Move(uint32_t to, uint32_t from) override { List::Move(to, from); }
    void RemoveAt(uint32_t i) override { List::RemoveAt(i); }
    void RemoveRange(uint32_t i, uint32_t n) override { List::RemoveRange(i, n); }
    uint32_t Count() const override { return List::Count(); }
    void Resize(uint32_t n) override { List::Resize(n); }
    UFileNode& At(uint32_t i) override { return List::At(i); }
    void Clear() override { List::Clear(); }

    using List::Append;
    using List::AppendNew;
};

// A folder and, once scanned, its files and sub-folders as entries. Removing an entry through the
// array interface sends its file or folder to the trash; destroying the view, Forget and SetPath only
// drop entries.
class UDirectory : public UFileNodeList {
public:
    explicit UDirectory(const UString& path) : UFileNodeList(path) {}
    explicit UDirectory(UDirectory* parent) : UFileNodeList(parent) {}
    ~UDirectory() override = default;

    // Creates the folder, one level: its parent must exist.
    bool Create() override;
    // Forgets the entries, then sets the base path.
    void SetPath(const UString& path) override;
    bool IsDirectory() const override { return true; }
    void SetDefaultKind(uint32_t kind) override { defaultKind_ = kind; }
    UString Filter() const override { return filter_; }
    void SetFilter(const UString& filter) override { filter_ = filter; }
    UFileNode& FindOrCreate(const UString& name, uint32_t kind = 0) override;

    // Lists the folder once (until forgotten): files and folders matching the filter ("*" when empty),
    // without names that start with a dot, in the order the system gives them. With create, missing
    // folders on the way are made first. False when the folder is missing or nothing matches.
    bool Scan(bool create = false);
    // Drops the entries without touching the disk; the next scan reads the folder again.
    void Forget();
    bool IsScanned() const { return scanned_; }

    uint32_t Count() const override { return UFileNodeList::Count(); }
    UFileNode& Entry(uint32_t i) { return At(i); }
    // The first entry with that name without regard to case, or -1.
    int IndexOfName(const UString& name) const;
    // The index of the entry with that name; a missing one is made (kind 0: the default kind), named
    // and created on disk.
    uint32_t FindOrAdd(const UString& name, uint32_t kind = 0);

protected:
    // The entry's file or folder goes to the trash before the entry leaves the list. Only entries this
    // folder made or listed are deleted; a node adopted from elsewhere is only dropped.
    bool OnRemoving(uint32_t index) override;
    // A new entry of the kind, listed by this folder.
    virtual UFileNode* NewNode(uint32_t kind);

private:
    void DropEntries();

    bool scanned_ = false;
    uint32_t defaultKind_ = KindFolder;
    UString filter_;
};

// Whether the name is acceptable for a farm, field or job: none of the extra characters nor
// > < " \ / ? * : | tab or NUL, and not empty, "." or "..". With showMessage a refusal is shown.
bool CheckFileName(const UString& name, const UString& extra, bool showMessage);
// Whether a file or folder matches the path; the last name may hold the wildcards * and ?.
bool FileExists(const UString& path);
// Creates the folder path with every missing parent.
bool MakeDirectories(const UString& path);
// Sends one file or folder, with everything in it, to the trash. Refuses empty paths, roots, paths
// ending in "." or "..", paths holding NUL and paths that name nothing; the path is taken whole and
// literally (no wildcards), so nothing but the named entry can go.
bool ShellDeletePath(const UString& path);
