#pragma once

// The service access code that guards the rate module's service panel and the radio frequency table: a
// setting whose factory value is the maker's code. It is kept only as a salted hash, in "ServiceCode.key"
// of the installation's settings folder (mode 0600); while that file does not exist the factory value's
// hash stands for it. An entry is lower-cased and then checked against the hash; after kMaxTries wrong
// entries within a minute no entry is checked until the oldest of them is a minute old.

#include "UString.h"

#include <cstdint>
#include <string>
#include <utility>

class ServiceAccess {
public:
    static constexpr uint32_t kMaxTries = 3;
    static constexpr uint32_t kWindowMicroseconds = 60000000;

    enum class Result : uint8_t { Open, Wrong, Locked };

    // The file in the settings folder (empty when the program folder is unknown).
    ServiceAccess();
    explicit ServiceAccess(UString file) : file_(std::move(file)) {}

    Result Check(const UString& entry);
    // Stores the hash of a new code; false when it could not be written (the old one stands).
    bool SetCode(const UString& code);
    const UString& File() const { return file_; }
    void SetFile(UString file) { file_ = std::move(file); }

private:
    // The stored hash, or the factory value's when there is no file; empty when the file cannot be used.
    std::string StoredHash() const;

    UString file_;
    uint32_t wrongAt_[kMaxTries] = {}; // when the last wrong entries came, oldest first
    uint32_t wrongCount_ = 0;
};

// The process's one access code.
ServiceAccess& TheServiceAccess();
