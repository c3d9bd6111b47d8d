#pragma once

// The receiver driver of every supported receiver family, as far as the guidance engine reaches it so far.

#include "GPSReceiver.h"

namespace GPS {

class OEM : public Receiver {
public:
    OEM() = default;
};

} // namespace GPS
