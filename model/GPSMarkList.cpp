/*
 * Keeps a list of marked points in step with a text point file. AddPoint appends to the file first
 * and to the list once that has succeeded, while Load and Save carry the whole list between disk
 * and memory. All three use the place given by Path, so a change of name or parent sends later
 * calls to another file.
 */
#include "GPSMarkList.h"

#include "GPSPointFile.h"
#include "UDirectory.h"
#include "UFile.h"
#include "UPlatform.h"

#include <string>

namespace {

constexpr uint32_t kListLimit = 1000000;
constexpr int16_t kLowMemoryMB = 6;
constexpr double kMinSpacing = 0.1;

} // namespace

GPSMarkList::GPSMarkList(GPSTreeType* parent) : GPSTreeType(parent) {
    SetName(UString("Mark"));
}

GPSMarkList& GPSMarkList::operator=(const GPSMarkList& other) {
    if (this != &other) {
        ULocus_TraversePoint::operator=(other);
        GPSTreeType::operator=(other);
    }
    return *this;
}

UString GPSMarkList::Path() const {
    if (Parent() == nullptr) return Name();
    if (Name().IsEmpty()) return Parent()->Path();
    return Parent()->Path().ConcatChar('\\').Concat(Name()).ConcatChars(".path");
}

bool GPSMarkList::Load() {
    Clear();
    UFile file;
    if (!file.Open(Path(), UFile::ModeRead | UFile::ModeText)) return false;
    const bool ok = ReadPointFile(*this, file, false);
    file.Close();
    return ok;
}

bool GPSMarkList::Save() {
    UFile file;
    if (!file.Open(Path(), UFile::ModeWrite | UFile::ModeText | UFile::ModeAtomic)) return false;
    if (!WritePointFile(*this, file)) {
        file.Close(); // the old file stays
        return false;
    }
    return file.Commit();
}

bool GPSMarkList::AddPoint(const GPSPoint& point, bool force) {
    // Refused even with force, which lifts just the spacing test below; that test compares x and y
    // and ignores height.
    if (point.x == 0.0 && point.y == 0.0) return false;
    const uint32_t n = Count();
    if (n != 0 && !force) {
        const GPSPoint& last = PointAt(n - 1);
        const UVector::Coord2 a(last.x, last.y);
        if (a.Distance(UVector::Coord2(point.x, point.y)) < kMinSpacing) return false;
    }

    const UString path = Path();
    if (!FileExists(path)) UPath(UPath(path).DirectoryText()).Exists(true);
    UFile file;
    if (!file.Open(path, UFile::ModeAppend | UFile::ModeText)) return false;
    // Written first: a mark that did not reach the file is not shown as recorded.
    const bool written = WritePointLine(file, point);
    if (!file.Commit() || !written) return false;

    // Halves a long list to bound memory; the file is not touched here. Above 1000000 marks this
    // happens regardless, from 1001 on when free memory is below 6 MB: n = 1200 gives
    // RemoveRange(0, 599).
    if (n > 1000 && (n > kListLimit || FreeMemoryMB() < kLowMemoryMB) && n > 3) RemoveRange(0, n / 2 - 1);
    AddCopy(point);
    return true;
}
