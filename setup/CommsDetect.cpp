/*
 * Finds out which device, if any, is on one serial port. CandidatePorts narrows a port list down,
 * and a UCommsDetect thread per port then walks the baud table in Run, where Probe sends the query
 * text and Classify judges the answer. What was found is kept in atomics that other threads may
 * read, and ApplyResult later carries it into the form's lists.
 */
#include "CommsDetect.h"

#include "Gpspage.h"
#include "PortMap.h"
#include "Sleeper.h"
#include "UComm.h"

#include <QComboBox>

#include <algorithm>
#include <memory>

namespace CommsDetect {

Finding Classify(std::string_view reply, int32_t family) {
    auto holds = [reply](std::string_view text) { return reply.find(text) != std::string_view::npos; };
    if (holds("SYS:")) return {InterfaceModule, family};
    if (holds("BESTPOS")) return {Receiver, NovatelFamily};
    if (holds("RE0") || holds("NP0") || holds("MP0")) return {Receiver, TopconFamily};
    return {Nothing, family};
}

std::vector<uint8_t> CandidatePorts(const std::vector<uint32_t>& ports) {
    std::vector<uint8_t> candidates;
    for (uint32_t port : ports) {
        // The range is tested before the narrowing cast, since 259 would otherwise turn into port
        // 3. For example, {3, 0, 3, 200, 1} gives {3, 1}.
        if (port < 1 || port > platform::PortMap::MaxPort) continue;
        const auto number = static_cast<uint8_t>(port);
        if (std::find(candidates.begin(), candidates.end(), number) == candidates.end())
            candidates.push_back(number);
    }
    return candidates;
}

} // namespace CommsDetect

UCommsDetect::UCommsDetect(uint8_t port) : port_(port) {}

// The body's every step is bounded and a stop ends its wait, so waiting for it is short.
UCommsDetect::~UCommsDetect() {
    Stop(-1);
}

bool UCommsDetect::Run() {
    bool found = false;
    for (const uint32_t* baud = CommsDetect::Bauds; *baud != 0 && !IsTerminated(); ++baud) {
        if (Probe(*baud)) {
            // Stored after Probe has set kind_ and family_, so a thread that sees a baud other
            // than 0 finds those two set as well.
            baud_.store(*baud);
            found = true;
            break;
        }
    }
    // Called after a find, after a fruitless last baud and after a stop alike; the callback tells
    // them apart through Kind().
    if (finished_) finished_(*this);
    return found;
}

bool UCommsDetect::Probe(uint32_t baud) {
    // The reader thread's ring of a port object is large; one per probe, not on the stack.
    auto port = std::make_unique<UComm>();
    // A port that does not open counts as nothing found, and Run goes on to the next baud without
    // the wait.
    if (!port->Open(port_, baud, 0)) return false;
    port->WriteChars(CommsDetect::ProbeText);
    platform::CurrentSleeper().WaitFor(CommsDetect::ReplyMilliseconds, [this](uint32_t milliseconds) {
        return StopEvent().Wait(static_cast<int32_t>(milliseconds));
    });
    const uint32_t waiting = std::min(port->BytesAvailable(), CommsDetect::MaxReply);
    std::string reply(waiting, '\0');
    const uint32_t got = waiting == 0 ? 0 : port->ReadBlock(reply.data(), waiting);
    reply.resize(got);
    port->Close();
    const CommsDetect::Finding finding = CommsDetect::Classify(reply, family_.load());
    kind_.store(finding.kind);
    family_.store(finding.family);
    return finding.kind != CommsDetect::Nothing;
}

void UCommsDetect::ApplyResult(TGPSForm& form) const {
    const UString port = UString::Format("%u", Port());
    if (Kind() == CommsDetect::InterfaceModule) {
        TGPSForm::SelectItemByText(form.CANPortCombo, port);
    } else if (Kind() == CommsDetect::Receiver) {
        TGPSForm::SelectItemByText(form.GPSVPortCombo, port);
        TGPSForm::SelectItemByText(form.GPSVBaudCombo,
                                   UString::Format("%lu", static_cast<unsigned long>(Baud())));
        form.GPSVPortComboChange(form.GPSVPortCombo);
    }
}
