/*
 * Reads a design text file into the surfaces, layers and features of an application map, keeps the
 * map in the job description, and reports its areas and extents. A load reads the bytes whole
 * under a size limit, cuts them into lines, parses them into a temporary map and moves only an
 * accepted result into the job's map, under a new stamp. An import writes the job's own copy
 * between parsing and moving, so an earlier failure leaves the loaded design alone. Reading the
 * job description parses that copy first and then lays the stored titles, planes and offsets over
 * it.
 */
#include "ApplicationMap.h"

#include "ShapeExchange.h"

#include "UClock.h"
#include "UDevice.h"
#include "UDirectory.h"
#include "UFile.h"
#include "UItem.h"
#include "UShellServices.h"
#include "UTextTools.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using UVector::Coord2;
using UVector::TriangleIndex;

namespace {

// Hands every element of from over to to without copying it; to's own elements are deleted first.
template <class T> void TakeElements(UArray<T>& to, UArray<T>& from) {
    // Handing a list to itself would lose its elements to the DeleteAll below.
    if (&to == &from) return;
    to.DeleteAll();
    // Seen as plain pointer arrays, the assignment copies pointers, not elements. For a moment
    // both lists hold the same ones, so the source has to be emptied before either list is
    // destroyed.
    UArraySmall<T*, 0>& target = to;
    UArraySmall<T*, 0>& source = from;
    target = source;
    source.Clear(); // the slots only: the elements belong to to now
}

// Triangles name their points by index, so moving both lists in unchanged order keeps every index
// right. Only the elements move: each triangle list stays bound to the point list it belongs to.
void TakeSurface(ULocus_SurfacePoint& to, ULocus_SurfacePoint& from) {
    TakeElements<GPSPoint>(to, from);
    TakeElements<TriangleIndex>(to.Triangles, from.Triangles);
    to.SetClosed(from.IsClosed());
}

void SerializeCoord3(UItem& node, uint8_t write, UVector::Coord3& p) {
    UDBase::SerializeDouble(node, write, "X", &p.x, 0);
    UDBase::SerializeDouble(node, write, "Y", &p.y, 0);
    UDBase::SerializeDouble(node, write, "Z", &p.z, 0);
}

// Whether the lower-cased line starts with the keyword.
bool MatchesKeyword(const UString& lower, const char* keyword) {
    // A prefix test only: "#fieldwork" matches "#field" as well. The keyword must be given in
    // lower case.
    const UWideString& text = lower.Wide();
    for (size_t i = 0; keyword[i] != 0; ++i)
        if (i >= text.size() || text[i] != static_cast<unsigned char>(keyword[i])) return false;
    return true;
}

// A number that is not finite would poison every height computed from it; it reads as no number.
double Finite(double value) {
    return std::isfinite(value) ? value : 0.0;
}

// The comma-separated fields of one line.
class Fields {
public:
    // Empty fields are kept, so n commas give n + 1 fields: "1,,3" becomes "1", "" and "3". Even
    // an empty text gives one field, which keeps Commas() from going below zero.
    explicit Fields(const char* text) : text_(text ? text : "") {
        size_t start = 0;
        for (;;) {
            const size_t comma = text_.find(',', start);
            fields_.push_back(
                text_.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }

    size_t Commas() const { return fields_.size() - 1; }
    double Number(size_t i) const {
        return i < fields_.size() ? Finite(StrToDouble(fields_[i].c_str(), nullptr, 30)) : 0.0;
    }
    uint32_t Index(size_t i) const {
        // A missing field reads as index 0, which is also the index of the first point.
        return i < fields_.size() ? StrToUInt(fields_[i].c_str(), nullptr, 10, 100) : 0;
    }
    // The text after the given number of commas, blanks at both ends removed; empty when there are fewer.
    std::string RestAfter(size_t field) const {
        // Works on the uncut text so that a label may hold commas itself: after six commas,
        // "1,2,3,4,5,6,Gate, north" gives "Gate, north".
        size_t position = 0;
        for (size_t i = 0; i < field; ++i) {
            position = text_.find(',', position);
            if (position == std::string::npos) return std::string();
            ++position;
        }
        std::string rest = text_.substr(position);
        // The blank helpers work on a character pointer, one moving it forward and the other
        // cutting the text in place, so they get a local copy and text_ stays whole.
        char* cursor = rest.data();
        SkipBlanks(cursor);
        StrTrimRight(cursor);
        return std::string(cursor);
    }

private:
    std::string text_;
    std::vector<std::string> fields_;
};

// The bytes of a design file as text lines: carriage returns dropped, a line ended by its line feed, bytes
// widened through the 8-bit code page. A line longer than the parser takes is cut and noted.
class DesignTextDevice : public UDevice {
public:
    explicit DesignTextDevice(const std::string& bytes) : bytes_(bytes) {}

    bool IsOpen() override { return true; }
    bool AtEnd() override { return position_ >= bytes_.size(); }
    UString ReadLine() override {
        UWideString line;
        while (position_ < bytes_.size()) {
            const unsigned char c = static_cast<unsigned char>(bytes_[position_++]);
            if (c == '\n') break;
            if (c == '\r') continue;
            // Tested before the character is added: a line of exactly 4096 characters passes and
            // one more sets the flag. Carriage returns are dropped earlier and don't count. The
            // flag is never cleared, so the parser can still see it after later reads.
            if (line.size() >= kMaxDesignLine) {
                overlong_ = true;
                break;
            }
            line.push_back(WidenCp1252(c));
        }
        return UString(std::move(line));
    }

    bool Overlong() const { return overlong_; }

private:
    // A reference, not a copy: the bytes must outlive the device.
    const std::string& bytes_;
    size_t position_ = 0;
    bool overlong_ = false;
};

// The whole file, when it can be read and is not larger than a design file may be.
bool ReadDesignBytes(const UString& path, std::string& bytes) {
    UFile file;
    if (!file.Open(path, UFile::ModeRead | UFile::ModeBinary)) return false;
    bytes.clear();
    // The reported size only guides the reservation, and is capped for that; the limit itself is
    // enforced on the bytes really read.
    bytes.reserve(std::min<uint32_t>(file.Size(), kMaxDesignFileSize) + 1);
    char block[65536];
    for (;;) {
        const uint32_t got = file.ReadBlock(block, sizeof block);
        bytes.append(block, got);
        // Checked after each block, so no more than one block beyond the limit is ever held.
        if (bytes.size() > kMaxDesignFileSize) return false;
        // A short block means either the end of the file or a failed read; ReadFailed below tells
        // the two apart.
        if (got < sizeof block) break;
    }
    return !file.ReadFailed();
}

// The design file grammar. Fills a map of its own (freshly made), so that a refused file leaves nothing
// behind in the job's map.
class DesignParser {
public:
    explicit DesignParser(ApplicationMap& map) : map_(map) {}

    // False when the text is refused (see the limits).
    bool Parse(DesignTextDevice& text) {
        UString line;
        while (!text.AtEnd()) {
            if (!ReadNonEmptyLine(text, line)) break;
            if (text.Overlong()) return false;
            if (!Take(line.Trim())) return false;
        }
        // Tested again because the read that ends the loop may itself have met the overlong line.
        return !text.Overlong();
    }

private:
    enum class Section { None, Grid, Points, Surface, Field, Feature, Reference, Description };

    // Comment lines start with a slash, and data before the first section header is ignored. Grid
    // lines are handled before the split into fields because they start with a word rather than a
    // number.
    bool Take(const UString& line) {
        if (line.IsEmpty() || line.CharAt(0) == u'/') return true;
        if (line.CharAt(0) == u'#') return Select(line, line.LowerCase());
        if (section_ == Section::None) return true;
        if (section_ == Section::Grid) {
            Grid(line.LowerCase());
            return true;
        }
        const Fields fields(line.NarrowText());
        switch (section_) {
        case Section::None:
        case Section::Grid:
            return true;
        case Section::Points:
            return AddSurfacePoint(map_.Surface, fields);
        case Section::Reference:
            return AddSurfacePoint(map_.Reference, fields);
        case Section::Description:
            return AddSurfacePoint(map_.Description, fields);
        case Section::Surface:
            return AddTriangle(fields);
        case Section::Field:
            return FieldLine(fields);
        case Section::Feature:
            return FeaturePoint(fields);
        }
        return true;
    }

    // Titles are cut from the line as written, to keep their case, while the keyword is matched in
    // the lower-cased one. The offsets skip the keyword and one separator: "#field" has 6
    // characters, so its title starts at 7. A header not known here changes nothing, and the lines
    // after it still go to the current section; "#file" doesn't end a section either.
    bool Select(const UString& line, const UString& lower) {
        if (MatchesKeyword(lower, "#file")) {
            map_.Title = line.Rest(6).Trim();
        } else if (MatchesKeyword(lower, "#grid")) {
            section_ = Section::Grid;
        } else if (MatchesKeyword(lower, "#points")) {
            section_ = Section::Points;
        } else if (MatchesKeyword(lower, "#surface")) {
            section_ = Section::Surface;
        } else if (MatchesKeyword(lower, "#field")) {
            if (map_.Layers.Count() >= kMaxDesignLayers) return false;
            section_ = Section::Field;
            // Each field gets its own chance to start with a plane row.
            fieldPlane_ = false;
            map_.AddLayer().Title = line.Rest(7).Trim();
        } else if (MatchesKeyword(lower, "#feature")) {
            if (map_.Features.Count() >= kMaxDesignFeatures) return false;
            section_ = Section::Feature;
            map_.AddFeature().Title = line.Rest(9).Trim();
        } else if (MatchesKeyword(lower, "#code")) {
            section_ = Section::Reference;
        } else if (MatchesKeyword(lower, "#description")) {
            section_ = Section::Description;
        }
        return true;
    }

    // The settings are applied when a plane row is read, not afterwards, so the grid section has
    // to stand before the fields it is meant for. They hold for all later fields until another
    // grid line changes them.
    void Grid(const UString& lower) {
        if (MatchesKeyword(lower, "origin")) {
            const Fields xy(lower.Rest(7).Trim().NarrowText());
            origin_.SetXY(xy.Number(0), xy.Number(1));
        } else if (MatchesKeyword(lower, "bearing")) {
            const UString rest = lower.Rest(7);
            // The sign is turned here once, so users of bearing_ rotate by it directly: "bearing
            // 30" is kept as -30 degrees.
            bearing_ = UDegree(-Finite(StrToDouble(rest.NarrowText(), nullptr, 30)));
        }
    }

    // One counter serves the surface, reference, description, boundary and feature points, so the
    // limit holds for the file as a whole and not for each list.
    bool CountPoint() {
        if (points_ >= kMaxDesignPoints) return false;
        ++points_;
        return true;
    }

    // The first two fields are not kept; triangles refer to a point by its place in the list,
    // counted from 0. For example "1,A,10,20,101.5,101.2,Gate" gives x 10, y 20, surveyed height
    // 101.5, design height 101.2 and the label "Gate".
    bool AddSurfacePoint(ULocus_SurfacePoint& list, const Fields& fields) {
        if (!CountPoint()) return false;
        GPSPoint& point = list.AddPoint();
        point.x = fields.Number(2);
        point.y = fields.Number(3);
        point.z = fields.Number(4);
        point.Second.z = fields.Number(5);
        const std::string label = fields.RestAfter(6);
        if (!label.empty()) point.SetLabel(label.c_str());
        return true;
    }

    bool AddTriangle(const Fields& fields) {
        const uint32_t n = map_.Surface.Count();
        const uint32_t i = fields.Index(0);
        const uint32_t j = fields.Index(1);
        const uint32_t k = fields.Index(2);
        // A triangle naming a point that has not been read yet is skipped without refusing the
        // file, so the points have to come before the triangles. With 3 points read, only 0 to 2
        // are accepted. Skipped triangles don't count towards the limit.
        if (i >= n || j >= n || k >= n) return true;
        if (map_.Surface.Triangles.Count() >= kMaxDesignTriangles) return false;
        map_.Surface.Triangles.AddNew() = TriangleIndex(i, j, k);
        return true;
    }

    bool FieldLine(const Fields& fields) {
        ApplicationLayer& layer = map_.LastLayer();
        // Only the first row after the header can be the plane, and only with at least six fields;
        // a shorter one is already the first boundary point and falls through.
        if (!fieldPlane_) {
            fieldPlane_ = true;
            if (fields.Commas() >= 5) {
                const URadian turn(bearing_);
                const Coord2 point = Coord2(fields.Number(3), fields.Number(4)).Rotate(turn).Sum(origin_);
                // With bearing 0 and origin (1000, 2000), the row "50,0.01,0,10,20,0.5" gives the
                // point (1010, 2020, 50.5) and the slope (0.01, 0). The slope is a direction, so
                // it is turned but not moved by the origin.
                layer.Plane.Point = UVector::Coord3(point.x, point.y, fields.Number(0) + fields.Number(5));
                layer.Plane.Slope = Coord2(fields.Number(1), fields.Number(2)).Rotate(turn);
                return true;
            }
        }
        if (!CountPoint()) return false;
        const Coord2 at(fields.Number(0), fields.Number(1));
        GPSPoint& point = layer.Boundary.AddPoint();
        point.x = at.x;
        point.y = at.y;
        // Boundary rows give only x and y; the height comes from the layer's plane, which is why
        // the plane row has to be read first.
        point.z = layer.Plane.HeightAt(at);
        point.SetConnected(true);
        // Every point joined, the first one too: the boundary is a ring.
        layer.Boundary.SetClosed(true);
        return true;
    }

    bool FeaturePoint(const Fields& fields) {
        if (!CountPoint()) return false;
        ApplicationFeature& feature = map_.LastFeature();
        // Asked before the point is added, since afterwards the count is never 0. The first point
        // starts the line and each later one is joined to the point before it.
        const bool first = feature.Count() == 0;
        GPSPoint& point = feature.AddPoint();
        point.x = fields.Number(0);
        point.y = fields.Number(1);
        point.z = fields.Number(2);
        point.SetConnected(!first);
        return true;
    }

    ApplicationMap& map_;
    Section section_ = Section::None;
    bool fieldPlane_ = false;
    Coord2 origin_;
    UDegree bearing_;
    uint32_t points_ = 0;
};

// Parses the bytes into parsed, a map of its own; false when the file is refused.
bool ParseDesign(ApplicationMap& parsed, const std::string& bytes, const UString& path) {
    // The path stands in as title until a "#file" line replaces it.
    parsed.Title = path;
    DesignTextDevice text(bytes);
    return DesignParser(parsed).Parse(text);
}

// Puts the parsed design in place of the map's, handing the points over rather than copying them.
void AdoptDesign(ApplicationMap& map, ApplicationMap& parsed) {
    uint32_t stamp = TickMicroseconds();
    // The tick counts milliseconds: two loads within one must still tell every record to search again.
    if (stamp == map.Stamp) ++stamp;
    // Reset also clears the stamp and the title, so the old stamp is compared above and both are
    // set below. It zeroes the offsets and the base plane too, which the parser doesn't fill.
    map.Reset();
    TakeSurface(map.Surface, parsed.Surface);
    TakeSurface(map.Reference, parsed.Reference);
    TakeSurface(map.Description, parsed.Description);
    TakeElements(map.Layers, parsed.Layers);
    TakeElements(map.Features, parsed.Features);
    map.Title = parsed.Title;
    map.Stamp = stamp;
}

} // namespace

// TriangleSurface

const GPSPoint* UVector::TriangleSurface::Vertex(uint32_t i) const {
    if (points_ == nullptr || i >= points_->Count()) return nullptr;
    return points_->begin()[i];
}

double UVector::TriangleSurface::Area() const {
    double sum = 0.0;
    for (const TriangleIndex* triangle : *this) {
        if (triangle == nullptr) continue;
        const GPSPoint* a = Vertex(triangle->Index[0]);
        const GPSPoint* b = Vertex(triangle->Index[1]);
        const GPSPoint* c = Vertex(triangle->Index[2]);
        if (a == nullptr || b == nullptr || c == nullptr) continue;
        const Coord2 pa(a->x, a->y);
        const Coord2 pb(b->x, b->y);
        const double base = pa.Distance(pb);
        // Two corners in the same place give no line to measure from, and the triangle has no area
        // anyway.
        if (base == 0.0) continue;
        // Half the base times the height: corners (0,0), (4,0) and (0,3) give 0.5 * 4 * 3 = 6. The
        // absolute value keeps triangles of opposite winding from cancelling each other.
        sum += 0.5 * base * std::fabs(ULine2S(pa, pb).DistanceTo(Coord2(c->x, c->y), false));
    }
    return sum;
}

// ULocus_SurfacePoint

ULocus_SurfacePoint::ULocus_SurfacePoint(const ULocus_SurfacePoint& other)
    : ULocus_TraversePoint(other), Triangles(this) {
    // The triangle list was bound to this object's points above, and the assignment brings over
    // the triangles alone. Copying the binding as well would leave it pointing into the other
    // object's points.
    Triangles = other.Triangles;
}

ULocus_SurfacePoint& ULocus_SurfacePoint::operator=(const ULocus_SurfacePoint& other) {
    if (this != &other) {
        ULocus_TraversePoint::operator=(other);
        Triangles = other.Triangles;
    }
    return *this;
}

// The caller owns the copy. It is opened after the assignment, which brings the closed flag along.
ULocus_SurfacePoint* ULocus_SurfacePoint::Clone() const {
    auto* copy = new ULocus_SurfacePoint();
    *copy = *this;
    copy->SetClosed(false);
    return copy;
}

void ULocus_SurfacePoint::Clear() {
    ULocus_TraversePoint::Clear();
    // Triangles left behind would index whatever points are added next.
    Triangles.DeleteAll();
}

// ApplicationPlane

void ApplicationPlane::Reset() {
    Point = UVector::Coord3();
    Slope = Coord2();
    adjustFlag = 0;
    Bearing = UDegree();
}

bool ApplicationPlane::Serialize(UItem& node, uint8_t write) {
    SerializeCoord3(UDBase::OpenKey(node, "Point"), write, Point);
    SerializeCoord3(UDBase::OpenKey(node, "Point1"), write, Point1);
    UItem& slope = UDBase::OpenKey(node, "Slope");
    UDBase::SerializeDouble(slope, write, "X", &Slope.x, 0);
    UDBase::SerializeDouble(slope, write, "Y", &Slope.y, 0);
    // The angle and the flag byte pass through locals of the types the serializer takes, and are
    // put back only when reading.
    double bearing = Bearing.Value();
    UDBase::SerializeDouble(UDBase::OpenKey(node, "Bearing"), write, "Main", &bearing, 0);
    bool adjust = adjustFlag != 0;
    UDBase::SerializeBool(node, write, "adjustFlag", &adjust, false);
    if (!write) {
        Bearing.Set(bearing);
        adjustFlag = adjust ? 1 : 0;
    }
    return true;
}

// ApplicationLayer

void ApplicationLayer::Reset() {
    Title = UString();
    Surface.Clear();
    Surface.SetClosed(false);
    // The reference and description points go too: a new design must not be adjusted by the old one's.
    Reference.Clear();
    Reference.SetClosed(false);
    Description.Clear();
    Description.SetClosed(false);
    Boundary.Clear();
    Boundary.SetClosed(false);
    Rings.DeleteAll();
    // Rates and flags are matched by index, so they are emptied together.
    Rates.Clear();
    RateValid.Clear();
    Plane.Reset();
}

bool ApplicationLayer::Serialize(UItem& node, uint8_t write) {
    UDBase::SerializeString(node, write, "Title", &Title, UString());
    Plane.Serialize(UDBase::OpenKey(node, "Plane"), write);
    return true;
}

UString ApplicationLayer::FormatSurface(uint32_t mapType, const UString& prefix) const {
    UString text = prefix.ConcatChars("Surface: ").Concat(Title).ConcatChars("\n");
    auto line = [&](const UString& part) { text.Append(prefix).Append(part); };
    if (mapType == kMapDesign) {
        line(UString::Format("  Points= %lu\n", Surface.Count()));
        // Square metres to hectares: 25000 prints as 2.5.
        line(UString::Format("  Area= %.1lfHa\n", Surface.Triangles.Area() * 0.0001));
        return text;
    }
    line(UString::Format("  Area= %.1lfHa\n", Boundary.Area() * 0.0001));
    if (mapType == kMapPlane) {
        line(UString::Format("  RefPoint(X,Y,Z)= %.6lf, %.6lf, %.6lf\n", Plane.Point.x, Plane.Point.y,
                             Plane.Point.z));
        // Printed in percent with the sign turned: a slope of -0.015 shows as 1.500000.
        line(UString::Format("  Fall%%(X,Y)= %.6lf, %.6lf\n", Plane.Slope.x * -100, Plane.Slope.y * -100));
        return text;
    }
    for (uint32_t i = 0; i < Rates.Count(); ++i) {
        // A rate without a flag of its own counts as invalid.
        const bool valid = i < RateValid.Count() && RateValid.begin()[i];
        line(UString::Format("  Rate[%u]= %.6lf %s\n", i, Rates.begin()[i], valid ? "Valid" : "Invalid"));
    }
    return text;
}

bool ApplicationLayer::ExtendBounds(Coord2& min, Coord2& max, bool widen) const {
    // Each list grows what the one before found, so that a layer with only a boundary, or only points,
    // still counts and never throws away the box it was given.
    const bool boundary = Boundary.Bounds(min, max, widen);
    const bool surface = Surface.Bounds(min, max, widen || boundary);
    return boundary || surface;
}

// ApplicationMap

void ApplicationMap::Reset() {
    // The map has two titles, its own and the base layer's: this call clears the layer's, the
    // assignment below the map's.
    ApplicationLayer::Reset();
    Stamp = 0;
    Title = UString();
    OffsetPermanent = UVector::Coord3();
    Offset = UVector::Coord3();
    Layers.DeleteAll();
    Features.DeleteAll();
}

UString ApplicationMap::DesignFilePath() const {
    const UString folder = Path();
    if (folder.IsEmpty()) return UString();
    return folder.ConcatChars("\\Job.tavrenko");
}

bool ApplicationMap::Serialize(UItem& node, uint8_t write) {
    uint16_t type = static_cast<uint16_t>(Type);
    UDBase::SerializeUInt16(node, write, "Type", &type, 0);
    if (!write) {
        Type = type;
        // The design is loaded before the stored values are read, because adopting it resets the
        // map and would wipe the plane and offsets. The result is not looked at: without a usable
        // design file the stored titles, planes and offsets are still read.
        if (Type == kMapDesign) {
            ParseDesignText(*this, DesignFilePath());
        } else if (Type == kMapRates && !Path().IsEmpty()) {
            LoadDesignPointsShapefile(*this, Path().ConcatChars("\\Job"), nullptr);
        }
    }
    ApplicationLayer::Serialize(node, write);

    // Writing sizes the node by the list, reading sizes the list by the node. The stored count
    // therefore decides how many layers there are after a read, capped so that a damaged count
    // can't ask for an unlimited number.
    UItem& layers = UDBase::OpenKey(node, "Layer");
    if (write)
        layers.SetCount(Layers.Count());
    else
        Layers.SetCount(std::min(layers.Count(), kMaxDesignLayers));
    for (uint32_t i = 0; i < Layers.Count(); ++i)
        Layers.At(i).Serialize(layers.ChildAt(i), write);

    UDBase::SerializeDouble(UDBase::OpenKey(node, "Offset"), write, "Z", &Offset.z, 0);
    UDBase::SerializeDouble(UDBase::OpenKey(node, "OffsetPermanent"), write, "Z", &OffsetPermanent.z, 0);
    // The base layer's title shares the key; the map's is written last and both read it.
    UDBase::SerializeString(node, write, "Title", &Title, UString());
    return true;
}

ApplicationLayer& ApplicationMap::LastLayer() {
    if (Layers.Count() == 0) return AddLayer();
    return Layers.At(Layers.Count() - 1);
}

ApplicationFeature& ApplicationMap::LastFeature() {
    if (Features.Count() == 0) return AddFeature();
    return Features.At(Features.Count() - 1);
}

UString ApplicationMap::FormatReport() const {
    UString text = UString("Title: ").Concat(Title).ConcatChars("\n");
    // Only the base layer is reported by the map's type; the further ones are always shown as
    // planes, indented by two blanks.
    text.Append(FormatSurface(Type, UString()));
    for (const ApplicationLayer* layer : Layers)
        if (layer) text.Append(layer->FormatSurface(kMapPlane, UString("  ")));
    for (const ApplicationFeature* feature : Features) {
        if (!feature) continue;
        text.Append(UString("Feature: ").Concat(feature->Title));
        text.Append(UString::Format("\n  Points= %lu\n", feature->Count()));
    }
    return text;
}

bool ApplicationMap::ExtendBounds(Coord2& min, Coord2& max, bool widen) const {
    // Once any part has given a box, the later ones must grow it. With widen false, an empty base
    // layer and layers spanning 0 to 10 and 20 to 30, the result is 0 to 30; passing widen on
    // alone would start afresh at the second layer.
    bool any = ApplicationLayer::ExtendBounds(min, max, widen);
    for (const ApplicationLayer* layer : Layers)
        if (layer && layer->ExtendBounds(min, max, widen || any)) any = true;
    return any;
}

// Design files

bool ParseDesignText(ApplicationMap& map, const UString& path) {
    std::string bytes;
    if (path.IsEmpty() || !ReadDesignBytes(path, bytes)) return false;
    // A refused parse leaves its partial result here, where it is destroyed on return.
    ApplicationMap parsed;
    if (!ParseDesign(parsed, bytes, path)) return false;
    AdoptDesign(map, parsed);
    return true;
}

bool ImportJobDesign(ApplicationMap& map, const UString& source) {
    const UString target = map.DesignFilePath();
    if (target.IsEmpty()) return false;
    // The folder has to exist already; it is not created for the import.
    if (!UPath(map.Path()).Exists(true)) return false;

    // The file is read once and checked before anything is replaced, so that a refused or unreadable file
    // leaves the old copy and the loaded design alone.
    std::string bytes;
    if (!ReadDesignBytes(source, bytes)) return false;
    ApplicationMap parsed;
    // Parsed under the target's path, so a file without a title line gets the same title now as
    // when the job is read again.
    if (!ParseDesign(parsed, bytes, target)) return false;

    UFile copy;
    if (!copy.Open(target, UFile::ModeWrite | UFile::ModeAtomic | UFile::ModeBinary)) return false;
    // An empty file has nothing to write but is still committed as an empty copy. The cast can't
    // lose anything, as the size was limited when reading.
    if (!bytes.empty() &&
        copy.WriteBlock(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size()) {
        // Closed without Commit, so the old copy stays in place.
        copy.Close();
        return false;
    }
    if (!copy.Commit()) return false;

    // Comes last because it has no way to fail: once the copy is committed, the map is certain to
    // match it.
    AdoptDesign(map, parsed);
    return true;
}
