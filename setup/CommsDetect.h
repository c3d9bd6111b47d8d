#pragma once

// The serial port detection of the GNSS page's port view: one probe thread per candidate port sends one
// text made of the interface module's, NovAtel's and Topcon's queries at each baud in turn and tells by
// the answer what is on the port. The probes touch nothing but their own port; the page applies their
// results on the GUI thread.

#include "UThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

class TGPSForm;

namespace CommsDetect {

// The interface module's system query, a one-shot BESTPOSA log request and a receiver version print.
inline constexpr char ProbeText[] = "\rsys?*x\nlog bestposa once\rprint,/par/rcv/ver/main\r";
// In the order tried; zero ends the table.
inline constexpr uint32_t Bauds[] = {115200, 19200, 9600, 4800, 0};
// How long a probe gives the device to answer at each baud.
constexpr uint32_t ReplyMilliseconds = 2000;
// The most of an answer that is looked at.
constexpr uint32_t MaxReply = 16383;

// What answered: 0 nothing recognised, 1 the serial CAN interface module, 3 a receiver (2, the serial
// box link, is never found by probing).
enum Kind : int32_t { Nothing = 0, InterfaceModule = 1, SerialBox = 2, Receiver = 3 };
// Receiver type codes of the answering receiver.
constexpr int32_t NovatelFamily = 5;
constexpr int32_t TopconFamily = 1;

struct Finding {
    int32_t kind = Nothing;
    int32_t family = 0; // set only with Receiver; else as given
};

// The answer's kind by the first of "SYS:", "BESTPOS", "RE0", "NP0" or "MP0" that it holds (tried in
// that order); family is kept unless a receiver answered.
Finding Classify(std::string_view reply, int32_t family = 0);

// The ports worth probing, each once, in the order given: only 1 to 128 (the port map's numbers).
std::vector<uint8_t> CandidatePorts(const std::vector<uint32_t>& ports);

} // namespace CommsDetect

class UCommsDetect : public UThread {
public:
    explicit UCommsDetect(uint8_t port);
    ~UCommsDetect() override;
    static UCommsDetect* Create(uint8_t port) { return new UCommsDetect(port); }

    // Runs on the probe's thread once it has tried its last baud, before the thread ends; set before Start.
    void SetFinished(std::function<void(UCommsDetect&)> finished) { finished_ = std::move(finished); }

    // One baud: opens a port object of its own at the baud, writes the probe text, gives the device
    // ReplyMilliseconds (through the program's sleeper; a stop request ends the wait), reads what waits
    // (at most MaxReply bytes), closes the port and classifies. True when something was recognised.
    bool Probe(uint32_t baud);
    // Writes a finished probe's find into the port view's lists. GUI thread only.
    void ApplyResult(TGPSForm& form) const;

    uint8_t Port() const { return port_; }
    // The baud at which something answered; 0 until then.
    uint32_t Baud() const { return baud_.load(); }
    int32_t Kind() const { return kind_.load(); }
    int32_t Family() const { return family_.load(); }

protected:
    // Each baud in turn until one is recognised; true then.
    bool Run() override;

private:
    const uint8_t port_;
    std::atomic<uint32_t> baud_{0};
    std::atomic<int32_t> kind_{CommsDetect::Nothing};
    std::atomic<int32_t> family_{0};
    std::function<void(UCommsDetect&)> finished_;
};
