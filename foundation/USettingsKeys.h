#pragma once

// Keyed read and write helpers for settings records. Every record has one serialiser that takes a node and
// a direction flag (not 0 means write) and moves each field through the family of its type: the writer
// stores the field under its key, the reader stores the key's value into the field, or the default when
// the key is missing (and then gives false). Keys match without regard to letter case. A read never
// changes the tree; a write creates a missing key at the end of the node's children.
//
// The helpers are reached as UDBase::ReadBool, UDBase::SerializeDouble and so on.

#include <cstdint>

class UItem;
class UString;

struct USettingsKeys {
    // The node at a backslash path below node; every missing component is created.
    static UItem& OpenKey(UItem& node, const UString& path);
    // A record's sub-node: created when writing; when reading, the one there or an empty stand-in, so that
    // a read leaves the tree as it is.
    static UItem& SubKey(UItem& node, const char* key, uint8_t write);

    static bool ReadBool(UItem& node, const char* key, bool* field, bool defaultValue);
    static bool WriteBool(UItem& node, const char* key, const bool* field);
    static bool SerializeBool(UItem& node, uint8_t write, const char* key, bool* field, bool defaultValue);

    static bool ReadUInt8(UItem& node, const char* key, uint8_t* field, uint8_t defaultValue);
    static bool WriteUInt8(UItem& node, const char* key, const uint8_t* field);
    static bool SerializeUInt8(UItem& node, uint8_t write, const char* key, uint8_t* field,
                               uint8_t defaultValue);

    static bool ReadInt8(UItem& node, const char* key, int8_t* field, int8_t defaultValue);
    static bool WriteInt8(UItem& node, const char* key, const int8_t* field);
    static bool SerializeInt8(UItem& node, uint8_t write, const char* key, int8_t* field,
                              int8_t defaultValue);

    static bool ReadUInt16(UItem& node, const char* key, uint16_t* field, uint16_t defaultValue);
    static bool WriteUInt16(UItem& node, const char* key, const uint16_t* field);
    static bool SerializeUInt16(UItem& node, uint8_t write, const char* key, uint16_t* field,
                                uint16_t defaultValue);

    static bool ReadInt16(UItem& node, const char* key, int16_t* field, int16_t defaultValue);
    static bool WriteInt16(UItem& node, const char* key, const int16_t* field);
    static bool SerializeInt16(UItem& node, uint8_t write, const char* key, int16_t* field,
                               int16_t defaultValue);

    static bool ReadULong(UItem& node, const char* key, uint32_t* field, uint32_t defaultValue);
    static bool WriteULong(UItem& node, const char* key, const uint32_t* field);
    static bool SerializeULong(UItem& node, uint8_t write, const char* key, uint32_t* field,
                               uint32_t defaultValue);

    // Stored and read as unsigned: a negative field is written as its unsigned equivalent.
    static bool ReadInt32(UItem& node, const char* key, int32_t* field, int32_t defaultValue);
    static bool WriteInt32(UItem& node, const char* key, const int32_t* field);
    static bool SerializeInt32(UItem& node, uint8_t write, const char* key, int32_t* field,
                               int32_t defaultValue);

    // Written with its minus sign, so -1 survives a file.
    static bool ReadSignedInt32(UItem& node, const char* key, int32_t* field, int32_t defaultValue);
    static bool WriteSignedInt32(UItem& node, const char* key, const int32_t* field);

    // A text that is no finite number (such as "1e999") reads as the default: no setting may make a flow,
    // a gain or a width infinite or NaN.
    static bool ReadDouble(UItem& node, const char* key, double* field, double defaultValue);
    static bool WriteDouble(UItem& node, const char* key, const double* field);
    static bool SerializeDouble(UItem& node, uint8_t write, const char* key, double* field,
                                double defaultValue);

    static bool ReadString(UItem& node, const char* key, UString* field, const UString& defaultValue);
    // The key's text, or an empty text and false.
    static bool GetString(UItem& node, const char* key, UString* field);
    static bool SetString(UItem& node, const char* key, const UString* field);
    static bool SerializeString(UItem& node, uint8_t write, const char* key, UString* field,
                                const UString& defaultValue);

    // field holds a pointer to a zero-terminated narrow text.
    static bool WriteText(UItem& node, const char* key, const char* const* field);
};
