#include "Vehicleselect.h"

TVehicleSelectForm* VehicleSelectForm = nullptr;

TVehicleSelectForm::TVehicleSelectForm() : TPageForm("VehicleSelectForm", "Vehicle Select") {}

void TVehicleSelectForm::ShowPage(int) { ShowCaptionPage(); }
