#pragma once

// The texts of the GNSS page's status grid and of its set-up menu's live labels, from a receiver's
// published state and its settings, apart from the form.

#include "GPSSetup.h"
#include "UString.h"

#include <cstdint>

struct GpsStatusText {
    // The grid's rows: row 0 holds the column heads, rows 1 to 19 one value each.
    static constexpr int kRows = 20;
    static constexpr int kFirstRadioDataRow = 16;

    // What a receiver column is made of.
    struct Source {
        const GPS::_State& state;
        const GPS::_Setup& setup;
        UString statusText;         // the driver's status text, translated
        bool topconVehicle = false; // the vehicle receiver speaks the Topcon command set (row 16)
        uint16_t farmZone = 0;      // the current farm's UTM zone, 0 when it has none
    };

    // "Fixed", "Float/HP", "DGPS/VBS" or "Auton".
    static const char* QualityLabel(uint8_t quality);
    // Row 1 to 19 of a receiver's column.
    static UString Cell(int row, const Source& source);
    // Row 12: the receiver's UTM zone against its own central meridian (the GMS200 types) or the farm's.
    static UString ZoneCheck(const GPS::_State& state, const GPS::_Setup& setup, uint16_t farmZone);
    // The caption of a row; row 16 follows the vehicle receiver's command set.
    static UString RowCaption(int row, bool topconVehicle);
    static UString ColumnHead(int column);

    // The set-up menu's live labels.
    static UString QualityValue(const GPS::_State& state);
    static UString AccuracyValue(const GPS::_State& state);
    static UString SatellitesValue(const GPS::_State& state);
    static UString RadioLatencyValue(const GPS::_State& state);

    // The link the position sentences describe; a state without one reads as none received.
    static GPS::Radio FirstRadio(const GPS::_State& state);
};
