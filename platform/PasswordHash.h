#pragma once

// Salted password hashes (libsodium's crypto_pwhash_str: Argon2id with a fresh random salt each time),
// kept in a file that only its owner may read and write (mode 0600).

#include <string>

namespace platform {

class PasswordHash {
public:
    // The hash text of a password; false when it could not be made.
    static bool Make(const std::string& password, std::string& hash);
    // True when the password matches the hash text.
    static bool Verify(const std::string& hash, const std::string& password);
    // The hash text of a file. False when there is no such file, or it is no regular file of this owner
    // that only the owner may use, or it holds no hash text.
    static bool Read(const std::string& path, std::string& hash);
    // Written to a temporary file of mode 0600 in the same folder, flushed and renamed over the old one.
    static bool Write(const std::string& path, const std::string& hash);
};

} // namespace platform
