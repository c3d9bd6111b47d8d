/*
 * Answers geometric questions about boundaries with holes and moves whole lists of them between
 * memory and a shapefile pair. A load checks the index header, lets shapelib read through a
 * ShapeSession, builds a separate list and swaps it in at the end. A save writes temporary files
 * through the same hooks, closes the shapelib handle and then has the session rename both files
 * into place. The hooks find their session through a thread-local pointer, so a session must be
 * created before the handle and outlive it.
 */
#include "GPSPerimeter.h"

#include "FileSystem.h"
#include "UFile.h"

#include <shapefil.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using UVector::Coord2;

namespace {

// A last point this close to the first is the closing repeat of a ring.
constexpr double kClosingRepeat = 0.001;
// Shapefile measures below this mean "no value".
constexpr double kNoMeasure = -1e38;
// The largest record the vertex limit allows: a PolygonZ record with as many parts as vertices.
constexpr uint64_t kMaxRecordBytes = 92 + 36ull * kMaxPerimeterVertices;

// Reads the slot itself, so an empty slot comes back as null and the caller decides what stands in
// for it. i must be below Count().
const GPSPoint* PointOrNull(const ULocus_TraversePoint& ring, uint32_t i) {
    return ring.begin()[i];
}

void ShiftRing(ULocus_TraversePoint& ring, const GPSPoint& offset) {
    for (GPSPoint* point : ring) {
        if (!point) continue;
        point->x += offset.x;
        point->y += offset.y;
        point->z += offset.z;
        point->Second += offset.Second;
    }
}

bool IsPolygonType(int type) {
    return type == SHPT_POLYGON || type == SHPT_POLYGONZ || type == SHPT_POLYGONM;
}

// ---- shapelib's file access ----
//
// shapelib does all its file work through hooks. These send it to the files chosen here (temporary files
// beside the targets when saving, the names as spelt on disk when loading) and note every failure: shapelib
// reports few of them itself, and its closing writes of headers and index report none.

struct HookFile {
    FILE* stream = nullptr;
    // Decides whether closing has to flush and synchronise, and whether a failing close counts as
    // a failure.
    bool writing = false;
};

// Shared by all threads of the process; together with the process id it keeps names from different
// threads and processes apart.
std::atomic<uint32_t> tempCounter{0};

// "Perimeter.shp" gives ".", "/Perimeter.shp" gives "/" and "/a/Perimeter.shp" gives "/a", so the
// result can be opened as a folder in each case.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A free name beside target, hidden and marked as temporary.
std::string TempNameBeside(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // The name stays in the target's folder because rename cannot cross file systems. With process
    // id 512 and counter 3, "/a/Perimeter.shp" gives "/a/.Perimeter.shp.512-3.tmp".
    return folder + "." + base + "." + std::to_string(getpid()) + "-" +
           std::to_string(tempCounter.fetch_add(1)) + ".tmp";
}

// A rename changes the folder, not the file, so the folder itself has to be synchronised for it to
// survive a power loss. Failures are ignored because the files are already usable by then.
void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);
    close(fd);
}

uint32_t BigEndian32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// shapelib sizes its record index from the length in the .shx header before reading it. A header that
// claims more than the file holds, or more records than are allowed, is refused before that.
bool IndexHeaderPlausible(const std::string& path) {
    FILE* stream = std::fopen(path.c_str(), "rbe");
    if (!stream) return false;
    unsigned char header[100];
    struct stat info {};
    const bool read = fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode) &&
                      std::fread(header, 1, sizeof header, stream) == sizeof header;
    std::fclose(stream);
    if (!read) return false;
    // The header gives the length in 16-bit words, and behind its 100 bytes come 8 bytes per
    // record. A stored 62 means 124 bytes, hence (124 - 100) / 8 = 3 records. The 64-bit type
    // keeps the doubling from overflowing.
    const uint64_t bytes = uint64_t(BigEndian32(header + 24)) * 2;
    return BigEndian32(header) == 9994 && bytes >= 100 && bytes <= uint64_t(info.st_size) &&
           (bytes - 100) / 8 <= kMaxPerimeterShapes;
}

class ShapeSession;
// The hook signatures used here have no room for a context pointer, so the static hooks reach
// their session through this. Being thread-local, it lets several threads load and save at the
// same time.
thread_local ShapeSession* currentSession = nullptr;

// One load or save: the hooks, the files behind them and whether anything failed.
class ShapeSession {
public:
    enum class Kind { Load, Save };
    static constexpr int kShp = 0;
    static constexpr int kShx = 1;

    // Remembers the session that was current, so that sessions on one thread can nest; they must
    // end in reverse order.
    ShapeSession(Kind kind, const std::string& base) : kind_(kind), previous_(currentSession) {
        target_[kShp] = platform::ResolveCase(base + ".shp");
        target_[kShx] = platform::ResolveCase(base + ".shx");
        // Fills in the full set first, so that hooks not replaced below keep shapelib's defaults.
        // Calling it later would undo the replacements.
        SASetupDefaultHooks(&hooks_);
        hooks_.FOpen = HookOpen;
        hooks_.FRead = HookRead;
        hooks_.FWrite = HookWrite;
        hooks_.FSeek = HookSeek;
        hooks_.FTell = HookTell;
        hooks_.FFlush = HookFlush;
        hooks_.FClose = HookClose;
        hooks_.Remove = HookRemove;
        hooks_.Error = HookError;
        currentSession = this;
    }
    // Removes temporary files that were not put in place. Commit clears a name once its file is
    // renamed, so whatever is still listed here is left over from a failed or abandoned save.
    ~ShapeSession() {
        for (const std::string& temp : temp_)
            if (!temp.empty()) unlink(temp.c_str());
        currentSession = previous_;
    }
    ShapeSession(const ShapeSession&) = delete;
    ShapeSession& operator=(const ShapeSession&) = delete;

    SAHooks* Hooks() { return &hooks_; }
    bool Failed() const { return failed_; }
    const std::string& Target(int which) const { return target_[which]; }
    // Size on disk of the file opened for loading.
    uint64_t SizeOf(int which) const { return size_[which]; }

    // Puts the written pair in place of the old one. The old .shp stays reachable under a spare name until
    // the new .shx is in place too, so that a failed second rename can put it back.
    bool Commit() {
        // The shapelib handle must be closed before this: closing still writes through the hooks
        // and can set failed_, and the data is synchronised there.
        if (failed_ || temp_[kShp].empty() || temp_[kShx].empty()) return false;
        struct stat info {};
        const bool hadOld = lstat(target_[kShp].c_str(), &info) == 0;
        std::string backup;
        // A hard link gives the old file a second name while the first stays valid, so there is no
        // moment without a .shp. A name already taken is retried with the next counter value;
        // after another error the commit goes on without a spare name.
        if (hadOld && S_ISREG(info.st_mode)) {
            for (int attempt = 0; attempt < 100; ++attempt) {
                backup = TempNameBeside(target_[kShp]);
                if (link(target_[kShp].c_str(), backup.c_str()) == 0) break;
                const bool taken = errno == EEXIST;
                backup.clear();
                if (!taken) break;
            }
        }
        if (rename(temp_[kShp].c_str(), target_[kShp].c_str()) != 0) {
            if (!backup.empty()) unlink(backup.c_str());
            return false;
        }
        temp_[kShp].clear();
        // If this fails, the new .shp must not stay beside an old or absent index: the spare name
        // is renamed back over it, or the new .shp is removed when there was none before.
        if (rename(temp_[kShx].c_str(), target_[kShx].c_str()) != 0) {
            if (!backup.empty())
                (void)rename(backup.c_str(), target_[kShp].c_str());
            else if (!hadOld)
                unlink(target_[kShp].c_str());
            return false;
        }
        temp_[kShx].clear();
        if (!backup.empty()) unlink(backup.c_str());
        // The new names are in place; making the renames durable is best effort.
        SyncFolder(FolderOf(target_[kShp]));
        return true;
    }

private:
    // Maps a name built by shapelib to one of the two files by its last four characters, ignoring
    // case. With anything else the result is -1 and Open refuses the file.
    static int Which(const char* name) {
        const size_t n = std::strlen(name);
        if (n < 4) return -1;
        const char* ext = name + n - 4;
        if (strcasecmp(ext, ".shp") == 0) return kShp;
        if (strcasecmp(ext, ".shx") == 0) return kShx;
        return -1;
    }

    // Takes over the stream: it is closed here if the wrapper cannot be allocated, otherwise by
    // HookClose. The allocation must not throw, because the caller is C code.
    static SAFile Wrap(FILE* stream, bool writing) {
        auto* file = new (std::nothrow) HookFile{stream, writing};
        if (!file) std::fclose(stream);
        return reinterpret_cast<SAFile>(file);
    }

    static HookFile* Unwrap(SAFile file) { return reinterpret_cast<HookFile*>(file); }

    static void Fail() {
        if (currentSession) currentSession->failed_ = true;
    }

    // When loading, a file that cannot be opened gives null without marking the session failed,
    // since shapelib may try another spelling. When saving, the first "w" access creates the
    // temporary file and later opens use that same file, so the target is not touched; a failed
    // open there does mark the session.
    SAFile Open(const char* name, const char* access) {
        const int which = Which(name);
        if (which < 0) return nullptr;
        const bool update = std::strchr(access, '+') != nullptr;
        if (kind_ == Kind::Load) {
            if (access[0] != 'r' || update) return nullptr;
            FILE* stream = std::fopen(target_[which].c_str(), "rbe");
            if (!stream) return nullptr;
            struct stat info {};
            if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode)) {
                std::fclose(stream);
                return nullptr;
            }
            // Taken from the opened stream rather than from the path, so it describes the very
            // file shapelib will read. ReadShapes checks the record index against it.
            size_[which] = uint64_t(info.st_size);
            return Wrap(stream, false);
        }
        FILE* stream = nullptr;
        if (access[0] == 'w')
            stream = temp_[which].empty() ? CreateTemp(which) : std::fopen(temp_[which].c_str(), "w+be");
        else if (access[0] == 'r' && update && !temp_[which].empty())
            stream = std::fopen(temp_[which].c_str(), "r+be");
        if (!stream) {
            failed_ = true;
            return nullptr;
        }
        return Wrap(stream, true);
    }

    // A new file beside the target, with the old file's permissions when there is one.
    FILE* CreateTemp(int which) {
        struct stat old {};
        const bool hasOld = stat(target_[which].c_str(), &old) == 0 && S_ISREG(old.st_mode);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string path = TempNameBeside(target_[which]);
            // O_EXCL makes the call fail on an existing name instead of opening it, and the loop
            // then tries another. Mode 0666 is narrowed by the process's umask and stands when
            // there is no old file to copy permissions from.
            const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                return nullptr;
            }
            // Recorded before fdopen, so that the destructor removes the file even if no stream
            // can be made for it.
            temp_[which] = path;
            if (hasOld) (void)fchmod(fd, old.st_mode & 07777);
            FILE* stream = fdopen(fd, "w+b");
            if (!stream) close(fd);
            return stream;
        }
        return nullptr;
    }

    static SAFile HookOpen(const char* name, const char* access) {
        return currentSession && name && access ? currentSession->Open(name, access) : nullptr;
    }
    static SAOffset HookRead(void* p, SAOffset size, SAOffset count, SAFile file) {
        FILE* stream = Unwrap(file)->stream;
        const size_t read = std::fread(p, size, count, stream);
        // A short read at the end of the file is not marked here, as shapelib sees the count; a
        // real read error is noted for the check after loading.
        if (read != count && std::ferror(stream)) Fail();
        return read;
    }
    static SAOffset HookWrite(void* p, SAOffset size, SAOffset count, SAFile file) {
        const size_t written = std::fwrite(p, size, count, Unwrap(file)->stream);
        if (written != count) Fail();
        return written;
    }
    static SAOffset HookSeek(SAFile file, SAOffset offset, int whence) {
        // SAOffset is unsigned and off_t signed, so a value above LLONG_MAX would turn negative in
        // the cast and seek to the wrong place.
        if (offset > SAOffset(LLONG_MAX) || fseeko(Unwrap(file)->stream, off_t(offset), whence) != 0) {
            Fail();
            return SAOffset(-1);
        }
        return 0;
    }
    static SAOffset HookTell(SAFile file) {
        const off_t at = ftello(Unwrap(file)->stream);
        if (at < 0) {
            Fail();
            // Zero is also a valid position, so the caller cannot recognise the error from it; the
            // failed mark carries it to the end of the session.
            return 0;
        }
        return SAOffset(at);
    }
    static int HookFlush(SAFile file) {
        const int result = std::fflush(Unwrap(file)->stream);
        if (result != 0) Fail();
        return result;
    }
    // Ends the ownership begun in Wrap. Written data is flushed and synchronised before the close,
    // because Commit renames afterwards: otherwise a crash could leave the final name on a file
    // whose contents never reached the disk.
    static int HookClose(SAFile file) {
        HookFile* hooked = Unwrap(file);
        bool ok = true;
        if (hooked->writing) {
            ok = std::fflush(hooked->stream) == 0;
            // Files that cannot be synchronised hold nothing to lose.
            if (ok && fsync(fileno(hooked->stream)) != 0 && errno != EINVAL) ok = false;
        }
        if (std::fclose(hooked->stream) != 0 && hooked->writing) ok = false;
        delete hooked;
        if (!ok) Fail();
        return ok ? 0 : EOF;
    }
    // Files are replaced by renaming here, never deleted through the library.
    static int HookRemove(const char*) { return -1; }
    // Any message from shapelib counts as a failure, even if the call that raised it still returns
    // a result.
    static void HookError(const char*) { Fail(); }

    Kind kind_;
    ShapeSession* previous_;
    SAHooks hooks_{};
    bool failed_ = false;
    std::string target_[2];
    std::string temp_[2];
    uint64_t size_[2] = {0, 0};
};

struct CloseShapes {
    void operator()(SHPHandle handle) const { SHPClose(handle); }
};
using ShapeHandle = std::unique_ptr<SHPInfo, CloseShapes>;

struct DestroyShape {
    void operator()(SHPObject* object) const { SHPDestroyObject(object); }
};
using ShapePtr = std::unique_ptr<SHPObject, DestroyShape>;

// Has no extension: shapelib and ShapeSession each add their own to this same base.
std::string ShapeBase(const UString& folder) {
    return UFile::NativePath(folder.ConcatChars("\\Perimeter"));
}

// ---- writing ----

// The ring's vertices, closed by repeating the first; the height goes in as the measure.
void AppendRing(const ULocus_TraversePoint& ring, std::vector<double>& x, std::vector<double>& y,
                std::vector<double>& m) {
    // Stands in for an empty slot, so that the number of vertices stays n + 1 whatever the slots
    // hold.
    const GPSPoint blank;
    const uint32_t n = ring.Count();
    // Runs one step past the end to add the first point again: 4 points give 5 vertices. The ring
    // must have at least one point, as index 0 is read even when n is 0; the caller skips empty
    // rings.
    for (uint32_t i = 0; i <= n; ++i) {
        const GPSPoint* point = PointOrNull(ring, i < n ? i : 0);
        if (!point) point = &blank;
        x.push_back(point->x);
        y.push_back(point->y);
        m.push_back(point->z);
    }
}

// ---- reading ----

double HeightOf(const SHPObject& shape, int v) {
    // PolygonZ takes its height from Z and ignores any measure. Values that are not finite, and
    // measures below -1e38, become 0 so that they cannot spoil later calculations.
    if (shape.nSHPType == SHPT_POLYGONZ && shape.padfZ) {
        const double z = shape.padfZ[v];
        return std::isfinite(z) ? z : 0.0;
    }
    if (shape.nSHPType == SHPT_POLYGONM && shape.padfM) {
        const double m = shape.padfM[v];
        return std::isfinite(m) && m >= kNoMeasure ? m : 0.0;
    }
    return 0.0;
}

void CloseRing(ULocus_TraversePoint& ring) {
    ring.SetClosed(true);
    const uint32_t n = ring.Count();
    // Undoes the repeat made by AppendRing: 5 vertices read back become 4 points. A last vertex
    // more than 0.001 from the first is a real corner and stays, and a lone point is kept.
    if (n > 1 && ring.PointXY(0).Distance(ring.PointXY(n - 1)) <= kClosingRepeat) ring.RemoveAt(n - 1);
}

// One record into an empty perimeter: the vertices before the second part make the outer ring, those from
// the start of part k on make hole k - 1. total counts the vertices read so far.
bool ReadShape(const SHPObject& shape, GPSPerimeter& perimeter, uint32_t& total) {
    if (shape.nSHPType == SHPT_NULL) return true;
    if (!IsPolygonType(shape.nSHPType)) return false;
    const int vertices = shape.nVertices;
    const int parts = shape.nParts;
    if (vertices == 0) return true;
    // The sign tests come first because the cast would turn a negative count into a huge one.
    // total does not exceed the limit, so the subtraction cannot wrap: with 999990 already read,
    // 10 more vertices pass and 11 are refused.
    if (vertices < 0 || parts < 0 || parts > vertices || uint32_t(vertices) > kMaxPerimeterVertices - total)
        return false;
    total += uint32_t(vertices);
    if (!shape.padfX || !shape.padfY || (parts > 0 && !shape.panPartStart)) return false;
    for (int k = 0; k < parts; ++k) {
        const int start = shape.panPartStart[k];
        // Equal neighbours are allowed and describe a part without vertices, as is a start equal
        // to the vertex count. A falling start is refused because the walk below moves forward
        // only.
        if (start < 0 || start > vertices || (k > 0 && start < shape.panPartStart[k - 1])) return false;
    }
    int part = 0;
    for (int v = 0; v < vertices; ++v) {
        const double x = shape.padfX[v];
        const double y = shape.padfY[v];
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        // A loop rather than a single step, to pass over empty parts. With starts 0, 5, 5, 9,
        // vertex 5 moves part from 0 straight to 2 and goes to Holes.At(1); vertex 9 begins
        // Holes.At(2).
        while (part + 1 < parts && shape.panPartStart[part + 1] <= v)
            ++part;
        ULocus_TraversePoint& ring = part == 0 ? perimeter : perimeter.Holes.At(uint32_t(part - 1));
        GPSPoint& point = ring.AddPoint();
        point.x = x;
        point.y = y;
        point.z = HeightOf(shape, v);
        point.SetConnected(true);
    }
    CloseRing(perimeter);
    for (ULocus_TraversePoint* hole : perimeter.Holes)
        if (hole) CloseRing(*hole);
    return true;
}

bool ReadShapes(SHPHandle shapes, uint64_t fileSize, GPSPerimeterList& out) {
    int count = 0;
    int type = 0;
    double min[4];
    double max[4];
    SHPGetInfo(shapes, &count, &type, min, max);
    if (!IsPolygonType(type) || count < 0 || uint32_t(count) > kMaxPerimeterShapes) return false;
    // The index comes from the file: every record must lie within the .shp as it is on disk, and be no larger
    // than the vertex limit allows, before shapelib allocates for it.
    for (int i = 0; i < count; ++i) {
        const uint64_t offset = shapes->panRecOffset[i];
        const uint64_t size = shapes->panRecSize[i];
        // The 8 bytes are the record's own header, which the size leaves out; the first 100 bytes
        // of the file are the file header. A record at offset 100 with size 400 needs a file of at
        // least 508 bytes. In 64 bits the sum cannot overflow.
        if (offset < 100 || size > kMaxRecordBytes || offset + 8 + size > fileSize) return false;
    }
    // Runs across all records, so the vertex limit applies to the whole file and not to one shape.
    uint32_t total = 0;
    for (int i = 0; i < count; ++i) {
        const ShapePtr shape(SHPReadObject(shapes, i));
        if (!shape || !ReadShape(*shape, out.At(uint32_t(i)), total)) return false;
    }
    return true;
}

} // namespace

// ---- GPSPerimeter ----

double GPSPerimeter::Area() const {
    if (!IsValid()) return 0.0;
    // The qualified call gives the outer ring alone; an unqualified one would call this method
    // again. An outer ring of 10000 with holes of 600 and 400 gives 9000. Overlapping holes are
    // each subtracted in full, which is why the result is held at 0.
    double area = ULocus_TraverseBase::Area();
    for (const ULocus_TraversePoint* hole : Holes)
        if (hole) area -= hole->Area();
    return area > 0.0 ? area : 0.0;
}

bool GPSPerimeter::Contains(const Coord2& p, bool respectHoles) const {
    if (!ULocus_TraverseBase::Contains(p)) return false;
    if (!respectHoles) return true;
    for (const ULocus_TraversePoint* hole : Holes)
        if (hole && hole->Contains(p)) return false;
    return true;
}

void GPSPerimeter::ApplyOffset(const GPSPoint& offset) {
    ShiftRing(*this, offset);
    for (ULocus_TraversePoint* hole : Holes)
        if (hole) ShiftRing(*hole, offset);
}

// ---- GPSPerimeterList ----

bool GPSPerimeterList::HasValid() const {
    for (const GPSPerimeter* perimeter : *this)
        if (perimeter && perimeter->IsValid()) return true;
    return false;
}

bool GPSPerimeterList::Contains(const Coord2& p, bool respectHoles) const {
    for (const GPSPerimeter* perimeter : *this)
        if (perimeter && perimeter->Contains(p, respectHoles)) return true;
    return false;
}

// Perimeters are added independently, so ground covered by two of them counts twice.
double GPSPerimeterList::Area() const {
    double area = 0.0;
    for (const GPSPerimeter* perimeter : *this)
        if (perimeter) area += perimeter->Area();
    return area;
}

bool GPSPerimeterList::GetBounds(Coord2& min, Coord2& max, bool extend) const {
    bool any = false;
    for (const GPSPerimeter* perimeter : *this) {
        if (!perimeter || perimeter->Count() == 0) continue;
        // Once one ring has been used, the rest must widen the box instead of restarting it. If no
        // ring has points, min and max keep the caller's values.
        perimeter->Bounds(min, max, extend || any);
        any = true;
    }
    return any;
}

bool GPSPerimeterList::Crosses(const ULine2S& line, bool clamp) const {
    for (const GPSPerimeter* perimeter : *this) {
        if (!perimeter) continue;
        double fraction = 0.0;
        double u = 0.0;
        // u is the crossing's place along the line, 0 to 1 being its segment: a crossing at u =
        // 1.7 counts without clamp and not with it. Holes are not tested.
        if (perimeter->IntersectLine(line, &fraction, &u) && fraction >= 0.0 && fraction <= 1.0 &&
            (!clamp || (u >= 0.0 && u <= 1.0)))
            return true;
    }
    return false;
}

// Only earlier perimeters are tried as the outer one, so a small perimeter listed before the one
// around it stays in the list. With A, B, C and both others inside A, B is nested at index 1, C
// moves down to index 1 and is tested there, and the result is 1.
uint32_t GPSPerimeterList::NestHoles(bool lastOnly) {
    const uint32_t n = Count();
    if (n < 2) return n;
    uint32_t i = lastOnly ? n - 1 : 0;
    while (i < Count()) {
        const GPSPerimeter* inner = begin()[i];
        bool nested = false;
        if (inner && inner->Count() > 0) {
            for (uint32_t j = 0; j < i && !nested; ++j) {
                GPSPerimeter* outer = begin()[j];
                if (!outer || !outer->ContainsAll(*inner)) continue;
                ULocus_TraversePoint& hole = outer->Holes.AddNew();
                // Must come before DeleteAt, which removes the perimeter that inner points to. The
                // assignment takes the ring alone, without inner's own holes.
                hole = *inner;
                hole.SetClosed(true);
                DeleteAt(i);
                nested = true;
            }
        }
        // A nested perimeter left the list: the next one has taken its index.
        if (!nested) ++i;
    }
    return Count();
}

// Swaps pointers instead of copying points. With 5 perimeters here and 2 in other, slots 0 and 1
// are exchanged, SetCount drops the remaining 3 and DeleteAll clears the 2 old ones now held by
// other.
void GPSPerimeterList::TakeFrom(GPSPerimeterList& other) {
    const uint32_t n = other.Count();
    // Growing is the one step that can fail, and it only adds empty slots.
    if (Count() < n) UArray<GPSPerimeter>::SetCount(n);
    GPSPerimeter** mine = begin();
    GPSPerimeter** theirs = other.begin();
    for (uint32_t i = 0; i < n; ++i)
        std::swap(mine[i], theirs[i]);
    UArray<GPSPerimeter>::SetCount(n);
    other.DeleteAll();
}

bool GPSPerimeterList::LoadPerimeterShapes(const UString& folder) {
    const std::string base = ShapeBase(folder);
    ShapeSession session(ShapeSession::Kind::Load, base);
    if (!IndexHeaderPlausible(session.Target(ShapeSession::kShx))) return false;
    // Collects the result apart from this list, so that any failure before TakeFrom leaves the old
    // boundaries untouched.
    GPSPerimeterList loaded;
    try {
        ShapeHandle shapes(SHPOpenLL(base.c_str(), "rb", session.Hooks()));
        if (!shapes) return false;
        if (!ReadShapes(shapes.get(), session.SizeOf(ShapeSession::kShp), loaded)) return false;
        shapes.reset();
        // Catches read and seek errors that shapelib passed over without failing the call itself.
        if (session.Failed()) return false;
        TakeFrom(loaded);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool GPSPerimeterList::SavePerimeterShapes(const UString& folder) {
    const std::string base = ShapeBase(folder);
    ShapeSession session(ShapeSession::Kind::Save, base);
    bool ok = true;
    try {
        ShapeHandle shapes(SHPCreateLL(base.c_str(), SHPT_POLYGONM, session.Hooks()));
        if (!shapes) return false;
        std::vector<double> x;
        std::vector<double> y;
        std::vector<double> m;
        std::vector<int> starts;
        for (GPSPerimeter* perimeter : *this) {
            if (!perimeter) continue;
            // Done ahead of the test for points, so that perimeters left out of the file are
            // marked closed as well.
            perimeter->SetClosed(true);
            for (ULocus_TraversePoint* hole : perimeter->Holes)
                if (hole) hole->SetClosed(true);
            if (perimeter->Count() == 0) continue;
            x.clear();
            y.clear();
            m.clear();
            starts.assign(1, 0);
            AppendRing(*perimeter, x, y, m);
            for (const ULocus_TraversePoint* hole : perimeter->Holes) {
                if (!hole || hole->Count() == 0) continue;
                if (x.size() > size_t(INT_MAX)) break;
                // The hole begins where the vertices so far end: an outer ring of 4 points fills 5
                // places, so the first hole starts at 5, and if that has 3 points the next starts
                // at 9.
                starts.push_back(int(x.size()));
                AppendRing(*hole, x, y, m);
            }
            // shapelib takes counts as int. This also catches the break out of the hole loop
            // above, so a perimeter is not written with holes missing.
            if (x.size() > size_t(INT_MAX)) {
                ok = false;
                break;
            }
            // The first -1 leaves the shape unnumbered and the one given to SHPWriteObject appends
            // it. Null part types make each part a ring, and the null before the measures means no
            // Z values. The arrays are copied, so the vectors can be reused for the next
            // perimeter.
            const ShapePtr shape(SHPCreateObject(SHPT_POLYGONM, -1, int(starts.size()), starts.data(),
                                                 nullptr, int(x.size()), x.data(), y.data(), nullptr,
                                                 m.data()));
            if (!shape || SHPWriteObject(shapes.get(), -1, shape.get()) < 0) {
                ok = false;
                break;
            }
        }
        // Closing writes the headers and the index.
        shapes.reset();
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // After an earlier error Commit is skipped, and the session's destructor then removes the
    // temporary files.
    return ok && session.Commit();
}
