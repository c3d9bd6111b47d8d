/*
 * Loads, saves and shifts a layout, and settles which runline is the current one. Settings,
 * runlines and boundaries live in separate files; Load and Save try each part and combine the
 * results, so one bad file does not stop the others. The current runline follows from AdaptiveFlag
 * and the number kept for that set, so settings must be read before the runlines are asked for it.
 * Folders and settings files with old names are renamed before they are read.
 */
#include "GPSLayout.h"
#include "GPSConvert.h"
#include "GuideModel.h"

#include "GPSPointFile.h"
#include "UDBFileText.h"
#include "UDirectory.h"
#include "UFile.h"
#include "UItem.h"

namespace {

// Adds the offset's position to every point of the list; nothing else of a point changes.
void ShiftPoints(ULocus_TraversePoint& points, const GPSPoint& offset) {
    for (GPSPoint* point : points) {
        if (!point) continue;
        // The sum goes into a temporary so that only the position and Second are taken over from
        // it.
        const GPSPoint moved = *point + offset;
        point->x = moved.x;
        point->y = moved.y;
        point->z = moved.z;
        point->Second = moved.Second;
    }
}

} // namespace

// ---- GPSLayout::Trigger ----

GPSLayout::Trigger& GPSLayout::Trigger::operator=(const Trigger& other) {
    Mode = other.Mode;
    StartMode = other.StartMode;
    Perimeter = other.Perimeter;
    Start = other.Start;
    Dist = other.Dist;
    End = other.End;
    RunlineNo = other.RunlineNo;
    Swath_Count = other.Swath_Count;
    Count = other.Count;
    Alert = other.Alert;
    return *this;
}

// ---- GPSLayout ----

GPSLayout::GPSLayout() {
    SetName("Region");
}

GPSLayout& GPSLayout::operator=(const GPSLayout& other) {
    if (this == &other) return *this;
    // The runline selection is left out, and so is keepUnreadablePerimeters_: it tells of the
    // files in this layout's own folder, not of the boundaries being copied.
    GPSTreeType::operator=(other);
    Width = other.Width;
    Offset = other.Offset;
    OffsetPermanent = other.OffsetPermanent;
    TriggerSettings = other.TriggerSettings;
    Spare = other.Spare;
    Runlines = other.Runlines;
    Perimeters = other.Perimeters;
    return *this;
}

UString GPSLayout::FilePath(const char* name) const {
    return Path().ConcatChar('\\').ConcatChars(name);
}

// One routine serves both directions, so a key and its default are written down once. The defaults
// given here can differ from a fresh object's values: Alert.Enable starts false, but a file
// without that key turns it on, and Dist likewise becomes 100 instead of 0.
void GPSLayout::SerializeSettings(UItem& root, uint8_t write) {
    UItem& swath = UDBase::OpenKey(root, "Swath");
    UDBase::SerializeDouble(swath, write, "Width", &Width, 8.0);
    UDBase::SerializeDouble(swath, write, "Offset", &Offset, 0.0);
    UDBase::SerializeDouble(swath, write, "OffsetPermanent", &OffsetPermanent, 0.0);

    Trigger& t = TriggerSettings;
    UItem& trigger = UDBase::OpenKey(root, "Trigger");
    UDBase::SerializeUInt8(trigger, write, "Mode", &t.Mode, 0);
    UDBase::SerializeUInt8(trigger, write, "StartMode", &t.StartMode, 0);
    UDBase::SerializeBool(trigger, write, "Perimeter", &t.Perimeter, false);
    UDBase::SerializeDouble(trigger, write, "Start", &t.Start, 0.0);
    UDBase::SerializeDouble(trigger, write, "Dist", &t.Dist, 100.0);
    UDBase::SerializeDouble(trigger, write, "End", &t.End, 0.0);
    UDBase::SerializeUInt8(trigger, write, "RunlineNo", &t.RunlineNo, 0);
    UDBase::SerializeUInt16(trigger, write, "Swath_Count", &t.Swath_Count, 50);
    UItem& count = UDBase::OpenKey(trigger, "Count");
    UDBase::SerializeBool(count, write, "Enable", &t.Count.Enable, false);
    UDBase::SerializeInt32(count, write, "On", &t.Count.On, 0);
    UDBase::SerializeInt32(count, write, "Off", &t.Count.Off, 0);
    UItem& alert = UDBase::OpenKey(trigger, "Alert");
    UDBase::SerializeBool(alert, write, "Enable", &t.Alert.Enable, true);
    UDBase::SerializeDouble(alert, write, "Dist", &t.Alert.Dist, 10.0);
    UDBase::SerializeDouble(alert, write, "Time", &t.Alert.Time, 0.0);
    UDBase::SerializeDouble(alert, write, "Duration", &t.Alert.Duration, 0.0);

    UItem& runline = UDBase::OpenKey(root, "Runline");
    UDBase::SerializeBool(runline, write, "AdaptiveFlag", &AdaptiveFlag, false);
    UDBase::SerializeULong(runline, write, "ParallelNo", &ParallelNo, 0);
    UDBase::SerializeULong(runline, write, "AdaptiveNo", &AdaptiveNo, 0);

    // Sections are unnamed children in order; plotNo keeps its sign so that -1 survives.
    UItem& zpv = UDBase::OpenKey(trigger, "ZPV");
    // The receiving side is sized first, so that the loop finds a node for every section, and
    // sections no longer present are dropped from it.
    if (write) {
        zpv.SetCount(t.ZPV.Count());
    } else {
        t.ZPV.SetCount(zpv.Count());
    }
    for (uint32_t i = 0; i < t.ZPV.Count(); ++i) {
        _ZPV_Section& section = t.ZPV.At(i);
        UItem& node = zpv.ChildAt(i);
        UDBase::SerializeDouble(node, write, "Distance", &section.Distance, 0.0);
        UDBase::SerializeBool(node, write, "Active", &section.Active, false);
        if (write) {
            UDBase::WriteSignedInt32(node, "plotNo", &section.plotNo);
        } else {
            UDBase::ReadSignedInt32(node, "plotNo", &section.plotNo, 0);
        }
    }
}

bool GPSLayout::ReadSettings() {
    const UString settings = FilePath("Region.ini");
    if (!UPath(settings).Exists()) {
        UPath legacy(FilePath("Layout.ini"));
        if (legacy.Exists()) legacy.Rename("Region.ini");
    }
    UDBFileText file(settings);
    if (!file.Load()) return false;
    SerializeSettings(file, 0);
    return true;
}

bool GPSLayout::SaveSettings() {
    CreateDirectory();
    UDBFileText file(FilePath("Region.ini"));
    SerializeSettings(file, 1);
    return file.Save();
}

bool GPSLayout::Load() {
    bool ok = ReadSettings();
    // The call stands before "&& ok" so that it runs even when an earlier part has failed; the
    // other way round, a missing settings file would leave the runlines unread.
    ok = Runlines.LoadRunlineFile(FilePath(kRunlineFileName)) && ok;
    // Needs both AdaptiveFlag from the settings and the runlines just loaded. When the active set
    // is empty, the stored numbers of both sets go back to 0.
    if (!HasCurrentRunline()) {
        ParallelNo = 0;
        AdaptiveNo = 0;
    }

    if (FileCanBeOpened(FilePath("Perimeter.shp")) && FileCanBeOpened(FilePath("Perimeter.shx"))) {
        // A pair that cannot be read is a failed load, not an empty set of boundaries.
        const bool loaded = Perimeters.LoadPerimeterShapes(Path());
        keepUnreadablePerimeters_ = !loaded;
        ok = loaded && ok;
    } else {
        UFileText file;
        if (file.Open(FilePath("Perimeter.path"), UFile::ModeRead | UFile::ModeText)) {
            // The point file fills the first boundary only, which is then marked closed here.
            GPSPerimeter& first = Perimeters.At(0);
            ok = ReadPointFile(first, file, false) && ok;
            first.SetClosed(true);
            file.Close();
        } else {
            // Having no boundary file at all also counts as a failed load, so false does not mean
            // that the other parts are missing.
            ok = false;
        }
    }
    return ok;
}

bool GPSLayout::Save() {
    bool ok = SaveSettings();
    ok = Runlines.SaveRunlineFile(FilePath(kRunlineFileName)) && ok;
    // A boundary that did not reach the disk is lost at the next start; the caller must hear of it.
    if (!(keepUnreadablePerimeters_ && !Perimeters.HasValid())) {
        // Skipped while an unreadable pair lies in the folder and there is no valid boundary to
        // replace it; the skip does not count as a failure. Once a valid boundary exists the pair
        // is overwritten, and the guard is lifted only if that succeeded.
        const bool saved = Perimeters.SavePerimeterShapes(Path());
        if (saved) keepUnreadablePerimeters_ = false;
        ok = saved && ok;
    }
    return ok;
}

void GPSLayout::NumberZPVSections() {
    int32_t next = 0;
    for (_ZPV_Section* section : TriggerSettings.ZPV) {
        if (!section) continue;
        // The number advances on active sections only: active, inactive, active gives 0, -1, 1.
        section->plotNo = section->Active ? next++ : -1;
    }
}

bool GPSLayout::ApplyOffset(const GPSPoint& offset) {
    // Only the position is copied, because ShiftPoints adds whole points and would otherwise bring
    // in the offset's Second as well. The points stay moved even when the save fails, so calling
    // again to retry would shift them twice.
    GPSPoint shift;
    shift.x = offset.x;
    shift.y = offset.y;
    shift.z = offset.z;
    for (GPSRunline* runline : Runlines)
        if (runline) ShiftPoints(*runline, shift);
    for (GPSPerimeter* perimeter : Perimeters)
        if (perimeter) perimeter->ApplyOffset(shift);
    return Save();
}

int16_t GPSLayout::CurrentRunlineNo() {
    return Runlines.CurrentRunlineNo(AdaptiveFlag, AdaptiveFlag ? AdaptiveNo : ParallelNo);
}

GPSRunline& GPSLayout::CurrentRunline() {
    const int16_t number = CurrentRunlineNo();
    return Runlines.At(number < 0 ? 0 : uint32_t(number));
}

int16_t GPSLayout::SelectAdaptive(bool flag, bool commit) {
    const bool previous = AdaptiveFlag;
    // CurrentRunlineNo reads the flag, so it is switched even for a mere query and put back
    // afterwards. With commit the flag stays switched even when the set is empty; only the set's
    // number is then left alone.
    AdaptiveFlag = flag;
    const int16_t number = CurrentRunlineNo();
    if (commit) {
        if (number >= 0) (flag ? AdaptiveNo : ParallelNo) = uint32_t(number);
    } else {
        AdaptiveFlag = previous;
    }
    return number;
}

// ---- GPSLayoutList ----

UString GPSLayoutList::Path() const {
    if (Parent() == nullptr) return Name();
    UString path = Parent()->Path().ConcatChars("\\Region");
    if (!Name().IsEmpty()) path = path.ConcatChar('\\').Concat(Name());
    return path;
}

bool GPSLayoutList::LoadList() {
    // The rename has to come before the base class fills the list, since Path already points into
    // "Region". If both folders exist, the old one is left untouched.
    if (Parent() != nullptr) {
        const UString folder = Parent()->Path();
        if (!UPath(folder.ConcatChars("\\Region")).Exists()) {
            UPath legacy(folder.ConcatChars("\\Layout"));
            if (legacy.Exists()) legacy.Rename("Region");
        }
    }
    return GPSListTreeType<GPSLayout>::LoadList();
}

double GPSLayout::GridScaleFactor() {
    GuideModel* guide = GuideModel::Instance();
    // The empty list is ruled out first because CurrentRunline would add a runline to it. NoPSF is
    // that of the guidance's current field, and without a guide it counts as not set. One factor,
    // from the x of the runline's first point, serves the whole layout: at 0.9996 and a Width of
    // 8, ParallelDistance(2) gives 15.9936.
    if ((guide != nullptr && guide->CurrentFieldNoPSF()) || Runlines.Count() == 0) return 1.0;
    GPSRunline& runline = CurrentRunline();
    if (runline.Count() == 0) return 1.0;
    return GPS::Convert::PointScaleFactor(runline.PointAt(0).x);
}
