// An intrusive doubly linked list that owns its elements and may be closed into a ring.
//
// An element type T derives from UListObject<T, UList<T>> and carries its own links. The list keeps
// its first and last element both when open and when closed; in a ring the first's previous is the last
// and the last's next is the first, and a ring of one links its element to itself. An element belongs
// to at most one list: linking it anywhere first takes it out of where it was, and deleting it takes it
// out of its list. Nothing here locks.
#pragma once

template <class T> class UList;

template <class T, class L = UList<T>> class UListObject {
    // Links are held as this base, so an element can unlink itself while it is being destroyed.
    using Link = UListObject;

public:
    UListObject() = default;
    // A copy is a new element that belongs to no list; links are never copied.
    UListObject(const UListObject&) : UListObject() {}
    UListObject& operator=(const UListObject&) { return *this; }
    virtual ~UListObject() { Unlink(); }

    L* Owner() const { return owner_; }
    T* Previous() const { return static_cast<T*>(previous_); }
    T* Next() const { return static_cast<T*>(next_); }

    // Takes this element out of its list; nothing when it has none.
    void Unlink() {
        L* o = owner_;
        if (!o) return;
        Link* p = previous_;
        Link* n = next_;
        if (o->first_ == this) o->first_ = n;
        if (o->last_ == this) o->last_ = p;
        if (p) {
            p->next_ = n;
            if (p == this) o->first_ = nullptr;
        }
        if (n) {
            n->previous_ = p;
            if (n == this) o->last_ = nullptr;
        }
        owner_ = nullptr;
        previous_ = nullptr;
        next_ = nullptr;
    }

    // Links e in front of this element, in this element's list, taking e out of wherever it was.
    // Gives e; gives none and changes nothing for a null e, for e being this element, or when this
    // element is in no list (there is no list to link e into).
    T* InsertBefore(T* e) {
        Link* link = e;
        if (!link || link == this || !owner_) return nullptr;
        link->Unlink();
        L* o = owner_;
        link->owner_ = o;
        if (o->first_ == this) o->first_ = link;
        if (previous_)
            previous_->next_ = link;
        else
            o->first_ = link;
        link->previous_ = previous_;
        link->next_ = this;
        previous_ = link;
        return e;
    }

    // The mirror image of InsertBefore.
    T* InsertAfter(T* e) {
        Link* link = e;
        if (!link || link == this || !owner_) return nullptr;
        link->Unlink();
        L* o = owner_;
        link->owner_ = o;
        if (o->last_ == this) o->last_ = link;
        if (next_)
            next_->previous_ = link;
        else
            o->last_ = link;
        link->next_ = next_;
        link->previous_ = this;
        next_ = link;
        return e;
    }

    // A new element in front of / behind this one; none when this element is in no list.
    T* InsertNewBefore() { return owner_ ? InsertBefore(new T()) : nullptr; }
    T* InsertNewAfter() { return owner_ ? InsertAfter(new T()) : nullptr; }

private:
    friend L;

    L* owner_ = nullptr;
    Link* previous_ = nullptr;
    Link* next_ = nullptr;
};

template <class T> class UList {
    using Link = UListObject<T, UList<T>>;

public:
    UList() = default;
    // The elements carry links back to their list, so a list cannot be copied.
    UList(const UList&) = delete;
    UList& operator=(const UList&) = delete;
    virtual ~UList() { DeleteAll(); }

    T* First() const { return static_cast<T*>(first_); }
    T* Last() const { return static_cast<T*>(last_); }
    bool IsEmpty() const { return first_ == nullptr; }

    // Appends a new element behind the last one (inside the ring when closed) and gives it.
    T* AddNew() {
        if (last_) return last_->InsertNewAfter();
        T* e = new T();
        Link* link = e;
        link->owner_ = this;
        first_ = link;
        last_ = link;
        return e;
    }

    // Closes the list into a ring or opens it again; nothing on an empty list.
    void SetClosed(bool closed) {
        if (!first_) return;
        first_->previous_ = closed ? last_ : nullptr;
        last_->next_ = closed ? first_ : nullptr;
    }

    // Deletes every element, open or closed; each deletion unlinks its element, so a ring shrinks
    // until its last survivor, linked to itself, goes too.
    void DeleteAll() {
        while (first_)
            delete static_cast<T*>(first_);
    }

private:
    template <class, class> friend class UListObject;

    Link* first_ = nullptr;
    Link* last_ = nullptr;
};
