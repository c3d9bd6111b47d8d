/*
 * Loads, saves, copies and sums up the tree of farms and their fields. A farm or the farm list
 * keeps its current choice in a small description by name and turns it back into an index after
 * listing its children, so the list must be loaded first. A field's contents are read separately
 * by its full load, which the preloader runs field by field under the tree's lock. Copies must
 * hand their children to the new owner.
 */
#include "GPSFarm.h"

#include "UDBFileText.h"
#include "UDirectory.h"

namespace {

const UString kFarmKind("Farm");
const UString kFieldKind("Field");
const UString kDefaultName("Default");

// The index of the first element whose upper-cased name is wanted, else 0.
template <class List> uint32_t IndexOfName(List& list, const UString& wanted) {
    // Only the list's names are upper-cased here, so wanted must arrive in upper case. An answer
    // of 0 can mean the first element, no match or an empty list.
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (list.Item(i).Name().UpperCase() == wanted) return i;
    return 0;
}

} // namespace

// ---- GPSField ----

GPSField::GPSField() : Layouts(this), Jobs(this), JobList(&Jobs), Marks(this) {
    SetName(kFieldKind);
}

// JobList must point at this field's own Jobs, not at the source's, and the atomic flag has to be
// copied by value through load().
GPSField::GPSField(const GPSField& other)
    : GPSLayout(other), CentralMeridian(other.CentralMeridian), NoPSF(other.NoPSF), Area(other.Area),
      Layouts(other.Layouts), Jobs(other.Jobs), JobList(&Jobs), Marks(other.Marks),
      loaded_(other.loaded_.load()) {
    Adopt();
}

GPSField& GPSField::operator=(const GPSField& other) {
    if (this == &other) return *this;
    GPSLayout::operator=(other);
    CentralMeridian = other.CentralMeridian;
    NoPSF = other.NoPSF;
    Area = other.Area;
    Jobs = other.Jobs;
    Marks = other.Marks;
    // JobList is left out of the assignment on purpose of ownership: it already points at this
    // object's own Jobs.
    Layouts = other.Layouts;
    loaded_.store(other.loaded_.load());
    return *this;
}

void GPSField::Adopt() {
    Layouts.SetParent(this);
    Jobs.SetParent(this);
    Marks.SetParent(this);
}

// Reads the field's description only; LoadAll does not call it. The answer tells whether the file
// was read, and NoPSF is looked up either way with false as its default.
bool GPSField::Load() {
    UDBFileText file(DescriptionPath(kFieldKind));
    const bool read = file.Load();
    UDBase::ReadBool(file, "NoPSF", &NoPSF, false);
    return read;
}

bool GPSField::Save() {
    GPSTreeType::CreateDirectory();
    UDBFileText file(DescriptionPath(kFieldKind));
    UDBase::WriteBool(file, "NoPSF", &NoPSF);
    bool ok = file.Save();
    // The call stands left of && so that it runs even after an earlier failure; one part that
    // cannot be written does not keep the next from being saved.
    ok = GPSLayout::Save() && ok;
    ok = Jobs.Save() && ok;
    UpdateArea();
    return ok;
}

bool GPSField::LoadAll() {
    bool ok = GPSLayout::Load();
    ok = Layouts.LoadList() && ok;
    ok = Jobs.Load() && ok;
    ok = Marks.Load() && ok;
    // Follows the loads because the area is computed from the perimeters.
    UpdateArea();
    // Set even when a part failed to load, so PreloadFields does not try such a field again.
    loaded_.store(true);
    return ok;
}

double GPSField::UpdateArea() {
    Area = Perimeters.Area();
    return Area;
}

bool GPSField::GetBounds(UVector::Coord2& min, UVector::Coord2& max, bool extend) {
    // Without a valid perimeter the current job's extent stands in, provided the job holds
    // something; otherwise the perimeters answer after all.
    if (!Perimeters.HasValid() && Jobs.Count() > 0) {
        GPSJob& job = Jobs.Current();
        if (job.Count() > 0) return job.Bounds(min, max, extend);
    }
    return Perimeters.GetBounds(min, max, extend);
}

bool GPSField::ApplyOffset(const GPSPoint& offset) {
    GPSLayout::ApplyOffset(offset);
    for (uint32_t i = 0; i < Layouts.Count(); ++i)
        Layouts.Item(i).ApplyOffset(offset);
    return Save();
}

// ---- GPSFarm ----

GPSFarm::GPSFarm() : Fields(this) {
    SetName(kFarmKind);
}

GPSFarm::GPSFarm(const GPSFarm& other) : GPSTreeType(other), Zone(other.Zone), Fields(other.Fields) {
    // The copied list would otherwise not have this farm as its parent.
    Fields.SetParent(this);
}

GPSFarm& GPSFarm::operator=(const GPSFarm& other) {
    if (this == &other) return *this;
    GPSTreeType::operator=(other);
    Zone = other.Zone;
    Fields = other.Fields;
    return *this;
}

bool GPSFarm::Load() {
    Fields.LoadList();
    UDBFileText file(DescriptionPath(kFarmKind));
    // On failure the fields are already listed, while the current index and Zone keep their
    // values.
    if (!file.Load()) return false;
    UString current;
    UDBase::ReadString(file, "Field", &current, kDefaultName);
    Fields.SetCurrentIndex(IndexOfName(Fields, current.UpperCase()));
    UDBase::ReadUInt16(file, "Zone", &Zone, 0);
    return true;
}

bool GPSFarm::Save() {
    GPSTreeType::CreateDirectory();
    UDBFileText file(DescriptionPath(kFarmKind));
    // Saves the name rather than the index, so the choice still holds if the fields are listed in
    // another order next time.
    const UString current = Fields.Current().Name();
    UDBase::SetString(file, "Field", &current);
    UDBase::WriteUInt16(file, "Zone", &Zone);
    return file.Save();
}

bool GPSFarm::CreateDirectory() {
    // The page adds a farm or field on the strength of this answer: a folder that could not be made
    // must not be reported as made.
    bool ok = GPSTreeType::CreateDirectory();
    // The qualified call makes just the field's own folder, bypassing any override, and a failure
    // does not stop the remaining fields.
    for (uint32_t i = 0; i < Fields.Count(); ++i)
        ok = Fields.Item(i).GPSTreeType::CreateDirectory() && ok;
    return ok;
}

double GPSFarm::TotalArea() {
    double total = 0.0;
    for (uint32_t i = 0; i < Fields.Count(); ++i)
        total += Fields.Item(i).GetArea();
    return total;
}

// The first field with bounds sets the box and later ones widen it: (0,0)-(10,5) and (8,-2)-(12,4)
// give (0,-2)-(12,5). If no field has bounds, min and max stay untouched.
bool GPSFarm::GetBounds(UVector::Coord2& min, UVector::Coord2& max) {
    bool found = false;
    for (uint32_t i = 0; i < Fields.Count(); ++i) {
        UVector::Coord2 lo;
        UVector::Coord2 hi;
        if (!Fields.Item(i).GetBounds(lo, hi, false)) continue;
        if (!found) {
            min = lo;
            max = hi;
            found = true;
            continue;
        }
        if (lo.x < min.x) min.x = lo.x;
        if (lo.y < min.y) min.y = lo.y;
        if (hi.x > max.x) max.x = hi.x;
        if (hi.y > max.y) max.y = hi.y;
    }
    return found;
}

bool GPSFarm::ApplyOffset(const GPSPoint& offset) {
    // Each field saves itself in its own ApplyOffset; the Save below writes the farm's
    // description.
    for (uint32_t i = 0; i < Fields.Count(); ++i)
        Fields.Item(i).ApplyOffset(offset);
    return Save();
}

// ---- GPSFarmList ----

bool GPSFarmList::Load() {
    LoadList();
    UDBFileText file(DescriptionPath(kFarmKind));
    file.Load();
    UString current;
    // The answer of this lookup is what Load returns, not whether the file could be read.
    const bool named = UDBase::ReadString(file, "Farm", &current, kDefaultName);
    SetCurrentIndex(0);
    SetCurrentIndex(IndexOfName(*this, current.UpperCase()));
    return named;
}

bool GPSFarmList::Save() {
    GPSTreeType::CreateDirectory();
    UDBFileText file(DescriptionPath(kFarmKind));
    const UString current = Current().Name();
    UDBase::SetString(file, "Farm", &current);
    return file.Save();
}

// Loads the fields that are neither current nor loaded yet, holding the lock for one field at a
// time. A stop request is noticed between fields and ends the work without the final progress of
// 1.
void GPSFarmList::PreloadFields(const std::atomic<bool>& stop, const std::function<void(double)>& progress) {
    // Counts and current indexes are read afresh under the lock for every field: the GUI thread may
    // have changed the tree in between.
    for (uint32_t farm = 0;; ++farm) {
        uint32_t fieldCount = 0;
        uint32_t farmCount = 0;
        for (uint32_t field = 0;; ++field) {
            {
                auto lock = Lock();
                if (stop.load()) return;
                farmCount = Count();
                // Leaves the inner loop only and releases the lock; the same test after that loop
                // then ends the outer one.
                if (farm >= farmCount) break;
                GPSFarm& current = Item(farm);
                fieldCount = current.Fields.Count();
                if (field >= fieldCount) break;
                const bool isCurrent = farm == CurrentIndex() && field == current.Fields.CurrentIndex();
                GPSField& target = current.Fields.Item(field);
                if (!isCurrent && !target.IsLoaded()) target.LoadAll();
            }
            // Called outside the lock, so the callback does not hold up other users of the tree.
            // Neither count can be zero here. Field 1 of 4 in farm 1 of 2, counted from 0, reports
            // (0.25 + 1) / 2 = 0.625.
            if (progress) progress((double(field) / double(fieldCount) + double(farm)) / double(farmCount));
        }
        if (farm >= farmCount) break;
    }
    if (progress) progress(1.0);
}

void GPSFarmList::UnloadTrails() {
    // The same lock as in PreloadFields, so trails are not dropped while a field is loading.
    // Nothing here clears a field's loaded flag.
    auto lock = Lock();
    for (uint32_t f = 0; f < Count(); ++f) {
        GPSFarm& farm = Item(f);
        for (uint32_t i = 0; i < farm.Fields.Count(); ++i)
            farm.Fields.Item(i).Jobs.UnloadTrails();
    }
}
