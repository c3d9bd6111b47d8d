/*
 * Seals short strings with libsodium's secretbox and opens them again, under a key that each call
 * loads from the key file. Sealing makes that file when nothing has its name; opening never does,
 * since a new key could not open an older text. After the prefix, a sealed text holds the Base64
 * of nonce, authentication tag and ciphertext, in that order.
 */
#include "DataProtection.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

bool Ready() {
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure. The static makes the call happen once.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool ReadKey(const std::string& path, unsigned char* key) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == crypto_secretbox_KEYBYTES;
    size_t done = 0;
    while (ok && done < crypto_secretbox_KEYBYTES) {
        const ssize_t n = read(fd, key + done, crypto_secretbox_KEYBYTES - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended before the whole key was read, which fails like an error.
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    close(fd);
    return ok;
}

// Written under a temporary name and linked into place, so the key file is never seen half written and
// two writers cannot both win.
bool MakeKey(const std::string& path) {
    unsigned char key[crypto_secretbox_KEYBYTES];
    crypto_secretbox_keygen(key);
    std::string temporary = path + ".XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable, NUL-terminated buffer.
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back(0);
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    size_t done = 0;
    while (ok && done < sizeof key) {
        const ssize_t n = write(fd, key + done, sizeof key - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    close(fd);
    sodium_memzero(key, sizeof key);
    // link fails when the name exists, where rename would replace another writer's key and leave
    // the texts sealed under it unreadable.
    ok = ok && link(name.data(), path.c_str()) == 0;
    unlink(name.data());
    return ok;
}

} // namespace

bool DataProtection::LoadKey(unsigned char* key, bool create) const {
    if (!Ready() || keyFile_.empty()) return false;
    if (ReadKey(keyFile_, key)) return true;
    struct stat info {};
    // Anything already at the path, even a file of the wrong size, stops creation, so an existing
    // key is not replaced.
    if (!create || lstat(keyFile_.c_str(), &info) == 0) return false;
    // Another writer may have been first: its key is the one.
    MakeKey(keyFile_);
    return ReadKey(keyFile_, key);
}

bool DataProtection::Seal(const std::string& plain, std::string& sealed) const {
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!LoadKey(key, true)) return false;
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    unsigned char* nonce = box.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce, key);
    sodium_memzero(key, sizeof key);
    // The length counts the closing NUL that line-building below relies on. A 5-byte text gives 24
    // + 16 + 5 = 45 bytes, thus 60 characters and the NUL: 61.
    const size_t length = sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL);
    std::vector<char> text(length);
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
    sealed = std::string(Prefix) + text.data();
    return true;
}

bool DataProtection::Open(const std::string& text, std::string& plain) const {
    if (!IsSealed(text)) return false;
    const std::string encoded = text.substr(std::strlen(Prefix));
    std::vector<unsigned char> box(encoded.size());
    size_t length = 0;
    if (!Ready() || sodium_base642bin(box.data(), box.size(), encoded.data(), encoded.size(), nullptr,
                                      &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    if (length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return false;
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!LoadKey(key, false)) return false;
    // The extra byte keeps the buffer from being empty when the sealed text was; it is left out
    // again when plain is assigned.
    std::vector<unsigned char> message(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES + 1);
    const bool ok = crypto_secretbox_open_easy(message.data(), box.data() + crypto_secretbox_NONCEBYTES,
                                               length - crypto_secretbox_NONCEBYTES, box.data(), key) == 0;
    sodium_memzero(key, sizeof key);
    if (!ok) return false;
    plain.assign(reinterpret_cast<const char*>(message.data()), message.size() - 1);
    sodium_memzero(message.data(), message.size());
    return true;
}

} // namespace platform
