// The GNSS page's NTRIP sub-page.

#include "Gpspage.h"

void TGPSForm::ShowNtripPage() {}

void TGPSForm::TransferNtrip(bool) {}
