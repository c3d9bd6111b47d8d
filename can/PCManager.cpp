#include "PCManager.h"

#include "USettingsKeys.h"

bool PCManagerSetup::Serialize(UItem& node, uint8_t write) {
    UCommPortSetup::Serialize(Com, USettingsKeys::SubKey(node, "Com", write), write);
    UCommPortSetup::Serialize(ComBT, USettingsKeys::SubKey(node, "ComBT", write), write);
    USettingsKeys::SerializeBool(USettingsKeys::SubKey(node, "Touch", write), write, "Disable",
                                 &TouchDisabled, false);
    return true;
}

// The links and bus managers come with the CAN stack; until then there is no bus to serve.

bool PCManager::Service() {
    return true;
}

bool PCManager::ResetModules() {
    return true;
}

bool PCManager::AssignRoles(bool start) {
    (void)start;
    return false;
}

bool PCManager::ServiceInterface() {
    return false;
}

bool PCManager::SendCommand(const UString& text) {
    (void)text;
    return false;
}

void PCManager::ApplySetup(const PCManagerSetup& setup) {
    setup_ = setup;
}
