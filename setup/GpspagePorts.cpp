// The GNSS page's serial-port sub-page.

#include "Gpspage.h"

void TGPSForm::ShowPortsPage() {}

void TGPSForm::TransferPorts(bool) {}
