/*
 * Builds the report from top to bottom in one string, with a detour for the total cost. The text
 * up to the "$" is set aside, the bins are walked to print their lines and add up their costs, and
 * the parts are joined at the end. Each bin is matched by UID with a product of the system's list,
 * which supplies unit, price and batch details. Labels are translated as they are printed.
 */
#include "GPSJobReport.h"

#include "BinType.h"
#include "GPSJob.h"
#include "ProductType.h"
#include "UShellServices.h"

#include <cmath>

namespace {

// The returned pointer points into holder and lasts only until holder changes. A line that prints
// two phrases therefore needs two holders, which is why the report keeps both a and b.
const char16_t* Phrase(const char* english, UString& holder) {
    holder = UShellServices::Translate(UString(english));
    return holder.Wide().c_str();
}

// Amount of the product used from a bin: its quantity per full bin scaled by the share of a bin that
// was applied. A bin without a size or a unit without a scale would make it infinite.
double ProductAmount(const ProductType& product, const BinType& bin) {
    // With Scale 1, Size 2000, Refill 100 and 500 applied, the amount is 100 * 500 / 2000 = 25.
    // The negated test also turns away a NaN, which a plain "<= 0" would let through.
    const double perBin = GetProductUnitOf(product).Scale * bin.Setup().Size;
    if (!(perBin > 0.0)) return 0.0;
    const double amount = product.Refill * bin.State().Applied / perBin;
    return std::isfinite(amount) ? amount : 0.0;
}

} // namespace

UString FormatJobReport(GPSJob& job, const UString& prefix) {
    UString a;
    UString b;
    UString report;
    auto line = [&](const UString& text) {
        report.Append(prefix);
        report.Append(text);
    };

    line(UShellServices::Translate(UString("Times")).ConcatChars(":\n"));
    line(UString::Format("  %-15ls ", Phrase("Created:", a)).Concat(job.Start.Format("yyyy/mm/dd hh:mi\n")));
    const struct {
        const char* label;
        double hours;
    } times[] = {{"Elapsed:", job.Elapsed}, {"Applied:", job.Applied}, {"Engaged:", job.Engaged}};
    for (const auto& t : times)
        line(UString::Format("  %-15ls %.1lf %ls\n", Phrase(t.label, a), t.hours, Phrase("hours", b)));
    line(UString::Format("  %-15s ", "EHD:").Concat(job.EHDDate().Format("yyyy/mm/dd\n")));

    report.AppendNarrow("\n");
    line(UShellServices::Translate(UString("Application")).ConcatChars(":\n"));
    line(UString::Format("  %-20ls %.4lf Ha\n", Phrase("Area:", a), job.ComputeCoveredArea() / 10000.0));
    line(UString::Format("  %-20ls %.0lf %ls\n", Phrase("Applied (Total):", a), job.TotalApplied(),
                         Phrase("Litres", b)));
    line(UString::Format("  %-20ls $", Phrase("Applied (Total):", a)));
    // The total is known only once every product is counted; it goes right after the "$".
    const UString head = report;
    // The line helper writes to report by reference, so from here on it fills the second part. The
    // newline ends the total's line once the number is put in front of it.
    report = UString("\n");

    double totalCost = 0.0;
    const ProductList& products = SystemProductList();
    const BinList& bins = job.Bins();
    for (uint32_t i = 0; i < bins.Count(); ++i) {
        const BinType& bin = bins.Get(i);
        line(UShellServices::TranslateText(
            UString::Format("    Applied (Bin/Tank %u): %.0lf Litres\n", i + 1, bin.State().Applied)));
        // A bin names its product in the system's list.
        const int32_t found = products.FindByUid(bin.Setup().ProductUID);
        if (found < 0) continue;
        const ProductType& product = products.Get(static_cast<uint32_t>(found));
        const double amount = ProductAmount(product, bin);
        const double cost = amount * product.Cost;
        // Adds the unrounded cost, so the total can differ from the sum of the printed ones: two
        // costs of 10.4 print as 10 each, but the total as 21.
        totalCost += cost;
        line(UString::Format("      %-20ls %.0lf %s, $%.0lf", product.Title.Wide().c_str(), amount,
                             GetProductUnitOf(product).Name, cost));
        // The optional details continue the product's line, so they are appended directly; the
        // line helper would put the prefix in the middle of it.
        if (product.WithholdingDays > 0)
            report.Append(UShellServices::TranslateText(
                UString::Format("  WithholdingDays: %.1lf", product.WithholdingDays)));
        if (!product.Batch.IsEmpty())
            report.Append(UShellServices::Translate(UString("  Batch#: ")).Concat(product.Batch));
        if (!product.Manufacture.IsEmpty()) report.Append(UString("  MfgDate: ").Concat(product.Manufacture));
        if (!product.Supplier.IsEmpty())
            report.Append(UShellServices::Translate(UString("  Supplier: ")).Concat(product.Supplier));
        report.AppendNarrow("\n");
    }

    report.AppendNarrow("\n");
    line(UShellServices::Translate(UString("Conditions")).ConcatChars(":\n"));
    line(UString::Format("  %-15ls %.1lf km/h\n", Phrase("Wind Speed:", a), job.Condition.WindSpeed));
    line(UString::Format("  %-15ls ", Phrase("Wind Direction:", a))
             .Concat(job.Condition.WindDir)
             .ConcatChars("\n"));
    // The literal is split after the degree sign because a hex escape takes in every hex digit
    // that follows, and "C" is one.
    line(UString::Format("  %-15ls %.1lf \xB0"
                         "C\n",
                         Phrase("Temperature:", a), job.Condition.Temperature));
    line(UString::Format("  %-15ls %.0lf %%\n", Phrase("Humidity:", a), job.Condition.Humidity));
    line(UString::Format("  %-15ls ", Phrase("Other:", a)).Concat(job.Condition.Soil).ConcatChars("\n"));

    return head.Concat(UString::Format("%.0lf", totalCost)).Concat(report);
}
