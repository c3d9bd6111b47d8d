/*
 * Implements a tree of values. A UValue holds at most one inner item, built either in the node's
 * own buffer by the typed setters or on the heap when cloned or attached; inline_ records which,
 * and Reset destroys the item accordingly. Asking for children turns a value into an array, and
 * UStringValue adds names by which paths are resolved. The typed items at the end convert between
 * values and text.
 */
#include "UItem.h"

#include "UTextTools.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace {

// Name lookup yields a signed 16-bit index.
constexpr uint32_t kNamedChildren = 32768;

} // namespace

// UItem

std::unique_ptr<UItem> UItem::Clone() const {
    return std::make_unique<UItem>();
}

std::unique_ptr<UItem> UItem::NewArray() const {
    return std::make_unique<UIarrayType<UItem>>();
}

UString UItem::ToPathText(const UString& prefix) const {
    return prefix.ConcatChar('\n');
}

UItem& UItem::ChildByPath(const UString& path) {
    UItem* node = this;
    UWideString rest = path.Wide();
    for (;;) {
        const size_t cut = rest.find(u'\\');
        UString first(cut == UWideString::npos ? rest : rest.substr(0, cut));
        const int16_t index = node->IndexOfName(first);
        UItem* child;
        if (index >= 0) {
            child = &node->ChildAt(static_cast<uint32_t>(index));
        } else {
            child = &node->Append();
            child->SetName(std::move(first));
        }
        if (cut == UWideString::npos) return *child;
        rest.erase(0, cut + 1);
        node = child;
    }
}

// UValue

UValue::UValue() = default;

UValue::UValue(const UValue& other) : UItem(other) {
    // The clone is on the heap even when the source's item sits in its buffer.
    if (other.inner_) inner_ = other.inner_->Clone().release();
}

UValue& UValue::operator=(const UValue& other) {
    // The clone is complete before the old item goes, so other may lie inside this value, and a
    // failing clone leaves the value unchanged.
    if (this != &other) Replace(other.inner_ ? other.inner_->Clone() : nullptr);
    return *this;
}

UValue::~UValue() {
    Reset();
}

const UItem& UValue::Empty() {
    // Made on first use and shared by all callers, hence const.
    static const UItem empty;
    return empty;
}

void UValue::Reset() noexcept {
    // The members are cleared first, so the node already reads as empty while the old item's
    // destructor runs.
    UItem* old = inner_;
    const bool wasInline = inline_;
    inner_ = nullptr;
    inline_ = false;
    if (!old) return;
    // An item in the buffer is only destroyed, as its memory is part of the node; delete is for
    // heap items.
    if (wasInline)
        old->~UItem();
    else
        delete old;
}

template <class T, class... Args> void UValue::Emplace(Args&&... args) {
    static_assert(sizeof(T) <= sizeof(store_) && alignof(T) <= 8, "the item must fit the node");
    // The arguments are values of their own, so the old item can go first.
    Reset();
    // If the constructor throws, inner_ is still null from Reset and the node is left empty.
    inner_ = new (store_) T(std::forward<Args>(args)...);
    inline_ = true;
}

void UValue::Replace(std::unique_ptr<UItem> item) {
    // The item must come from the heap, since Reset leaves inline_ false and it will later be
    // freed with delete. It must not be the item already held, which Reset would destroy.
    UItem* next = item.release();
    Reset();
    inner_ = next;
}

std::unique_ptr<UItem> UValue::Clone() const {
    return std::make_unique<UValue>(*this);
}

std::unique_ptr<UItem> UValue::NewArray() const {
    return std::make_unique<UIarrayType<UValue>>();
}

void UValue::EmplaceArray() {
    Emplace<UIarrayType<UValue>>();
}

UItem& UValue::List() {
    // Anything but an array is discarded here: a value holding a number loses it as soon as
    // SetCount or ChildAt is called.
    if (!inner_ || inner_->Type() != ItemArray) EmplaceArray();
    return *inner_;
}

void UValue::Clear() {
    Reset();
}

void UValue::SetCount(uint32_t count) {
    List().SetCount(count);
}

UItem& UValue::ChildAt(uint32_t index) {
    return List().ChildAt(index);
}

UItem& UValue::SetItem(const UItem& item) {
    // Cloned before the old inner item goes: item may live inside it.
    Replace(item.Clone());
    return *this;
}

UItem& UValue::AttachItem(std::unique_ptr<UItem> item) {
    // Passing the held item to Replace would destroy it and then store the dangling pointer, so
    // the unique_ptr just lets go.
    if (item && item.get() == inner_)
        item.release(); // already held
    else
        Replace(std::move(item));
    return *this;
}

UItem& UValue::SetValue(const UValue& value) {
    // Copies what value holds; SetItem given the same value would nest a whole UValue inside this
    // one.
    Replace(value.inner_ ? value.inner_->Clone() : nullptr);
    return *this;
}

UItem& UValue::SetBool(bool value) {
    Emplace<UIbool>(value);
    return *this;
}

UItem& UValue::SetUInt8(uint8_t value) {
    Emplace<UIuint8_t>(value);
    return *this;
}

UItem& UValue::SetInt8(int8_t value) {
    Emplace<UIint8_t>(value);
    return *this;
}

UItem& UValue::SetUInt16(uint16_t value) {
    Emplace<UIuint16_t>(value);
    return *this;
}

UItem& UValue::SetInt16(int16_t value) {
    Emplace<UIint16_t>(value);
    return *this;
}

UItem& UValue::SetULong(uint32_t value) {
    Emplace<UIulong>(value);
    return *this;
}

UItem& UValue::SetUInt32(uint32_t value) {
    Emplace<UIuint32_t>(value);
    return *this;
}

UItem& UValue::SetLong(int32_t value) {
    Emplace<UIlong>(value);
    return *this;
}

UItem& UValue::SetInt32(int32_t value) {
    Emplace<UIint32_t>(value);
    return *this;
}

UItem& UValue::SetDouble(double value) {
    Emplace<UIdouble>(value);
    return *this;
}

// Taken by value, because the caller's text may belong to the item that Emplace destroys.
UItem& UValue::SetText(UString text) {
    Emplace<UIstring>(std::move(text));
    return *this;
}

UItem& UValue::SetString(const char* text) {
    // Converted first: the text may be the narrow copy of the value it replaces.
    Emplace<UIstring>(UString(text));
    return *this;
}

// UStringValue

std::unique_ptr<UItem> UStringValue::Clone() const {
    // A UDBase clones to a plain named node.
    return std::make_unique<UStringValue>(static_cast<const UStringValue&>(*this));
}

std::unique_ptr<UItem> UStringValue::NewArray() const {
    return std::make_unique<UIarrayType<UStringValue>>();
}

// The elements are named nodes too, so names can be looked up on the next level.
void UStringValue::EmplaceArray() {
    Emplace<UIarrayType<UStringValue>>();
}

UString UStringValue::ToText() const {
    UString text = name_.ConcatChars(" = ");
    return text.Append(UValue::ToText());
}

UString UStringValue::ToPathText(const UString& prefix) const {
    return UValue::ToPathText(prefix.Concat(name_));
}

int16_t UStringValue::IndexOfName(const UString& name) {
    const UWideString& wide = name.Wide();
    const size_t cut = wide.find(u'\\');
    // Only the part before the first backslash is compared, ignoring case: Colors\Red is searched
    // as COLORS.
    const UString key = (cut == UWideString::npos ? name : UString(wide.substr(0, cut))).UpperCase();
    uint32_t count = Count();
    // The last index searched is 32767, the largest that int16_t holds.
    if (count > kNamedChildren) count = kNamedChildren;
    for (uint32_t i = 0; i < count; ++i) {
        const UString child = ChildAt(i).Name();
        // Upper-casing keeps the length, so a length mismatch needs no conversion.
        if (child.Length() == key.Length() && child.UpperCase() == key) return static_cast<int16_t>(i);
    }
    return -1;
}

// Typed values

UString ItemPathLine(const UString& prefix, const UString& value) {
    UString line = prefix.ConcatChars(" = ");
    line.Append(value);
    return line.AppendChar('\n');
}

int64_t UIdouble::Whole() const {
    // Written as a negated range so that NaN fails it as well and gives 0. The upper bound is
    // excluded because 2^63 is one more than int64_t can hold.
    if (!(value_ >= -0x1p63 && value_ < 0x1p63)) return 0;
    return static_cast<int64_t>(value_);
}

UString UIdouble::GetText() const {
    // The library's formatter keeps only 32 bits of the integer part; larger values would be saved wrong.
    if (std::isfinite(value_) && std::fabs(value_) >= 0x1p32) {
        // The largest double has 309 digits before the point; with sign, point, 12 decimals and
        // the final zero that makes 324 characters.
        char text[400];
        std::snprintf(text, sizeof text, "%.12f", value_);
        return UString(text);
    }
    return UString::Format("%.12lf", value_);
}

UString UIdouble::ToPathText(const UString& prefix) const {
    return ItemPathLine(prefix, ToText());
}

bool UIstring::GetBool() const {
    return StrToUInt16(text_.NarrowText(), nullptr, 10, 100) != 0;
}

uint8_t UIstring::GetUInt8() const {
    // Only the low 8 bits of the parsed number are kept, so 300 becomes 44.
    return static_cast<uint8_t>(StrToUInt16(text_.NarrowText(), nullptr, 10, 100));
}

int8_t UIstring::GetInt8() const {
    return static_cast<int8_t>(StrToInt16(text_.NarrowText(), nullptr, 10, 100));
}

uint16_t UIstring::GetUInt16() const {
    return StrToUInt16(text_.NarrowText(), nullptr, 10, 100);
}

int16_t UIstring::GetInt16() const {
    return StrToInt16(text_.NarrowText(), nullptr, 10, 100);
}

uint32_t UIstring::GetULong() const {
    return StrToUInt(text_.NarrowText(), nullptr, 10, 100);
}

uint32_t UIstring::GetUInt32() const {
    return StrToUInt(text_.NarrowText(), nullptr, 10, 100);
}

int32_t UIstring::GetLong() const {
    return StrToInt(text_.NarrowText(), nullptr, 10, 100);
}

int32_t UIstring::GetInt32() const {
    return StrToInt(text_.NarrowText(), nullptr, 10, 100);
}

double UIstring::GetDouble() const {
    return StrToDouble(text_.NarrowText(), nullptr, 30);
}

UString UIstring::ToText() const {
    // Quotes inside the text are not escaped.
    UString text("\"");
    text.Append(text_);
    return text.AppendChar('"');
}

UString UIstring::ToPathText(const UString& prefix) const {
    // A prefix of A and the text x give the line A = "x".
    return ItemPathLine(prefix, ToText());
}
