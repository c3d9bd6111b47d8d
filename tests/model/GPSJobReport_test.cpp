/*
 * Checks the plain-text report that FormatJobReport builds from a job: once as a complete golden
 * text, then for a job without bins and for one with a recorded trail. The fixture puts a
 * translator and a product list into process-wide slots, and the report takes both from there, not
 * from its arguments. A test that needs bins adds its products first, because a bin refers to its
 * product by the UID that AddProduct returns.
 */
#include "GPSJobReport.h"

#include "BinType.h"
#include "GPSJob.h"
#include "ProductType.h"
#include "UShellServices.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::string Text(const UString& s) {
    return s.NarrowText();
}

// Knows a few phrases and one formatted line; everything else passes unchanged.
class FakeTranslator : public UTranslator {
public:
    UString Translate(const UString& english) override { return Look(english); }
    UString TranslateText(const UString& text) override { return Look(text); }

    std::map<std::string, std::string> table = {
        {"Times", "Zeiten"},
        {"hours", "Stunden"},
        {"    Applied (Bin/Tank 2): 250 Litres\n", "    Tank 2: 250 Liter\n"},
    };

private:
    // The whole text has to match a key, leading spaces and line break included, so a formatted
    // line is replaced only if the report passes it exactly as it stands in the table.
    UString Look(const UString& text) {
        const auto found = table.find(Text(text));
        return found == table.end() ? text : UString(found->second.c_str());
    }
};

class JobReport : public ::testing::Test {
protected:
    void SetUp() override {
        UShellServices::SetTranslator(&translator_);
        SetSystemProductList(&products_);
    }
    void TearDown() override {
        // Both globals point at members of this fixture, so they are cleared before those members
        // are destroyed.
        UShellServices::SetTranslator(nullptr);
        SetSystemProductList(nullptr);
    }

    uint32_t AddProduct(const char* title, uint8_t unit, double refill, double cost, double withholding,
                        const char* batch, const char* made, const char* supplier) {
        ProductType& p = products_.AddNew();
        p.Title = title;
        p.Unit = unit;
        p.Refill = refill;
        p.Cost = cost;
        p.WithholdingDays = withholding;
        p.Batch = batch;
        p.Manufacture = made;
        p.Supplier = supplier;
        return p.UID;
    }

    void AddBin(GPSJob& job, uint32_t product, double size, double applied) {
        // Asking for the bin at index Count() appends one.
        BinType& bin = job.Bins().At(job.Bins().Count());
        bin.Setup().ProductUID = product;
        bin.Setup().Size = size;
        bin.State().Applied = applied;
    }

    // A job started 2020/03/01 08:05 in 12 hours.
    void FillTimesAndConditions(GPSJob& job) {
        // 08:05 plus 12 hours ends at 20:05 on the same day, so without withholding days the
        // harvest date is still 2020/03/01.
        job.Start = UDateTime(2020, 3, 1, 8, 5, 0, 0);
        job.Elapsed = 12.0;
        job.Applied = 3.5;
        job.Engaged = 4.5;
        job.Condition.WindSpeed = 12.5;
        job.Condition.WindDir = "NW";
        job.Condition.Temperature = 21.5;
        job.Condition.Humidity = 65.0;
        job.Condition.Soil = "Dry";
    }

    FakeTranslator translator_;
    ProductList products_;
};

TEST_F(JobReport, GoldenTextWithPrefixTranslationsAndTotalCost) {
    GPSJob job;
    FillTimesAndConditions(job);
    const uint32_t spray = AddProduct("Glyphosate", 2, 10.0, 4.0, 7.0, "B12", "2019/11", "AgriCo");
    const uint32_t seed = AddProduct("Seed", 4, 100.0, 2.5, 0.0, "", "", "");
    AddBin(job, spray, 1000.0, 500.0); // 10 L per 1000 L bin, half applied: 5 L at $4
    AddBin(job, seed, 500.0, 250.0);   // 50 kg at $2.5
    AddBin(job, spray, 0.0, 20.0);     // no size: no amount rather than an infinite one
    AddBin(job, 0, 100.0, 0.0);        // no product: no product line

    // Seven withholding days after the job's end give 2020/03/08. The totals are 500 + 250 + 20 +
    // 0 = 770 litres and $20 + $125 = $145. The translated tank line has four leading spaces in
    // the table and six here, so the prefix goes on after translation. The literal is split after
    // \xB0 because the C that follows would otherwise be read as another hex digit.
    const std::string expected =
        "  Zeiten:\n"
        "    Created:        2020/03/01 08:05\n"
        "    Elapsed:        12.0 Stunden\n"
        "    Applied:        3.5 Stunden\n"
        "    Engaged:        4.5 Stunden\n"
        "    EHD:            2020/03/08\n"
        "\n"
        "  Application:\n"
        "    Area:                0.0000 Ha\n"
        "    Applied (Total):     770 Litres\n"
        "    Applied (Total):     $145\n"
        "      Applied (Bin/Tank 1): 500 Litres\n"
        "        Glyphosate           5 Litre, $20  WithholdingDays: 7.0  Batch#: B12"
        "  MfgDate: 2019/11  Supplier: AgriCo\n"
        "      Tank 2: 250 Liter\n"
        "        Seed                 50 kg, $125\n"
        "      Applied (Bin/Tank 3): 20 Litres\n"
        "        Glyphosate           0 Litre, $0  WithholdingDays: 7.0  Batch#: B12"
        "  MfgDate: 2019/11  Supplier: AgriCo\n"
        "      Applied (Bin/Tank 4): 0 Litres\n"
        "\n"
        "  Conditions:\n"
        "    Wind Speed:     12.5 km/h\n"
        "    Wind Direction: NW\n"
        "    Temperature:    21.5 \xB0"
        "C\n"
        "    Humidity:       65 %\n"
        "    Other:          Dry\n";
    EXPECT_EQ(Text(FormatJobReport(job, UString("  "))), expected);
}

TEST_F(JobReport, JobWithoutBinsEndsTheCostLineWithZero) {
    GPSJob job;
    FillTimesAndConditions(job);
    const std::string report = Text(FormatJobReport(job, UString()));
    // The blank line and the next heading follow the cost line at once, so no bin lines can stand
    // between them.
    EXPECT_NE(report.find("\n  Applied (Total):     0 Litres\n  Applied (Total):     $0\n\nConditions:\n"),
              std::string::npos)
        << report;
    // No products: the earliest harvest date is the end of the job.
    EXPECT_NE(report.find("  EHD:            2020/03/01\n"), std::string::npos) << report;
}

TEST_F(JobReport, CoveredAreaComesFromTheTrailsPoints) {
    GPSJob job;
    FillTimesAndConditions(job);
    for (double x : {0.0, 100.0}) {
        GPSPoint& p = job.AddPoint();
        p.x = x;
        p.y = 5000.0;
        p.Second.x = 10.0;
        p.SetConnected(true);
        p.Sections.SetAll(true);
    }
    const std::string report = Text(FormatJobReport(job, UString()));
    const double area = job.ComputeCoveredArea();
    EXPECT_GT(area, 0.0);
    // The number comes from ComputeCoveredArea, so the test ties the report to that method and to
    // the division by 10000, not to a fixed area.
    EXPECT_NE(report.find(Text(UString::Format("  %-20s %.4lf Ha\n", "Area:", area / 10000.0))),
              std::string::npos)
        << report;
}

} // namespace
