/*
 * Exercises jobs and the job list of a field: where their files lie, how a record is written and
 * read back, and how recording a point picks or creates the current job. Most tests use a field in
 * a temporary folder: they prepare files there, call the list or the job, and compare the result
 * in memory and on disk. The record tests need no folder. GPSTrail's append file and the system
 * product list are shared by the whole process, so they are closed or put back after use.
 */
#include "GPSJob.h"

#include "BinType.h"
#include "ProductType.h"
#include "UDBFileText.h"
#include "UFile.h"
#include "UShellServices.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Text(const UString& s) {
    return s.NarrowText();
}

// Binary mode keeps line ends as they are on disk, so comparisons are byte for byte. A file that
// cannot be opened yields an empty string.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string Golden(const char* name) {
    return TestDataDir() + "/job/" + name;
}

// All sections are on and Second.x is 6, so two such points 10 apart in x cover 10 * 6 = 60 when
// recorded.
GPSPoint At(double x, double y) {
    GPSPoint p(UVector::Coord3(x, y, 0.0));
    p.Second.x = 6.0;
    p.Sections.SetAll(true);
    return p;
}

// A field whose folder is a temporary one, with its job list.
class JobTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
        char pattern[] = "/tmp/job_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        field_.SetName(UString((folder_ + "/Field").c_str()));
    }
    void TearDown() override {
        // The append file can still be open on a job in this folder, so it is closed before the
        // folder is removed.
        GPSTrail::CloseAppendFile();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string JobFolder() const { return folder_ + "/Field/Job"; }

    std::string folder_;
    GPSTreeType field_;
    GPSJobList jobs_{&field_};
};

// A job with every field of the record set.
void FillJob(GPSJobX& job) {
    job.Operator = UString("Kim Lee");
    job.Vehicle = UString("Tractor 7");
    job.Implement = UString("Boom 24");
    job.Start = UDateTime(2020, 3, 1, 8, 30, 15, 250);
    job.Elapsed = 2.5;
    job.Engaged = 2.25;
    job.Applied = 1.75;
    job.Condition.WindSpeed = 12.5;
    job.Condition.WindDir = UString("NW");
    job.Condition.Temperature = 18.5;
    job.Condition.Humidity = 60;
    job.Condition.Soil = UString("Dry");
    job.Comment = UString("North end");
    BinType& bin = job.Bins().At(0);
    bin.Setup().Title = UString("Main tank");
    bin.Setup().Size = 3000;
    bin.State().Applied = 1234.5;
}

TEST(JobPaths, ListAndJobFolders) {
    GPSTreeType field;
    field.SetName(UString("D:\\Farm\\North\\Big"));
    GPSJobList jobs(&field);
    EXPECT_EQ(Text(jobs.Path()), "D:\\Farm\\North\\Big\\Job");
    EXPECT_EQ(Text(jobs.ListFilePath()), "D:\\Farm\\North\\Big\\Job\\Job.ini");
    GPSJob& job = jobs.AddNew();
    EXPECT_EQ(Text(job.Name()), "Job");
    job.SetName(UString("Job03"));
    EXPECT_EQ(Text(job.TrailPath()), "D:\\Farm\\North\\Big\\Job\\Job03\\Job.path");
    EXPECT_EQ(Text(job.Map.Path()), Text(job.Path()));

    GPSJobList alone;
    alone.SetName(UString("Loose"));
    EXPECT_EQ(Text(alone.Path()), "Loose");
}

// Save is checked against the golden file, then a second job of the same name reads the file into
// fresh fields. Saving that one again must give identical bytes, which catches values that change
// between reading and writing.
TEST_F(JobTest, JobIniMatchesGoldenAndReadsBack) {
    GPSJob& job = jobs_.AddNew();
    job.SetName(UString("Job01"));
    FillJob(job);
    job.Save();
    const std::string written = ReadBytes(JobFolder() + "/Job01/Job.ini");
    EXPECT_EQ(written, ReadBytes(Golden("Job.ini")));

    GPSJob back(&jobs_);
    back.SetName(UString("Job01"));
    ASSERT_TRUE(back.Load(true));
    EXPECT_EQ(Text(back.Operator), "Kim Lee");
    EXPECT_EQ(Text(back.Vehicle), "Tractor 7");
    EXPECT_EQ(Text(back.Implement), "Boom 24");
    EXPECT_EQ(Text(back.Start.ToText(' ')), "2020/03/01 08:30:15");
    EXPECT_DOUBLE_EQ(back.Elapsed, 2.5);
    EXPECT_DOUBLE_EQ(back.Engaged, 2.25);
    EXPECT_DOUBLE_EQ(back.Applied, 1.75);
    EXPECT_DOUBLE_EQ(back.Condition.WindSpeed, 12.5);
    EXPECT_EQ(Text(back.Condition.WindDir), "NW");
    EXPECT_DOUBLE_EQ(back.Condition.Temperature, 18.5);
    EXPECT_DOUBLE_EQ(back.Condition.Humidity, 60);
    EXPECT_EQ(Text(back.Condition.Soil), "Dry");
    EXPECT_EQ(Text(back.Comment), "North end");
    ASSERT_EQ(back.Bins().Count(), 1u);
    EXPECT_EQ(Text(back.Bins().At(0).Setup().Title), "Main tank");
    EXPECT_DOUBLE_EQ(back.Bins().At(0).Setup().Size, 3000);
    EXPECT_DOUBLE_EQ(back.TotalApplied(), 1234.5);

    // Saved again unchanged, the file is the same byte for byte.
    back.Save();
    EXPECT_EQ(ReadBytes(JobFolder() + "/Job01/Job.ini"), written);
}

// The file has no start time and no engaged time. Load leaves Start as it was set beforehand,
// while Engaged is 0.
TEST_F(JobTest, MissingStartKeepsBuildTime) {
    fs::create_directories(JobFolder() + "/Job01");
    WriteBytes(JobFolder() + "/Job01/Job.ini",
               "\"Operator\" = \"Sam\"\r\n\"Time\" {\r\n  \"Elapsed\" = 3\r\n}\r\n");
    GPSJob job(&jobs_);
    job.SetName(UString("Job01"));
    job.Start = UDateTime(2024, 5, 6, 7, 8, 9, 0); // stands for the build time
    ASSERT_TRUE(job.Load(true));
    EXPECT_EQ(Text(job.Operator), "Sam");
    EXPECT_DOUBLE_EQ(job.Elapsed, 3.0);
    EXPECT_EQ(Text(job.Start.ToText(' ')), "2024/05/06 07:08:09");
    EXPECT_DOUBLE_EQ(job.Engaged, 0.0);
    EXPECT_TRUE(job.Bins().Count() == 0);
}

TEST(JobRecord, BinCountsWrittenAndRead) {
    GPSJobX job;
    for (uint32_t i = 0; i < 3; ++i)
        job.Bins().At(i).State().Applied = i + 1.0;
    UDBase tree{UString()};
    // The second argument selects the direction: 1 writes the job into the tree, 0 further down
    // reads it back.
    job.Serialize(tree, 1);
    EXPECT_EQ(UDBase::OpenKey(tree, UString("Bin")).Count(), 3u);
    EXPECT_EQ(UDBase::OpenKey(tree, UString("Applied")).Count(), 3u);
    EXPECT_DOUBLE_EQ(job.TotalApplied(), 6.0);

    // The tree now claims ten bins, but reading stops at eight. Bin 2 still gets its 3.0, and bins
    // beyond the three written amounts get 0.
    UDBase::OpenKey(tree, UString("Bin")).SetCount(10);
    GPSJobX back;
    back.Serialize(tree, 0);
    EXPECT_EQ(back.Bins().Count(), 8u);
    EXPECT_DOUBLE_EQ(back.Bins().At(2).State().Applied, 3.0);
    EXPECT_DOUBLE_EQ(back.Bins().At(5).State().Applied, 0.0); // no "Applied" child for it

    EXPECT_DOUBLE_EQ(GPSJobX().TotalApplied(), 0.0);
}

// The longest withholding time counts, not the sum: start plus 12 hours plus 14 days is 2020/03/15
// 12:00, where 7 + 14 days would give 2020/03/22.
TEST(JobRecord, EHDDateAddsElapsedAndLongestWithholding) {
    ProductList products;
    ProductType& a = products.AddNew();
    a.WithholdingDays = 7;
    ProductType& b = products.AddNew();
    b.WithholdingDays = 14;
    ProductList* before = SetSystemProductList(&products);

    GPSJob job;
    job.Start = UDateTime(2020, 3, 1, 0, 0, 0, 0);
    job.Elapsed = 12;
    EXPECT_EQ(Text(job.EHDDate().ToText(' ')), "2020/03/01 12:00:00"); // no bins
    job.Bins().At(0).Setup().ProductUID = a.UID;
    job.Bins().At(1).Setup().ProductUID = b.UID;
    EXPECT_EQ(Text(job.EHDDate().ToText(' ')), "2020/03/15 12:00:00");

    // products is local, so the global list must stop pointing at it before the test returns.
    SetSystemProductList(before);
}

// Each folder under Job becomes a job, even Alpha without a Job.ini, while stray.txt and the
// list's own file do not. The stored name JOB02 finds Job02, so the match ignores case.
TEST_F(JobTest, ListFromFoldersSelectsCurrentByName) {
    fs::create_directories(JobFolder() + "/Alpha");
    fs::create_directories(JobFolder() + "/Job02");
    WriteBytes(JobFolder() + "/Job02/Job.ini", "\"Operator\" = \"Ann\"\r\n");
    WriteBytes(JobFolder() + "/Job02/Job.path", "10.000,10.000,0.000,0,6.000,0.000,0.000,0.000000,\"\"\r\n");
    WriteBytes(JobFolder() + "/stray.txt", "not a job");
    WriteBytes(JobFolder() + "/Job.ini", "\"Current\" = \"JOB02\"\r\n");

    EXPECT_TRUE(jobs_.Load());
    ASSERT_EQ(jobs_.Count(), 2u);
    EXPECT_EQ(Text(jobs_.Current().Name()), "Job02");
    EXPECT_EQ(Text(jobs_.Current().Operator), "Ann");
    EXPECT_FALSE(jobs_.Current().IsLoaded()); // the record only
    EXPECT_EQ(jobs_.Current().Count(), 0u);

    // Read once only.
    fs::create_directories(JobFolder() + "/Beta");
    EXPECT_TRUE(jobs_.Load());
    EXPECT_EQ(jobs_.Count(), 2u);
}

// The missing Job.ini makes Load return false, yet the folder is still listed and index 0 is
// current. A false result therefore does not mean an empty list.
TEST_F(JobTest, ListWithoutItsFile) {
    fs::create_directories(JobFolder() + "/Job01");
    EXPECT_FALSE(jobs_.Load());
    EXPECT_EQ(jobs_.Count(), 1u);
    EXPECT_EQ(jobs_.CurrentIndex(), 0u);
}

TEST_F(JobTest, SaveWritesCurrentName) {
    jobs_.AddNew().SetName(UString("Job01"));
    jobs_.AddNew().SetName(UString("Job02"));
    jobs_.SetCurrentIndex(1);
    EXPECT_TRUE(jobs_.Save());
    UDBFileText file(UString((JobFolder() + "/Job.ini").c_str()));
    ASSERT_TRUE(file.Load());
    UString current;
    UDBase::ReadString(file, "Current", &current, UString());
    EXPECT_EQ(Text(current), "Job02");
}

TEST_F(JobTest, FirstRecordedPointCreatesJob01) {
    EXPECT_FALSE(jobs_.Load()); // no "Job" folder yet
    EXPECT_TRUE(fs::is_directory(JobFolder()));
    EXPECT_DOUBLE_EQ(jobs_.CurrentCoveredArea(), 0.0);

    GPSPoint p = At(100, 100);
    // RecordPoint rewrites Flags in the caller's point: 0xFE has every bit but the lowest set and
    // comes back as 1.
    p.Flags = 0xFE;
    EXPECT_TRUE(jobs_.RecordPoint(p, true, false));
    EXPECT_EQ(p.Flags, 1);
    ASSERT_EQ(jobs_.Count(), 1u);
    EXPECT_EQ(Text(jobs_.Current().Name()), "Job01");
    EXPECT_TRUE(fs::exists(JobFolder() + "/Job01/Job.path"));

    GPSPoint q = At(110, 100);
    EXPECT_TRUE(jobs_.RecordPoint(q, true, false));
    EXPECT_DOUBLE_EQ(jobs_.CurrentCoveredArea(), 60.0);

    // Unloading drops the points from memory but not the recorded trail, so the area asked for
    // afterwards is the same 60.
    EXPECT_TRUE(jobs_.UnloadTrails());
    EXPECT_FALSE(jobs_.Current().IsLoaded());
    EXPECT_EQ(jobs_.Current().Count(), 0u);
    GPSTrail::CloseAppendFile();
    EXPECT_DOUBLE_EQ(jobs_.CurrentCoveredArea(), 60.0); // read back from the file
}

// Before the list was read, the first job must not take a folder that is there on disk.
TEST_F(JobTest, FirstPointDoesNotTakeExistingFolder) {
    fs::create_directories(JobFolder() + "/Job01");
    WriteBytes(JobFolder() + "/Job02", "a file in the way");
    GPSJobList jobs(&field_);
    GPSPoint p = At(100, 100);
    EXPECT_TRUE(jobs.RecordPoint(p, false, false));
    EXPECT_EQ(Text(jobs.Current().Name()), "Job01"); // the job that was there
    EXPECT_EQ(jobs.Count(), 1u);

    // Job01 is a job and the name Job02 is taken by a plain file, so the next free name is Job03.
    // The new job becomes current and its Job.ini is written at once.
    GPSJob* created = jobs.CreateJob();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(Text(created->Name()), "Job03");
    EXPECT_EQ(jobs.CurrentIndex(), 1u);
    EXPECT_TRUE(fs::exists(JobFolder() + "/Job03/Job.ini"));
}

TEST_F(JobTest, CreateJobFailsWhenNamesRunOut) {
    // Job99 is the last name that can be given. A failed CreateJob must leave the list and the
    // current index as they were, and no folder with the default name Job.
    for (int n = 1; n <= 99; ++n)
        jobs_.AddNew().SetName(UString::Format("Job%02u", n));
    jobs_.SetCurrentIndex(5);
    EXPECT_EQ(jobs_.CreateJob(), nullptr);
    EXPECT_EQ(jobs_.Count(), 99u);
    EXPECT_EQ(jobs_.CurrentIndex(), 5u);
    EXPECT_FALSE(fs::exists(JobFolder() + "/Job"));
}

TEST_F(JobTest, CopyKeepsTrailAndMap) {
    GPSJob& job = jobs_.AddNew();
    job.SetName(UString("Job01"));
    job.Comment = UString("kept");
    GPSJob copy;
    copy = job;
    EXPECT_EQ(Text(copy.Comment), "kept");
    EXPECT_EQ(Text(copy.Name()), "Job01");
    // Map and Marks hold a parent pointer. In a copy it has to lead to the new job, or they would
    // still hang on the source.
    GPSJob built(job);
    EXPECT_EQ(built.Map.Parent(), &built);
    EXPECT_EQ(built.Marks.Parent(), &built);
}

} // namespace
