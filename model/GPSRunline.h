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
#include <functional>
#include <span>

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

    // The line at a lateral offset (metres, positive to the right of the direction of travel; circles
    // grow), the guidance line of a pass. Replaces output's points and sets its closed flag. Points carry
    // x, y and the joined bit only. False when the runline has too few points or the line vanishes. For the
    // recorded-point types (not A-B, A+ or circle) it sets the joined bit of the runline's first point to
    // its closed flag.
    bool GenerateLine(ULocus_TraversePoint& output, double offset, bool noEndStubs);
    // GenerateLine cut where it crosses itself: the main piece first, then the loops that turn the same
    // way as the runline. False when generation fails or the line turns inside out.
    bool GeneratePieces(ULocus_TraversePointList& pieces, double offset, bool noEndStubs);
    // The variant for planting and plot paths: open lines are extended far beyond their ends (unless
    // noExtension), outer corners become arcs and every corner is smoothed with a fillet.
    bool GeneratePathLine(ULocus_TraversePoint& output, double offset, bool noExtension);
    // Told the points of a generated line, in order: whether anything of it will be kept.
    using PathLineTest = std::function<bool(std::span<const UVector::Coord2>)>;
    // GeneratePieces over GeneratePathLine. With wanted given, an open runline's line that wanted turns
    // down (nothing of it will be kept) is not cut into pieces: pieces is left empty, and the result is
    // true, as cutting an open line always gives.
    bool GeneratePathPieces(ULocus_TraversePointList& pieces, double offset, bool noExtension,
                            const PathLineTest& wanted = nullptr);

    UString Name() const { return name_; }
    void SetName(const UString& name) { name_ = name; }

    uint32_t Type = kStraightAB;

private:
    // The crossing search, split and loop selection shared by both piece generators, on the line already
    // generated into the list's only traverse.
    bool SplitGenerated(ULocus_TraversePointList& pieces);
    // GeneratePathLine that, with wanted given and the runline open, puts the line's points to wanted
    // before they become output's: unwanted is set, and output left without points, when it turns them
    // down.
    bool MakePathLine(ULocus_TraversePoint& output, double offset, bool noExtension, const PathLineTest& wanted,
                      bool& unwanted);

    UString name_;

public:
    double Width = 8.0;             // metres: the line's own width
    double Distance2 = 0.0;         // metres: stored and copied only
    UDegree Heading;                // compass degrees, the direction of an A+ line
    ULocus_TraversePoint Traverse2; // copied with the runline, not stored in the file
};

// One self-crossing of a generated line: t1 along segment i, t2 along segment j (j >= i + 2).
struct GPSRunlineIntersect {
    double t1 = 0.0;
    uint32_t i = 0;
    double t2 = 0.0;
    uint32_t j = 0;
};
class GPSRunlineIntersectList : public UArray<GPSRunlineIntersect> {};

// Splits the list's first traverse at its crossings into its last traverse, appending a traverse for
// each loop found (recursively). topLevel starts at the beginning of the source instead of at crossing c.
void SplitAtCrossings(ULocus_TraversePointList& pieces, const GPSRunlineIntersectList& crossings, uint32_t c,
                      bool topLevel);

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
