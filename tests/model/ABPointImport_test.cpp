/*
 * Reads AB points out of SQLite files into the field's run lines and checks the line, the field
 * and the zone that result. A test writes SQL to a script, has the sqlite3 command-line tool turn
 * it into a database in the temporary folder, passes that to ImportABPointDatabase and looks at
 * the last run line. The fixture's field and farm are the shared state: the import changes them in
 * place, so tests set values beforehand that a success would visibly replace. The row callback is
 * also called directly, and it reaches the field through the GuideModel instance. The tool must be
 * on the path for the databases to be made.
 */
#include "ABPointImport.h"

#include "GPSConvert.h"
#include "GPSFarm.h"
#include "GuideModel.h"
#include "TestFarm.h"
#include "UString.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are on disk, so two readings can be compared for equality. A
// file that can't be opened gives an empty string.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool AnyRunlineFile(const fs::path& root) {
    std::error_code ec;
    // With the error code, a root that does not exist gives the end iterator, so the answer is
    // false instead of an exception.
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it)
        if (it->path().filename() == "Runline.path") return true;
    return false;
}

class ABPointImport : public FarmTreeTest {
protected:
    // A database made by the command-line tool from the given SQL.
    fs::path MakeDatabase(const std::string& name, const std::string& sql) {
        const fs::path db = dir_ / name;
        const fs::path script = dir_ / (name + ".sql");
        // The stream is a temporary and closes at the end of this statement, so the script is
        // complete on disk before the tool reads it.
        std::ofstream(script) << sql;
        // The quotes keep spaces in the paths together for the shell; a name holding a single
        // quote would end them early.
        const std::string command = "sqlite3 '" + db.string() + "' < '" + script.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        fs::remove(script);
        return db;
    }
    // The rows are whole INSERT statements. The first column ends up as a point's y, the second as
    // its x and the third as its height.
    fs::path MakeTable(const std::string& name, const std::string& rows) {
        return MakeDatabase(
            name, "CREATE TABLE ABPointTable (n_I_B__B2 TEXT, e_I_B__B2 TEXT, d_I_B__B2 TEXT);\n" + rows);
    }
};

// The expected position comes from the converter itself, so the tests check the zone and the axis
// order the import uses, not the projection's arithmetic. Longitude goes in as x and latitude as
// y, the reverse of the table's column order.
UVector::Coord2 Grid(double lon, double lat, uint16_t zone) {
    UVector::Coord2 grid;
    GPS::Converter().LatLonToUTM(grid, UVector::Coord2(lon, lat), zone, true);
    return grid;
}

TEST_F(ABPointImport, TwoGeographicRowsBecomeOneProjectedLine) {
    const fs::path db = MakeTable("lines.db", "INSERT INTO ABPointTable VALUES ('-33.9','151.2','12.5');\n"
                                              "INSERT INTO ABPointTable VALUES ('-33.91','151.21','13');\n");
    // A line already there and selected as number 0 makes the later change to 1 show that the
    // import selects the line it adds.
    Field().Runlines.Add();
    Field().ParallelNo = 0;
    ASSERT_TRUE(ImportABPointDatabase(&Field(), false, db.string().c_str(), 12.0, &Farm().Zone));
    ASSERT_EQ(Field().Runlines.Count(), 2u);
    GPSRunline& line = Field().Runlines.Last();
    ASSERT_EQ(line.Count(), 2u);
    // Zones are 6 degrees wide from 180 west: (151.2 + 180) / 6 = 55.2, so the point lies in the
    // 56th, whose middle is 56 * 6 - 183 = 153.
    EXPECT_EQ(Farm().Zone, 56);
    EXPECT_EQ(Field().CentralMeridian, 153);
    const UVector::Coord2 a = Grid(151.2, -33.9, 56);
    const UVector::Coord2 b = Grid(151.21, -33.91, 56);
    EXPECT_NEAR(line.At(0).x, a.x, 1e-6);
    EXPECT_NEAR(line.At(0).y, a.y, 1e-6);
    EXPECT_NEAR(line.At(1).x, b.x, 1e-6);
    EXPECT_NEAR(line.At(1).y, b.y, 1e-6);
    // Degrees could not reach this value, so it shows that a projection took place even if both
    // sides of the comparisons above were left unconverted.
    EXPECT_GT(line.At(0).x, 100000.0);
    EXPECT_DOUBLE_EQ(line.At(0).z, 12.5);
    EXPECT_DOUBLE_EQ(line.At(1).z, 13.0);
    EXPECT_FALSE(line.At(0).IsConnected());
    EXPECT_TRUE(line.At(1).IsConnected());
    EXPECT_EQ(line.Type, GPSRunline::kStraightAB);
    EXPECT_DOUBLE_EQ(line.Width, 12.0);
    EXPECT_DOUBLE_EQ(Field().Width, 12.0);
    EXPECT_EQ(Field().ParallelNo, 1u);
    EXPECT_FALSE(Field().AdaptiveFlag);
    // Finding the text at position 0 makes this a test of the prefix: the database's name without
    // its extension, then a space.
    EXPECT_EQ(std::string(line.Name().NarrowText()).rfind("lines ", 0), 0u) << line.Name().NarrowText();
    EXPECT_TRUE(AnyRunlineFile(dir_ / "data"));
}

TEST_F(ABPointImport, GivenZoneIsUsedAndOneRunlineIsAdaptive) {
    const fs::path db = MakeTable("a.db", "INSERT INTO ABPointTable VALUES ('-33.9','151.2',NULL);\n");
    // Longitude 151.2 belongs to zone 56, so a result in 55 can only come from the zone handed in.
    uint16_t zone = 55;
    ASSERT_TRUE(ImportABPointDatabase(&Field(), true, db.string().c_str(), 6.0, &zone));
    EXPECT_EQ(zone, 55);
    GPSRunline& line = Field().Runlines.Last();
    ASSERT_EQ(line.Count(), 1u);
    EXPECT_NEAR(line.At(0).x, Grid(151.2, -33.9, 55).x, 1e-6);
    EXPECT_DOUBLE_EQ(line.At(0).z, 0.0);
    EXPECT_EQ(line.Type, GPSRunline::kRacetrack);
    EXPECT_TRUE(Field().AdaptiveFlag);
}

TEST_F(ABPointImport, GridRowsAndMixedRowsStayUnconverted) {
    const fs::path grid =
        MakeTable("grid.db", "INSERT INTO ABPointTable VALUES ('6243000.5','334000.25','1');\n"
                             "INSERT INTO ABPointTable VALUES ('6243100','334100','2');\n");
    ASSERT_TRUE(ImportABPointDatabase(&Field(), false, grid.string().c_str(), 8.0, &Farm().Zone));
    GPSRunline& line = Field().Runlines.Last();
    ASSERT_EQ(line.Count(), 2u);
    EXPECT_DOUBLE_EQ(line.At(0).x, 334000.25);
    EXPECT_DOUBLE_EQ(line.At(0).y, 6243000.5);
    // Without a conversion no zone is worked out, and the farm's stays unset.
    EXPECT_EQ(Farm().Zone, 0);
    EXPECT_EQ(Field().CentralMeridian, 3);

    // One longitude of 200 is beyond 180, and that keeps the first row in degrees too: the choice
    // is made for the whole table, not row by row.
    const fs::path mixed = MakeTable("mixed.db", "INSERT INTO ABPointTable VALUES ('-33.9','151.2','0');\n"
                                                 "INSERT INTO ABPointTable VALUES ('-33.9','200','0');\n");
    ASSERT_TRUE(ImportABPointDatabase(&Field(), false, mixed.string().c_str(), 8.0, &Farm().Zone));
    GPSRunline& second = Field().Runlines.Last();
    ASSERT_EQ(second.Count(), 2u);
    EXPECT_DOUBLE_EQ(second.At(0).x, 151.2);
    EXPECT_DOUBLE_EQ(second.At(1).x, 200.0);
}

TEST_F(ABPointImport, RowsWithoutNorthOrEastAreSkipped) {
    // Only NULL in the north or east column drops a row. The last row has texts in both, though
    // neither is a number, so two of the four remain.
    const fs::path db = MakeTable("nulls.db", "INSERT INTO ABPointTable VALUES ('100','200','3');\n"
                                              "INSERT INTO ABPointTable VALUES ('101',NULL,'4');\n"
                                              "INSERT INTO ABPointTable VALUES (NULL,'201','5');\n"
                                              "INSERT INTO ABPointTable VALUES ('','junk','6');\n");
    ASSERT_TRUE(ImportABPointDatabase(&Field(), false, db.string().c_str(), 8.0, nullptr));
    GPSRunline& line = Field().Runlines.Last();
    ASSERT_EQ(line.Count(), 2u);
    EXPECT_DOUBLE_EQ(line.At(0).y, 100.0);
    EXPECT_DOUBLE_EQ(line.At(0).x, 200.0);
    // Empty and unparsable texts give 0.
    EXPECT_DOUBLE_EQ(line.At(1).x, 0.0);
    EXPECT_DOUBLE_EQ(line.At(1).y, 0.0);
    EXPECT_DOUBLE_EQ(line.At(1).z, 6.0);
}

TEST_F(ABPointImport, RowCallbackTakesTwoColumnRowsWithZeroHeight) {
    GPSRunline& line = Field().Runlines.Add();
    char n[] = "5", e[] = "7";
    char* two[] = {n, e};
    // A callback of this shape tells SQLite to go on by returning 0, so a row that is passed over,
    // such as the one-column row next, must not return anything else or the query would be
    // aborted.
    EXPECT_EQ(ABPointRow(nullptr, 2, two, nullptr), 0);
    EXPECT_EQ(ABPointRow(nullptr, 1, two, nullptr), 0);
    ASSERT_EQ(line.Count(), 1u);
    EXPECT_DOUBLE_EQ(line.At(0).x, 7.0);
    EXPECT_DOUBLE_EQ(line.At(0).y, 5.0);
    EXPECT_DOUBLE_EQ(line.At(0).z, 0.0);
    EXPECT_FALSE(line.At(0).IsConnected());
    // Without guidance data there is nowhere to put the row.
    GuideModel::SetInstance(nullptr);
    EXPECT_EQ(ABPointRow(nullptr, 2, two, nullptr), 0);
    GuideModel::SetInstance(&data_);
    EXPECT_EQ(line.Count(), 1u);
}

TEST_F(ABPointImport, FailuresLeaveTheRunlinesAndCurrentLineAlone) {
    // Each value differs from what a successful call below would leave: a third line, another line
    // selected, the adaptive flag off and a width of 8. A partly applied import therefore shows.
    Field().Runlines.Add();
    Field().Runlines.Add().Type = GPSRunline::kRacetrack;
    Field().ParallelNo = 0;
    Field().AdaptiveFlag = true;
    Field().Width = 9.0;
    const auto expectUnchanged = [&] {
        EXPECT_EQ(Field().Runlines.Count(), 2u);
        EXPECT_EQ(Field().ParallelNo, 0u);
        EXPECT_TRUE(Field().AdaptiveFlag);
        EXPECT_DOUBLE_EQ(Field().Width, 9.0);
        EXPECT_FALSE(AnyRunlineFile(dir_ / "data"));
    };

    // SQLite's default way of opening creates a file that is missing, hence the check that none
    // appears.
    const fs::path missing = dir_ / "missing.db";
    EXPECT_FALSE(ImportABPointDatabase(&Field(), false, missing.string().c_str(), 8.0, &Farm().Zone));
    EXPECT_FALSE(fs::exists(missing)); // never created
    expectUnchanged();

    const fs::path other = MakeDatabase("other.db", "CREATE TABLE Other (x TEXT);\n");
    EXPECT_FALSE(ImportABPointDatabase(&Field(), false, other.string().c_str(), 8.0, &Farm().Zone));
    expectUnchanged();

    const fs::path noColumn = MakeDatabase("nocol.db", "CREATE TABLE ABPointTable (n_I_B__B2 TEXT);\n"
                                                       "INSERT INTO ABPointTable VALUES ('1');\n");
    EXPECT_FALSE(ImportABPointDatabase(&Field(), false, noColumn.string().c_str(), 8.0, &Farm().Zone));
    expectUnchanged();

    // SQLite does not read the header until it first needs the content, so opening such a file can
    // succeed and the failure come only with the query.
    const fs::path text = dir_ / "text.db";
    std::ofstream(text) << "this is not a database, only some text that is long enough to look at\n";
    EXPECT_FALSE(ImportABPointDatabase(&Field(), false, text.string().c_str(), 8.0, &Farm().Zone));
    expectUnchanged();
    EXPECT_EQ(Farm().Zone, 0);
}

TEST_F(ABPointImport, TruncatedAndCorruptFilesDoNotCrash) {
    const fs::path db = MakeDatabase(
        "big.db", "CREATE TABLE Pad (t TEXT);\n"
                  "CREATE TABLE ABPointTable (n_I_B__B2 TEXT, e_I_B__B2 TEXT, d_I_B__B2 TEXT);\n"
                  "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000)\n"
                  "INSERT INTO ABPointTable SELECT printf('%d.5', i), printf('%d.25', i), "
                  "printf('%d', i) FROM c;\n");
    const std::string whole = ReadBytes(db);
    ASSERT_GT(whole.size(), 16384u);
    // The cuts fall inside the 100-byte file header, right after it, at and past 4096 bytes,
    // halfway and shortly before the end.
    const size_t cuts[] = {50, 100, 4096, 5000, whole.size() / 2, whole.size() - 1000};
    int n = 0;
    for (size_t cut : cuts) {
        const fs::path part = dir_ / ("cut" + std::to_string(n++) + ".db");
        std::ofstream(part, std::ios::binary) << whole.substr(0, cut);
        // Counted anew for each cut, since an earlier one may have added a line. Whether a damaged
        // file can be read is left open; the result and the number of lines must agree.
        const uint32_t before = Field().Runlines.Count();
        const bool ok = ImportABPointDatabase(&Field(), false, part.string().c_str(), 8.0, nullptr);
        EXPECT_EQ(Field().Runlines.Count(), before + (ok ? 1u : 0u)) << cut;
    }
    // Garbage over the pages after the schema.
    std::string broken = whole;
    // The first 4096 bytes stay whole, so the damage is met beyond the header. A step of 7 spreads
    // it through the rest of the file.
    for (size_t i = 4096 + 8; i < broken.size(); i += 7)
        broken[i] = char(0xA5 ^ i);
    const fs::path bad = dir_ / "broken.db";
    std::ofstream(bad, std::ios::binary) << broken;
    const uint32_t before = Field().Runlines.Count();
    const bool ok = ImportABPointDatabase(&Field(), false, bad.string().c_str(), 8.0, nullptr);
    EXPECT_EQ(Field().Runlines.Count(), before + (ok ? 1u : 0u));
}

TEST_F(ABPointImport, TheDatabaseIsOnlyRead) {
    const fs::path db = MakeTable("ro.db", "INSERT INTO ABPointTable VALUES ('1','2','3');\n");
    const std::string bytes = ReadBytes(db);
    const auto time = fs::last_write_time(db);
    // Taking away write permission leaves the modification time alone, so the time read before it
    // still serves for the comparison.
    chmod(db.c_str(), 0444);
    ASSERT_TRUE(ImportABPointDatabase(&Field(), false, db.string().c_str(), 8.0, nullptr));
    EXPECT_EQ(ReadBytes(db), bytes);
    EXPECT_EQ(fs::last_write_time(db), time);
    // No journal or lock files were left next to it.
    EXPECT_FALSE(fs::exists(dir_ / "ro.db-journal"));
    EXPECT_FALSE(fs::exists(dir_ / "ro.db-wal"));
    EXPECT_FALSE(fs::exists(dir_ / "ro.db-shm"));
}

// A database in write-ahead mode makes a reader write a shared-memory file and a log beside it, unless it
// is opened immutable. The folder's name holds the characters that mean something in a file URI.
TEST_F(ABPointImport, AWriteAheadDatabaseGetsNothingWrittenBesideIt) {
    // In a file URI a percent sign starts an escape, # a fragment and ? the parameters; unescaped,
    // they would cut the path short or change it.
    const fs::path folder = dir_ / "stick 50% #1?x=y";
    fs::create_directories(folder);
    const fs::path db = MakeDatabase("wal.db", "PRAGMA journal_mode=WAL;\n"
                                               "CREATE TABLE ABPointTable (n_I_B__B2, e_I_B__B2, d_I_B__B2);\n"
                                               "INSERT INTO ABPointTable VALUES (6000000, 500000, 1);\n"
                                               "INSERT INTO ABPointTable VALUES (6000100, 500000, 1);\n");
    // Write-ahead mode is recorded in the database file itself and so survives the move. The tool
    // has ended by now, and closing the last connection normally folds the log back into the file
    // and removes it.
    fs::rename(db, folder / "wal.db");
    const std::string bytes = ReadBytes(folder / "wal.db");
    ASSERT_TRUE(ImportABPointDatabase(&Field(), false, (folder / "wal.db").string().c_str(), 8.0, nullptr));
    EXPECT_EQ(Field().Runlines.Last().Count(), 2u);
    EXPECT_EQ(ReadBytes(folder / "wal.db"), bytes);
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(folder))
        beside.push_back(entry.path().filename().string());
    // Comparing the whole listing catches a file of any name, not just the usual log and
    // shared-memory ones.
    EXPECT_EQ(beside, std::vector<std::string>{"wal.db"});
    // A name that does not exist is not made.
    EXPECT_FALSE(ImportABPointDatabase(&Field(), false, (folder / "none.db").string().c_str(), 8.0, nullptr));
    EXPECT_FALSE(fs::exists(folder / "none.db"));
}

} // namespace
