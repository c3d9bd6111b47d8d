#include "PlotSentence.h"

#include "GPSOEM.h"
#include "UClock.h"

#include <cmath>
#include <cstdio>

namespace {

// A number as the sentence gives it at a number of decimals: what is not a number reads 0, and a value
// that rounds to zero has no sign.
double Printable(double value, double scale) {
    if (!std::isfinite(value)) return 0;
    const double rounded = std::round(value * scale) / scale;
    return rounded == 0 ? 0.0 : value;
}

} // namespace

void PlotSentence::SetValues(const Values& values) {
    std::lock_guard<std::mutex> guard(lock_);
    values_ = values;
}

PlotSentence::Values PlotSentence::GetValues() const {
    std::lock_guard<std::mutex> guard(lock_);
    return values_;
}

std::string PlotSentence::Format(double speed, const Values& v) {
    char body[160];
    const int length =
        std::snprintf(body, sizeof body, "$ZPV01,%.4lf,%d,%d,%d,%d,%.3lf,%d", Printable(speed, 1e4),
                      v.SectionsShown ? 1 : 0, int(v.SectionPlot), v.LeftActive ? 1 : 0, int(v.LeftPlot),
                      Printable(v.AlertDistance, 1e3), int(v.RightPlot));
    if (length <= 0 || size_t(length) >= sizeof body) return std::string();
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n",
                  unsigned{GPS::NmeaChecksum(std::string_view(body + 1, size_t(length - 1)))});
    return std::string(body, size_t(length)) + tail;
}

bool PlotSentence::Serve(UComm& port, uint8_t portNumber, double speed) {
    if (port.IsOpen() && (port.GetPort() != portNumber || port.GetBaud() != kBaud)) port.Close();
    // No port set: the port would otherwise default to the first one, which may be another device's.
    if (portNumber == 0) return false;
    if (!port.IsOpen() && !port.Open(portNumber, kBaud, 0)) return false;
    if (port.BytesAvailable() > 0) port.FlushInput();

    const uint32_t now = TickMicroseconds();
    if (!timing_) {
        timing_ = true;
        time_ = now;
        return false;
    }
    if (!IsTimeUp(time_, kPeriodMicroseconds, now)) return false;
    time_ = now;
    const std::string sentence = Format(speed, GetValues());
    // One write that does not wait: the cycle never waits on a port.
    const uint32_t length = uint32_t(sentence.size());
    return length > 0 && port.Write(sentence.data(), length, true) == length;
}
