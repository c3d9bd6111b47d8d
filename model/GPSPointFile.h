// Point files (".path"): the one text format of every stored point list. One point a line:
//
//   x,y,z,flags,width,second y,second z,time,"label" or value,64 hex digits of sections[,value,state]...
//
// written with the library's own formatter ("%.3lf" positions, "%.6lf" time, "%.1lf" value), so that files
// move between terminals byte for byte. A list file starts with "Type = Traverse"; files that the trail and
// the marks append to have no header. Bit 0 of the first point's flags marks a closed ring.
//
// The reader is tolerant: unreadable numbers read as 0 and a line is only dropped when it is longer than
// kMaxPointLine characters, all zero, or more than 50 km from the previous point kept (a jump). A label
// holding a double quote is written with the quote doubled, which the reader takes back.
#pragma once

#include "GPSPoint.h"
#include "UDevice.h"
#include "ULocus.h"

#include <cstdint>
#include <string>

// Lines longer than this (without blanks at either end) are skipped by the reader.
constexpr std::size_t kMaxPointLine = 512;
// At most this many value and state pairs are read from a line.
constexpr uint32_t kMaxPointValues = 25;

// The text of one point line, without the line end. The label is cut where the line would grow past
// kMaxPointLine (a longer line would not be read back), and a line break in it is written as a blank.
void FormatPointLine(const GPSPoint& point, std::string& line);
// Fills the stored fields of point from one line (no line end, leading blanks removed): position, flags,
// second vector, time, value or label, sections, values and states. The other fields are left alone.
void ParsePointLine(const char* line, GPSPoint& point);

// Writes one point line and a line end. False when the device did not take all of it.
bool WritePointLine(UDevice& file, const GPSPoint& point);
// Writes the header and every point of the list. A closed list gets bit 0 set on its first point, in the
// list as well as in the file. False when any write failed.
bool WritePointFile(ULocus_TraversePoint& list, UDevice& file);
// Clears the list and reads the rest of the device into it. The device is read by ReadBlock: a UFile
// open for reading as text. Unless NoPointListLimit is set, the list is kept below a million points by
// dropping the oldest quarter, and with limitByMemory also whenever free memory falls below 6 MB (tested
// every 1000 points). False only when the device reported a read failure; the list then holds what was
// read before it.
bool ReadPointFile(ULocus_TraversePoint& list, UDevice& file, bool limitByMemory);
// Removes every all-zero point and every point closer than 0.25 m or farther than 50 km from the previous
// point kept; then a last point within 0.25 m of the first (the closing repeat of a ring).
bool CleanPathPoints(ULocus_TraversePoint& list);
