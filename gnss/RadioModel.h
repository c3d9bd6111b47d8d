// The radio model: a worker thread that puts a correction radio into its command mode, finds which of
// three command sets it answers (Satel "SL" texts, ADL/XDL or PDL binary packets), polls its status and
// carries out one requested operation at a time. Every wait of the worker is bounded.
#pragma once

#include "RadioData.h"
#include "UThread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

class RadioDev;

class RadioModel : public RadioData, public UThread {
public:
    // Operation codes of RunOperation.
    enum Operation : int32_t {
        None = 0,
        ReadChannelAndModulation = 1,
        ReadTable = 2,
        WriteTable = 3,
        WriteCurrentChannel = 4,
        WriteCurrentModulation = 5
    };
    // The longest RunOperation waits for the worker.
    static constexpr uint32_t OperationMilliseconds = 120000;
    // The longest the destructor waits for the worker to leave the radio's command mode.
    static constexpr int32_t StopMilliseconds = 20000;

    // The path stays the caller's and must outlive the model.
    explicit RadioModel(RadioDev* path) : path_(path) {}
    ~RadioModel() override;

    bool IsReady() const { return ready_.load(); }
    // Asks the worker for the operation and waits in steps of 0.1 s until it is done, for a thread that
    // may wait (never the GUI thread, whose pages follow RequestOperation with a timer). False when the
    // worker stopped or ended first, or the wait ran out. A request waits while another one is still
    // handed over, so that none is lost; each is reported done only once the worker has carried it out.
    bool RunOperation(int32_t code);
    // Hands the operation to the worker without waiting: a ticket (never 0) to follow it by, or 0 while
    // another request still waits to be taken, or when the worker does not run.
    uint32_t RequestOperation(int32_t code);
    // The request of the ticket has been carried out; ok (when given) then tells whether the radio did
    // what it was asked (known for the latest request carried out only: false for an earlier one).
    bool IsDone(uint32_t ticket, bool* ok = nullptr) const;
    // The settings and status as the worker last published them (after the connection, each status
    // poll and each operation): a short lock of their own, never held through a radio exchange, so the
    // GUI thread does not wait on the radio. A set-up given is what the worker's next operation starts
    // from; it is taken together with that operation.
    void GetSetup(RadioData::Setup& out);
    void SetSetup(const RadioData::Setup& in);
    void GetStatus(RadioData::Status& out);

    // The radio operations; here they do nothing.
    virtual bool Connect() { return false; }
    virtual bool ReadStatus() { return false; }
    virtual bool Disconnect() { return false; }
    virtual bool ReadChannelTable() { return false; }
    virtual bool WriteChannelTable() { return false; }
    virtual uint8_t ReadChannel() {
        setup.Channel = 0;
        return 0;
    }
    virtual bool WriteChannel() { return false; }
    virtual int32_t ReadModulation() { return 0; }
    virtual bool WriteModulation() { return false; }
    virtual bool ReadAll() { return false; }

protected:
    bool Run() override;
    // The worker takes the request handed over, if any: the operation code (None when there is none).
    int32_t TakeOperation(uint32_t& ticket);
    void MarkReady();
    // The worker's copies out for GetSetup and GetStatus.
    void PublishSetup();
    void PublishStatus();

    RadioDev* path_;
    std::atomic<bool> ready_{false};
    // The request waiting for the worker; written and taken under requestLock_.
    std::atomic<int32_t> operation_{None};
    uint8_t cycle_ = 0;

private:
    std::mutex requestLock_;
    uint32_t requested_ = 0;        // the ticket of the latest request; under requestLock_
    RadioData::Setup givenSetup_;   // the set-up given since the worker last took one; under requestLock_
    bool setupGiven_ = false;
    mutable std::mutex publishLock_;
    RadioData::Setup publishedSetup_;
    RadioData::Status publishedStatus_;
    std::atomic<uint32_t> done_{0}; // the ticket of the latest request carried out
    std::atomic<bool> doneOk_{false}; // its result, stored before done_
};

// Serves all three command sets.
class RadioModel_PDL : public RadioModel {
public:
    using RadioModel::RadioModel;
    ~RadioModel_PDL() override;

    bool Connect() override;
    bool ReadStatus() override;
    bool Disconnect() override;
    bool ReadChannelTable() override;
    bool WriteChannelTable() override;
    uint8_t ReadChannel() override;
    bool WriteChannel() override;
    int32_t ReadModulation() override;
    bool WriteModulation() override;
    bool ReadAll() override;

    // The inverse of the 8-bit sum of the bytes (those after the start byte).
    static uint8_t Checksum(const uint8_t* bytes, size_t count);
    // Three bytes of PDL memory as MHz; all zero is 0.
    static double DecodeFrequency(uint8_t b0, uint8_t b1, uint8_t b2, bool receive);
    static void EncodeFrequency(double megahertz, bool receive, uint8_t bytes[3]);

protected:
    bool EnterCommandMode(bool first);
    bool ReenterCommandMode();
    // Writes start byte 01, the command and its data and the checksum, then waits up to 0.5 s for a reply
    // of replyLength bytes (0 to 5) after 01 and one byte, and before the checksum: most significant
    // first. 0 when too short or not starting with 01.
    uint32_t SendPacket(uint8_t command, const uint8_t* data, size_t count, int replyLength);
    uint32_t SendPacket(uint8_t command, int replyLength) {
        return SendPacket(command, nullptr, 0, replyLength);
    }
    // The packet without waiting for a reply.
    void WritePacket(uint8_t command, const uint8_t* data = nullptr, size_t count = 0);
    // A Satel text query: the number in the reply (spaces and "!" to "9" kept).
    double QueryNumber(const char* text);
    void WriteSatel(const char* text);
    bool WaitForBytes(uint32_t count);
    bool IsBinary() const { return setup.RadioType != 0; }
    bool IsAdl() const { return setup.RadioType == 1; }
    void ReadChannelFrequencies(uint8_t channel);
    uint8_t ReadMemory(uint8_t address);
    // Binary types: the current channel is moved into 390 to 470 MHz when it lies outside.
    void KeepChannelInBand();

    bool changed_ = false;
    int32_t savedBaud_ = 19200;
};
