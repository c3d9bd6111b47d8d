#include "GuideNode_Implement.h"

#include "GuideNode_Vehicle.h"

GuideNode_Implement::GuideNode_Implement(const GuideLayoutView& layout, GuideNode_Vehicle* vehicleNode,
                                         GPS::OEM* receiver)
    : ImplementType(OwnSetup, OwnState), GuideNode(&OwnSetup, &OwnState, receiver, this), layout(layout),
      vehicleNode(vehicleNode) {}

bool GuideNode_Implement::AutoCalibrating() {
    return vehicleNode != nullptr && vehicleNode->AutoCal.State != 0;
}
