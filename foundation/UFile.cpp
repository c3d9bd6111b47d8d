/*
 * Implements buffered disk access on top of a C stream, doing the line-end, code-page and
 * byte-order handling itself. Open settles the mode bits, finds the real path and picks either the
 * file or a temporary one beside it. Character and line reads go through ReadRawChar, which shares
 * a one-unit lookahead (pending_) with AtEndOfLine, AtEnd and Tell. Block transfers work on the
 * stream directly. Failures collect in writeFailed_ and readFailed_ until the next Open, so a
 * caller must ask before reopening. An atomic file reaches its target only through Commit; Close
 * throws it away.
 */
#include "UFile.h"

#include "FileSystem.h"

#include "UPlatform.h"
#include "Utf8.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t MaxSize = 0xFFFFFFFFu;

std::atomic<uint32_t> tempCounter{0};

// Positions are reported in 32 bits: a negative offset gives 0, and one of 5,000,000,000 gives
// 4,294,967,295 instead of wrapping round to a small number.
uint32_t ClampSize(off_t value) {
    if (value < 0) return 0;
    return static_cast<uint64_t>(value) > MaxSize ? MaxSize : static_cast<uint32_t>(value);
}

// The folder part of a path, "." when it has none.
std::string FolderOf(const std::string& path) {
    // "/a/b" gives "/a", "/a" gives "/" and "a" gives ".", so the result can be opened as a folder
    // in each case.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A new file beside target that will replace it, with the old file's permissions when there is one.
FILE* CreateTempBeside(const std::string& target, std::string& tempPath) {
    // The temporary file must lie in the target's own folder, because rename cannot move a file
    // between file systems.
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) return nullptr;
    struct stat old {};
    const bool hasOld = stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For "data/x.txt" in process 1234 the first name is "data/.x.txt.1234-0.tmp". The process
        // number separates running programs, the counter separates files within one.
        tempPath = folder + "." + base + "." + std::to_string(getpid()) + "-" +
                   std::to_string(tempCounter.fetch_add(1)) + ".tmp";
        // O_EXCL refuses a name that already exists, so no other file is overwritten; the loop
        // then tries the next counter value. Other errors end the search at once.
        const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            tempPath.clear();
            return nullptr;
        }
        // The mode given to open is reduced by the process's umask, so the old permission bits
        // have to be set explicitly. A failure here does not stop the write.
        if (hasOld) (void)fchmod(fd, old.st_mode & 07777);
        FILE* stream = fdopen(fd, "wb");
        if (stream == nullptr) {
            close(fd);
            unlink(tempPath.c_str());
            tempPath.clear();
        }
        return stream;
    }
    tempPath.clear();
    return nullptr;
}

// A rename changes the folder, not the file, so the folder needs its own fsync. EINVAL counts as
// success because some file systems cannot synchronise a folder.
bool SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return ok;
}

} // namespace

// A virtual call in a destructor runs this class's Close, so an atomic file destroyed without
// Commit loses its temporary file here.
UFile::~UFile() {
    Close();
}

UString UFile::NormalizeSlashes(const UString& name) {
    UWideString text = name.Wide();
    for (char16_t& unit : text)
        if (unit == u'\\') unit = u'/';
    return UString(std::move(text));
}

// Letter case is left as given; Open does its own lookup with ResolveCase.
std::string UFile::NativePath(const UString& name) {
    return platform::ToUtf8(NormalizeSlashes(name).Wide());
}

bool UFile::Open(const UString& name, uint8_t mode, bool prompt) {
    Close();
    mode_ = mode;
    fileName_ = NormalizeSlashes(name);
    noSizeCache_ = (mode_ & ModeNoSizeCache) != 0;
    // The flag lives on in noSizeCache_ only, so Mode() does not report it. The next two lines
    // fill in defaults: a mode of 0 becomes ModeText with ModeRead, 0x11.
    mode_ &= ~uint32_t{ModeNoSizeCache};
    if ((mode_ & ModeBinary) == 0) mode_ |= ModeText;
    if ((mode_ & (ModeWrite | ModeAppend)) == 0) mode_ |= ModeRead;
    writeFailed_ = false;
    readFailed_ = false;
    pending_ = false;
    lastOp_ = LastOp::None;

    // Trees come from Windows: an existing name is found whatever its letter case.
    const std::string path = platform::ResolveCase(platform::ToUtf8(fileName_.Wide()));
    if ((mode_ & ModeAtomic) != 0) {
        // Replacing only makes sense for a file written from its start.
        if ((mode_ & (ModeRead | ModeAppend)) == 0 && (mode_ & ModeWrite) != 0) {
            // Atomic mode combined with read or append never gets here, leaves stream_ null and
            // makes the open fail. The target is the path found by ResolveCase, so Commit replaces
            // that very file.
            stream_ = CreateTempBeside(path, tempPath_);
            if (stream_ != nullptr) targetPath_ = path;
        }
    } else {
        // The stream is always binary: the text translation is done here, the same on every system.
        const char* streamMode = (mode_ & ModeAppend)                                         ? "abe"
                                 : (mode_ & (ModeRead | ModeWrite)) == (ModeRead | ModeWrite) ? "r+be"
                                 : (mode_ & ModeWrite)                                        ? "wbe"
                                                                                              : "rbe";
        // Append takes precedence over the other flags. Read with write uses "r+", which needs an
        // existing file and keeps its content, while write alone empties the file. The "e" closes
        // the descriptor when another program is executed.
        stream_ = std::fopen(path.c_str(), streamMode);
    }

    struct stat info {};
    if (stream_ != nullptr && (fstat(fileno(stream_), &info) != 0 || S_ISDIR(info.st_mode))) {
        // A folder is not a file, though the system lets one be opened for reading.
        std::fclose(stream_);
        stream_ = nullptr;
        Discard();
    }
    if (stream_ != nullptr && Utf16()) {
        if (mode_ & ModeRead) {
            unsigned char mark[2];
            // The mark FF FE is swallowed. Two other bytes are already the first character and
            // must not be lost: 41 00 becomes the unit 0x0041, held for the next ReadRawChar.
            if (ReadBlock(mark, 2) == 2 && !(mark[0] == 0xFF && mark[1] == 0xFE)) {
                pendingUnit_ = static_cast<char16_t>(mark[0] | (mark[1] << 8));
                pending_ = true;
            }
        } else if ((mode_ & ModeWrite) || ((mode_ & ModeAppend) && Size() == 0)) {
            // Appending writes the mark only into an empty file; in the middle of the text it
            // would be read back as a character, 0xFEFF.
            PutByte(0xFF);
            PutByte(0xFE);
        }
    }
    if (stream_ != nullptr && (mode_ & ModeAppend)) {
        // Where an append stream stands before its first write depends on the system; the seek
        // makes Tell give the end of the file from the start.
        fseeko(stream_, 0, SEEK_END);
        lastOp_ = LastOp::None;
    }
    lastLineEnd_ = false;

    if (stream_ != nullptr) {
        // A size cached for the previously opened file must not be used for this one.
        sizeKnown_ = false;
        return true;
    }

    if (prompt) {
        const char* purpose = (mode_ & ModeAppend)  ? "Appending"
                              : (mode_ & ModeWrite) ? "Writing"
                                                    : "Reading";
        UString text("Unable to open the file: \"");
        text.Append(name).AppendNarrow("\" for ").AppendNarrow(purpose);
        ShowMessageBox(text, UString("File Error"), UMessageButton::Ok, 0);
    }
    return false;
}

// Does nothing to the disk when tempPath_ is empty, which is how Commit keeps a renamed file from
// being deleted.
void UFile::Discard() {
    if (!tempPath_.empty()) unlink(tempPath_.c_str());
    tempPath_.clear();
    targetPath_.clear();
}

void UFile::Close() {
    if (stream_ != nullptr) {
        // fclose writes out what is still buffered, so a full disk may show up only here. The
        // failure stays readable through WriteFailed after closing.
        if (std::fclose(stream_) != 0 && (mode_ & (ModeWrite | ModeAppend))) writeFailed_ = true;
        stream_ = nullptr;
    }
    // An atomic file that was not committed must not replace the old one.
    Discard();
    pending_ = false;
    pendingUnit_ = 0;
    lastOp_ = LastOp::None;
}

bool UFile::Flush(bool toDisk) {
    if (stream_ == nullptr) return !writeFailed_;
    if (!Writable()) return true;
    // fflush hands the buffer to the system and fsync then pushes it to the storage; the second
    // step means nothing without the first.
    if (std::fflush(stream_) != 0) writeFailed_ = true;
    // Devices that cannot be synchronised (pipes, terminals, /dev/null) hold nothing to lose.
    if (toDisk && !writeFailed_ && fsync(fileno(stream_)) != 0 && errno != EINVAL) writeFailed_ = true;
    return !writeFailed_;
}

bool UFile::Commit() {
    if (stream_ == nullptr) return false;
    if (!Writable()) {
        Close();
        return true;
    }
    // Synchronising needs the descriptor, so it comes before fclose, and both come before the
    // rename: the target name must never point at data that is not yet stored. Flush also returns
    // false for any earlier failed write.
    bool ok = Flush(true);
    if (std::fclose(stream_) != 0) ok = false;
    stream_ = nullptr;
    pending_ = false;
    lastOp_ = LastOp::None;
    if (!tempPath_.empty()) {
        if (ok && rename(tempPath_.c_str(), targetPath_.c_str()) != 0) ok = false;
        if (ok) {
            // The new name is already in place; making the rename durable is best effort.
            (void)SyncFolder(FolderOf(targetPath_));
            tempPath_.clear();
        }
        Discard();
    }
    if (!ok) writeFailed_ = true;
    return ok;
}

// The C library demands this for a stream open both ways; seeking by 0 from the current place
// meets the rule without moving.
void UFile::BeginRead() {
    // An update stream must be repositioned between writing and reading.
    if (lastOp_ == LastOp::Writing) fseeko(stream_, 0, SEEK_CUR);
    lastOp_ = LastOp::Reading;
}

void UFile::BeginWrite() {
    if (lastOp_ == LastOp::Reading) fseeko(stream_, 0, SEEK_CUR);
    lastOp_ = LastOp::Writing;
    // A write may lengthen the file, so the next Size has to measure again.
    sizeKnown_ = false;
}

// The held unit goes out before the stream is touched. UTF-16 units are stored low byte first, and
// a single byte left over at the end counts as the end of the file.
int32_t UFile::ReadRawChar() {
    if (pending_) {
        pending_ = false;
        return pendingUnit_;
    }
    if (!Readable()) return -1;
    BeginRead();
    for (;;) {
        int32_t value;
        if (Utf16()) {
            const int low = std::getc(stream_);
            const int high = low == EOF ? EOF : std::getc(stream_);
            if (high == EOF) return NoteEnd();
            value = low | (high << 8);
        } else {
            value = std::getc(stream_);
            if (value == EOF) return NoteEnd();
        }
        // Every carriage return read from the stream is skipped here, in binary mode too: 0D 0A
        // gives just 10. ReadBlock differs, as it keeps a carriage return that has no line feed
        // after it.
        if (value != 13) return value;
    }
}

// getc returns EOF both at the end and on an error; ferror tells them apart.
int32_t UFile::NoteEnd() {
    if (std::ferror(stream_)) readFailed_ = true;
    return -1;
}

namespace {

// The end of the file (-1) becomes 0, so a ReadChar caller cannot tell it from a NUL byte and
// should ask AtEnd.
char NarrowOf(int32_t value, bool utf16) {
    if (value < 0) return 0;
    return static_cast<char>(utf16 ? NarrowCp1252(static_cast<char16_t>(value))
                                   : static_cast<unsigned char>(value));
}

} // namespace

char UFile::ReadChar() {
    if (!Readable()) return 0;
    return NarrowOf(ReadRawChar(), Utf16());
}

// Looks one unit ahead and keeps it in pending_, so nothing is consumed. It also answers true at
// the end of the file and outside text mode; lastLineEnd_ is set only for a real line feed, which
// ReadLineChars relies on.
bool UFile::AtEndOfLine() {
    if (!Readable() || AtEnd() || !TextMode()) {
        lastLineEnd_ = false;
        return true;
    }
    const int32_t next = ReadRawChar();
    if (next < 0) {
        // Only carriage returns were left.
        lastLineEnd_ = false;
        return true;
    }
    pendingUnit_ = static_cast<char16_t>(next);
    pending_ = true;
    lastLineEnd_ = next == 10;
    return lastLineEnd_;
}

bool UFile::AtEnd() {
    if (!Readable()) return true;
    // The stream may already stand at its end while the last unit is still held, so this test has
    // to come first.
    if (pending_) return false;
    // A failing medium ends the reading instead of being read again and again.
    if (std::feof(stream_) || readFailed_) return true;
    return Tell() >= Size();
}

// AtEndOfLine peeks and ReadRawChar then takes that same unit. "ab", CR, LF, "cd" gives "ab" and
// then "cd". An empty line and the end of the file both give an empty string.
UString UFile::ReadLine() {
    if (!Readable()) return UString();
    UWideString line;
    for (;;) {
        if (AtEndOfLine()) {
            // The line feed, or in a binary file the next byte, so that reading moves on.
            ReadRawChar();
            break;
        }
        if (AtEnd()) break;
        const int32_t next = ReadRawChar();
        if (next < 0) break;
        line.push_back(Utf16() ? static_cast<char16_t>(next) : WidenCp1252(static_cast<unsigned char>(next)));
    }
    return UString(std::move(line));
}

// The buffer needs length + 1 bytes. With length 4 the line "abcdef" stores "abcd" and a 0 in
// buffer[4], and "ef" is left for the next call. The result tells only whether the file is open,
// not whether anything was read.
bool UFile::ReadLineChars(char* buffer, uint16_t length) {
    if (buffer == nullptr) return IsOpen();
    uint16_t stored = 0;
    if (Readable() && length != 0) {
        while (stored < length && !AtEndOfLine() && !AtEnd()) {
            const int32_t next = ReadRawChar();
            if (next < 0) break;
            buffer[stored++] = NarrowOf(next, Utf16());
        }
        // When the text fills the buffer exactly, its line feed is still taken now; otherwise the
        // next call would return an extra empty line.
        if (AtEndOfLine() && lastLineEnd_) ReadRawChar();
    }
    buffer[stored] = 0;
    return IsOpen();
}

uint32_t UFile::ReadBlock(void* buffer, uint32_t count) {
    if (!Readable() || buffer == nullptr || count == 0) return 0;
    BeginRead();
    auto* out = static_cast<unsigned char*>(buffer);
    if (!Translating()) {
        const size_t got = std::fread(out, 1, count, stream_);
        if (got != count) NoteEnd();
        return static_cast<uint32_t>(got);
    }
    // A text stream gives CR LF as LF.
    uint32_t got = 0;
    while (got < count) {
        int c = std::getc(stream_);
        if (c == EOF) {
            NoteEnd();
            break;
        }
        // The byte after a carriage return decides: a line feed replaces the pair, anything else
        // is pushed back. CR CR LF therefore gives CR LF, and the count returned is that of the
        // translated bytes.
        if (c == 13) {
            const int next = std::getc(stream_);
            if (next == 10)
                c = 10;
            else if (next != EOF)
                std::ungetc(next, stream_);
        }
        out[got++] = static_cast<unsigned char>(c);
    }
    return got;
}

bool UFile::PutByte(unsigned char byte) {
    if (std::putc(byte, stream_) == EOF) {
        writeFailed_ = true;
        return false;
    }
    return true;
}

// UTF-16 units go out low byte first and without translation, so a line feed is 0A 00 with no
// carriage return. In 8-bit files the unit is narrowed first.
bool UFile::WriteUnit(char16_t unit) {
    if (!Writable()) return false;
    BeginWrite();
    if (Utf16()) {
        const bool low = PutByte(static_cast<unsigned char>(unit & 0xFF));
        return PutByte(static_cast<unsigned char>(unit >> 8)) && low;
    }
    const unsigned char byte = NarrowCp1252(unit);
    if (byte == 10 && Translating() && !PutByte(13)) return false;
    return PutByte(byte);
}

bool UFile::WriteChar(char c) {
    if (!Writable()) return false;
    const auto byte = static_cast<unsigned char>(c);
    if (Utf16()) return WriteUnit(WidenCp1252(byte));
    BeginWrite();
    if (byte == 10 && Translating() && !PutByte(13)) return false;
    return PutByte(byte);
}

bool UFile::WriteChars(const char* text) {
    if (!Writable()) return false;
    if (text == nullptr) return true;
    bool ok = true;
    // The write stands before "&& ok", so the remaining characters are still attempted after a
    // failure.
    for (; *text != 0; ++text)
        ok = WriteChar(*text) && ok;
    return ok;
}

bool UFile::WriteWide(const char16_t* text) {
    if (!Writable()) return false;
    if (text == nullptr) return true;
    bool ok = true;
    for (; *text != 0; ++text)
        ok = WriteUnit(*text) && ok;
    return ok;
}

bool UFile::WriteString(const UString& text) {
    return UDevice::WriteString(text);
}

// Passing through WriteChar gives 0D 0A in a translated file, 0A in a binary one and 0A 00 in
// UTF-16.
bool UFile::WriteNewLine() {
    return WriteChar('\n');
}

uint32_t UFile::WriteBlock(const void* data, uint32_t count) {
    if (!Writable() || data == nullptr) return 0;
    BeginWrite();
    const auto* in = static_cast<const unsigned char*>(data);
    if (!Translating()) {
        const size_t put = std::fwrite(in, 1, count, stream_);
        if (put != count) writeFailed_ = true;
        return static_cast<uint32_t>(put);
    }
    // done counts the caller's bytes, not the added carriage returns: "ab", LF, "cd" puts 6 bytes
    // in the file and returns 5. Runs between line feeds are written in one piece; between two
    // adjacent line feeds the run is empty.
    uint32_t done = 0;
    while (done < count) {
        uint32_t end = done;
        while (end < count && in[end] != 10)
            ++end;
        const uint32_t want = end - done;
        const size_t put = std::fwrite(in + done, 1, want, stream_);
        done += static_cast<uint32_t>(put);
        if (put != want) {
            writeFailed_ = true;
            return done;
        }
        if (end == count) break;
        if (!PutByte(13) || !PutByte(10)) return done;
        ++done;
    }
    return done;
}

uint32_t UFile::Tell() {
    if (stream_ == nullptr) return 0;
    off_t position = ftello(stream_);
    if (position < 0) return 0;
    // The stream is already past the held unit, which the caller has not received. After three
    // 8-bit characters and a peek at the fourth, ftello gives 4 and this returns 3.
    if (pending_) position -= Utf16() ? 2 : 1;
    return ClampSize(position);
}

// Positions are raw file bytes, so the text of a UTF-16 file with a mark starts at 2. The held
// unit belongs to the old place and is dropped.
void UFile::Seek(uint32_t position) {
    if (stream_ == nullptr) return;
    fseeko(stream_, static_cast<off_t>(position), SEEK_SET);
    pending_ = false;
    lastOp_ = LastOp::None;
}

uint32_t UFile::Size() {
    if (stream_ == nullptr) return 0;
    // Only files open for reading use the cache; it spares AtEnd two seeks for each character.
    if (sizeKnown_ && !noSizeCache_ && (mode_ & ModeRead)) return cachedSize_;
    return ComputeSize();
}

// Measures by seeking to the end and back, which also writes out buffered output, so those bytes
// are counted. The held unit stays valid because the position is restored. A stream that cannot
// seek gives 0.
uint32_t UFile::ComputeSize() {
    if (stream_ == nullptr) return 0;
    const off_t position = ftello(stream_);
    if (position < 0 || fseeko(stream_, 0, SEEK_END) != 0) return 0;
    const off_t end = ftello(stream_);
    fseeko(stream_, position, SEEK_SET);
    lastOp_ = LastOp::None;
    cachedSize_ = ClampSize(end);
    sizeKnown_ = true;
    return cachedSize_;
}

// A folder gives false, since Open rejects it after opening.
bool FileCanBeOpened(const UString& path) {
    UFile file;
    const bool opened = file.Open(path, UFile::ModeRead | UFile::ModeBinary, false);
    file.Close();
    return opened;
}
