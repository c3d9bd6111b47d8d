#include "GPSSetup.h"

namespace GPS {

bool _Setup::Serialize(UItem& node, uint8_t write) {
    // The receiver's keys come with its driver.
    (void)node;
    (void)write;
    return true;
}

} // namespace GPS
