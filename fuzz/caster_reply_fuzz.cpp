// A caster's reply as the NTRIP client collects it: matched after every piece that arrives, then read as
// a source table into a stream list.
#include "NTRIPClient.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    bool inTable = false;
    for (size_t length = 0; length <= size; length += 1 + length / 4) {
        size_t start = length;
        const NTRIP::Client::Reply reply = NTRIP::Client::MatchReply(text, length, inTable, &start);
        if (reply == NTRIP::Client::Reply::Accepted && start > length) return 1;
        if (reply == NTRIP::Client::Reply::TableBegun) inTable = true;
    }
    UArray<NTRIP::Client::Setup::Stream> streams;
    NTRIP::Client::ParseSourceTable(text, size, streams);
    for (uint32_t i = 0; i < streams.Count(); ++i)
        if (streams.At(i).Name.Length() > static_cast<int>(size)) return 1;
    return 0;
}
