/*
 * Moves single typed values between a settings tree of UItem nodes and plain variables, with one
 * read, write and serialize family for each type. Reads look the key up by name without touching
 * the tree and fill the field with either the stored value or the caller's default. Writes go
 * through OpenKey and call the setter that matches the read's getter. The serialize methods choose
 * between the two by a flag, so one list of calls can both load and save a settings group. No
 * state is kept here apart from one shared empty node that SubKey hands out.
 */
#include "USettingsKeys.h"

#include <cmath>

#include "UItem.h"

namespace {

// The key's child, or null; the tree is not changed.
UItem* FindKey(UItem& node, const char* key) {
    // A negative index means no such name and has to be tested before the cast: -1 as uint32_t
    // would become 4294967295 and be used as a child position.
    const int16_t index = node.IndexOfName(UString(key));
    return index < 0 ? nullptr : &node.ChildAt(static_cast<uint32_t>(index));
}

// The shared body of the scalar reads; get picks the typed getter. T is deduced from both field
// and defaultValue, so the two must have exactly the same type. The field is assigned on both
// paths, and the result tells whether the key was found.
template <class T, class Get> bool ReadKey(UItem& node, const char* key, T* field, T defaultValue, Get get) {
    UItem* child = FindKey(node, key);
    if (!child) {
        *field = defaultValue;
        return false;
    }
    *field = get(*child);
    return true;
}

} // namespace

// Takes a path, unlike FindKey, which takes a name. The writers use it, and so does SubKey when
// saving.
UItem& USettingsKeys::OpenKey(UItem& node, const UString& path) {
    return node.ChildByPath(path);
}

// The result is not the setting itself: a stored false gives *field = false and returns true,
// while a missing key gives the default and returns false.
bool USettingsKeys::ReadBool(UItem& node, const char* key, bool* field, bool defaultValue) {
    return ReadKey(node, key, field, defaultValue, [](UItem& c) { return c.GetBool(); });
}

// As in the other writers, field is dereferenced unchecked, so it must not be null, and the result
// is the constant true.
bool USettingsKeys::WriteBool(UItem& node, const char* key, const bool* field) {
    OpenKey(node, UString(key)).SetBool(*field);
    return true;
}

// Any nonzero write saves, and defaultValue then plays no part. On loading, false means that the
// default was used, which is not an error.
bool USettingsKeys::SerializeBool(UItem& node, uint8_t write, const char* key, bool* field,
                                  bool defaultValue) {
    return write ? WriteBool(node, key, field) : ReadBool(node, key, field, defaultValue);
}

bool USettingsKeys::ReadUInt8(UItem& node, const char* key, uint8_t* field, uint8_t defaultValue) {
    return ReadKey(node, key, field, defaultValue, [](UItem& c) { return c.GetUInt8(); });
}

bool USettingsKeys::WriteUInt8(UItem& node, const char* key, const uint8_t* field) {
    OpenKey(node, UString(key)).SetUInt8(*field);
    return true;
}

bool USettingsKeys::SerializeUInt8(UItem& node, uint8_t write, const char* key, uint8_t* field,
                                   uint8_t defaultValue) {
    return write ? WriteUInt8(node, key, field) : ReadUInt8(node, key, field, defaultValue);
}

bool USettingsKeys::ReadInt8(UItem& node, const char* key, int8_t* field, int8_t defaultValue) {
    return ReadKey(node, key, field, defaultValue, [](UItem& c) { return c.GetInt8(); });
}

bool USettingsKeys::WriteInt8(UItem& node, const char* key, const int8_t* field) {
    OpenKey(node, UString(key)).SetInt8(*field);
    return true;
}

bool USettingsKeys::SerializeInt8(UItem& node, uint8_t write, const char* key, int8_t* field,
                                  int8_t defaultValue) {
    return write ? WriteInt8(node, key, field) : ReadInt8(node, key, field, defaultValue);
}

bool USettingsKeys::ReadUInt16(UItem& node, const char* key, uint16_t* field, uint16_t defaultValue) {
    return ReadKey(node, key, field, defaultValue, [](UItem& c) { return c.GetUInt16(); });
}

bool USettingsKeys::WriteUInt16(UItem& node, const char* key, const uint16_t* field) {
    OpenKey(node, UString(key)).SetUInt16(*field);
    return true;
}

bool USettingsKeys::SerializeUInt16(UItem& node, uint8_t write, const char* key, uint16_t* field,
                                    uint16_t defaultValue) {
    return write ? WriteUInt16(node, key, field) : ReadUInt16(node, key, field, defaultValue);
}

bool USettingsKeys::ReadInt16(UItem& node, const char* key, int16_t* field, int16_t defaultValue) {
    return ReadKey(node, key, field, defaultValue, [](UItem& c) { return c.GetInt16(); });
}

bool USettingsKeys::WriteInt16(UItem& node, const char* key, const int16_t* field) {
    OpenKey(node, UString(key)).SetInt16(*field);
    return true;
}

bool USettingsKeys::SerializeInt16(UItem& node, uint8_t write, const char* key, int16_t* field,
                                   int16_t defaultValue) {
    return write ? WriteInt16(node, key, field) : ReadInt16(node, key, field, defaultValue);
}

bool USettingsKeys::ReadULong(UItem& node, const char* key, uint32_t* field, uint32_t defaultValue) {
    return ReadKey(node, key, field, defaultValue, [](UItem& c) { return c.GetULong(); });
}

bool USettingsKeys::WriteULong(UItem& node, const char* key, const uint32_t* field) {
    OpenKey(node, UString(key)).SetULong(*field);
    return true;
}

bool USettingsKeys::SerializeULong(UItem& node, uint8_t write, const char* key, uint32_t* field,
                                   uint32_t defaultValue) {
    return write ? WriteULong(node, key, field) : ReadULong(node, key, field, defaultValue);
}

// Goes through the unsigned accessor, as WriteInt32 does. The casts keep the bit pattern: -1 is
// handed over as 4294967295 and comes back as -1.
bool USettingsKeys::ReadInt32(UItem& node, const char* key, int32_t* field, int32_t defaultValue) {
    return ReadKey(node, key, field, defaultValue,
                   [](UItem& c) { return static_cast<int32_t>(c.GetUInt32()); });
}

bool USettingsKeys::WriteInt32(UItem& node, const char* key, const int32_t* field) {
    OpenKey(node, UString(key)).SetUInt32(static_cast<uint32_t>(*field));
    return true;
}

bool USettingsKeys::SerializeInt32(UItem& node, uint8_t write, const char* key, int32_t* field,
                                   int32_t defaultValue) {
    return write ? WriteInt32(node, key, field) : ReadInt32(node, key, field, defaultValue);
}

// Uses the item's signed accessor, where ReadInt32 uses the unsigned one; pair it with
// WriteSignedInt32.
bool USettingsKeys::ReadSignedInt32(UItem& node, const char* key, int32_t* field, int32_t defaultValue) {
    return ReadKey(node, key, field, defaultValue, [](UItem& c) { return c.GetInt32(); });
}

bool USettingsKeys::WriteSignedInt32(UItem& node, const char* key, const int32_t* field) {
    OpenKey(node, UString(key)).SetInt32(*field);
    return true;
}

bool USettingsKeys::ReadDouble(UItem& node, const char* key, double* field, double defaultValue) {
    if (!ReadKey(node, key, field, defaultValue, [](UItem& c) { return c.GetDouble(); })) return false;
    // A stored NaN or infinity is treated like a missing key: the default replaces it and the
    // result is false, so a caller with a finite default never gets a non-finite number to
    // calculate with.
    if (std::isfinite(*field)) return true;
    *field = defaultValue;
    return false;
}

// Gives the node of a nested group for further calls. On loading, a missing group yields a shared
// empty node instead of a null, so the reads below it fall back to their own defaults without a
// check by the caller.
UItem& USettingsKeys::SubKey(UItem& node, const char* key, uint8_t write) {
    if (write) return OpenKey(node, UString(key));
    UItem* child = FindKey(node, key);
    if (child) return *child;
    // Holds nothing and ignores every setter, so one can be shared.
    static UItem missing;
    return missing;
}

bool USettingsKeys::WriteDouble(UItem& node, const char* key, const double* field) {
    OpenKey(node, UString(key)).SetDouble(*field);
    return true;
}

bool USettingsKeys::SerializeDouble(UItem& node, uint8_t write, const char* key, double* field,
                                    double defaultValue) {
    return write ? WriteDouble(node, key, field) : ReadDouble(node, key, field, defaultValue);
}

// Follows the same rule as ReadKey, but takes the default by reference and so copies it only when
// the key is missing.
bool USettingsKeys::ReadString(UItem& node, const char* key, UString* field, const UString& defaultValue) {
    UItem* child = FindKey(node, key);
    if (!child) {
        *field = defaultValue;
        return false;
    }
    *field = child->GetText();
    return true;
}

// A missing key overwrites what the field held before with a default-constructed string; only the
// result tells that apart from a stored empty text.
bool USettingsKeys::GetString(UItem& node, const char* key, UString* field) {
    return ReadString(node, key, field, UString());
}

bool USettingsKeys::SetString(UItem& node, const char* key, const UString* field) {
    OpenKey(node, UString(key)).SetText(*field);
    return true;
}

bool USettingsKeys::SerializeString(UItem& node, uint8_t write, const char* key, UString* field,
                                    const UString& defaultValue) {
    return write ? SetString(node, key, field) : ReadString(node, key, field, defaultValue);
}

// Takes the address of a C string pointer, in line with the other writers, which take the address
// of their value; one dereference gives the text for SetString.
bool USettingsKeys::WriteText(UItem& node, const char* key, const char* const* field) {
    OpenKey(node, UString(key)).SetString(*field);
    return true;
}
