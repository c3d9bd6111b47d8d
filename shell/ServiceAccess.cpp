#include "ServiceAccess.h"

#include "PasswordHash.h"
#include "UClock.h"
#include "UPlatform.h"
#include "Utf8.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

// The hash of the factory code, made once with PasswordHash::Make: the code itself is nowhere in the
// program.
constexpr const char* kFactoryHash =
    "$argon2id$v=19$m=65536,t=2,p=1$cjEmw53SsvZUng3btksIXQ$V88AP+Kk4IRVgLWWaBwgOwVPD8xMOehoLWdvOXjimRU";

std::string Utf8Of(const UString& text) { return platform::ToUtf8(text.Wide()); }

UString DefaultFile() {
    const UString folder = SettingsDirectory();
    return folder.IsEmpty() ? UString() : folder.ConcatChars("/ServiceCode.key");
}

} // namespace

ServiceAccess::ServiceAccess() : file_(DefaultFile()) {}

std::string ServiceAccess::StoredHash() const {
    if (file_.IsEmpty()) return kFactoryHash;
    const std::string path = Utf8Of(file_);
    std::string hash;
    if (platform::PasswordHash::Read(path, hash)) return hash;
    // A file that is there but cannot be used (others may read it, it is damaged) opens nothing: falling
    // back to the factory code would undo a code that was changed.
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 || errno != ENOENT) return std::string();
    return kFactoryHash;
}

ServiceAccess::Result ServiceAccess::Check(const UString& entry) {
    const uint32_t now = TickMicroseconds();
    if (wrongCount_ == kMaxTries && !IsTimeUp(wrongAt_[0], kWindowMicroseconds, now)) return Result::Locked;
    const std::string hash = StoredHash();
    if (!hash.empty() && platform::PasswordHash::Verify(hash, Utf8Of(entry.LowerCase()))) {
        wrongCount_ = 0;
        return Result::Open;
    }
    if (wrongCount_ == kMaxTries) {
        for (uint32_t i = 1; i < kMaxTries; ++i)
            wrongAt_[i - 1] = wrongAt_[i];
        --wrongCount_;
    }
    wrongAt_[wrongCount_++] = now;
    return Result::Wrong;
}

bool ServiceAccess::SetCode(const UString& code) {
    std::string hash;
    if (file_.IsEmpty() || !platform::PasswordHash::Make(Utf8Of(code.LowerCase()), hash)) return false;
    return platform::PasswordHash::Write(Utf8Of(file_), hash);
}

ServiceAccess& TheServiceAccess() {
    static ServiceAccess access;
    return access;
}
