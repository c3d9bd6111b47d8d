#include "ABPointImport.h"

#include "GPSFarm.h"
#include "GPSLayout.h"
#include "GPSPoint.h"
#include "GPSRunline.h"
#include "GuideModel.h"
#include "ShapeExchange.h"
#include "UDateTime.h"
#include "UDirectory.h"
#include "UString.h"
#include "UTextTools.h"

#include <sqlite3.h>

#include <string>

namespace {

double ColumnValue(const char* text) {
    return text == nullptr ? 0.0 : StrToDouble(text, nullptr, 30);
}

// The file as an SQLite URI that opens it immutable: no journal, no lock and no shared-memory file is made
// beside it, not even for a database in write-ahead mode. Every byte but the plainest is escaped, so that
// no character of the name can add a parameter.
std::string ImmutableUri(const char* path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(path); *c != 0; ++c) {
        const bool plain = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') ||
                           *c == '/' || *c == '-' || *c == '_' || *c == '.' || *c == '~';
        if (plain) {
            uri += char(*c);
        } else {
            uri += '%';
            uri += kHex[*c >> 4];
            uri += kHex[*c & 15];
        }
    }
    return uri + "?immutable=1";
}

} // namespace

int ABPointRow(void* /*context*/, int count, char** values, char** /*names*/) {
    if (count < 2 || values == nullptr || values[0] == nullptr || values[1] == nullptr) return 0;
    GuideModel* data = GuideModel::Instance();
    GPSField* field = data != nullptr ? data->CurrentField() : nullptr;
    if (field == nullptr) return 0;
    GPSRunline& runline = field->Runlines.Last();
    const bool hadPoints = runline.Count() > 0;
    GPSPoint point;
    point.y = ColumnValue(values[0]);
    point.x = ColumnValue(values[1]);
    point.z = count > 2 ? ColumnValue(values[2]) : 0.0;
    point.SetConnected(hadPoints);
    runline.AddCopy(point);
    return 0;
}

bool ImportABPointDatabase(GPSField* field, bool oneRunline, const char* path, double width, uint16_t* zone) {
    if (field == nullptr || path == nullptr) return false;
    // The file sits on another display's stick: never write to it, never create it, nor anything beside it.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(ImmutableUri(path).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) !=
        SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }

    // Kept so that a failed read can put the layout back as it was.
    const double oldWidth = field->Width;
    const uint32_t oldParallelNo = field->ParallelNo;
    const bool oldAdaptive = field->AdaptiveFlag;

    GPSRunline& runline = field->Runlines.Add();
    const uint32_t number = field->Runlines.Count() - 1;
    runline.SetName(UPath(UString(path)).FileTitle().ConcatChar(' ').Concat(UDateTime::Now().ToText(' ')));
    runline.Width = width;
    runline.Type = oneRunline ? GPSRunline::kRacetrack : GPSRunline::kStraightAB;
    field->Width = width;
    field->ParallelNo = number;
    field->AdaptiveFlag = oneRunline;

    char* message = nullptr;
    char context[] = "unused_text";
    const int rc = sqlite3_exec(db, "SELECT n_I_B__B2, e_I_B__B2, d_I_B__B2 FROM ABPointTable", ABPointRow,
                                context, &message);
    sqlite3_free(message);
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) {
        // Rows read before a corrupt page must not leave a half line behind either.
        if (field->Runlines.Count() == number + 1) field->Runlines.DeleteAt(number);
        field->Width = oldWidth;
        field->ParallelNo = oldParallelNo;
        field->AdaptiveFlag = oldAdaptive;
        return false;
    }
    ProjectLastRunline(field, zone);
    field->Save();
    return true;
}
