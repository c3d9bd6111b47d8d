#pragma once

// The multi-purpose controller's firmware image: Intel HEX text read into the box's 128 KiB image. The
// file comes from outside, so it is checked whole before anything is sent: every record's length and
// checksum, its type, every data byte inside the image, an end record, and a bounded file size. A file
// that fails any check gives no image and a message saying why.

#include "UString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace CAN::Ordanix {

class KorvexFirmware {
public:
    static constexpr uint32_t kImageBytes = 131072;
    // Room for a full image in 16-byte records with CR LF and some comment lines.
    static constexpr size_t kMaxFileBytes = 2 * 1024 * 1024;
    // The files in the program folder: the Korvex's own firmware, and that of the power module.
    static constexpr const char* kKorvexFile = "Korvex.hex";
    static constexpr const char* kTarvoskFile = "Tarvosk.hex";

    // Builds the image from the text; false, with Error set and no image, when the text fails a check.
    bool Parse(const char* text, size_t length);
    // Reads the whole file (at most kMaxFileBytes) and parses it.
    bool Load(const UString& path);

    bool HasImage() const { return image_ != nullptr; }
    const uint8_t* Image() const { return image_.get(); }
    // Word k: image bytes 2k (low) and 2k + 1 (high).
    uint16_t Word(uint32_t k) const;
    // The 16-bit words up to the highest byte written, at most 65536.
    uint32_t WordCount() const { return words_; }
    // The SHA-256 of the whole image (every byte, 0xFF where no record wrote), as 64 hex digits.
    const std::string& Sha256() const { return sha256_; }
    const UString& Error() const { return error_; }
    void Clear();

private:
    bool Fail(const char* format, unsigned long line);

    std::unique_ptr<uint8_t[]> image_;
    uint32_t words_ = 0;
    std::string sha256_;
    UString error_;
};

} // namespace CAN::Ordanix
