/*
 * Fetches correction data from an NTRIP caster over TCP and passes it to an output port, sending
 * the receiver's position sentence back at intervals. Service drives it in small steps that do not
 * wait on the network: an attempt goes from name look-up through connecting and the reply to
 * streaming, and a failure returns it to idle with an error code and a retry pause. A request for
 * the caster's source table takes the same path but ends by filling the stream list. The settings
 * code stores the user name and password sealed. The only other thread is the one that resolves a
 * name, and it shares nothing with the client but a small locked record.
 */
#include "NTRIPClient.h"

#include "DataProtection.h"
#include "UClock.h"
#include "UItem.h"
#include "UPlatform.h"
#include "Utf8.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace NTRIP {

namespace {

// PercentEncode stops before its output would pass this length, and EncodeCredentials cuts its
// result at the next one.
constexpr size_t PercentLimit = 509;
constexpr size_t CredentialLimit = 29999;
// Look-ups still running at once; a caster name that never resolves cannot pile threads up.
constexpr int MaxLookUps = 4;
// Shared by all clients of the process and by the detached look-up threads, hence atomic.
std::atomic<int> runningLookUps{0};

std::string Narrow(const UString& text) {
    return text.NarrowText();
}

// A control character would end the request line or add a header line of its own.
bool HasControl(const UString& text) {
    for (const char16_t c : text.Wide())
        if (c < 32 || c == 127) return true;
    return false;
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Where needle (upper case) stands in text, letter case aside; npos when nowhere.
size_t FindNoCase(const char* text, size_t length, const char* needle, size_t from = 0) {
    // The length is passed in, so the text needs no terminator. Writing the bound as i + n <=
    // length also covers a text shorter than needle, where length - n would wrap round.
    const size_t n = std::strlen(needle);
    for (size_t i = from; i + n <= length; ++i) {
        size_t k = 0;
        while (k < n && Upper(text[i + k]) == needle[k])
            ++k;
        if (k == n) return i;
    }
    return std::string::npos;
}

UString KeyFile() {
    const UString folder = SettingsDirectory();
    return folder.IsEmpty() ? UString() : folder.ConcatChars("/Credentials.key");
}

platform::DataProtection Protection() {
    const UString path = KeyFile();
    return platform::DataProtection(path.IsEmpty() ? std::string() : platform::ToUtf8(path.Wide()));
}

// Writing seals a non-empty value; when sealing fails an empty string is stored and false
// returned, so the plain text does not reach the file. Reading gives true in each case, even when
// a sealed value cannot be opened and comes back empty.
bool SerializeSecret(UItem& node, uint8_t write, const char* key, UString& value) {
    if (write) {
        std::string stored;
        bool ok = true;
        if (!value.IsEmpty()) {
            std::string plain = Narrow(value);
            ok = Protection().Seal(plain, stored);
            // The plain copy is overwritten before its memory is released.
            std::fill(plain.begin(), plain.end(), '\0');
            if (!ok) stored.clear();
        }
        const UString text(stored.c_str());
        UDBase::SetString(node, key, &text);
        return ok;
    }
    UString text;
    UDBase::GetString(node, key, &text);
    const std::string stored = Narrow(text);
    // A value that was stored unsealed is taken as it stands; the next write seals it.
    if (!platform::DataProtection::IsSealed(stored)) {
        value = text;
        return true;
    }
    std::string plain;
    value = Protection().Open(stored, plain) ? UString(plain.c_str()) : UString();
    std::fill(plain.begin(), plain.end(), '\0');
    return true;
}

} // namespace

// The result of one name look-up. The client and the thread both hold it by shared_ptr, so the
// client can give up or be destroyed while getaddrinfo still blocks, and the thread then writes
// into a record that is still alive.
struct Client::LookUp {
    std::mutex lock;
    bool done = false;
    bool ok = false;
    in_addr address{};

    static std::shared_ptr<LookUp> Start(const std::string& host) {
        auto job = std::make_shared<LookUp>();
        if (host.empty()) {
            job->done = true;
            return job;
        }
        // A dotted IPv4 address is complete at once and uses no thread. The fields can be set
        // without the lock here, because no one else has the record yet.
        if (inet_pton(AF_INET, host.c_str(), &job->address) == 1) {
            job->done = job->ok = true;
            return job;
        }
        // fetch_add gives the count before the addition: with four running it returns 4, the
        // addition is taken back and the look-up ends as failed. With three it returns 3 and the
        // thread may start.
        if (runningLookUps.fetch_add(1) >= MaxLookUps) {
            runningLookUps.fetch_sub(1);
            job->done = true;
            return job;
        }
        try {
            // The record and the host name are captured by value, since Start returns before the
            // thread is done with them.
            std::thread([job, host] {
                addrinfo hints{};
                hints.ai_family = AF_INET;
                hints.ai_socktype = SOCK_STREAM;
                addrinfo* found = nullptr;
                const int result = getaddrinfo(host.c_str(), nullptr, &hints, &found);
                {
                    std::lock_guard<std::mutex> guard(job->lock);
                    if (result == 0 && found != nullptr && found->ai_addr != nullptr) {
                        // The hints ask for AF_INET alone, which is what makes the cast to
                        // sockaddr_in valid. The first address found is used.
                        job->address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
                        job->ok = true;
                    }
                    job->done = true;
                }
                if (found != nullptr) freeaddrinfo(found);
                runningLookUps.fetch_sub(1);
            }).detach();
        } catch (...) {
            // Starting a thread can throw; its slot is given back here because the thread that
            // would do so does not exist.
            runningLookUps.fetch_sub(1);
            job->done = true;
        }
        return job;
    }
};

bool Client::Setup::Stream::Serialize(UItem& node, uint8_t write) {
    UDBase::SerializeString(node, write, "Name", &Name, UString());
    UDBase::SerializeString(node, write, "Encoding", &Encoding, UString());
    UDBase::SerializeString(node, write, "Type", &Type, UString());
    UDBase::SerializeString(node, write, "Owner", &Owner, UString());
    return true;
}

bool Client::Setup::Serialize(UItem& node, uint8_t write) {
    UCommPortSetup::Serialize(OutputPort, UDBase::SubKey(node, "OutputPort", write), write);
    UDBase::SerializeString(node, write, "URL", &URL, UString());
    bool ok = SerializeSecret(node, write, "Username", Username);
    // The call stands before && so that the password is handled even when the user name failed;
    // the other way round it would be skipped.
    ok = SerializeSecret(node, write, "Password", Password) && ok;
    UDBase::SerializeString(node, write, "StreamName", &StreamName, UString());
    UDBase::SerializeUInt16(node, write, "URLPortNo", &URLPortNo, 2101);
    UItem& streams = UDBase::SubKey(node, "StreamList", write);
    // The side being filled gets its size first, so that the loop can address the same index on
    // both.
    if (write)
        streams.SetCount(StreamList.Count());
    else
        StreamList.SetCount(streams.Count());
    for (uint32_t i = 0; i < StreamList.Count(); ++i)
        StreamList.At(i).Serialize(streams.ChildAt(i), write);
    UDBase::SerializeBool(node, write, "Enabled", &Enabled, false);
    return ok;
}

UString Client::State::ErrorText() const {
    // An error takes precedence over the connection state, which shows when the code is 0 or not
    // listed.
    switch (ErrorCode) {
    case 1:
        return UString("Network Connection Error");
    case 2:
        return UString("Unsuccessful Server Connection");
    case 3:
        return UString("Invalid Server Login");
    case 4:
        return UString("No GPS");
    case 5:
        return UString("Timeout");
    case 6:
        return UString("Invalid Server Setting");
    case 7:
        return UString("Mount Point Not In Caster Table");
    default:
        break;
    }
    return UString(ConnectionState == 1 ? "Connecting" : ConnectionState == 2 ? "Connected" : "Disconnected");
}

bool Client::State::IsReceiving() const {
    // Codes 4 and 5 are left out of this list: with either of them an open stream still counts as
    // receiving.
    if (ErrorCode == 1 || ErrorCode == 2 || ErrorCode == 3 || ErrorCode == 6 || ErrorCode == 7) return false;
    return ConnectionState == 2;
}

Client::Client() : reply_(new char[ReplyBufferSize]) {
    reply_[0] = 0;
}

Client::~Client() {
    // A look-up still running is left to end by itself, as it holds its own record.
    Disconnect();
}

std::string Client::PercentEncode(const char* text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char* p = text; p != nullptr && *p != 0; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.';
        // Tested before anything is added, so an escape is not cut in half: at 508 characters a
        // plain one still fits, while an escape would make 511 and ends the loop. A space becomes
        // "%20".
        if (out.size() + (plain ? 1 : 3) > PercentLimit) break;
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

// Base64 of "user:password". Three bytes make 24 bits, read out as four groups of 6: "a:b" gives
// "YTpi". A last group of one byte gives two letters and "==", so ":" alone becomes "Og==".
std::string Client::EncodeCredentials(const UString& user, const UString& password) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string plain = Narrow(user) + ":" + Narrow(password);
    std::string out;
    for (size_t i = 0; i < plain.size(); i += 3) {
        const size_t n = plain.size() - i < 3 ? plain.size() - i : 3;
        uint32_t bits = 0;
        for (size_t k = 0; k < 3; ++k)
            bits = bits << 8 | (k < n ? static_cast<unsigned char>(plain[i + k]) : 0u);
        for (size_t k = 0; k < 4; ++k)
            out.push_back(k <= n ? alphabet[(bits >> (18 - 6 * k)) & 63] : '=');
    }
    std::fill(plain.begin(), plain.end(), '\0');
    if (out.size() > CredentialLimit) out.resize(CredentialLimit);
    return out;
}

void Client::ParseSourceTable(const char* text, size_t length, UArray<Setup::Stream>& list) {
    size_t at = 0;
    while ((at = FindNoCase(text, length, "STR;", at)) != std::string::npos) {
        // A record starts a line: "STR;" inside a field (a "str2str;" generator name) is none.
        if (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r') {
            at += 4;
            continue;
        }
        // Seven fields are split off, of which 1, 2, 3 and 6 are kept: "STR;ABC;Town;RTCM
        // 3;1004;2;GPS;" gives the name ABC, owner Town, encoding RTCM 3 and type GPS. New entries
        // are appended, so the caller clears the list first.
        size_t p = at;
        std::string fields[7];
        bool lineEnded = false;
        for (int field = 0; field < 7; ++field) {
            // A record that ends early leaves its remaining fields empty instead of taking them
            // from the next line.
            if (lineEnded) break;
            while (p < length && static_cast<unsigned char>(text[p]) <= 32 && text[p] != '\r' &&
                   text[p] != '\n')
                ++p;
            const size_t begin = p;
            while (p < length && text[p] != ';' && text[p] != '\r' && text[p] != '\n')
                ++p;
            fields[field].assign(text + begin, p - begin);
            if (p >= length || text[p] != ';')
                lineEnded = true;
            else
                ++p;
        }
        Setup::Stream& stream = list.AddNew();
        stream.Name = UString(fields[1].c_str());
        stream.Owner = UString(fields[2].c_str());
        stream.Encoding = UString(fields[3].c_str());
        stream.Type = UString(fields[6].c_str());
        // The search goes on behind the fields just read; the second choice guarantees progress.
        at = p > at ? p : at + 4;
    }
}

// Looks through everything received so far, not just the newest bytes, so a keyword split over two
// reads is still found. Once inside a table only its end is looked for. start is written for
// Accepted alone.
Client::Reply Client::MatchReply(const char* text, size_t length, bool inTable, size_t* start) {
    if (!inTable) {
        // "ENDSOURCETABLE" contains "SOURCETABLE", so this test holds for a whole table as well
        // and the inner search tells the two apart.
        if (FindNoCase(text, length, "SOURCETABLE") != std::string::npos)
            return FindNoCase(text, length, "ENDSOURCETABLE") != std::string::npos ? Reply::TableComplete
                                                                                   : Reply::TableBegun;
        const size_t accepted = FindNoCase(text, length, "ICY 200 OK");
        if (accepted != std::string::npos) {
            // 10 is the length of "ICY 200 OK"; the end of that line is left for Forward to skip.
            if (start != nullptr) *start = accepted + 10;
            return Reply::Accepted;
        }
        if (FindNoCase(text, length, "401 UNAUTHORIZED") != std::string::npos) return Reply::Unauthorized;
        return Reply::Incomplete;
    }
    return FindNoCase(text, length, "ENDSOURCETABLE") != std::string::npos ? Reply::TableComplete
                                                                           : Reply::Incomplete;
}

void Client::SetPositionSentence(const UString& sentence) {
    std::lock_guard<UCriticalSection> guard(*this);
    state.PositionSentence = sentence;
}

void Client::Disconnect() {
    // Service comes here with the lock already held, so the lock must admit the same thread twice.
    std::lock_guard<UCriticalSection> guard(*this);
    output_.Close();
    state.ConnectionState = 0;
    state.ErrorCode = 0;
    state.LastReceiveTime = 0;
    // 0 lets the next Service start an attempt without a pause; a caller that wants the pause sets
    // the time after this call.
    state.LastAttemptTime = 0;
    state.BytesReceived = 0;
    state.BytesDropped = 0;
    CloseSocket();
}

// Ends the attempt and resets what belongs to it, but leaves state alone, so that Fail and
// Disconnect can each report their own outcome.
void Client::CloseSocket() {
    if (socket_ >= 0) {
        shutdown(socket_, SHUT_RDWR);
        close(socket_);
        socket_ = -1;
    }
    phase_ = Phase::Idle;
    lookUp_.reset();
    tableRequest_ = false;
    inTable_ = false;
    replyLength_ = 0;
    pendingStart_ = pendingEnd_ = 0;
    lineEndToSkip_ = 0;
}

void Client::Fail(int32_t error, uint32_t now) {
    CloseSocket();
    state.ConnectionState = 0;
    state.ErrorCode = error;
    // The retry pause counts from here.
    state.LastAttemptTime = now;
}

bool Client::Service() {
    std::lock_guard<UCriticalSection> guard(*this);
    const uint32_t now = TickMicroseconds();
    // A table request goes before the stream and works with the client disabled. It stays set over
    // as many calls as the attempt takes.
    if (setup.StreamListRequest) {
        if (!(HoldsSocket() && tableRequest_)) BeginAttempt(true, now);
        if (phase_ != Phase::Idle && phase_ != Phase::Streaming) AdvanceAttempt(now);
        if (phase_ == Phase::Idle || phase_ == Phase::Streaming) {
            // A request that failed keeps saying why.
            const int32_t error = phase_ == Phase::Idle ? state.ErrorCode : 0;
            setup.StreamListRequest = false;
            Disconnect();
            state.ErrorCode = error;
        }
        return true;
    }
    if (!setup.Enabled) {
        if (HoldsSocket()) Disconnect();
        return true;
    }
    if (!HoldsSocket() &&
        (state.LastAttemptTime == 0 || IsTimeUp(state.LastAttemptTime, RetryMicroseconds, now)))
        BeginAttempt(false, now);
    if (phase_ != Phase::Idle && phase_ != Phase::Streaming) AdvanceAttempt(now);
    if (!HoldsSocket()) {
        output_.Close();
        return true;
    }
    if (phase_ != Phase::Streaming) return true;
    output_.Service(setup.OutputPort);
    Exchange(now);
    return true;
}

void Client::BeginAttempt(bool table, uint32_t now) {
    if (HoldsSocket()) Disconnect();
    state.ConnectionState = 1;
    state.ErrorCode = 0;
    // With 0 the first Exchange uploads the position at once instead of waiting for the interval.
    state.LastUploadTime = 0;
    state.LastReceiveTime = 0;
    state.LastAttemptTime = 0;
    if (HasControl(setup.URL) || HasControl(setup.StreamName) || HasControl(setup.Username) ||
        HasControl(setup.Password)) {
        Fail(6, now);
        return;
    }
    tableRequest_ = table;
    phase_ = Phase::LookingUp;
    phaseStart_ = now;
    lookUp_ = LookUp::Start(Narrow(setup.URL));
}

// Takes the attempt as far as it can go without waiting. The phases follow one another in a single
// call when their results are ready; otherwise the call returns and the next one resumes at the
// same phase. Each phase has a time limit of its own, counted from phaseStart_.
void Client::AdvanceAttempt(uint32_t now) {
    if (phase_ == Phase::LookingUp) {
        bool done = false;
        bool ok = false;
        in_addr address{};
        {
            // The result is copied out under the lock, and the guard is gone before lookUp_ is
            // reset; otherwise the mutex could be destroyed while held.
            std::lock_guard<std::mutex> guard(lookUp_->lock);
            done = lookUp_->done;
            ok = lookUp_->ok;
            address = lookUp_->address;
        }
        if (!done) {
            if (IsTimeUp(phaseStart_, LookUpMicroseconds, now)) Fail(1, now);
            return;
        }
        lookUp_.reset();
        if (!ok) return Fail(1, now);
        socket_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (socket_ < 0) return Fail(1, now);
        sockaddr_in caster{};
        caster.sin_family = AF_INET;
        caster.sin_port = htons(setup.URLPortNo);
        caster.sin_addr = address;
        // A non-blocking connect normally reports EINPROGRESS, which means it is under way and not
        // that it failed.
        if (connect(socket_, reinterpret_cast<const sockaddr*>(&caster), sizeof caster) != 0 &&
            errno != EINPROGRESS)
            return Fail(1, now);
        phase_ = Phase::Connecting;
        phaseStart_ = now;
    }
    if (phase_ == Phase::Connecting) {
        pollfd handle{socket_, POLLOUT, 0};
        // The zero timeout makes this a mere look. No event yet, or a failing poll, counts as
        // still connecting until the limit is up.
        if (poll(&handle, 1, 0) <= 0) {
            if (IsTimeUp(phaseStart_, ConnectMicroseconds, now)) Fail(1, now);
            return;
        }
        int error = 0;
        socklen_t size = sizeof error;
        // A socket also becomes ready when its connect has failed; SO_ERROR tells the two apart.
        if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0 ||
            !(handle.revents & POLLOUT))
            return Fail(1, now);
        SendRequest(now);
    }
    // SendRequest may have failed and gone back to Idle, so the phase is tested again.
    if (phase_ == Phase::Replying) ReadReply(now);
}

void Client::SendRequest(uint32_t now) {
    if (tableRequest_) setup.StreamList.Clear();
    // Set in advance as the error to report if no usable reply comes; the later
    // Fail(state.ErrorCode) calls pass it on, and Accept clears it.
    state.ErrorCode = 5;
    std::string request = "GET /";
    // A table request asks for "/" alone, without a mount point.
    if (!tableRequest_) request += Narrow(setup.StreamName);
    request += " HTTP/1.0\r\nHost: " + PercentEncode(Narrow(setup.URL).c_str()) + "\r\n";
    request += "User-Agent: NTRIP BrevolanNtripClient/20111010\r\nAccept: */*\r\nConnection: close\r\n";
    if (!setup.Username.IsEmpty() || !setup.Password.IsEmpty()) {
        std::string credentials = EncodeCredentials(setup.Username, setup.Password);
        request += "Authorization: Basic " + credentials + "\r\n";
        std::fill(credentials.begin(), credentials.end(), '\0');
    }
    request += "\r\n";
    // The request must go out in one piece, as no remainder is kept for a later call. MSG_NOSIGNAL
    // turns a broken connection into an error instead of a signal that would end the program.
    const ssize_t sent = send(socket_, request.data(), request.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    std::fill(request.begin(), request.end(), '\0');
    if (sent < 0 || static_cast<size_t>(sent) != request.size()) return Fail(state.ErrorCode, now);
    phase_ = Phase::Replying;
    phaseStart_ = now;
    replyLength_ = 0;
    inTable_ = false;
}

void Client::Accept(size_t dataStart) {
    phase_ = Phase::Streaming;
    state.ConnectionState = 2;
    state.ErrorCode = 0;
    // Only an accepted status line is followed by correction data.
    pendingStart_ = dataStart;
    // Correction data may have come in the same read as the status line. It stays in reply_ from
    // dataStart to replyLength_ until the first Exchange forwards it; 0 says there is none.
    pendingEnd_ = dataStart > 0 ? replyLength_ : 0;
    lineEndToSkip_ = dataStart > 0 ? 2 : 0;
}

void Client::ReadReply(uint32_t now) {
    while (replyLength_ < ReplyBufferSize - 1) {
        // One byte of the buffer stays free for the terminator written below.
        const ssize_t n = recv(socket_, reply_.get() + replyLength_, ReplyBufferSize - 1 - replyLength_, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            return Fail(2, now);
        }
        if (n == 0) {
            // The caster closed before a reply was accepted; a source table may end so.
            if (inTable_) return EndTable(true, now);
            return Fail(2, now);
        }
        replyLength_ += static_cast<size_t>(n);
        reply_[replyLength_] = 0;
        state.LastReceiveTime = now;
        state.BytesReceived += static_cast<uint32_t>(n);
        size_t start = replyLength_;
        switch (MatchReply(reply_.get(), replyLength_, inTable_, &start)) {
        case Reply::Incomplete:
            // This leaves the switch, not the loop: reading goes on until nothing waits.
            break;
        case Reply::TableBegun:
            inTable_ = true;
            break;
        case Reply::TableComplete:
            return EndTable(true, now);
        case Reply::Accepted:
            return Accept(start);
        case Reply::Unauthorized:
            return Fail(3, now);
        }
    }
    // A table longer than the buffer is taken as far as it came.
    if (replyLength_ >= ReplyBufferSize - 1 && inTable_) return EndTable(true, now);
    // A full buffer without a recognised reply ends the attempt, as there is no room to read on.
    if (replyLength_ >= ReplyBufferSize - 1) return Fail(state.ErrorCode, now);
    // Counted from the sending of the request and not from the last byte, so a caster that
    // trickles cannot stretch the wait.
    if (IsTimeUp(phaseStart_, ReplyMicroseconds, now)) {
        if (inTable_) return EndTable(false, now);
        Fail(state.ErrorCode, now);
    }
}

// ended is false when time ran out inside the table; the partial text is then not parsed.
void Client::EndTable(bool ended, uint32_t now) {
    // The stream list becomes the caster's table, never the table on top of an older list.
    if (ended) {
        setup.StreamList.Clear();
        ParseSourceTable(reply_.get(), replyLength_, setup.StreamList);
    }
    // A source table is never a stream: in answer to a mount point it says the caster has none of that
    // name, and the attempt is made again no sooner than any other failed one.
    if (!tableRequest_) return Fail(7, now);
    if (!ended) return Fail(5, now);
    // Streaming without data is the sign of success that Service waits for before it disconnects.
    Accept(0);
}

void Client::Forward(const uint8_t* data, size_t length) {
    // The status line's end, when it came apart from "ICY 200 OK".
    while (lineEndToSkip_ != 0 && length > 0) {
        // lineEndToSkip_ is 2 while a carriage return or line feed may come, 1 when just the line
        // feed is left, and 0 when done. If a call ends after the carriage return, the 1 carries
        // over to the next. A byte that is neither ends the skipping and is forwarded.
        if (lineEndToSkip_ == 2 && *data == '\r') {
            ++data;
            --length;
            lineEndToSkip_ = 1;
            continue;
        }
        if (*data == '\n') {
            ++data;
            --length;
        }
        lineEndToSkip_ = 0;
    }
    output_.Write(data, length);
    state.BytesDropped = output_.Dropped();
}

bool Client::Exchange(uint32_t now) {
    if (socket_ < 0) return false;
    if (state.LastUploadTime == 0 || IsTimeUp(state.LastUploadTime, UploadMicroseconds, now)) {
        state.LastUploadTime = now;
        state.SentSentence = state.PositionSentence;
        if (!state.PositionSentence.IsEmpty()) {
            if (state.ErrorCode == 4) state.ErrorCode = 0;
            const std::string line = Narrow(state.PositionSentence) + "\r\n";
            (void)send(socket_, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            // Emptied so that one position is not sent twice; the next upload needs a new sentence
            // from SetPositionSentence.
            state.PositionSentence = UString();
        }
    }
    // Bytes left from the reply go out before anything new is read, which keeps the stream in
    // order.
    if (pendingEnd_ > pendingStart_) {
        Forward(reinterpret_cast<const uint8_t*>(reply_.get()) + pendingStart_, pendingEnd_ - pendingStart_);
        pendingStart_ = pendingEnd_ = 0;
    }
    if (state.LastReceiveTime == 0 || IsTimeUp(state.LastReceiveTime, SilenceMicroseconds, now)) {
        if (state.ErrorCode == 1) {
            Disconnect();
            // Set after Disconnect, which zeroes it; otherwise the next attempt would follow
            // without a pause.
            state.LastAttemptTime = now;
            return false;
        }
        if (state.ErrorCode == 0) state.ErrorCode = 5;
    }
    uint8_t buffer[ReadSize];
    const ssize_t n = recv(socket_, buffer, sizeof buffer, 0);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
        // The socket stays open after a read error: data arriving later clears the code, while
        // continued silence makes the check above disconnect.
        state.ErrorCode = 1;
        return false;
    }
    if (n == 0) {
        // Closed by the caster: the connection is lost, and tried again after the retry pause.
        Fail(1, now);
        return false;
    }
    // Code 4 is kept although data flows; it goes once a position sentence is there to upload.
    if (state.ErrorCode != 4) state.ErrorCode = 0;
    state.LastReceiveTime = now;
    state.BytesReceived += static_cast<uint32_t>(n);
    Forward(buffer, static_cast<size_t>(n));
    return true;
}

} // namespace NTRIP
