// A radio's replies to the model of all three command sets: every request the model writes releases the
// next reply of the input (a length byte, then that many bytes), which the model then reads as it would
// read the radio. The pauses return at once.
#include "RadioDev.h"
#include "RadioModel.h"
#include "Sleeper.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace {

class ReplayDev : public RadioDev {
public:
    ReplayDev(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Begin() override { return true; }
    bool End() override { return true; }
    uint8_t Port() override { return 1; }
    uint32_t Baud() override { return 38400; }
    void Close() override {}
    bool Open(uint8_t, uint32_t) override { return true; }
    void FlushInput() override { waiting_.clear(); }
    uint32_t BytesAvailable() override { return static_cast<uint32_t>(waiting_.size()); }
    uint8_t ReadByte() override {
        if (waiting_.empty()) return 0;
        const uint8_t byte = waiting_.front();
        waiting_.pop_front();
        return byte;
    }
    bool WriteByte(uint8_t) override { return Release(); }
    bool WriteBlock(const uint8_t*, uint32_t) override { return Release(); }
    bool WriteText(const char*) override { return Release(); }

private:
    bool Release() {
        if (at_ >= size_) return true;
        size_t n = data_[at_++];
        for (; n > 0 && at_ < size_; --n)
            waiting_.push_back(data_[at_++]);
        return true;
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    std::deque<uint8_t> waiting_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::RecordingSleeper sleeper;
    static platform::ScopedSleeper installed(sleeper);
    sleeper.Clear();
    ReplayDev path(data, size);
    RadioModel_PDL model(&path);
    if (model.Connect()) {
        model.ReadStatus();
        model.ReadAll();
        model.setup.Channel = model.setup.Channel;
        model.WriteChannel();
        model.WriteModulation();
        model.WriteChannelTable();
        model.Disconnect();
    }
    return model.setup.Channel <= 15 ? 0 : 1;
}
