#include "Vehiclepage.h"

TVehicleForm* VehicleForm = nullptr;

TVehicleForm::TVehicleForm() : TPageForm("VehicleForm", "Vehicle") {}

void TVehicleForm::ShowPage(int) { ShowCaptionPage(); }
