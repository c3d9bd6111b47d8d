// The marked points of a field or of a job: a point list kept in the point file "Mark.path" in its
// owner's folder. A new mark is appended to the file at once; Save rewrites the file whole.
#pragma once

#include "GPSPoint.h"
#include "GPSTreeType.h"
#include "ULocus.h"

class GPSMarkList : public GPSTreeType, public ULocus_TraversePoint {
public:
    // Marks below parent: the field, or the trail of a job.
    explicit GPSMarkList(GPSTreeType* parent = nullptr);
    GPSMarkList(const GPSMarkList& other) = default;
    // The points and the name.
    GPSMarkList& operator=(const GPSMarkList& other);

    // The marks file: the name alone without a parent, the parent's folder with an empty name, else the
    // parent's folder + "\" + name + ".path".
    UString Path() const override;
    // Replaces the marks with those of the file. False when it cannot be opened (the list is then empty)
    // or could not be read to its end.
    bool Load() override;
    // Writes every mark in place of the old file; the old file stays whole unless the new one was written
    // completely.
    bool Save() override;

    // Appends a mark to the list and to the file. Refused (false) at (0, 0), within 0.1 m of the last mark
    // unless forced, and when the file cannot be written: a refused mark changes neither the list nor the
    // file. Creates the folders of the file when it does not exist yet.
    bool AddPoint(const GPSPoint& point, bool force);
    using ULocus_TraversePoint::AddPoint;
};
