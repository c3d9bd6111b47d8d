// Shapefile exchange of a field with desktop GIS programs and other displays: boundaries, marked points and
// runlines written as shapefile sets (".shp", ".shx", ".dbf", and ".prj" where the coordinates need one),
// boundaries and runlines read back into a field.
//
// Paths are narrow (8-bit) except the runline export's; the extension of the file name, when it has one, is
// replaced. Every function returns true on success. The zone argument of the imports is the farm's zone:
// holding 0 it receives the zone computed from the file, holding a zone that zone is used; null means the
// computed zone.
#pragma once

#include "UString.h"

#include <cstdint>

class GPSField;

// PolygonM in the field's grid coordinates (height as measure), "Field" and "Area" attributes, and a ".prj"
// describing their UTM zone: the farm's, else the receiver's. Refused, with a message and before any file
// is made, when neither is known.
bool ExportBoundaryShapefile(GPSField* field, const char* path);
// Multipoint records of the field's marks, the current job's trail and the marks of the field's pass
// pattern (boundaries respected), with a "Type" attribute; with
// geographic set they are written as longitude and latitude in the farm's zone. No ".prj".
bool ExportMarkShapefile(GPSField* field, const char* path, bool geographic);
// Polylines in longitude and latitude with eight attributes and a geographic ".prj", in the farm's zone or,
// when the farm has none, the receiver's. Refused, with a message, when neither is known: the grid
// coordinates cannot be placed then.
bool ExportRunlineShapefile(GPSField* field, const UString& path);

// Replaces the field's boundaries with the polygons of the file and saves the field. The whole file is read
// and checked first: a missing, malformed, empty or non-polygon file leaves the boundaries as they were.
bool ImportBoundaryShapefile(GPSField* field, const char* path, uint16_t* zone);
// Appends the polylines of the file as runlines (all into one adaptive runline with oneRunline, else one
// A-B runline per shape) and saves the field. Checked whole first, as the boundary import.
bool ImportRunlineShapefile(GPSField* field, bool oneRunline, const char* path, double width, uint16_t* zone);
// Projects the field's last runline into grid coordinates when all its points are geographic, storing the
// central meridian in the field; otherwise nothing changes.
void ProjectLastRunline(GPSField* field, uint16_t* zone);

class ApplicationMap;
class GPSJob;

// One attribute record of a design-points table: the shape it names (-1 for none) and its value.
struct ShapeDBType {
    int32_t Id = -1;
    double Value = 0.0;
};

// Copies the source set (".shp", ".shx", ".dbf") into the job's folder as "Job.*", loads it and saves the
// job. A source that is missing, cannot be read or does not load, and any failed copy, give false and leave
// the job's map and its files as they were.
bool ImportDesignPointsShapefile(GPSJob* job, const char* source, uint16_t* zone);
// Replaces the map's further layers with the shapes at base (without extension), each layer's first rate
// taken from the table: by an "ID" field matching the shape number + 1 when the table has integer ids, else
// by record order. The table and the main file are read and checked whole first; false leaves the map as it
// was. The map is not saved here.
bool LoadDesignPointsShapefile(ApplicationMap& map, const UString& base, uint16_t* zone);
