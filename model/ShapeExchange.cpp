/*
 * Moves field data between the model and shapefile sets through shapelib. An export opens the
 * table and the shape file together and writes one table row per shape under the same record
 * number; the boundary and runline exports then close both and add the .prj. An import first reads
 * and checks the whole set into plain vertex lists, so a bad file is refused before the model
 * changes. It then builds its rings or lines, projects degrees to grid metres in a single zone and
 * stores the result. Design points are also staged beside the job's files, which are swapped only
 * once the new set has loaded.
 */
#include "ShapeExchange.h"

#include "ApplicationMap.h"
#include "GPSConvert.h"
#include "GPSFarm.h"
#include "GPSJob.h"
#include "GuideModel.h"
#include "UDateTime.h"
#include "UFile.h"
#include "UPlatform.h"
#include "UTextTools.h"

#include <shapefil.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The deleters let every early return close what was opened. unique_ptr does not call them for a
// null handle, so a failed open needs no special case.
struct CloseShapes {
    void operator()(SHPHandle handle) const { SHPClose(handle); }
};
using ShapeHandle = std::unique_ptr<SHPInfo, CloseShapes>;
struct CloseTable {
    void operator()(DBFHandle handle) const { DBFClose(handle); }
};
using TableHandle = std::unique_ptr<DBFInfo, CloseTable>;
struct DestroyShape {
    void operator()(SHPObject* object) const { SHPDestroyObject(object); }
};
using ShapePtr = std::unique_ptr<SHPObject, DestroyShape>;

// Limits on files from outside, checked before shapelib allocates for a record.
constexpr int kMaxShapes = 100000;
// Counted over all shapes of a file together, not for each shape.
constexpr uint32_t kMaxVertices = 1000000;
// Holds for a single record and is compared with the size in the index before that record is read.
constexpr uint64_t kMaxRecordBytes = 64ull * 1024 * 1024;

// Serves alone for files in degrees and as the base system inside the projected text of GridPrj.
const char kGeographicPrj[] =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137,"
    "298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]]";

// The path with the extension of its file name (from its last ".") removed; a "." in a folder name is kept.
std::string ShapeBase(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    // A last "." that stands before the last slash belongs to a folder: "a.b/field" comes back
    // whole, while "a.b/field.shp" gives "a.b/field".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

std::string NativeBase(const char* path) {
    return ShapeBase(UFile::NativePath(UString(path)));
}

// The file name without folder and extension.
std::string FileTitle(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // A name that starts with its only "." is kept whole, since cutting it there would leave an
    // empty title.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// One line ending in CR LF, as the terminal's text files are written.
bool WritePrj(const std::string& base, const std::string& text) {
    // Binary mode keeps the CR LF exactly as built; text mode on Windows would turn the LF into a
    // second CR LF.
    FILE* file = std::fopen((base + ".prj").c_str(), "wb");
    if (!file) return false;
    const std::string line = text + "\r\n";
    const bool ok = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    // fclose stands first so that the file is closed even after a short write, and its result
    // counts because buffered data may fail to reach the disk only then.
    return std::fclose(file) == 0 && ok;
}

// Transverse Mercator as the converter projects: WGS84, scale 0.9996, false easting 500000 and a false
// northing of 10000000 in both hemispheres.
std::string GridPrj(int centralMeridian) {
    const std::string cm = std::to_string(centralMeridian);
    return "PROJCS[\"WGS_1984_TM_" + cm + "\"," + kGeographicPrj +
           ",PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000],"
           "PARAMETER[\"False_Northing\",10000000],PARAMETER[\"Central_Meridian\"," +
           cm + "],PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_Origin\",0],UNIT[\"Meter\",1]]";
}

GPSFarm* CurrentFarm() {
    GuideModel* data = GuideModel::Instance();
    return data ? data->CurrentFarm() : nullptr;
}

// Zone 0 stands for "not known" throughout: no farm and a farm without a zone look the same to the
// caller.
uint16_t FarmZone() {
    const GPSFarm* farm = CurrentFarm();
    return farm ? farm->Zone : 0;
}

// Degrees are told from grid metres by size alone, limits included: (5.1, 52.0) passes, (650000,
// 5800000) does not. A NaN fails the comparison and so is not geographic.
bool IsGeographic(double x, double y) {
    return std::fabs(x) <= 180.0 && std::fabs(y) <= 90.0;
}

// The central meridian of the zone of a longitude cut to whole degrees. Cut as a double: a vertex out of
// degree range would overflow an integer.
int16_t MeridianOf(double longitude) {
    return GPS::Convert::CentralMeridianOf(std::trunc(longitude));
}

// The zone that grid coordinates of an export are in: the farm's, else the receiver's where it is known.
// Guessing one would put the shapes elsewhere, so without either the operator is told and 0 comes back.
uint16_t ExportZone(const char* what) {
    uint16_t zone = FarmZone();
    if (zone == 0) {
        const GuideModel* data = GuideModel::Instance();
        if (data) zone = data->ReceiverZone();
    }
    if (zone == 0)
        ShowMessageBox(
            UString("The farm has no UTM zone: ").ConcatChars(what).ConcatChars(" cannot be exported."),
            UString("Export"), UMessageButton::Ok);
    // The callers stop on 0 before they create any file, so a refused export leaves nothing on
    // disk.
    return zone;
}

// Vertex k (0..n) of a closed ring of n points, the last repeating the first; reversed walks from the last
// point backwards.
const GPSPoint& RingVertex(const ULocus_TraversePoint& ring, uint32_t k, bool reversed) {
    // The ring must have at least one point, because n divides below. With n = 4, k = 0..4 gives
    // the points 0, 1, 2, 3, 0 forwards and 3, 2, 1, 0, 3 reversed.
    const uint32_t n = ring.Count();
    const uint32_t i = reversed ? (n - 1 - (k % n)) : (k % n);
    return ring.PointAt(i);
}

// Adds n + 1 vertices to each of the three arrays, which therefore stay equally long. The height
// goes out as the measure, where HeightOf finds it again on import. Callers skip empty rings,
// which RingVertex cannot handle.
void AppendRing(const ULocus_TraversePoint& ring, bool reversed, std::vector<double>& x,
                std::vector<double>& y, std::vector<double>& m) {
    const uint32_t n = ring.Count();
    for (uint32_t k = 0; k <= n; ++k) {
        const GPSPoint& p = RingVertex(ring, k, reversed);
        x.push_back(p.x);
        y.push_back(p.y);
        m.push_back(p.z);
    }
}

// ---- reading ----

struct ReadVertex {
    // One vertex as read, before any projection: x and y are degrees or metres, whichever the file
    // holds. partStart is true on the first vertex of every part, and so on the first of every
    // shape, even one without a part table.
    double x, y, z;
    bool partStart;
};
using ReadShapeList = std::vector<std::vector<ReadVertex>>;

// Used for design points, where point, line and polygon files are all accepted.
bool AnyShapeType(int type) {
    return type != SHPT_NULL && type != SHPT_MULTIPATCH;
}
bool IsPolygon(int type) {
    return type == SHPT_POLYGON || type == SHPT_POLYGONZ || type == SHPT_POLYGONM;
}
bool IsArc(int type) {
    return type == SHPT_ARC || type == SHPT_ARCZ || type == SHPT_ARCM;
}

// A missing or unreadable file counts as empty, so the minimum sizes tested by the callers also
// cover a file that is not there.
uint64_t FileSize(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : uint64_t(size);
}

// Heights from Z where the type has them, else from the measure (where this terminal writes them).
double HeightOf(const SHPObject& shape, int v) {
    if ((shape.nSHPType == SHPT_POLYGONZ || shape.nSHPType == SHPT_ARCZ) && shape.padfZ)
        return shape.padfZ[v];
    if ((shape.nSHPType == SHPT_POLYGONM || shape.nSHPType == SHPT_ARCM) && shape.padfM) {
        // A missing measure becomes height 0. Passed on as it is, a NaN here would fail the finite
        // test in ReadAllShapes and reject the whole file.
        const double m = shape.padfM[v];
        return std::isfinite(m) && m > -1e38 ? m : 0.0; // "no data" measures
    }
    return 0.0;
}

// Reads and checks every shape of the file: all of the accepted type (null shapes aside), sane part
// starts and finite coordinates. Nothing of the model is touched; false for any fault or no shape at all.
bool ReadAllShapes(const std::string& base, bool (*accept)(int), ReadShapeList& out) {
    const uint64_t shpSize = FileSize(base + ".shp");
    const uint64_t shxSize = FileSize(base + ".shx");
    // Both files begin with a header of 100 bytes; anything shorter cannot be a shapefile.
    if (shpSize < 100 || shxSize < 100) return false;
    try {
        ShapeHandle shapes(SHPOpen(base.c_str(), "rb"));
        if (!shapes) return false;
        int count = 0;
        int type = 0;
        double min[4];
        double max[4];
        SHPGetInfo(shapes.get(), &count, &type, min, max);
        if (!accept(type) || count <= 0 || count > kMaxShapes) return false;
        // The index holds 8 bytes per shape after its header, so 3 shapes need at least 124 bytes.
        // A count in the header that the index cannot back is refused here.
        if (uint64_t(count) * 8 + 100 > shxSize) return false;
        for (int i = 0; i < count; ++i) {
            // The index entries of all records are checked before the first is read: each must
            // start after the file header and, with its own 8-byte header, end within the .shp.
            // The sums are made in 64 bits so that large offsets cannot wrap round and pass.
            const uint64_t offset = shapes->panRecOffset[i];
            const uint64_t size = shapes->panRecSize[i];
            if (offset < 100 || size > kMaxRecordBytes || offset + 8 + size > shpSize) return false;
        }
        uint64_t total = 0;
        for (int i = 0; i < count; ++i) {
            const ShapePtr shape(SHPReadObject(shapes.get(), i));
            if (!shape) return false;
            if (shape->nSHPType == SHPT_NULL) continue;
            if (!accept(shape->nSHPType)) return false;
            const int nv = shape->nVertices;
            const int np = shape->nParts;
            if (nv <= 0 || np < 0 || np > nv || !shape->padfX || !shape->padfY) return false;
            total += uint64_t(nv);
            if (total > kMaxVertices) return false;
            // Point shapes have no parts, so np = 0 is allowed and the whole shape then counts as
            // one part. Where there are parts, the first must begin at vertex 0, or the leading
            // vertices would belong to none.
            if (np > 0 && (!shape->panPartStart || shape->panPartStart[0] != 0)) return false;
            // Starts must rise strictly and stay below nv, which gives every part at least one
            // vertex. The walk below relies on this order: it looks only at the next start and
            // would miss one that lies behind it.
            for (int p = 1; p < np; ++p)
                if (shape->panPartStart[p] <= shape->panPartStart[p - 1] || shape->panPartStart[p] >= nv)
                    return false;
            std::vector<ReadVertex> vertices;
            vertices.reserve(size_t(nv));
            int part = 0;
            for (int v = 0; v < nv; ++v) {
                // With starts 0 and 5 in a shape of 8 vertices, the vertices 0 and 5 are marked,
                // giving the parts 0..4 and 5..7.
                bool start = v == 0;
                while (part < np && shape->panPartStart[part] == v) {
                    start = true;
                    ++part;
                }
                const ReadVertex vertex{shape->padfX[v], shape->padfY[v], HeightOf(*shape, v), start};
                if (!std::isfinite(vertex.x) || !std::isfinite(vertex.y) || !std::isfinite(vertex.z))
                    return false;
                vertices.push_back(vertex);
            }
            out.push_back(std::move(vertices));
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory is treated as one more unreadable file; the shape and file handles
        // have been released on the way out of the block.
        return false;
    }
    return !out.empty();
}

// Takes x as longitude and y as latitude and overwrites both with metres; the height stays. It
// must run just once on a point, since a second call would read metres as degrees. The zone is the
// caller's choice, so that all points of a file share one grid.
void ToGrid(GPSPoint& p, uint16_t zone) {
    UVector::Coord2 grid;
    GPS::Converter().LatLonToUTM(grid, UVector::Coord2(p.x, p.y), zone, true);
    p.x = grid.x;
    p.y = grid.y;
}

// The height counts too: two points at the same place but 1 m apart in height are 1 m apart here.
double Distance3(const GPSPoint& a, const GPSPoint& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The zone argument rule of the imports.
uint16_t ApplyZone(uint16_t computed, uint16_t* zone) {
    // Without a zone argument the computed zone is used. A zone of 0 is filled with the computed
    // one for the caller, and any other zone wins: computed 31 with *zone at 32 gives 32.
    if (!zone) return computed;
    if (*zone == 0) *zone = computed;
    return *zone;
}

} // namespace

// ---- exports ----

bool ExportBoundaryShapefile(GPSField* field, const char* path) {
    if (!field || !path) return false;
    const uint16_t zone = ExportZone("boundaries");
    if (zone == 0) return false;
    const std::string base = NativeBase(path);
    TableHandle table(DBFCreate(base.c_str()));
    if (!table) return false;
    // The attribute writes below address the columns by number, so this order fixes Field as 0 and
    // Area as 1.
    if (DBFAddField(table.get(), "Field", FTString, 64, 0) < 0 ||
        DBFAddField(table.get(), "Area", FTDouble, 20, 5) < 0)
        return false;
    ShapeHandle shapes(SHPCreate(base.c_str(), SHPT_POLYGONM));
    if (!shapes) return false;
    const std::string name = field->Name().NarrowText();
    // The area of the whole field, repeated in the row of each perimeter.
    const double area = field->GetArea();
    bool ok = true;
    int record = 0;
    for (GPSPerimeter* perimeter : field->Perimeters) {
        if (!perimeter) continue;
        // This closes the field's own perimeter, not a copy; the same goes for its holes below.
        perimeter->SetClosed(true);
        std::vector<int> starts;
        std::vector<double> x;
        std::vector<double> y;
        std::vector<double> m;
        if (perimeter->Count() > 0) {
            starts.push_back(0);
            // Shapefiles tell outer rings from holes by direction: outer rings run clockwise and
            // holes the other way. The outer ring is therefore turned at orientation -1 and a hole
            // at 1, so the two come out opposed however they were recorded.
            AppendRing(*perimeter, perimeter->Orientation() == -1, x, y, m);
        }
        for (ULocus_TraversePoint* hole : perimeter->Holes) {
            if (!hole) continue;
            hole->SetClosed(true);
            if (hole->Count() == 0 || starts.empty()) continue; // an empty part is no ring
            // A part starts where the arrays end so far: after an outer ring of 4 points, written
            // as 5 vertices, the first hole starts at 5.
            starts.push_back(int(x.size()));
            AppendRing(*hole, hole->Orientation() == 1, x, y, m);
        }
        if (x.empty()) continue;
        const ShapePtr shape(SHPCreateObject(SHPT_POLYGONM, record, int(starts.size()), starts.data(),
                                             nullptr, int(x.size()), x.data(), y.data(), nullptr, m.data()));
        // The -1 appends the shape. A failure is remembered rather than ending the loop, so the
        // remaining perimeters are still written and the export reports false at the end.
        if (!shape || SHPWriteObject(shapes.get(), -1, shape.get()) < 0) ok = false;
        if (!DBFWriteStringAttribute(table.get(), record, 0, name.c_str()) ||
            !DBFWriteDoubleAttribute(table.get(), record, 1, area))
            ok = false;
        // Advances only for perimeters that were written, which keeps shape and table row under
        // the same number when an empty one is skipped.
        ++record;
    }
    shapes.reset();
    table.reset();
    // The central meridian follows from the zone: 31 * 6 - 183 = 3 degrees east. WritePrj stands
    // before ok so that the .prj is written even when a record failed.
    return WritePrj(base, GridPrj(int(zone) * 6 - 183)) && ok;
}

bool ExportMarkShapefile(GPSField* field, const char* path, bool geographic) {
    if (!field || !path) return false;
    const std::string base = NativeBase(path);
    TableHandle table(DBFCreate(base.c_str()));
    if (!table) return false;
    // Also the switch for the conversion below: with zone 0 the coordinates go out as they are
    // stored.
    const uint16_t zone = geographic ? FarmZone() : 0;
    ShapeHandle shapes(SHPCreate(base.c_str(), SHPT_MULTIPOINT));
    if (!shapes) return false;
    if (DBFAddField(table.get(), "Type", FTString, 10, 0) < 0) return false;
    // Holds pointers into the field, its current job and the layout below, not copies. The layout
    // must live until the write loop is done, and none of the lists may change in between.
    std::vector<const GPSPoint*> points;
    for (uint32_t i = 0; i < field->Marks.Count(); ++i)
        points.push_back(&field->Marks.PointAt(i));
    if (field->Jobs.Count() > 0) {
        const GPSJob& job = field->Jobs.Current();
        for (uint32_t i = 0; i < job.Count(); ++i)
            points.push_back(&job.PointAt(i));
    }
    // The labelled marks of the field's pass pattern: planting trees, variety changes, plot starts.
    MapLayout paths;
    field->MakeMapLayout(paths, nullptr, true);
    for (uint32_t k = 0; k < paths.Count(); ++k) {
        const ULocus_TraversePoint& marks = paths.Get(k).Marks;
        for (uint32_t i = 0; i < marks.Count(); ++i)
            points.push_back(&marks.PointAt(i));
    }
    bool ok = true;
    int record = 0;
    for (const GPSPoint* p : points) {
        double x = p->x;
        double y = p->y;
        if (zone != 0) {
            UVector::Coord2 position;
            GPS::Converter().UTMToLatLon(position, p->x, p->y, zone);
            x = position.x;
            y = position.y;
        }
        // Each mark is a multipoint of a single point. x and y are local copies, so the conversion
        // to degrees leaves the model's coordinates alone.
        const ShapePtr shape(
            SHPCreateObject(SHPT_MULTIPOINT, record, 0, nullptr, nullptr, 1, &x, &y, nullptr, nullptr));
        if (!shape || SHPWriteObject(shapes.get(), -1, shape.get()) < 0) ok = false;
        const char* label = p->Label();
        if (!DBFWriteStringAttribute(table.get(), record, 0, label ? label : "")) ok = false;
        ++record;
    }
    return ok;
}

bool ExportRunlineShapefile(GPSField* field, const UString& path) {
    if (!field) return false;
    const uint16_t zone = ExportZone("runlines");
    if (zone == 0) return false;
    const std::string base = ShapeBase(UFile::NativePath(path));
    TableHandle table(DBFCreate(base.c_str()));
    if (!table) return false;
    ShapeHandle shapes(SHPCreate(base.c_str(), SHPT_ARC));
    if (!shapes) return false;
    GuideModel* data = GuideModel::Instance();
    const double width = data ? data->CurrentImplement()->Setup().SwathWidth() : 0.0;
    DBFHandle t = table.get();
    // The columns are numbered 0 to 7 in this order, and the writes in the loop rely on it.
    if (DBFAddField(t, "Date", FTInteger, 8, 0) < 0 || DBFAddField(t, "Time", FTString, 10, 0) < 0 ||
        DBFAddField(t, "Version", FTString, 8, 0) < 0 || DBFAddField(t, "Id", FTInteger, 4, 0) < 0 ||
        DBFAddField(t, "Name", FTString, 48, 0) < 0 || DBFAddField(t, "Length", FTDouble, 9, 3) < 0 ||
        DBFAddField(t, "Dist1", FTDouble, 9, 3) < 0 || DBFAddField(t, "Dist2", FTDouble, 9, 3) < 0)
        return false;
    bool ok = true;
    int record = 0;
    for (uint32_t r = 0; r < field->Runlines.Count(); ++r) {
        const GPSRunline& runline = field->Runlines.Get(r);
        const uint32_t n = runline.Count();
        const bool aPlus = runline.Type == GPSRunline::kStraightAPlus;
        // A line needs two points, except the A-plus type, whose single point and heading are
        // enough to build the second.
        if (n == 0 || (n == 1 && !aPlus)) continue;
        std::vector<UVector::Coord2> grid;
        for (uint32_t i = 0; i < n; ++i)
            grid.emplace_back(runline.PointAt(i).x, runline.PointAt(i).y);
        if (n == 1) {
            // The heading runs clockwise from north, hence the sine for x: heading 0 puts the
            // second point 100 m north, a quarter turn puts it 100 m east.
            const double h = runline.Heading.Radians();
            grid.emplace_back(grid[0].x + 100.0 * std::sin(h), grid[0].y + 100.0 * std::cos(h));
        }
        std::vector<double> x;
        std::vector<double> y;
        for (const UVector::Coord2& g : grid) {
            double e = g.x;
            double nn = g.y;
            // Local coordinates are taken as offsets from the zone's false origin.
            if (std::fabs(e) < 10000.0 && std::fabs(nn) < 10000.0) {
                // Done only when both coordinates are below 10 km in size: (120, -40) becomes
                // (500120, 9999960), which the zone can convert to degrees.
                e += 500000.0;
                nn += 10000000.0;
            }
            UVector::Coord2 position;
            GPS::Converter().UTMToLatLon(position, e, nn, zone);
            x.push_back(position.x);
            y.push_back(position.y);
        }
        // The closing vertex is copied from the converted first one, so both ends match exactly.
        if (runline.IsClosed()) {
            x.push_back(x[0]);
            y.push_back(y[0]);
        }
        const int start = 0;
        const ShapePtr shape(SHPCreateObject(SHPT_ARC, record, 1, &start, nullptr, int(x.size()), x.data(),
                                             y.data(), nullptr, nullptr));
        if (!shape || SHPWriteObject(shapes.get(), -1, shape.get()) < 0) ok = false;
        const UDateTime now = UDateTime::Now();
        // Cut to the width of the Name column.
        const std::string name = std::string(runline.Name().NarrowText()).substr(0, 48);
        // The date is stored as one eight-digit number, year first. Id is the runline's position
        // in the field, so it skips a number where a runline was left out, while record does not.
        if (!DBFWriteIntegerAttribute(t, record, 0, StringToLong(now.Format("yyyymmdd").NarrowText())) ||
            !DBFWriteStringAttribute(t, record, 1, now.Format("hh:mi:ss").NarrowText()) ||
            !DBFWriteStringAttribute(t, record, 2, "7.30.037") ||
            !DBFWriteIntegerAttribute(t, record, 3, int(r)) ||
            !DBFWriteStringAttribute(t, record, 4, name.c_str()) ||
            !DBFWriteDoubleAttribute(t, record, 5, 10.0) || !DBFWriteDoubleAttribute(t, record, 6, width) ||
            !DBFWriteDoubleAttribute(t, record, 7, 10.0))
            ok = false;
        ++record;
    }
    shapes.reset();
    table.reset();
    if (!base.empty() && !WritePrj(base, kGeographicPrj)) return false;
    return ok;
}

// ---- imports ----

bool ImportBoundaryShapefile(GPSField* field, const char* path, uint16_t* zone) {
    if (!field || !path) return false;
    ReadShapeList shapes;
    if (!ReadAllShapes(NativeBase(path), IsPolygon, shapes)) return false;
    // The new perimeters grow in a list of their own and replace the field's at the end.
    GPSPerimeterList list;
    bool geographic = false;
    double longitude = 0.0; // of the first geographic vertex: the file's zone
    for (const auto& shape : shapes) {
        GPSPerimeter* current = nullptr;
        for (const ReadVertex& v : shape) {
            // Every part becomes a perimeter at first, holes included; NestHoles sorts them out
            // once all rings are there.
            if (v.partStart || !current) current = &list.AddNew();
            GPSPoint& p = current->AddPoint();
            p.x = v.x;
            p.y = v.y;
            p.z = v.z;
            p.SetConnected(true);
            // The first vertex in degree range settles the matter for the whole file: its
            // longitude gives the one zone, and then all vertices are converted.
            if (!geographic && IsGeographic(v.x, v.y)) {
                geographic = true;
                longitude = v.x;
            }
        }
    }
    uint16_t use = 0;
    if (geographic) {
        const int16_t meridian = MeridianOf(longitude);
        field->CentralMeridian = meridian;
        use = ApplyZone(GPS::Convert::Zone(meridian), zone);
    }
    for (GPSPerimeter* perimeter : list) {
        perimeter->SetClosed(true);
        if (geographic)
            for (uint32_t i = 0; i < perimeter->Count(); ++i)
                ToGrid(perimeter->At(i), use);
        const uint32_t n = perimeter->Count();
        // Files repeat the first point at the end of a ring, whereas the model closes it by a
        // flag: a square read as 5 vertices keeps 4. The test must follow the projection, because
        // 0.01 means a centimetre in metres but about a kilometre in degrees of latitude.
        if (n > 1 && Distance3(perimeter->PointAt(n - 1), perimeter->PointAt(0)) <= 0.01)
            perimeter->RemoveAt(n - 1);
    }
    list.NestHoles(false);
    field->Perimeters = list;
    field->Save();
    return true;
}

bool ImportRunlineShapefile(GPSField* field, bool oneRunline, const char* path, double width,
                            uint16_t* zone) {
    if (!field || !path) return false;
    ReadShapeList shapes;
    if (!ReadAllShapes(NativeBase(path), IsArc, shapes)) return false;
    const UString name = UString(FileTitle(UFile::NativePath(UString(path))).c_str())
                             .ConcatChars(" ")
                             .Concat(UDateTime::Now().ToText(' '));
    // With oneRunline all shapes flow into a single racetrack; otherwise each shape becomes a
    // straight AB line of its own. Part starts inside a shape are not used in either case.
    std::vector<GPSRunline> added;
    for (const auto& shape : shapes) {
        if (!oneRunline) {
            if (!added.empty() && added.back().Count() == 0) added.pop_back();
        }
        bool first = true;
        bool geographic = false;
        for (const ReadVertex& v : shape) {
            // A vertex of zeros is skipped without clearing first, so the next real vertex still
            // counts as the shape's first.
            if (v.x == 0.0 && v.y == 0.0 && v.z == 0.0) continue;
            // A runline is made only when a real vertex is at hand, so a shape of nothing but zero
            // vertices adds none.
            if (added.empty() || (!oneRunline && first)) {
                added.emplace_back();
                GPSRunline& r = added.back();
                r.SetName(name);
                r.Width = width;
                r.Type = oneRunline ? GPSRunline::kRacetrack : GPSRunline::kStraightAB;
            }
            // Fetched anew for each vertex, because adding a runline can move the vector's
            // elements and leave an older reference dangling.
            GPSRunline& runline = added.back();
            if (first) geographic = IsGeographic(v.x, v.y);
            GPSPoint& p = runline.AddPoint();
            p.x = v.x;
            p.y = v.y;
            p.z = v.z;
            // In a racetrack the first vertex of each shape is marked unconnected, which keeps the
            // gap between one shape and the next.
            p.SetConnected(!(oneRunline && first));
            if (geographic) {
                // Only a zone of 0 is filled in, so the first geographic vertex settles it for the
                // shapes that follow.
                if (zone && *zone == 0) *zone = GPS::Convert::Zone(MeridianOf(v.x));
                ToGrid(p, zone ? *zone : 0);
            }
            first = false;
        }
    }
    if (added.empty()) return false; // only null vertices: nothing to import
    // The field's settings are written again for each runline, so the last one added ends up as
    // the selected one.
    for (const GPSRunline& r : added) {
        field->Runlines.AddCopy(r);
        field->Width = width;
        field->ParallelNo = field->Runlines.Count() - 1;
        field->AdaptiveFlag = oneRunline;
    }
    ProjectLastRunline(field, zone);
    field->Save();
    return true;
}

// Projects the last runline in place if all of its points are in degrees. One already in grid
// metres fails the range test and stays as it is, so the call after an import does not convert it
// twice.
void ProjectLastRunline(GPSField* field, uint16_t* zone) {
    if (!field) return;
    GPSRunline& runline = field->Runlines.Last();
    const uint32_t n = runline.Count();
    if (n == 0) return;
    for (uint32_t i = 0; i < n; ++i) {
        const GPSPoint& p = runline.PointAt(i);
        // Every point is tested before any is changed, so a line is never left half projected. The
        // negated form also sends a NaN to the return, which a test for "outside" would let
        // through.
        if (!(p.x >= -180.0 && p.x <= 180.0 && p.y >= -90.0 && p.y <= 90.0)) return;
    }
    const int16_t meridian = MeridianOf(runline.PointAt(0).x);
    field->CentralMeridian = meridian;
    const uint16_t use = ApplyZone(GPS::Convert::Zone(meridian), zone);
    for (uint32_t i = 0; i < n; ++i)
        ToGrid(runline.At(i), use);
}

// ---- design points ----

namespace {

struct CloseTableFile {
    void operator()(DBFHandle handle) const { DBFClose(handle); }
};

// The records of the table that carry a value; false when it cannot be read or has no fields.
bool ReadDesignTable(const std::string& path, std::vector<ShapeDBType>& records, bool& carriesIds) {
    const uint64_t size = FileSize(path);
    // A table header takes at least 32 bytes, so a smaller or missing file is refused before it is
    // opened.
    if (size < 32) return false;
    std::unique_ptr<DBFInfo, CloseTableFile> table(DBFOpen(path.c_str(), "rb"));
    if (!table) return false;
    const int fields = DBFGetFieldCount(table.get());
    const int count = DBFGetRecordCount(table.get());
    if (fields <= 0 || count < 0 || count > int(kMaxDesignPoints)) return false;
    // Every record must lie in the file before any is read.
    if (uint64_t(table->nHeaderLength) + uint64_t(count) * uint64_t(table->nRecordLength) > size)
        return false;
    for (int r = 0; r < count; ++r) {
        ShapeDBType record;
        bool hasValue = false;
        for (int f = 0; f < fields; ++f) {
            // An empty cell is passed over entirely: it gives neither value nor id, and an integer
            // id column that is empty in every row does not set carriesIds.
            if (DBFIsAttributeNULL(table.get(), r, f)) continue;
            char name[XBASE_FLDNAME_LEN_READ + 1] = {};
            const DBFFieldType type = DBFGetFieldInfo(table.get(), f, name, nullptr, nullptr);
            std::string upper(name);
            for (char& c : upper)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            // Matches anywhere in the name and in either case, since the name was raised to
            // capitals first.
            const bool id = upper.find("ID") != std::string::npos;
            if (type == FTInteger && id) {
                const int value = DBFReadIntegerAttribute(table.get(), r, f);
                // The first id of a record that is not negative stays; later id columns do not
                // replace it.
                if (record.Id < 0 && value >= 0) record.Id = value;
                carriesIds = true;
            } else if (type == FTDouble && id) {
                const double value = DBFReadDoubleAttribute(table.get(), r, f);
                // The upper limit keeps the cast within int32_t, as converting a larger double
                // would be undefined; a NaN fails both comparisons. Such a column supplies an id
                // but, unlike an integer one, does not set carriesIds.
                if (record.Id < 0 && value >= 0 && value < 2147483647.0) record.Id = int32_t(value);
            } else if (type == FTDouble && upper.find("LAT") == std::string::npos &&
                       upper.find("LONG") == std::string::npos) {
                // With several columns that qualify, the last one in the table gives the value.
                // Integer columns are not taken as values.
                record.Value = DBFReadDoubleAttribute(table.get(), r, f);
                hasValue = true;
            }
        }
        if (hasValue) records.push_back(record);
    }
    return true;
}

} // namespace

bool LoadDesignPointsShapefile(ApplicationMap& map, const UString& base, uint16_t* zone) {
    const std::string native = UFile::NativePath(base);
    std::vector<ShapeDBType> records;
    bool carriesIds = false;
    if (!ReadDesignTable(native + ".dbf", records, carriesIds)) return false;
    ReadShapeList shapes;
    if (!ReadAllShapes(native, AnyShapeType, shapes)) return false;
    if (shapes.size() > kMaxDesignLayers) return false;

    // Built apart from the map, which keeps its old layers when anything before the last step
    // fails.
    UArray<ApplicationLayer> layers;
    bool geographic = false;
    double longitude = 0.0; // of the first geographic vertex: the file's zone
    for (size_t s = 0; s < shapes.size(); ++s) {
        ApplicationLayer* layer = nullptr;
        for (const ReadVertex& v : shapes[s]) {
            if (v.partStart || !layer) {
                // Each part gets its own layer, and the parts of one shape all look up the same
                // record.
                layer = &layers.AddNew();
                const ShapeDBType* found = nullptr;
                // Ids count from 1, so the first shape looks for id 1. Without ids the records are
                // matched by their order. A shape that finds no record still becomes a layer, but
                // its rate is not marked valid.
                if (carriesIds) {
                    for (const ShapeDBType& r : records)
                        if (r.Id == int32_t(s) + 1) {
                            found = &r;
                            break;
                        }
                } else if (s < records.size()) {
                    found = &records[s];
                }
                if (found) {
                    layer->Rates.At(0) = found->Value;
                    layer->RateValid.At(0) = true;
                }
            }
            GPSPoint& p = layer->Boundary.AddPoint();
            p.x = v.x;
            p.y = v.y;
            p.z = v.z;
            p.SetConnected(true);
            if (!geographic && IsGeographic(v.x, v.y)) {
                geographic = true;
                longitude = v.x;
            }
        }
    }
    uint16_t use = 0;
    if (geographic) use = ApplyZone(GPS::Convert::Zone(MeridianOf(longitude)), zone);
    for (ApplicationLayer* layer : layers) {
        ULocus_TraversePoint& ring = layer->Boundary;
        ring.SetClosed(true);
        if (geographic)
            for (uint32_t i = 0; i < ring.Count(); ++i)
                ToGrid(ring.At(i), use);
        const uint32_t n = ring.Count();
        // As for boundaries, the repeated end point goes only after the projection, when the
        // tolerance is in metres.
        if (n > 1 && Distance3(ring.PointAt(n - 1), ring.PointAt(0)) <= 0.01) ring.RemoveAt(n - 1);
    }
    map.Layers = layers;
    return true;
}

namespace {

// moved and placed in ReplaceSet are indexed in this order.
constexpr const char* kSetExtensions[] = {".shp", ".shx", ".dbf"};

void RemoveSet(const std::string& base) {
    std::error_code ignored;
    for (const char* ext : kSetExtensions)
        std::filesystem::remove(base + ext, ignored);
}

// Puts the set at staged in place of the one at target. The old files are moved aside first and put back
// when a move fails, so target is either the new set or the old one.
bool ReplaceSet(const std::string& staged, const std::string& target) {
    namespace fs = std::filesystem;
    // In the same folder as the staged set, so that moving a file there is a plain rename.
    const std::string aside = staged + "Old";
    std::error_code ec;
    bool moved[3] = {};
    bool placed[3] = {};
    bool ok = true;
    for (size_t i = 0; i < 3 && ok; ++i) {
        const std::string file = target + kSetExtensions[i];
        // A file that does not exist yet is no failure: a job without design points has nothing to
        // move aside.
        if (!fs::exists(file, ec)) continue;
        fs::rename(file, aside + kSetExtensions[i], ec);
        moved[i] = !ec;
        ok = !ec;
    }
    for (size_t i = 0; i < 3 && ok; ++i) {
        fs::rename(staged + kSetExtensions[i], target + kSetExtensions[i], ec);
        placed[i] = !ec;
        ok = !ec;
    }
    // Undoes only what was done, as the flags tell. For each file the new one is removed before
    // the old one returns to its name. After a success both tests fail and nothing is touched.
    for (size_t i = 0; i < 3; ++i) {
        if (!ok && placed[i]) fs::remove(target + kSetExtensions[i], ec);
        if (!ok && moved[i]) fs::rename(aside + kSetExtensions[i], target + kSetExtensions[i], ec);
    }
    RemoveSet(aside);
    return ok;
}

} // namespace

bool ImportDesignPointsShapefile(GPSJob* job, const char* source, uint16_t* zone) {
    if (!job || !source) return false;
    namespace fs = std::filesystem;
    const std::string folder = UFile::NativePath(job->Path());
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string from = NativeBase(source);
    // The set is copied beside the job's own and loaded from there: only a whole set that loads replaces
    // the job's files and map. No "." in the name: shapelib would take what follows as the extension.
    const std::string staged = folder + "/JobImport";
    for (const char* ext : kSetExtensions) {
        // Overwrites what an interrupted import may have left under the staging name. A folder
        // that could not be created shows up here as a failed copy.
        fs::copy_file(from + ext, staged + ext, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            RemoveSet(staged);
            return false;
        }
    }
    ApplicationMap loaded;
    // A working copy, so that the caller's zone changes only when the whole import succeeds. A
    // null zone is passed on as null, since the loader treats that differently from 0.
    uint16_t computed = zone ? *zone : 0;
    // The order matters: the job's files are replaced only after the staged set has loaded. On
    // either failure the staged copies are removed and the job's map is left alone.
    if (!LoadDesignPointsShapefile(loaded, UString(staged.c_str()), zone ? &computed : nullptr) ||
        !ReplaceSet(staged, folder + "/Job")) {
        RemoveSet(staged);
        return false;
    }
    job->Map.Layers = loaded.Layers;
    if (zone) *zone = computed;
    job->Save();
    return true;
}
