#pragma once

#include "UDevice.h"
#include "UString.h"

#include <cstdint>
#include <cstdio>
#include <string>

// A disk file over a buffered stream.
//
// Text mode writes CR LF for every line feed and drops every carriage return on reading, so files
// move between terminals byte for byte. 8-bit text is in the Windows-1252 code page. UTF-16 files
// carry the byte-order mark FF FE.
//
// Writes that fail are remembered (WriteFailed) and reported by Commit. A file opened with
// ModeAtomic is written to a temporary file in the same folder; only a successful Commit puts it in
// place of the old one, so a failed write, a failed close or a crash leaves the old file whole.
class UFile : public UDevice {
public:
    static constexpr uint8_t ModeRead = 0x01;
    static constexpr uint8_t ModeWrite = 0x02;
    static constexpr uint8_t ModeAppend = 0x04;
    // Only with ModeWrite (without read or append): replace the file at Commit, see above.
    static constexpr uint8_t ModeAtomic = 0x08;
    static constexpr uint8_t ModeText = 0x10;
    static constexpr uint8_t ModeUtf16 = 0x20;
    static constexpr uint8_t ModeBinary = 0x40;
    static constexpr uint8_t ModeNoSizeCache = 0x80;

    UFile() = default;
    ~UFile() override;

    // Opens the file (closing the one open before). The name may use "\" or "/" between folders.
    // When prompt is set, a failure is shown to the operator. A failed open leaves the file closed
    // with the new name and mode stored.
    bool Open(const UString& name, uint8_t mode, bool prompt = false);

    // Closes the stream. A file opened with ModeAtomic that was not committed is discarded and the
    // old file stays as it was.
    void Close() override;
    // Writes out everything buffered (and, with toDisk, to the storage itself). False when a write
    // since the open failed or the flush fails.
    bool Flush(bool toDisk = true);
    // Finishes a file that was written: flushes it to the storage and closes it; with ModeAtomic
    // then renames it over the old file. False when any write since the open failed or any of these
    // steps fails; the file is closed either way, and with ModeAtomic the old file is untouched.
    // A file open only for reading closes and gives true.
    bool Commit();
    // A write since the last open did not complete.
    bool WriteFailed() const { return writeFailed_; }
    // A read since the last open failed for another reason than the end of the file; AtEnd is then true.
    bool ReadFailed() const { return readFailed_; }

    bool IsOpen() override { return stream_ != nullptr; }
    // The stream's descriptor; -1 while closed.
    int Descriptor() const { return stream_ != nullptr ? fileno(stream_) : -1; }
    // The name as last given to Open, with "/" between folders; kept after Close.
    UString FileName() const { return fileName_; }
    uint32_t Mode() const { return mode_; }

    char ReadChar() override;
    UString ReadLine() override;
    bool ReadLineChars(char* buffer, uint16_t length) override;
    uint32_t ReadBlock(void* buffer, uint32_t count) override;

    bool WriteChar(char c) override;
    bool WriteChars(const char* text) override;
    bool WriteWide(const char16_t* text) override;
    bool WriteString(const UString& text) override;
    bool WriteNewLine() override;
    uint32_t WriteBlock(const void* data, uint32_t count) override;

    bool AtEnd() override;
    bool AtEndOfLine() override;
    uint32_t Tell() override;
    void Seek(uint32_t position) override;
    uint32_t Size() override;
    uint32_t ComputeSize() override;
    uint32_t Length() override { return Size(); }

    // Every "\" of a name becomes "/".
    static UString NormalizeSlashes(const UString& name);
    // The name as the system calls take it: slashes normalised, UTF-8.
    static std::string NativePath(const UString& name);

protected:
    // The next character or 16-bit unit, carriage returns skipped; -1 at the end of the file.
    int32_t ReadRawChar();
    bool WriteUnit(char16_t unit);

private:
    bool Readable() const { return stream_ != nullptr && (mode_ & ModeRead) != 0; }
    bool Writable() const { return stream_ != nullptr && (mode_ & (ModeWrite | ModeAppend)) != 0; }
    bool Utf16() const { return (mode_ & ModeUtf16) != 0; }
    bool TextMode() const { return (mode_ & ModeText) != 0; }
    // A text stream that turns LF into CR LF on writing and CR LF into LF on block reads.
    bool Translating() const { return (mode_ & (ModeBinary | ModeUtf16)) == 0; }
    bool PutByte(unsigned char byte);
    void Discard();
    int32_t NoteEnd();
    void BeginRead();
    void BeginWrite();

    enum class LastOp : uint8_t { None, Reading, Writing };

    FILE* stream_ = nullptr;
    bool noSizeCache_ = false;
    uint32_t cachedSize_ = 0;
    bool sizeKnown_ = false;
    bool lastLineEnd_ = false;
    char16_t pendingUnit_ = 0;
    bool pending_ = false;
    bool writeFailed_ = false;
    bool readFailed_ = false;
    UString fileName_;
    uint32_t mode_ = 0;
    LastOp lastOp_ = LastOp::None;
    // With ModeAtomic: the temporary file being written and the file it replaces.
    std::string tempPath_;
    std::string targetPath_;
};

// A file that is always text.
class UFileText : public UFile {
public:
    bool Open(const UString& name, uint8_t mode, bool prompt = false) {
        return UFile::Open(name, static_cast<uint8_t>(mode & ~ModeBinary), prompt);
    }
};

// Whether the file can be opened for reading; shows nothing and leaves nothing open.
bool FileCanBeOpened(const UString& path);
