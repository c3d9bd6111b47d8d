#include "GPSReceiver.h"

namespace GPS {

Port::Port() : UCommPortSetup(0, 115200) {}

uint16_t Receiver::Poll(uint16_t zone, const UString& text) {
    // Reading and parsing come with the receiver driver.
    (void)zone;
    (void)text;
    return 0;
}

bool Receiver::IsPortConfigured() const {
    return port_ != nullptr && static_cast<const UCommPortSetup&>(*port_).Port != 0;
}

} // namespace GPS
