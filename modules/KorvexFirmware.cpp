/*
 * Turns Intel HEX text into a fixed-size firmware image and sends that image to the box a few
 * words at a time. Load reads a file and passes the text to Parse, which publishes an image once
 * the end record has been reached. LoadFirmware keeps the result in firmware_ with the count of
 * words left; StreamFirmware, called again and again, then sends a start write, the data and an
 * end write. The start and end writes carry the guard value, so no download begins without one. A
 * failure leaves firmware_ null, which is also how StreamFirmware knows it has nothing to do.
 */
#include "KorvexFirmware.h"

#include "ImplementSetup.h"
#include "Module_Korvex.h"
#include "UClock.h"
#include "UFile.h"
#include "UPlatform.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace CAN::Ordanix {

namespace {

// The -1 lets Parse test both digits of a byte with one sign check before it combines them.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The firmware stream's pacing clock, shared by all boxes: 0 while no download runs.
uint32_t pacingClock = 0;
constexpr uint32_t kPacingMicroseconds = 50000;

} // namespace

// Clearing before the message is set means a failed parse leaves no image, word count or hash
// behind. Messages without a number in them are passed 0, which the format ignores. The constant
// false lets callers fail and return in one statement.
bool KorvexFirmware::Fail(const char* format, unsigned long line) {
    Clear();
    error_ = UString::Format(format, line);
    return false;
}

// The error text is left alone on purpose: Parse resets it separately, and Fail writes it after
// calling here.
void KorvexFirmware::Clear() {
    image_.reset();
    words_ = 0;
    sha256_.clear();
}

// Outside the image, or without one, the answer is 0xFFFF, the same as for a word no record wrote.
// Bytes 0x34, 0x12 give 0x1234.
uint16_t KorvexFirmware::Word(uint32_t k) const {
    if (image_ == nullptr || k >= kImageBytes / 2) return 0xFFFF;
    return uint16_t(image_[2 * k] | image_[2 * k + 1] << 8);
}

// The image is built in a local buffer and moved into the object after the end record, so an early
// return cannot expose a half-filled one.
bool KorvexFirmware::Parse(const char* text, size_t length) {
    Clear();
    error_ = UString();
    if (text == nullptr || length == 0) return Fail("The firmware file is empty", 0);
    if (length > kMaxFileBytes) return Fail("The firmware file is larger than %lu bytes", kMaxFileBytes);
    std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[kImageBytes]);
    if (image == nullptr) return Fail("No memory for the firmware image", 0);
    // Gaps between records keep this 0xFF, and they are part of the hash as well as of the words
    // sent.
    std::memset(image.get(), 0xFF, kImageBytes);

    // The base set by the last type 02 or 04 record; it holds for the data records that follow
    // until another one replaces it.
    uint32_t extended = 0;
    uint32_t highest = 0; // highest address written plus one
    bool ended = false;
    unsigned long line = 0;
    size_t at = 0;
    // A record is at most 255 data bytes plus five others: count, two address bytes, type and
    // checksum.
    uint8_t record[255 + 5];
    while (at < length && !ended) {
        ++line;
        size_t end = at;
        while (end < length && text[end] != '\n')
            ++end;
        size_t first = at;
        size_t last = end;
        // Moved on before any check, so that the continue below cannot read the same line again.
        // After a last line without a newline this is length + 1, which ends the loop.
        at = end + 1;
        while (first < last && (text[first] == ' ' || text[first] == '\t' || text[first] == '\r'))
            ++first;
        while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t' || text[last - 1] == '\r'))
            --last;
        // Blank lines and lines of comment text between the records are passed over.
        if (first == last || text[first] != ':') continue;
        const size_t digits = last - first - 1;
        // Ten digits are the five bytes of a record without data. The upper limit keeps the
        // decoding loop inside record.
        if (digits < 10 || digits % 2 != 0 || digits > 2 * sizeof record)
            return Fail("Firmware file line %lu is not a whole record", line);
        const size_t count = digits / 2;
        for (size_t i = 0; i < count; ++i) {
            const int high = HexDigit(text[first + 1 + 2 * i]);
            const int low = HexDigit(text[first + 2 + 2 * i]);
            if (high < 0 || low < 0)
                return Fail("Firmware file line %lu holds a character that is not hex", line);
            record[i] = uint8_t(high << 4 | low);
        }
        const uint8_t byteCount = record[0];
        // For ":0100000041BE" the count byte is 1 and twelve digits make 6 bytes, which is 1 + 5.
        if (count != size_t(byteCount) + 5u) return Fail("Firmware file line %lu has the wrong length", line);
        // All bytes including the checksum must add up to 0 modulo 256: 01 + 00 + 00 + 00 + 41 +
        // BE is 0x100, which leaves 0.
        uint8_t sum = 0;
        for (size_t i = 0; i < count; ++i)
            sum = uint8_t(sum + record[i]);
        if (sum != 0) return Fail("Firmware file line %lu has a bad checksum", line);
        const uint32_t address = uint32_t(record[1]) << 8 | record[2];
        const uint8_t type = record[3];
        const uint8_t* data = record + 4;
        switch (type) {
        case 0x00: {
            // In 64 bits: a linear base near 4 GiB must not wrap round to pass the bound.
            const uint64_t start = uint64_t(extended) + address;
            // Ending exactly at the limit is allowed: base 0x10000, address 0xFFF0 and 16 bytes
            // end at 0x20000, which is 131072.
            if (start + byteCount > kImageBytes)
                return Fail("Firmware file line %lu writes outside the 128 KiB image", line);
            std::memcpy(image.get() + start, data, byteCount);
            // Records may come in any order, so the maximum is kept. An empty record writes
            // nothing and must not raise it.
            if (byteCount > 0 && start + byteCount > highest) highest = uint32_t(start + byteCount);
            break;
        }
        case 0x01:
            ended = true;
            break;
        case 0x02:
            if (byteCount != 2) return Fail("Firmware file line %lu is not a segment address", line);
            // A segment counts in 16-byte steps: 0x1000 gives base 0x10000, the same base as
            // linear address 0x0001 below.
            extended = (uint32_t(data[0]) << 8 | data[1]) * 16;
            break;
        case 0x04:
            if (byteCount != 2) return Fail("Firmware file line %lu is not a linear address", line);
            extended = (uint32_t(data[0]) << 8 | data[1]) << 16;
            break;
        case 0x03:
        case 0x05:
            // Start addresses mean nothing to the box's bootloader.
            break;
        default:
            return Fail("Firmware file line %lu has an unknown record type", line);
        }
    }
    // Catches a file cut off between two records, where each record by itself still passes. The
    // number shown is that of the last line read.
    if (!ended) return Fail("The firmware file has no end record (line %lu)", line);

    image_ = std::move(image);
    // An odd byte count is rounded up: 5 bytes give 2 + 1 = 3 words, the last with 0xFF as its
    // high byte.
    words_ = std::min<uint32_t>(highest / 2 + (highest % 2), 65536);
    // sodium_init returns 1 when the library is already initialised, so a negative result is the
    // one that means failure.
    if (sodium_init() < 0) return Fail("The firmware's hash cannot be taken", 0);
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(hash, image_.get(), kImageBytes);
    char hex[2 * crypto_hash_sha256_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    sha256_ = hex;
    return true;
}

// The size is checked before the buffer is allocated, so a huge file costs no memory. Failures
// here name the path, while those from Parse name the line.
bool KorvexFirmware::Load(const UString& path) {
    Clear();
    UFile file;
    if (!file.Open(path, UFile::ModeRead | UFile::ModeBinary)) {
        error_ = UString::Format("The firmware file %s cannot be opened", path.NarrowText());
        return false;
    }
    const uint32_t size = file.Size();
    if (size == 0) {
        error_ = UString::Format("The firmware file %s is empty", path.NarrowText());
        return false;
    }
    if (size > kMaxFileBytes) {
        error_ = UString::Format("The firmware file %s is larger than %lu bytes", path.NarrowText(),
                                 static_cast<unsigned long>(kMaxFileBytes));
        return false;
    }
    std::vector<char> text(size);
    const uint32_t read = file.ReadBlock(text.data(), size);
    file.Close();
    // After a short read the rest of the buffer would still be zeros, so nothing is parsed.
    if (read != size) {
        error_ = UString::Format("The firmware file %s cannot be read", path.NarrowText());
        return false;
    }
    return Parse(text.data(), text.size());
}

// The download.

void Module_Korvex::LoadFirmware() {
    ImplementState* state = ImplementStateRecord();
    // The previous image goes first: a reload abandons a download in progress, and any failure
    // below leaves nothing to stream.
    firmware_.reset();
    firmwareWordsLeft_ = firmwareWordIndex_ = 0;
    const char* name = Parameter(0) == 1 ? KorvexFirmware::kTarvoskFile : KorvexFirmware::kKorvexFile;
    const UString folder = ProgramDirectory();
    auto firmware = std::make_unique<KorvexFirmware>();
    UString status;
    uint16_t guard = 0;
    // Tested before the file is read, because the download cannot start without the guard.
    // StreamFirmware fetches the value again when it needs it.
    if (!Guard(guard)) {
        status = StatusText();
    } else if (folder.IsEmpty()) {
        status = UString("The program folder is not known: no firmware file");
    } else if (!firmware->Load(folder.ConcatChars("/").ConcatChars(name))) {
        status = firmware->Error();
    } else {
        status = UString::Format("Firmware %s SHA-256 %s, %lu words", name, firmware->Sha256().c_str(),
                                 static_cast<unsigned long>(firmware->WordCount()));
        // The count must be taken before the move, which leaves the local pointer null.
        firmwareWordsLeft_ = firmware->WordCount();
        firmware_ = std::move(firmware);
    }
    if (state != nullptr) {
        state->Korvex.FirmwareStatus = status;
        state->Korvex.FirmwareWordsLeft = firmwareWordsLeft_;
    }
    LogFirmware(status);
}

// Logging is optional: with no log folder, or a file that does not open, the line is dropped and
// the caller is not told.
void Module_Korvex::LogFirmware(const UString& status) {
    const UString folder = LogDirectory();
    if (folder.IsEmpty()) return;
    UFile log;
    if (!log.Open(folder.ConcatChars("/KorvexFirmware.txt"), UFile::ModeAppend | UFile::ModeText)) return;
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    log.WriteChars(UString::Format("%s serial %lu: %s\n", stamp, static_cast<unsigned long>(serial_),
                                   status.NarrowText())
                       .NarrowText());
    // Closed without a sync to the disk: this runs in the guidance cycle, which must not wait for the card.
    log.Close();
}

// Does at most one step of the download per call. True means it is still under way, including
// calls that merely wait; false means there is nothing left to stream.
bool Module_Korvex::StreamFirmware() {
    if (firmware_ == nullptr) {
        pacingClock = 0;
        return false;
    }
    const uint32_t now = TickMicroseconds();
    if (pacingClock == 0) {
        // 0 is the mark for a stopped clock, so a tick count of exactly 0 is stored as 1.
        pacingClock = now == 0 ? 1 : now;
    } else if (!IsTimeUp(pacingClock, kPacingMicroseconds, now)) {
        return true;
    }
    // The frames go out on the paced path, one at a time: let the one before go first.
    if (!PacedIdle()) return true;
    ImplementState* state = ImplementStateRecord();
    if (firmwareWordsLeft_ == 0) {
        // A nonzero index means data has gone out, so the end write is due. An image without words
        // is dropped with neither an end write nor a log line.
        if (firmwareWordIndex_ != 0) {
            uint16_t guard = 0;
            if (Guard(guard)) WriteRegister(kFirmwareEnd, guard);
            pacingClock = 0;
            LogFirmware(
                UString::Format("Firmware sent, %lu words", static_cast<unsigned long>(firmwareWordIndex_)));
        }
        firmware_.reset();
        firmwareWordIndex_ = 0;
        if (state != nullptr) state->Korvex.FirmwareWordsLeft = 0;
        return false;
    }
    // Index 0 marks the first step. If the guard has gone since loading, the image is dropped
    // before anything is sent.
    if (firmwareWordIndex_ == 0) {
        uint16_t guard = 0;
        if (!Guard(guard)) {
            firmware_.reset();
            return false;
        }
        applicationMode_ = 0;
        WriteRegisters(kFirmwareStart, guard, kFirmwareData, 0);
    }
    // An image has at most 65536 words, so k stays below 0x10000 and the four bits ORed into the
    // register are 0.
    const uint32_t k = firmwareWordIndex_;
    const uint32_t count = firmwareWordsLeft_ >= 2 ? 2 : 1;
    // An odd last word is paired with 0xFFFF, the value of unwritten words: 5 words go as 0 and 1,
    // 2 and 3, then 4 with the filler.
    WriteRegisters(uint16_t(kFirmwareData | ((k >> 16) & 0xF)), uint16_t(k), firmware_->Word(k),
                   count == 2 ? firmware_->Word(k + 1) : 0xFFFF);
    firmwareWordIndex_ += count;
    firmwareWordsLeft_ -= count;
    if (state != nullptr) state->Korvex.FirmwareWordsLeft = firmwareWordsLeft_;
    return true;
}

} // namespace CAN::Ordanix
