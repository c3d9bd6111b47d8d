// Runlines: the guidance lines of a field (straight A-B and A+ lines, contours, circles, spirals and the
// adaptive racetrack lines), the list a layout keeps of them, and their file "Runline.path".
//
// The file holds, for each runline, a header line
//
//   Type = A-B,8.00000000,0.00000000,0.000,"Runline 2024/05/01 09:30"
//
// (type key, width, second distance, heading in degrees, name) followed by its points as point-file rows.
// Files move between terminals byte for byte: what is written here is what every terminal writes, except
// that a point label holding a double quote has the quote doubled, as in every point file.
#pragma once

#include "GPSPoint.h"
#include "UAngle.h"
#include "UArray.h"
#include "UDevice.h"
#include "ULocus.h"
#include "UString.h"

#include <cstdint>

// The name of a layout's runline file in the layout's folder.
constexpr char kRunlineFileName[] = "Runline.path";

// The points of the traverse define the line: A and B, the A point of an A+ line, the three points of a
// circle, or the recorded points of a contour. The closed flag joins the last point back to the first.
class GPSRunline : public ULocus_TraversePoint {
public:
    static constexpr uint32_t kRacetrack = 0; // adaptive line; every other type is a main line
    static constexpr uint32_t kStraightAB = 1;
    static constexpr uint32_t kStraightAPlus = 2;
    static constexpr uint32_t kContour = 3;
    static constexpr uint32_t kSpiralLeft = 4;
    static constexpr uint32_t kSpiralRight = 5;
    static constexpr uint32_t kCircle = 6;
    static constexpr uint32_t kCircle1 = 7;

    // An open A-B line without points, 8 m wide, named "Runline " and the local date and time.
    GPSRunline();
    GPSRunline(const GPSRunline& other);
    // Everything: type, name, width, second distance, heading, the points (by GPSPoint's full assignment),
    // the closed flag and the second traverse.
    GPSRunline& operator=(const GPSRunline& other);

    // The translated display name of a type; "Unknown" for a type without one.
    static UString TypeName(uint32_t type);
    bool IsMainLine() const { return Type != kRacetrack; }

    UString Name() const { return name_; }
    void SetName(const UString& name) { name_ = name; }

    uint32_t Type = kStraightAB;

private:
    UString name_;

public:
    double Width = 8.0;             // metres: the line's own width
    double Distance2 = 0.0;         // metres: stored and copied only
    UDegree Heading;                // compass degrees, the direction of an A+ line
    ULocus_TraversePoint Traverse2; // copied with the runline, not stored in the file
};

class GPSRunlineList : public UArray<GPSRunline> {
public:
    // Runline numbers are 16-bit signed where the current one is chosen; a file is read up to this many.
    static constexpr uint32_t kMaxRunlines = 32767;

    GPSRunlineList() = default;
    // The runlines element by element (empty slots stay empty) and both index sets.
    GPSRunlineList(const GPSRunlineList& other);
    GPSRunlineList& operator=(const GPSRunlineList& other);

    using UArray<GPSRunline>::Add;
    // Appends a new default runline.
    GPSRunline& Add() { return AddNew(); }
    // The last runline; an empty list gains a default one first.
    GPSRunline& Last();

    // The number of the current runline of the adaptive set (adaptive) or of the main set: number itself
    // when it names a runline of that set, else the set's first runline, whose number is then stored into
    // number. -1 when the set has no runline. Numbers index the whole list.
    int16_t CurrentRunlineNo(bool adaptive, uint32_t& number) const;

    // Replaces the runlines with those of an open text file; an empty file gives none. False when the
    // device reports a read failure: the list is then left as it was.
    bool ReadRunlineFile(UDevice& file);
    // Writes every runline in list order. A closed runline gets the joined bit set on its first point, in
    // the list as in the file. False when any write failed.
    bool WriteRunlineFile(UDevice& file);

    // ReadRunlineFile on the file at path. False, with the list as it was, when it cannot be opened.
    bool LoadRunlineFile(const UString& path);
    // WriteRunlineFile in place of the file at path. The old file stays whole unless the new one was
    // written completely; false then.
    bool SaveRunlineFile(const UString& path);

    // Numbers of the adaptive (type 0) runlines and of the main runlines, in list order; rebuilt by
    // RebuildRunlineSets only.
    UArraySmall<uint32_t, 0> AdaptiveSet;
    UArraySmall<uint32_t, 0> MainSet;

private:
    // Takes over every runline of other, which is left empty.
    void TakeFrom(GPSRunlineList& other);
};

// Empties both sets of the list, then files every runline's number under the adaptive set (type 0) or the
// main set; with leaveOutContours type-3 runlines go into neither.
void RebuildRunlineSets(GPSRunlineList& list, bool leaveOutContours);
