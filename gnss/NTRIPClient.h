// The NTRIP version 1 client: fetches correction data from a caster over one TCP connection and copies
// every byte unchanged to a serial port wired to the receiver's correction input; fetches the caster's
// source table for the stream list; uploads the vehicle's position as a GGA sentence.
//
// The client is a state machine on a non-blocking socket that each Service call advances by what is
// ready (host look-up, connect, request, reply, exchange); the host look-up runs on a thread of its own.
// No call waits on the network, so the lock is only ever held for one short step.
#pragma once

#include "CorrectionPort.h"
#include "UArray.h"
#include "UComm.h"
#include "UString.h"
#include "UThread.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class UItem;

namespace NTRIP {

class Client : public UCriticalSection {
public:
    struct Setup {
        // One entry of a caster's source table.
        struct Stream {
            UString Name; // mount point, letter case as the caster gave it
            UString Encoding;
            UString Type;
            UString Owner;
            bool Serialize(UItem& node, uint8_t write);
        };

        // The keys of the section. Username and Password are written sealed under this installation's
        // key; a plain value read is used (and sealed at the next write), a sealed one that does not open
        // here reads as empty. False when a credential could not be sealed (it is then written empty).
        bool Serialize(UItem& node, uint8_t write);

        UCommPortSetup OutputPort{0, 38400}; // the port receiving the correction bytes; 0 none
        UString URL;                         // caster host name or dotted IPv4 address
        UString Username;
        UString Password;
        UString StreamName; // mount point
        uint16_t URLPortNo = 2101;
        UArray<Stream> StreamList;
        bool Enabled = false;
        // Set by the GPS page to fetch the source table; cleared once the table request has ended.
        bool StreamListRequest = false;
    };

    struct State {
        // 0 none, 1 "Network Connection Error", 2 "Unsuccessful Server Connection", 3 "Invalid Server
        // Login", 4 "No GPS", 5 "Timeout", 6 "Invalid Server Setting" (a control character in the host,
        // mount point, user name or password), 7 "Mount Point Not In Caster Table" (the caster answered
        // the mount point with its source table).
        UString ErrorText() const;
        // False with error 1, 2, 3, 6 or 7; else whether connected.
        bool IsReceiving() const;

        int32_t ConnectionState = 0; // 0 disconnected, 1 connecting, 2 connected
        int32_t ErrorCode = 0;
        uint32_t BytesReceived = 0; // since the last disconnect, reply included
        // Correction bytes lost because the correction port could not take them in time, since the last
        // disconnect.
        uint32_t BytesDropped = 0;
        uint32_t LastReceiveTime = 0; // µs tick of the last block received; 0 none
        uint32_t LastUploadTime = 0;  // µs tick a position upload was last due; 0 none
        UString PositionSentence;     // pending GGA sentence without line end
        uint32_t LastAttemptTime = 0; // µs tick of the last failed attempt or lost connection; 0 none
        // The sentence of the last upload that was due (empty when none was pending), for the GPS page.
        UString SentSentence;
    };

    static constexpr uint32_t ReplyBufferSize = 30000;
    static constexpr uint32_t ReadSize = 1000;
    static constexpr uint32_t ConnectMicroseconds = 2000000;
    static constexpr uint32_t LookUpMicroseconds = 10000000;
    static constexpr uint32_t ReplyMicroseconds = 10000000;
    static constexpr uint32_t RetryMicroseconds = 5000000;
    static constexpr uint32_t SilenceMicroseconds = 5000000;
    static constexpr uint32_t UploadMicroseconds = 10000000;

    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The periodic entry (each guidance cycle; the GPS page's source-table request too): under the lock,
    // advances the table request or the connection by what is ready. Always true.
    bool Service();
    // Under the lock replaces the pending position sentence.
    void SetPositionSentence(const UString& sentence);
    // Under the lock: output port closed, disconnected, errors, times and count cleared.
    void Disconnect();

    // Read and written by the pages under the client's lock.
    Setup setup;
    State state;

    // Escapes every byte but letters, digits, '-', '_' and '.' as "%hh"; at most 509 characters, an
    // escape never split.
    static std::string PercentEncode(const char* text);
    // Base64 of "user:password" (narrow texts), at most 29999 characters.
    static std::string EncodeCredentials(const UString& user, const UString& password);
    // Appends an entry for every "STR;" record (at the start of a line) of the text: fields 1 Name,
    // 2 Owner, 3 Encoding, 6 Type; a record ends at its line end, missing fields are empty.
    static void ParseSourceTable(const char* text, size_t length, UArray<Setup::Stream>& list);

    // How a reply collected so far reads, matched without regard to letter case.
    enum class Reply { Incomplete, Accepted, TableBegun, TableComplete, Unauthorized };
    // start: where the data after an accepted status line begins (length when it has not come yet).
    static Reply MatchReply(const char* text, size_t length, bool inTable, size_t* start);

    // The look-up, shared with its thread so that a look-up that outlives the client harms nothing.
    struct LookUp;

private:
    enum class Phase { Idle, LookingUp, Connecting, Replying, Streaming };

    void BeginAttempt(bool table, uint32_t now);
    void AdvanceAttempt(uint32_t now);
    void SendRequest(uint32_t now);
    void ReadReply(uint32_t now);
    // The reply is accepted; the data after it starts at dataStart of the reply buffer.
    void Accept(size_t dataStart);
    // The reply is a source table, ended (complete, closed or filling the buffer) or not.
    void EndTable(bool ended, uint32_t now);
    void Fail(int32_t error, uint32_t now);
    bool Exchange(uint32_t now);
    void Forward(const uint8_t* data, size_t length);
    void CloseSocket();
    bool HoldsSocket() const { return phase_ != Phase::Idle; }

    Phase phase_ = Phase::Idle;
    bool tableRequest_ = false;
    bool inTable_ = false;
    int socket_ = -1;
    uint32_t phaseStart_ = 0;
    std::shared_ptr<LookUp> lookUp_;
    std::unique_ptr<char[]> reply_;
    size_t replyLength_ = 0;
    size_t pendingStart_ = 0; // correction data that came with the accepted reply
    size_t pendingEnd_ = 0;
    uint8_t lineEndToSkip_ = 0; // the status line's end, when the data read next starts with it
    CorrectionPort output_;
};

} // namespace NTRIP
