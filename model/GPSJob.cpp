/*
 * Ties a field's jobs to their folders on disk. The list fills itself once from the sub-folders
 * and stores only the current job's name, so the folders decide which jobs exist. A new job comes
 * from CreateJob or from the first point recorded into an empty list; both go through AddNamedJob,
 * which takes the job out again when it gets no name. Each job writes its own record, with the
 * application map inside it.
 */
#include "GPSJob.h"

#include "UDBFileText.h"
#include "UDirectory.h"
#include "UItem.h"
#include "UShellServices.h"

GPSJob::GPSJob(GPSTreeType* parent) : GPSTrail(parent), Map(this) {}

GPSJob::GPSJob(const GPSJob& other) : GPSTrail(other), Map(other.Map) {
    // The map takes its folder from its job, so the copied map has to hang on this job and not on
    // the one it came from.
    Map.SetParent(this);
}

GPSJob& GPSJob::operator=(const GPSJob& other) {
    if (this == &other) return *this;
    GPSTrail::operator=(other);
    Map = other.Map;
    return *this;
}

bool GPSJob::SerializeRecord(UItem& node, uint8_t write) {
    GPSJobX::Serialize(node, write);
    Map.Serialize(UDBase::OpenKey(node, UString("ApplicationMap")), write);
    return true;
}

// Only the longest period counts, not the sum. Elapsed is in hours and the rest in days: with
// Elapsed 12 and products of 7 and 14 days the result is Start + 0.5 + 14 days. A bin whose
// product is not in the system's list adds nothing.
UDateTime GPSJob::EHDDate() const {
    double withholding = 0.0;
    const ProductList& products = SystemProductList();
    const BinList& bins = Bins();
    for (uint32_t i = 0; i < bins.Count(); ++i) {
        const int32_t found = products.FindByUid(bins.Get(i).Setup().ProductUID);
        if (found < 0) continue;
        const double days = products.Get(static_cast<uint32_t>(found)).WithholdingDays;
        if (days > withholding) withholding = days;
    }
    return UDateTime(Start.ToDays() + Elapsed / 24.0 + withholding);
}

GPSJobList::GPSJobList(GPSTreeType* parent) : GPSListTreeType<GPSJob>(parent) {}

GPSJob* GPSJobList::NewElement() {
    return new GPSJob(this);
}

UString GPSJobList::Path() const {
    if (Parent() == nullptr) return Name();
    return Parent()->Path().ConcatChars("\\Job");
}

bool GPSJobList::IsNameFree(const UString& name) {
    if (!GPSListTreeType<GPSJob>::IsNameFree(name)) return false;
    // A folder of that name that the list does not know of still belongs to someone.
    return !UPath(Path().ConcatChar('\\').Concat(name)).Exists();
}

bool GPSJobList::Load() {
    if (loaded_) return true;
    // Set before reading, so a failed attempt is not repeated: later calls answer true and leave
    // the list as it is.
    loaded_ = true;

    UPath(Path()).Exists(true, true);
    UDirectory folder(Path());
    folder.Scan();

    UDBFileText listFile(ListFilePath());
    const bool read = listFile.Load();
    UString current;
    UDBase::ReadString(listFile, "Current", &current, UString());
    current = current.LowerCase();

    Clear();
    for (uint32_t i = 0; i < folder.Count(); ++i) {
        UFileNode& entry = folder.Entry(i);
        if (!entry.IsDirectory()) continue;
        GPSJob& job = AddNew();
        job.SetName(entry.Name());
        // The result is not looked at: a folder whose record cannot be read still keeps its place
        // in the list.
        job.Load(true);
        if (job.Name().LowerCase() == current) SetCurrentIndex(Count() - 1);
    }
    return read;
}

bool GPSJobList::Save() {
    UPath(Path()).Exists(true, true);
    UDBFileText listFile(ListFilePath());
    UString current = Current().Name();
    UDBase::SetString(listFile, "Current", &current);
    return listFile.Save();
}

GPSJob* GPSJobList::AddNamedJob(const UString& suffix) {
    const uint32_t index = Count();
    GPSJob& job = AddNew();
    if (!job.SetUniqueName(true, true, suffix)) {
        // Left on its bare name it would write into whatever folder holds that name.
        RemoveAt(index);
        return nullptr;
    }
    return &job;
}

GPSJob* GPSJobList::CreateJob() {
    // The new job becomes current before its folder is made; if that fails, the job is removed and
    // this index restored.
    const uint16_t previous = CurrentIndex();
    GPSJob* job = AddNamedJob(ProfileSuffix);
    if (job == nullptr) return nullptr;
    SetCurrentIndex(Count() - 1);
    if (!job->CreateDirectory()) {
        RemoveAt(Count() - 1);
        SetCurrentIndex(previous);
        return nullptr;
    }
    job->Save();
    return job;
}

bool GPSJobList::RecordPoint(GPSPoint& point, bool joined, bool force) {
    point.Flags = joined ? 1 : 0;
    if (Count() == 0) {
        // Folders on disk hold names that the first job must not take.
        if (!loaded_) Load();
        // Asked again because Load may have brought in jobs; the point then goes to the current
        // one of those.
        if (Count() == 0) {
            if (AddNamedJob(UString()) == nullptr) return false;
            SetCurrentIndex(0);
        }
    }
    return Current().AddPoint(point, force);
}

bool GPSJobList::UnloadTrails() {
    for (uint32_t i = 0; i < Count(); ++i)
        Item(i).Unload();
    return true;
}

double GPSJobList::CurrentCoveredArea() {
    if (Count() == 0) return 0.0;
    return Current().CoveredArea();
}
