/*
 * Makes and checks password hashes with libsodium and keeps one in a private file. Make and Verify
 * work on text alone, Read and Write on the file alone, so a caller stores what Make returned and
 * later passes what Read returned to Verify. The output strings change only on success.
 */
#include "PasswordHash.h"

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
    // sodium_init returns 1 when the library was already initialised, so only a negative result is
    // a failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool WriteAll(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool PasswordHash::Make(const std::string& password, std::string& hash) {
    if (!Ready()) return false;
    char text[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(text, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return false;
    hash = text;
    return true;
}

bool PasswordHash::Verify(const std::string& hash, const std::string& password) {
    // A longer text cannot be a hash from Make, whose buffer of crypto_pwhash_STRBYTES includes
    // the closing zero.
    if (!Ready() || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool PasswordHash::Read(const std::string& path, std::string& hash) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat info {};
    // Checked on the open descriptor, not the path, so the answers hold for the very file read
    // below.
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
              (info.st_mode & (S_IRWXG | S_IRWXO)) == 0 && info.st_size > 0 &&
              info.st_size < static_cast<off_t>(crypto_pwhash_STRBYTES);
    std::vector<char> text(crypto_pwhash_STRBYTES, 0);
    size_t done = 0;
    while (ok) {
        const ssize_t n = read(fd, text.data() + done, text.size() - 1 - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
        if (done >= text.size() - 1) break;
    }
    close(fd);
    if (!ok) return false;
    std::string read(text.data(), done);
    // Write ends the line with a newline that is not part of the hash.
    while (!read.empty() && (read.back() == '\n' || read.back() == '\r'))
        read.pop_back();
    if (read.rfind("$argon2", 0) != 0) return false;
    hash = read;
    return true;
}

bool PasswordHash::Write(const std::string& path, const std::string& hash) {
    std::string temporary = path + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back(0);
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    const std::string line = hash + "\n";
    bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, line.data(), line.size()) && fsync(fd) == 0;
    // close comes first in the expression so that it runs even after an earlier failure, and its
    // own error still counts.
    ok = close(fd) == 0 && ok;
    // The old file stays whole until this step; a failure before it only costs the temporary one.
    ok = ok && rename(name.data(), path.c_str()) == 0;
    if (!ok) unlink(name.data());
    return ok;
}

} // namespace platform
