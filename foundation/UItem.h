#pragma once

// The value tree: the in-memory form of every settings record and description file. A node holds either
// one typed value or an ordered list of children; named nodes are found by name without regard to letter
// case and by backslash paths. Every operation is virtual, so a UItem reference works on any kind of node.
// No operation reports an error: lookups that miss give -1, false, 0 or empty text, and ChildAt and
// ChildByPath create what is missing. The tree carries no lock.

#include "UArray.h"
#include "USettingsKeys.h"
#include "UString.h"

#include <cstdint>
#include <memory>
#include <type_traits>

// Values of UItem::Type. 10 is not used.
enum UItemType : uint8_t {
    ItemEmpty = 0,
    ItemBool = 1,
    ItemUInt8 = 2,
    ItemInt8 = 3,
    ItemUInt16 = 4,
    ItemInt16 = 5,
    ItemUInt32 = 6,
    ItemInt32 = 7,
    ItemDouble = 8,
    ItemString = 9,
    ItemArray = 11,
};

class UValue;

// The empty value: getters give 0 or empty text, setters do nothing, there are no children and asking
// for one gives the item itself.
class UItem {
public:
    UItem() = default;
    UItem(const UItem&) = default;
    UItem& operator=(const UItem&) = default;
    virtual ~UItem() = default;

    virtual uint8_t Type() const { return ItemEmpty; }
    virtual std::unique_ptr<UItem> Clone() const;
    // A new empty array of the kind this node keeps its children in.
    virtual std::unique_ptr<UItem> NewArray() const;
    virtual uint32_t Size() const { return 0; }
    virtual void Clear() {}

    // Children. Empty slots count; ChildAt fills them and grows the list past its end.
    virtual uint32_t Count() const { return 0; }
    virtual void SetCount(uint32_t count) { (void)count; }
    virtual UItem& ChildAt(uint32_t index) {
        (void)index;
        return *this;
    }
    virtual UItem& Append() { return ChildAt(Count()); }

    virtual bool GetBool() const { return false; }
    virtual uint8_t GetUInt8() const { return 0; }
    virtual int8_t GetInt8() const { return 0; }
    virtual uint16_t GetUInt16() const { return 0; }
    virtual int16_t GetInt16() const { return 0; }
    virtual uint32_t GetULong() const { return 0; }
    virtual uint32_t GetUInt32() const { return 0; }
    virtual int32_t GetLong() const { return 0; }
    virtual int32_t GetInt32() const { return 0; }
    virtual double GetDouble() const { return 0.0; }
    virtual UString GetText() const { return UString(); }
    virtual const void* ValuePtr() const { return nullptr; }

    // The node holds a clone of item.
    virtual UItem& SetItem(const UItem& item) {
        (void)item;
        return *this;
    }
    // The node takes item over.
    virtual UItem& AttachItem(std::unique_ptr<UItem> item) {
        (void)item;
        return *this;
    }
    // The node holds a clone of value's inner item; the name is not copied.
    virtual UItem& SetValue(const UValue& value) {
        (void)value;
        return *this;
    }
    virtual UItem& SetBool(bool value) {
        (void)value;
        return *this;
    }
    virtual UItem& SetUInt8(uint8_t value) {
        (void)value;
        return *this;
    }
    virtual UItem& SetInt8(int8_t value) {
        (void)value;
        return *this;
    }
    virtual UItem& SetUInt16(uint16_t value) {
        (void)value;
        return *this;
    }
    virtual UItem& SetInt16(int16_t value) {
        (void)value;
        return *this;
    }
    virtual UItem& SetULong(uint32_t value) {
        (void)value;
        return *this;
    }
    virtual UItem& SetUInt32(uint32_t value) {
        (void)value;
        return *this;
    }
    virtual UItem& SetLong(int32_t value) {
        (void)value;
        return *this;
    }
    virtual UItem& SetInt32(int32_t value) {
        (void)value;
        return *this;
    }
    virtual UItem& SetDouble(double value) {
        (void)value;
        return *this;
    }
    // The text as it stands; nothing is parsed.
    virtual UItem& SetText(UString text) {
        (void)text;
        return *this;
    }
    virtual UItem& SetString(const char* text) {
        (void)text;
        return *this;
    }

    virtual UString Name() const { return UString(); }
    virtual void SetName(UString name) { (void)name; }

    virtual UString ToText() const { return UString(); }
    // One line per value: prefix, path of names, " = ", value.
    virtual UString ToPathText(const UString& prefix) const;

    // Index of the first child whose name equals the part of name before its first backslash, ignoring
    // case; -1 when there is none. Only the first 32,768 children are searched.
    virtual int16_t IndexOfName(const UString& name) {
        (void)name;
        return -1;
    }
    virtual bool HasName(const UString& name) {
        (void)name;
        return false;
    }
    // The node at a backslash path; every missing component is created, empty and named, in order.
    virtual UItem& ChildByPath(const UString& path);
};

// A node that holds one inner item: a value, or an array of children. A new node holds the empty value.
class UValue : public UItem {
public:
    UValue();
    UValue(const UValue& other);
    // Copies the value only, like SetValue.
    UValue& operator=(const UValue& other);
    ~UValue() override;

    uint8_t Type() const override { return Inner().Type(); }
    std::unique_ptr<UItem> Clone() const override;
    std::unique_ptr<UItem> NewArray() const override;
    uint32_t Size() const override { return Inner().Size(); }
    void Clear() override;

    uint32_t Count() const override { return Inner().Count(); }
    void SetCount(uint32_t count) override;
    UItem& ChildAt(uint32_t index) override;

    bool GetBool() const override { return Inner().GetBool(); }
    uint8_t GetUInt8() const override { return Inner().GetUInt8(); }
    int8_t GetInt8() const override { return Inner().GetInt8(); }
    uint16_t GetUInt16() const override { return Inner().GetUInt16(); }
    int16_t GetInt16() const override { return Inner().GetInt16(); }
    uint32_t GetULong() const override { return Inner().GetULong(); }
    uint32_t GetUInt32() const override { return Inner().GetUInt32(); }
    int32_t GetLong() const override { return Inner().GetLong(); }
    int32_t GetInt32() const override { return Inner().GetInt32(); }
    double GetDouble() const override { return Inner().GetDouble(); }
    UString GetText() const override { return Inner().GetText(); }
    const void* ValuePtr() const override { return Inner().ValuePtr(); }

    UItem& SetItem(const UItem& item) override;
    UItem& AttachItem(std::unique_ptr<UItem> item) override;
    UItem& SetValue(const UValue& value) override;
    UItem& SetBool(bool value) override;
    UItem& SetUInt8(uint8_t value) override;
    UItem& SetInt8(int8_t value) override;
    UItem& SetUInt16(uint16_t value) override;
    UItem& SetInt16(int16_t value) override;
    UItem& SetULong(uint32_t value) override;
    UItem& SetUInt32(uint32_t value) override;
    UItem& SetLong(int32_t value) override;
    UItem& SetInt32(int32_t value) override;
    UItem& SetDouble(double value) override;
    UItem& SetText(UString text) override;
    UItem& SetString(const char* text) override;

    UString ToText() const override { return Inner().ToText(); }
    UString ToPathText(const UString& prefix) const override { return Inner().ToPathText(prefix); }

protected:
    // A value node becomes a list node; its value is lost.
    UItem& List();
    // Makes this node's kind of array in place.
    virtual void EmplaceArray();
    template <class T, class... Args> void Emplace(Args&&... args);
    void Replace(std::unique_ptr<UItem> item);

private:
    const UItem& Inner() const { return inner_ ? *inner_ : Empty(); }
    static const UItem& Empty();
    // Deletes the inner item; the node holds the empty value.
    void Reset() noexcept;

    // Values and arrays made by the setters live in the node itself, which saves an allocation for
    // nearly every node; items handed over or cloned live apart. A null inner_ is the empty value.
    alignas(8) unsigned char store_[48];
    UItem* inner_ = nullptr;
    bool inline_ = false;
};

// A named node. Trees that start at a named root are named at every level.
class UStringValue : public UValue {
public:
    UStringValue() = default;
    UStringValue(const UStringValue& other) = default;
    UStringValue& operator=(const UStringValue& other) = default;

    std::unique_ptr<UItem> Clone() const override;
    std::unique_ptr<UItem> NewArray() const override;

    UString Name() const override { return name_; }
    void SetName(UString name) override { name_ = std::move(name); }

    UString ToText() const override;
    UString ToPathText(const UString& prefix) const override;

    int16_t IndexOfName(const UString& name) override;
    bool HasName(const UString& name) override { return IndexOfName(name) >= 0; }

protected:
    void EmplaceArray() override;

private:
    UString name_;
};

// A named root that is stored somewhere: the storage path, the file's type and version, Load and Save.
// The keyed settings helpers are reached through it (UDBase::ReadBool and so on).
class UDBase : public UStringValue, public USettingsKeys {
public:
    explicit UDBase(const UString& path) : path_(path) {}
    UDBase(const UDBase&) = delete;
    UDBase& operator=(const UDBase&) = delete;

    // The node's narrow-text setter and the keyed text writer share the name.
    using USettingsKeys::SetString;
    using UStringValue::SetString;

    const UString& Path() const { return path_; }

    virtual bool Load() { return false; }
    virtual bool Save() { return false; }

    uint16_t FileType = 0;
    uint16_t FileVersion = 1;

private:
    UString path_;
};

// Base of the arrays of children.
class UIarray : public UItem {
public:
    uint8_t Type() const override { return ItemArray; }
};

// An array of owned children of one element class: UItem, UValue or UStringValue. Slots may be empty
// until they are read through ChildAt.
template <class T> class UIarrayType : public UIarray {
public:
    std::unique_ptr<UItem> Clone() const override {
        auto copy = std::make_unique<UIarrayType>();
        copy->items_.SetCount(items_.Count());
        const T* const* sourceItems = items_.begin();
        T** target = copy->items_.begin();
        for (uint32_t i = 0; i < items_.Count(); ++i)
            if (sourceItems[i]) target[i] = new T(*sourceItems[i]);
        return copy;
    }
    std::unique_ptr<UItem> NewArray() const override { return std::make_unique<UIarrayType>(); }

    uint32_t Count() const override { return items_.Count(); }
    void SetCount(uint32_t count) override { items_.SetCount(count); }
    UItem& ChildAt(uint32_t index) override { return items_.At(index); }

    UString ToText() const override {
        UWideString text(u"(");
        const T* const* sourceItems = items_.begin();
        for (uint32_t i = 0; i < items_.Count(); ++i) {
            if (i) text += u", ";
            text += (sourceItems[i] ? sourceItems[i]->ToText() : T().ToText()).Wide();
        }
        text += u')';
        return UString(std::move(text));
    }
    UString ToPathText(const UString& prefix) const override {
        const UString inner = prefix.ConcatChar('\\');
        UWideString text;
        const T* const* sourceItems = items_.begin();
        for (uint32_t i = 0; i < items_.Count(); ++i)
            text += (sourceItems[i] ? sourceItems[i]->ToPathText(inner) : T().ToPathText(inner)).Wide();
        return UString(std::move(text));
    }

private:
    UArray<T> items_;
};

// Typed values: the leaves of the tree. Each holds one value of a fixed type and converts it to every other
// type and to text. They have no children and ignore the setters; a value is changed by replacing it
// through its UValue.

class UItemValueBase : public UItem {};

// Fixed-width integers. An integer getter narrower than the stored type takes the low bits; a wider one
// extends by the stored type's signedness.
template <class Derived, class V, uint8_t Code> class UIntegerValue : public UItemValueBase {
public:
    explicit UIntegerValue(V value) : value_(value) {}

    uint8_t Type() const override { return Code; }
    std::unique_ptr<UItem> Clone() const override { return std::make_unique<Derived>(value_); }
    uint32_t Size() const override { return sizeof(V); }

    bool GetBool() const override { return value_ != 0; }
    uint8_t GetUInt8() const override { return static_cast<uint8_t>(value_); }
    int8_t GetInt8() const override { return static_cast<int8_t>(value_); }
    uint16_t GetUInt16() const override { return static_cast<uint16_t>(value_); }
    int16_t GetInt16() const override { return static_cast<int16_t>(value_); }
    uint32_t GetULong() const override { return static_cast<uint32_t>(value_); }
    uint32_t GetUInt32() const override { return static_cast<uint32_t>(value_); }
    int32_t GetLong() const override { return static_cast<int32_t>(value_); }
    int32_t GetInt32() const override { return static_cast<int32_t>(value_); }
    double GetDouble() const override { return static_cast<double>(value_); }
    UString GetText() const override {
        if constexpr (std::is_signed_v<V>)
            return UString::Format(Derived::kFormat, static_cast<int32_t>(value_));
        else
            return UString::Format(Derived::kFormat, static_cast<uint32_t>(value_));
    }
    const void* ValuePtr() const override { return &value_; }
    UString ToText() const override { return GetText(); }
    UString ToPathText(const UString& prefix) const override;

private:
    V value_;
};

// The flag is kept as 0 or 1.
class UIbool final : public UIntegerValue<UIbool, uint8_t, ItemBool> {
public:
    explicit UIbool(bool value) : UIntegerValue(value ? 1 : 0) {}
    static constexpr const char* kFormat = "%u";
};

class UIuint8_t final : public UIntegerValue<UIuint8_t, uint8_t, ItemUInt8> {
public:
    using UIntegerValue::UIntegerValue;
    static constexpr const char* kFormat = "%u";
};

class UIint8_t final : public UIntegerValue<UIint8_t, int8_t, ItemInt8> {
public:
    using UIntegerValue::UIntegerValue;
    static constexpr const char* kFormat = "%d";
};

class UIuint16_t final : public UIntegerValue<UIuint16_t, uint16_t, ItemUInt16> {
public:
    using UIntegerValue::UIntegerValue;
    static constexpr const char* kFormat = "%u";
};

class UIint16_t final : public UIntegerValue<UIint16_t, int16_t, ItemInt16> {
public:
    using UIntegerValue::UIntegerValue;
    static constexpr const char* kFormat = "%d";
};

class UIulong final : public UIntegerValue<UIulong, uint32_t, ItemUInt32> {
public:
    using UIntegerValue::UIntegerValue;
    static constexpr const char* kFormat = "%lu";
};

class UIuint32_t final : public UIntegerValue<UIuint32_t, uint32_t, ItemUInt32> {
public:
    using UIntegerValue::UIntegerValue;
    static constexpr const char* kFormat = "%lu";
};

class UIlong final : public UIntegerValue<UIlong, int32_t, ItemInt32> {
public:
    using UIntegerValue::UIntegerValue;
    static constexpr const char* kFormat = "%ld";
};

class UIint32_t final : public UIntegerValue<UIint32_t, int32_t, ItemInt32> {
public:
    using UIntegerValue::UIntegerValue;
    static constexpr const char* kFormat = "%ld";
};

// To an integer: truncated toward zero to 64 bits, then the low bits; outside the 64-bit range 0.
class UIdouble final : public UItemValueBase {
public:
    explicit UIdouble(double value) : value_(value) {}

    uint8_t Type() const override { return ItemDouble; }
    std::unique_ptr<UItem> Clone() const override { return std::make_unique<UIdouble>(value_); }
    uint32_t Size() const override { return sizeof(double); }

    bool GetBool() const override { return value_ != 0.0; }
    uint8_t GetUInt8() const override { return static_cast<uint8_t>(Whole()); }
    int8_t GetInt8() const override { return static_cast<int8_t>(Whole()); }
    uint16_t GetUInt16() const override { return static_cast<uint16_t>(Whole()); }
    int16_t GetInt16() const override { return static_cast<int16_t>(Whole()); }
    uint32_t GetULong() const override { return static_cast<uint32_t>(Whole()); }
    uint32_t GetUInt32() const override { return static_cast<uint32_t>(Whole()); }
    int32_t GetLong() const override { return static_cast<int32_t>(Whole()); }
    int32_t GetInt32() const override { return static_cast<int32_t>(Whole()); }
    double GetDouble() const override { return value_; }
    // Twelve decimals.
    UString GetText() const override;
    const void* ValuePtr() const override { return &value_; }
    UString ToText() const override { return GetText(); }
    UString ToPathText(const UString& prefix) const override;

private:
    int64_t Whole() const;
    double value_;
};

// Text. The numeric getters parse it (radix 10), so a setting written as a number reads back through the
// same getter.
class UIstring final : public UItem {
public:
    explicit UIstring(const UString& text) : text_(text) {}
    explicit UIstring(UString&& text) : text_(std::move(text)) {}
    explicit UIstring(const char* text) : text_(text) {}

    uint8_t Type() const override { return ItemString; }
    std::unique_ptr<UItem> Clone() const override { return std::make_unique<UIstring>(text_); }
    uint32_t Size() const override { return static_cast<uint32_t>(text_.Length()); }

    bool GetBool() const override;
    uint8_t GetUInt8() const override;
    int8_t GetInt8() const override;
    uint16_t GetUInt16() const override;
    int16_t GetInt16() const override;
    uint32_t GetULong() const override;
    uint32_t GetUInt32() const override;
    int32_t GetLong() const override;
    int32_t GetInt32() const override;
    double GetDouble() const override;
    UString GetText() const override { return text_; }
    // The narrow text, valid until the next call.
    const void* ValuePtr() const override { return text_.NarrowText(); }
    // The text in double quotes.
    UString ToText() const override;
    UString ToPathText(const UString& prefix) const override;

    const UString& Text() const { return text_; }

private:
    UString text_;
};

// Text of a value line of ToPathText.
UString ItemPathLine(const UString& prefix, const UString& value);

template <class Derived, class V, uint8_t Code>
UString UIntegerValue<Derived, V, Code>::ToPathText(const UString& prefix) const {
    return ItemPathLine(prefix, ToText());
}
