/*
 * Moves the radio settings to and from their file through one routine, Serialize, whose write flag
 * picks the direction, so each name and type is given once for both. Load fills the tree from the
 * file before Serialize reads it; Save has Serialize fill the tree before the file is written.
 */
#include "RadioData.h"

#include "UDBFileText.h"
#include "UItem.h"

bool RadioData::Load(const UString& path) {
    UDBFileText file(path);
    const bool loaded = file.Load();
    Serialize(file, 0);
    return loaded;
}

bool RadioData::Save(const UString& path) {
    UDBFileText file(path);
    Serialize(file, 1);
    return file.Save();
}

bool RadioData::Serialize(UItem& node, uint8_t write) {
    UDBase::SerializeString(node, write, "Title", &setup.Title, UString());
    if (write) {
        const int32_t baud = 38400;
        UDBase::WriteInt32(node, "Baud", &baud);
    }
    UDBase::SerializeInt32(node, write, "Modulation", &setup.Modulation, 2);
    UDBase::SerializeInt32(node, write, "LinkBaud", &setup.LinkBaud, 9600);
    UDBase::SerializeBool(node, write, "CSMA", &setup.CSMA, false);
    UItem& repeater = UDBase::SubKey(node, "Repeater", write);
    UDBase::SerializeBool(repeater, write, "Mode", &setup.RepeaterMode, false);
    UDBase::SerializeDouble(repeater, write, "Delay", &setup.RepeaterDelay, 0.0);
    // Two fields share one stored number, with -1 standing for no channel: NoChannel set with
    // Channel 7 is stored as -1 and comes back as NoChannel with Channel 0.
    int16_t channel = setup.NoChannel ? int16_t{-1} : static_cast<int16_t>(setup.Channel);
    UDBase::SerializeInt16(node, write, "ChannelNo", &channel, 0);
    if (!write) {
        setup.NoChannel = channel < 0;
        setup.Channel = channel < 0 ? 0 : static_cast<uint8_t>(channel);
    }
    UItem& channels = UDBase::SubKey(node, "Channel", write);
    // The side copied from sets the length of the other, so each index in the loop has an entry on
    // both sides.
    if (write)
        channels.SetCount(setup.Channels.Count());
    else
        setup.Channels.SetCount(channels.Count());
    for (uint32_t i = 0; i < setup.Channels.Count(); ++i) {
        UItem& child = channels.ChildAt(i);
        // Reading goes by position, so this name is written but not checked.
        if (write) child.SetName(UString::Format("%lu", i));
        RadioChannel& entry = setup.Channels.At(i);
        UDBase::SerializeString(child, write, "Title", &entry.Title, UString("Unknown"));
        UDBase::SerializeDouble(child, write, "Rx", &entry.Rx, 450.1);
        UDBase::SerializeDouble(child, write, "Tx", &entry.Tx, 450.1);
        UDBase::SerializeDouble(child, write, "Width", &entry.Width, 25.0);
    }
    return true;
}
