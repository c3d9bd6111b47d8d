#pragma once

#include "UString.h"

#include <cstdint>

// The serial port table entry; defined with the serial ports.
struct UDevicePortType;

// The one interface through which bytes and text are read and written: serial ports, disk files, the
// printer. Every operation has a harmless default, so a device replaces only what it supports.
//
// Writes return whether everything was written, so that a full disk or a dropped port is never
// mistaken for success. Sizes and positions are byte counts.
class UDevice {
public:
    UDevice() = default;
    UDevice(const UDevice&) = delete;
    UDevice& operator=(const UDevice&) = delete;
    virtual ~UDevice() = default;

    virtual void Close() {}
    virtual bool IsOpen() { return false; }

    virtual char ReadChar() { return 0; }
    // The characters up to the next line end; the line end is consumed.
    virtual UString ReadLine() { return UString(); }
    // As ReadLine into buffer, at most length characters and then a terminating zero: the buffer must
    // hold length + 1 bytes.
    virtual bool ReadLineChars(char* buffer, uint16_t length) {
        (void)buffer;
        (void)length;
        return true;
    }

    virtual bool WriteChar(char c) {
        (void)c;
        return false;
    }
    virtual bool WriteChars(const char* text) {
        (void)text;
        return false;
    }
    virtual bool WriteWide(const char16_t* text) {
        (void)text;
        return false;
    }
    // 16-bit text only when the string holds a character that 8 bits cannot carry.
    virtual bool WriteString(const UString& text);

    virtual uint32_t ReadBlock(void* buffer, uint32_t count) {
        (void)buffer;
        (void)count;
        return 0;
    }
    virtual uint32_t WriteBlock(const void* data, uint32_t count) {
        (void)data;
        (void)count;
        return 0;
    }
    virtual bool WriteNewLine() { return false; }
    virtual uint32_t Read(void* buffer, uint32_t count) { return ReadBlock(buffer, count); }
    virtual uint32_t Write(const void* data, uint32_t count) { return WriteBlock(data, count); }

    virtual bool AtEnd() { return true; }
    virtual bool AtEndOfLine() { return true; }
    virtual uint32_t Tell() { return 0; }
    virtual void Seek(uint32_t position) { (void)position; }
    virtual uint32_t Size() { return 0; }
    virtual uint32_t ComputeSize() { return 0; }
    virtual uint32_t Length() { return Size(); }

    virtual void SetCancel() {}
    virtual bool IsCancelled() { return false; }
    virtual void ClearCancel() {}
    virtual int Reserved() { return 0; }
    virtual UString Description() { return UString(); }

    // Chained output for the CSV and log writers; a device that tracks write failures keeps them.
    UDevice& operator<<(const UString& text) {
        WriteString(text);
        return *this;
    }
    UDevice& operator<<(const char* text) {
        WriteChars(text);
        return *this;
    }

    // The device's entry in the port table while it holds a serial port; not owned.
    UDevicePortType* portEntry = nullptr;
};
