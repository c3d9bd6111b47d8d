#pragma once

// Protection of short secrets kept in settings files (the caster user name and password): each value is
// sealed (libsodium secretbox: XSalsa20-Poly1305, a fresh random nonce each time) under a key of this
// installation, kept in one file of 32 random bytes that only the owner may read (mode 0600).

#include <string>

namespace platform {

class DataProtection {
public:
    // Every sealed text starts so.
    static constexpr const char* Prefix = "sealed:";

    explicit DataProtection(std::string keyFile) : keyFile_(std::move(keyFile)) {}

    // The sealed text of plain (the prefix and Base64 of nonce and box). The key file is made when
    // missing; false when it cannot be made or read.
    bool Seal(const std::string& plain, std::string& sealed) const;
    // false when text is no sealed text or was not sealed under this installation's key (or is damaged).
    bool Open(const std::string& text, std::string& plain) const;

    static bool IsSealed(const std::string& text) { return text.rfind(Prefix, 0) == 0; }

private:
    // create: make the key file when there is none.
    bool LoadKey(unsigned char* key, bool create) const;

    std::string keyFile_;
};

} // namespace platform
