// The farm, field and job tree: every node knows its parent and its name and derives its folder from
// them; lists of nodes are nodes themselves and fill from their sub-folders.
//
// Names compare without regard to case. Description files are named kind + ProfileSuffix + ".ini" in the
// node's folder. The tree has no locks.
#pragma once

#include "UArrayUpdate.h"
#include "UDirectory.h"
#include "UString.h"

#include <cstdint>

class GPSTreeType {
public:
    GPSTreeType() = default;
    explicit GPSTreeType(GPSTreeType* parent) : parent_(parent) {}
    // A copy sits beside its original: same parent, same name.
    GPSTreeType(const GPSTreeType& other) : parent_(other.parent_), name_(other.name_) {}
    // The target keeps its own place in the tree.
    GPSTreeType& operator=(const GPSTreeType& other) {
        name_ = other.name_;
        return *this;
    }
    virtual ~GPSTreeType() = default;

    // The folder: the name itself at the root, the parent's folder for a node without a name (a list
    // that has no folder of its own), else the parent's folder + "\" + name.
    virtual UString Path() const;
    // Whether a child may take the name.
    virtual bool IsNameFree(const UString& name);
    virtual bool Load() { return false; }
    virtual bool Save() { return false; }

    const UString& Name() const { return name_; }
    void SetName(const UString& name) { name_ = name; }
    GPSTreeType* Parent() const { return parent_; }
    void SetParent(GPSTreeType* parent) { parent_ = parent; }

    // Path + "\" + kind + ProfileSuffix + ".ini".
    UString DescriptionPath(const UString& kind) const;

    // Creates the folder and any missing parents. False when it could not be made.
    bool CreateDirectory();
    // Sends the folder with everything in it to the trash. The node stays in memory. A node without a name
    // of its own has no folder of its own, so nothing is deleted for it.
    bool DeleteDirectory();
    // A new node only takes the name. Otherwise the folder moves to the new name; when the move is refused
    // while the old folder is still there, the node keeps its old name, so that it never points at a
    // folder that belongs to something else.
    bool Rename(const UString& name, bool isNew);
    // Names the node after its current name + suffix: bare when numberAlways is false and AcceptsName
    // takes it (the disk is not touched), else with the first number "01" to "99" it takes, through
    // Rename. False with the name unchanged when no number is taken, or when Rename fails.
    bool SetUniqueName(bool numberAlways, bool isNew, const UString& suffix);

    // The one rule for the name of a farm, field or job, whoever creates or renames it: a name that
    // CheckFileName accepts, without leading or trailing blanks (a folder's name is read back trimmed),
    // of at most kMaxNameLength characters, that no sibling holds (without regard to case; the node's
    // own name does not count). With showMessage a refusal is shown in the "Invalid Name" box.
    static constexpr int kMaxNameLength = 60;
    bool AcceptsName(const UString& name, bool showMessage);
    // AcceptsName, then the folder moved to the name (Rename). The node keeps its old name unless the
    // folder moved; a node whose folder was never made only takes the name. A move that failed is shown
    // with showMessage.
    bool RenameChecked(const UString& name, bool showMessage);

private:
    bool ParentAccepts(const UString& name) const;

    GPSTreeType* parent_ = nullptr;
    UString name_;
};

// A list of model objects with a current element.
template <class T> class GPSListType : public UArrayUpdate<T> {
public:
    GPSListType() = default;
    GPSListType(const GPSListType& other) : UArrayUpdate<T>(other), current_(other.current_) {}
    GPSListType& operator=(const GPSListType& other) {
        if (this != &other) {
            this->Assign(other);
            current_ = other.current_;
        }
        return *this;
    }

    // The element at index, made (without notification) when the list is shorter.
    T& Item(uint32_t index) { return this->At(index); }
    // Item(CurrentIndex()); an empty list gains element 0.
    T& Current() { return Item(current_); }
    uint16_t CurrentIndex() const { return current_; }
    // An index past the end selects element 0.
    void SetCurrentIndex(uint32_t index) {
        current_ = index < this->Count() ? static_cast<uint16_t>(index) : 0;
    }

protected:
    T* NewElement() override { return new T(); }

private:
    uint16_t current_ = 0;
};

// A list that is a tree node too: the parent of each of its elements.
template <class T> class GPSListTreeType : public GPSListType<T>, public GPSTreeType {
public:
    GPSListTreeType() = default;
    explicit GPSListTreeType(GPSTreeType* parent) : GPSTreeType(parent) {}
    GPSListTreeType(const GPSListTreeType& other) : GPSListType<T>(other), GPSTreeType(other) { Adopt(); }
    GPSListTreeType& operator=(const GPSListTreeType& other) {
        if (this != &other) {
            GPSListType<T>::operator=(other);
            GPSTreeType::operator=(other);
            Adopt();
        }
        return *this;
    }

    // Appends a new element (notified); the current index stays.
    T& AddNew() { return this->Item(this->AppendNew()); }

    // Whether no element holds the name, compared without regard to case.
    bool IsNameFree(const UString& name) override {
        const UString wanted = name.LowerCase();
        for (uint32_t i = 0; i < this->Count(); ++i)
            if (this->Item(i).Name().LowerCase() == wanted) return false;
        return true;
    }

    // Replaces the elements with one for each sub-folder of Path, in the order the folder lists them,
    // each named after its folder and loaded; files are passed over, and so are the results of the loads.
    virtual bool LoadList() {
        this->Clear();
        UDirectory folder(Path());
        folder.Scan();
        for (uint32_t i = 0; i < folder.Count(); ++i) {
            UFileNode& entry = folder.Entry(i);
            if (!entry.IsDirectory()) continue;
            T& element = AddNew();
            element.SetName(entry.Name());
            element.Load();
        }
        return true;
    }

    bool Load() override { return LoadList(); }

protected:
    T* NewElement() override {
        T* element = new T();
        element->SetParent(this);
        return element;
    }

private:
    // Copied elements belong to this list, not to the one they were copied from.
    void Adopt() {
        for (uint32_t i = 0; i < this->Count(); ++i)
            this->Item(i).SetParent(this);
    }
};
