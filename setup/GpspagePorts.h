#pragma once

// What the GNSS page's port and NTRIP views compute (texts of the lists, parsing of what they hold) and
// what they keep besides their controls.

#include "CommsDetect.h"
#include "Gpspage.h"
#include "UString.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QComboBox;
class QWidget;
class TBitBtn;

namespace GpsPorts {

// The highest port the receiver, interface and serial box lists offer, and the Bluetooth and correction
// output lists.
constexpr uint32_t MaxPort = 128;
constexpr uint32_t MaxShortListPort = 99;

// "None" for 0, else the number.
UString PortItemText(uint32_t port);
// A list's text as a port: "None" is 0; else at most three digits of a number up to 128. False (the old
// setting stays) for anything else.
bool ParsePort(const UString& text, uint8_t& port);
// A baud list's text: at most six digits of a number above 0. False for anything else.
bool ParseBaud(const UString& text, uint32_t& baud);
// The number in a device name such as "COM12" (decimal; the first non-digit ends it); 0 when the text
// does not start with "COM" or the number is below 1.
uint32_t DevicePort(const UString& text);

// The lists' items.
void FillPortList(QComboBox* combo, uint32_t last);
// A port list's selection in English ("None" or the number), whatever language the page shows it in.
UString PortSelection(const QComboBox* combo);
// Selects the port's row of a port list; none when the list has no such row (a value the list cannot show
// is then kept by the next store instead of being replaced by another).
void ShowPortItem(QComboBox* combo, uint32_t port);
void FillBaudList(QComboBox* combo, const std::vector<uint32_t>& bauds);
extern const std::vector<uint32_t> ReceiverBauds;
extern const std::vector<uint32_t> OutputBauds;

// A bitmap button of a fixed size in a holder of its own, for a place in a layout: the owner-drawn
// replacement takes the button's place in the holder, where no layout moves it. Returns the holder.
QWidget* HeldButton(QWidget* parent, TBitBtn*& button, const char* name, const char* caption, int width,
                    int height);

// The password as its box shows it: one mask character for each of its characters.
QString MaskedPassword(const UString& password);

} // namespace GpsPorts

struct TGPSForm::PortsState {
    explicit PortsState(TGPSForm* owner) : form(owner) {}
    ~PortsState();

    TGPSForm* form;
    bool created = false;
    // The port view holds what was loaded and has not been stored or discarded since.
    bool portsLoaded = false;
    bool ntripLoaded = false;
    // A password accepted on the keyboard since the NTRIP fields were loaded; stored with them.
    bool passwordEntered = false;
    UString password;

    // The probes still running or not yet collected, each with the detection it belongs to; only the
    // current detection's finds are applied.
    struct Probe {
        std::unique_ptr<UCommsDetect> probe;
        uint32_t detection = 0;
    };
    std::vector<Probe> probes;
    uint32_t detection = 0;

    // The source-table fetch asked of the engine: since when (µs tick), while one is awaited.
    bool fetching = false;
    uint32_t fetchStart = 0;
};
