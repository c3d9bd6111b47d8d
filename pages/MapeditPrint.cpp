// Printing of the map edit page: the map as the page shows it with a legend column or a title block, and
// the job records of the ticked fields and jobs.
#include "Mapeditpage.h"

#include "GPSFarm.h"
#include "GPSJobReport.h"
#include "GuideMain.h"
#include "MapView2D.h"
#include "Mapprintpage.h"
#include "QtCanvas.h"
#include "QtPrinterCanvas.h"
#include "StartupVarne.h"
#include "SystemManager.h"
#include "UDateTime.h"
#include "UPlatform.h"
#include "UPrinter.h"
#include "UiText.h"

#include <QLabel>
#include <QPainter>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace {

UString ToU(const QString& text) {
    return ToUString(text);
}

// Printer pixels for a font height: the printer works at its own resolution.
int PointsOf(int pixels) {
    // There are 72 points to the inch: at a resolution of 600, 100 pixels give 12 points. The
    // floor of 1 stops a narrow legend from asking for size 0.
    return std::max(1, pixels * 72 / QtPrinterCanvas::Resolution);
}

// A missing label or an empty pixmap gives a null image, which PrintMapPage tests for and leaves
// out.
QImage Picture(const QLabel* label) {
    if (label == nullptr) return QImage();
    return label->pixmap().toImage();
}

} // namespace

void TMapEditForm::PrintButtonClick(QObject*) {
    // Created at the first print and kept for the next ones.
    if (!printer_) printer_ = std::make_unique<UPrinter>();
    if (!printer_->HasPrinter()) {
        ShowMessageBox(UString("There are no printers to print to!"), UString("No Available Printer"),
                       UMessageButton::Ok);
        return;
    }
    // A missing or declined print dialog ends here, before any document is started.
    if (MapPrintForm == nullptr || !MapPrintForm->Execute()) return;
    // The panel PC's printer writes PDF files into the print folder; there is no printer to choose.
    PrintPages();
}

void TMapEditForm::PrintPages() {
    UPrinter& printer = *printer_;
    SystemManager& system = System();
    const bool landscape = system.PrintOrientation;
    if (!printer.Start(UString("Brevolan Ordanix"), landscape)) return;
    auto* device = dynamic_cast<QtPrinterCanvas*>(printer.Canvas());
    QPainter* painter = device != nullptr ? device->Painter() : nullptr;
    // PrintMapArea dereferences the same cast and painter without a test, so a printer without
    // them must be turned away here. The document has been started by now and has to be closed.
    if (painter == nullptr) {
        printer.Close();
        return;
    }
    QtCanvas canvas(*painter);
    // The helpers below draw through this pointer. It refers to a local canvas, so it is valid
    // only until it is cleared at the end of this method.
    printCanvas_ = &canvas;

    const mapedit::PageLayout layout =
        mapedit::LayoutPage(printer.PageWidth(), printer.PageHeight(), system.PrintLegendSide, landscape);
    const auto [px, py, pw, ph] = layout.Page;
    printer.SetPageRect(UPrinter::Rect{px, py, pw, ph});
    const mapedit::Rect& m = layout.Map;
    const mapedit::Rect& l = layout.Legend;
    // Text areas are measured from the page rectangle, hence the subtraction of px. A legend 270
    // pixels wide gives a margin of 9 and a text width of 252. The height is 0 here; PrintMapPage
    // works it out for a legend column once the logos are placed.
    const UPrinter::Rect legendText{l.x - px + l.width / 30, ph / 30, l.width * 28 / 30, 0};

    if (system.PrintMap) {
        // The map goes down first because its picture fills the whole rectangle and would cover
        // the border, legend or title block. The call also sets printMetresPerPixel_, which the
        // scale bar in PrintMapPage reads together with k.
        const int32_t k = PrintMapArea(m);
        DrawPageBorder();
        printer.SetTextArea(legendText);
        PrintMapPage(k, l);
    }
    // The page break belongs between the two parts, so printing one of them alone gives no blank
    // page.
    if (system.PrintMap && system.PrintJob) printer.NewPage();
    if (system.PrintJob) {
        DrawPageBorder();
        printer.SetTextArea(legendText);
        // A multiplier of 0 leaves out the scale bar, as this page carries no map.
        PrintMapPage(0, l);
        // The records take the place of the map rectangle, beside the legend just written.
        printer.SetTextArea(
            UPrinter::Rect{m.x - px + l.width / 15, py / 15, m.width - (2 * l.width) / 30, ph * 28 / 30});
        PrintJobRecords();
    }
    printCanvas_ = nullptr;
    printer.Close();
}

void TMapEditForm::DrawPageBorder() {
    UCanvas& canvas = *printCanvas_;
    const UPrinter::Rect& page = printer_->PageRect();
    canvas.Pen = UCanvas::PenState{UCanvas::kBlack, 2, UCanvas::Style::Solid};
    // The border is drawn after the map, so a solid brush would paint over it.
    canvas.Brush.Kind = UCanvas::Style::Clear;
    canvas.Rectangle(page.x, page.y, page.x + page.width, page.y + page.height);
    canvas.Brush.Kind = UCanvas::Style::Solid;
}

bool TMapEditForm::PaintBoxCorners(UVector::Coord2& topLeft, UVector::Coord2& bottomRight) {
    // In this view screen y grows upwards, so the top edge is at y = Height and the bottom edge at
    // 0. If the first corner fails, the second is not computed, and the caller must use neither.
    return view_->ScreenToWorld(0, view_->Height, topLeft) &&
           view_->ScreenToWorld(view_->Width, 0, bottomRight);
}

// Renders the map at a reduced size, stretches it into r and then draws labels and crosses over it
// at printer resolution. Returns the number of printer pixels to a render pixel. The page's view
// is changed on the way and set back at the end.
int32_t TMapEditForm::PrintMapArea(const mapedit::Rect& r) {
    MapView2D& view = *view_;
    UCanvas& canvas = *printCanvas_;
    auto* device = dynamic_cast<QtPrinterCanvas*>(printer_->Canvas());
    QPainter& painter = *device->Painter();
    const UPrinter::Rect& page = printer_->PageRect();

    // Ticks changed since the last paint fit first, so the print shows what the page is about to show.
    FitToTicked(false);
    PrepareView();
    // Both values are replaced for the print and put back before the method returns.
    const double savedWidth = view.MinWidth;
    const double savedHeight = view.ViewHeight;
    UVector::Coord2 topLeft, bottomRight;
    // Takes over the ground the paint box shows now. The corners depend on the view's pixel size,
    // so they are read before SetViewSize switches to the print's size.
    if (PaintBoxCorners(topLeft, bottomRight)) {
        view.MinWidth = bottomRight.x - topLeft.x;
        view.ViewHeight = topLeft.y - bottomRight.y;
    }

    // A rectangle of 3000 by 4000 pixels is rendered at 1500 by 2000 with k = 2.
    const mapedit::RenderSize size = mapedit::HalveToFit(r.width, r.height);
    const int32_t k = size.Multiplier;
    // Halving can take the short side of a very narrow rectangle to 0, so each side is kept at 1
    // pixel or more.
    view.SetViewSize(uint32_t(std::max(size.Width, 1)), uint32_t(std::max(size.Height, 1)));
    RenderMap();
    view.CopyTo(painter, QRect(r.x, r.y, r.width, r.height), QRect());
    // Metres for one render pixel, read while the print view is still in place. The scale bar
    // divides it by k: 2 m with k = 2 is 1 m for each printer pixel.
    printMetresPerPixel_ = view.MetresPerPixel;

    // The arm length of a cross and its margin to the map's edge; a page 2574 pixels high gives 6.
    const int32_t t = std::max(page.width, page.height) / 400;
    // World points as printer pixels within the map rectangle (y from its top).
    auto toPrinter = [&](const UVector::Coord2& point, int32_t& x, int32_t& y) {
        int sx = 0, sy = 0;
        if (!view.WorldToScreen(point, sx, sy)) return false;
        x = sx * k;
        // Turns the upward y of the view into one counted down from the map's top: with k = 2 and
        // a height of 4000, sy = 1500 becomes 1000.
        y = r.height - sy * k;
        return true;
    };

    if (layout_.Count() != 0) {
        canvas.Brush.Kind = UCanvas::Style::Clear;
        canvas.Font = UCanvas::FontState{QStringLiteral("Liberation Sans"), 5, 0, UCanvas::Rgb(128, 0, 128)};
        std::vector<mapedit::SwathArray> labels = mapedit::ChooseRunlineLabels(layout_);
        for (size_t i = 0; i < labels.size(); ++i) {
            mapedit::SwathArray& label = labels[i];
            // A label without a screen position stays unplaced and so blocks no other.
            if (!toPrinter(label.Point, label.x, label.y)) continue;
            const QString text = QString::asprintf("%ld", long(label.Row));
            // The sizes depend on the font set above and must be known before the overlap test.
            label.TextWidth = canvas.TextWidth(text);
            label.TextHeight = canvas.TextHeight(text);
            // Compares with the labels before this one, so where two collide the row found earlier
            // keeps its number.
            const bool covered =
                std::any_of(labels.begin(), labels.begin() + long(i), [&](const auto& other) {
                    return other.Placed && mapedit::LabelsOverlap(label, other);
                });
            if (covered) continue;
            // Marked before the edge test below, so a label that is left out at the map's edge
            // still holds its place against later ones.
            label.Placed = true;
            // The text ends at the label point; one that would leave the map is not printed.
            if (label.x - label.TextWidth >= 0 && label.y >= 0 && label.x <= r.width &&
                label.y + label.TextHeight <= r.height)
                canvas.TextOut(r.x + label.x - label.TextWidth, r.y + label.y, text);
        }
        canvas.Brush.Kind = UCanvas::Style::Solid;
    }

    const UVector::Coord2 extent = view.OrthoExtents();
    const double spacing = mapedit::CrossSpacing(extent.x, extent.y);
    UVector::Coord2 renderTopLeft, renderBottomRight;
    // The corners are taken at the render size, so the crosses cover the ground in the printed
    // picture and not that of the paint box.
    if (spacing > 0 && view.ScreenToWorld(0, size.Height, renderTopLeft) &&
        view.ScreenToWorld(size.Width, 0, renderBottomRight)) {
        canvas.Pen = UCanvas::PenState{UCanvas::kBlack, 1, UCanvas::Style::Solid};
        canvas.Brush.Kind = UCanvas::Style::Clear;
        canvas.Font = UCanvas::FontState{QStringLiteral("Liberation Sans"), 10, 4 * t, UCanvas::kBlack};
        painter.save();
        // The canvas draws through this same painter, so the clip also cuts coordinate texts that
        // would run out of the map. The save and restore around it keep the clip from reaching the
        // legend.
        painter.setClipRect(QRect(r.x, r.y, r.width, r.height));
        const int32_t fontHeight = canvas.TextHeight(QStringLiteral("0"));
        bool firstRow = true;
        for (double n : mapedit::Northings(renderTopLeft.y, renderBottomRight.y, spacing)) {
            bool rowStarted = false;
            for (double e : mapedit::Eastings(renderTopLeft.x, renderBottomRight.x, spacing)) {
                int32_t x = 0, y = 0;
                if (!toPrinter(UVector::Coord2(e, n), x, y)) continue;
                // Leaves out a cross whose arms would pass the map's edge: with t = 6, x must lie
                // between 6 and the width less 6.
                if (!(t <= x && x + t <= r.width && t <= y && y + t <= r.height)) continue;
                const int32_t cx = r.x + x;
                const int32_t cy = r.y + y;
                canvas.Line(cx - t, cy, cx + t, cy);
                canvas.Line(cx, cy - t, cx, cy + t);
                // Eastings are written along the bottom edge for one row, enough to name the
                // columns; northings stand at the left edge, once for each row that has a cross.
                if (firstRow) {
                    const QString east = QString::asprintf("%.0lfE", e);
                    canvas.TextOut(cx - canvas.TextWidth(east) / 2, r.y + r.height - t - fontHeight, east);
                }
                if (!rowStarted) canvas.TextOut(r.x + t, cy - fontHeight, QString::asprintf("%.0lfN", n));
                rowStarted = true;
            }
            // The topmost northing may lie within the margin and give no cross, so the flag stays
            // set until a row has drawn one.
            if (rowStarted) firstRow = false;
        }
        painter.restore();
        canvas.Brush.Kind = UCanvas::Style::Solid;
    }

    // PrepareView must follow the restored values, so that the page goes on with its own view
    // instead of the print's.
    view.MinWidth = savedWidth;
    view.ViewHeight = savedHeight;
    PrepareView();
    return k;
}

TMapEditForm::PrintTotals TMapEditForm::TickedTotals() {
    PrintTotals totals;
    GPSFarm* farm = Guide().Data().CurrentFarm();
    if (farm == nullptr) return totals;
    for (uint32_t i = 0; i < farm->Fields.Count(); ++i) {
        QTreeWidgetItem* fieldNode = FieldNode(int(i));
        // Row i of the tree stands for field i of the farm; the first missing row ends the count.
        if (fieldNode == nullptr) break;
        if (!Ticked(fieldNode)) continue;
        GPSField& field = farm->Fields.Item(i);
        // The pointers are borrowed from the farm, so the totals serve one print and must not be
        // kept beyond a change to its fields.
        totals.Fields.push_back(&field);
        totals.Area += field.GetArea();
        // Coverage and travel come from the field's current job, whichever of its jobs are ticked.
        // A field without jobs still adds its area.
        if (field.Jobs.Count() != 0) {
            GPSJob& job = field.Jobs.Current();
            totals.Coverage += job.CoveredArea();
            // Every ticked field's travel counts, as its area and coverage do.
            totals.Travel += job.DrivenLength();
        }
    }
    return totals;
}

// Writes the legend in one of two forms: a title block in the map's corner, which returns early,
// or a column with separator, logos, scale bar and text. k is the multiplier from PrintMapArea, or
// 0 on a page without a map.
void TMapEditForm::PrintMapPage(int32_t k, const mapedit::Rect& l) {
    UCanvas& canvas = *printCanvas_;
    UPrinter& printer = *printer_;
    const auto [px, py, pw, ph] = printer.PageRect();
    GPSFarm* farm = Guide().Data().CurrentFarm();
    const QString farmName = farm != nullptr ? ToQString(farm->Name()) : QString();
    const PrintTotals totals = TickedTotals();
    canvas.Pen = UCanvas::PenState{UCanvas::kBlack, 2, UCanvas::Style::Solid};
    // The form is created just for its two pictures and is gone when the method returns.
    TStartupVarneForm logos;
    const QImage brevolan = Picture(logos.BrevolanImage);
    const QImage ordanix = Picture(logos.OrdanixImage);

    if (System().PrintLegendSide == 2) {
        QStringList names;
        for (GPSField* field : totals.Fields)
            names << ToQString(field->Name());
        canvas.Brush = UCanvas::BrushState{UCanvas::kWhite, UCanvas::Style::Solid};
        // The map fills the whole page in this layout, so the white box hides the part under the
        // block, out to the page's corner.
        canvas.Rectangle(l.x - 1, l.y - 1, px + pw, py + ph);
        // The logos stand on the map above the block.
        const int32_t logoHeight = l.height / 4;
        const int32_t logoBottom = l.y - l.height / 20;
        if (!brevolan.isNull()) {
            // The width follows from the height to keep the proportions: a 400 by 200 picture at
            // height 50 becomes 100 wide.
            const int32_t w = brevolan.width() * logoHeight / std::max(brevolan.height(), 1);
            canvas.StretchDraw(l.x + 5, logoBottom - logoHeight, l.x + 5 + w, logoBottom, brevolan);
        }
        if (!ordanix.isNull()) {
            const int32_t w = ordanix.width() * logoHeight / std::max(ordanix.height(), 1);
            const int32_t right = l.x + l.width * 19 / 20;
            canvas.StretchDraw(right - w, logoBottom - logoHeight, right, logoBottom, ordanix);
        }
        canvas.Brush.Kind = UCanvas::Style::Clear;
        canvas.Font =
            UCanvas::FontState{QStringLiteral("Liberation Sans"), 10, l.height / 7, UCanvas::kBlack};
        auto centred = [&](const QString& text, int thirds) {
            // Reset for each text, because the one before may have shrunk the font.
            canvas.Font.Height = l.height / 7;
            // Shrinks by a fifth until the text fits, for example 42, 33, 26. Integer division
            // lowers every height above 1, so the loop ends.
            while (canvas.Font.Height > 1 && canvas.TextWidth(text) >= l.width)
                canvas.Font.Height = canvas.Font.Height * 8 / 10;
            const int32_t th = canvas.TextHeight(text);
            canvas.TextOut(l.x + (l.width - canvas.TextWidth(text)) / 2, l.y + (l.height - th) * thirds / 3,
                           text);
        };
        centred(QStringLiteral("Farm: ") + farmName, 1);
        centred(QStringLiteral("Field: ") + names.join(QStringLiteral(" + ")), 2);
        canvas.Font.Height = l.height / 7 / 2;
        SystemManager& system = System();
        const QString operatorName =
            system.Operators.Count() != 0 ? ToQString(system.Operators.Current().Title) : QString();
        canvas.TextOut(l.x + l.width / 50, l.y + l.height * 42 / 50,
                       QStringLiteral("Operator: ") + operatorName);
        canvas.TextOut(
            l.x + l.width / 50, l.y + l.height * 46 / 50,
            QString::asprintf("Area/Coverage: %.0lf/%.0lfha", totals.Area / 10000, totals.Coverage / 10000));
        const mapedit::Distance travel = mapedit::TravelDistance(totals.Travel);
        canvas.TextOut(l.x + l.width * 26 / 50, l.y + l.height * 46 / 50,
                       QString::asprintf("Travel length: %.0lf", travel.Value) + travel.Unit);
        canvas.Line(l.x - 1, l.y + l.height / 5, px + pw - 1, l.y + l.height / 5);
        // The lower rule stands a fifth of the block's height above the page's bottom, just over
        // the texts that start at 42 and 46 fiftieths.
        canvas.Line(l.x - 1, py + ph - l.height / 5, px + pw - 1, py + ph - l.height / 5);
        canvas.Line(l.x + l.width / 2, py + ph - l.height / 5, l.x + l.width / 2, py + ph - 1);
        canvas.Brush.Kind = UCanvas::Style::Solid;
        return;
    }

    const int32_t separator = System().PrintLegendSide == 1 ? l.x - 1 : l.x + l.width + 1;
    canvas.Line(separator, py + 1, separator, py + ph - 1);
    UPrinter::Rect area = printer.TextArea();
    int32_t top = py + ph / 60;
    for (const QImage* logo : {&brevolan, &ordanix}) {
        if (logo->isNull()) continue;
        // Here the width is given by the column, and the height follows from it.
        const int32_t h = logo->height() * area.width / std::max(logo->width(), 1);
        canvas.StretchDraw(px + area.x, top, px + area.x + area.width, top + h, *logo);
        top += h + ph / 60;
    }
    // Takes off the gap added after the last logo, adds a wider one and makes the result relative
    // to the page. Without logos this comes back to ph / 30.
    area.y = top - ph / 60 + ph / 30 - py;
    area.height = ph - area.y;
    printer.SetTextArea(area);
    if (k > 0)
        mapedit::DrawScaleBar(canvas, px + area.x, py + area.y + area.height * 17 / 20, area.width,
                              area.height / 20, printMetresPerPixel_, k);

    printer.Canvas()->SetFixedPitchFont(UString("Liberation Sans"), PointsOf(l.width / 12));
    QString text = QStringLiteral("Printed: ") + ToQString(UDateTime::Now().Format("yyyy/mm/dd hh:mi"));
    text += QStringLiteral("\nFarm:\n ") + farmName;
    // Without a farm the zone counts as 0 and prints as not defined.
    text += mapedit::ZoneLine(farm != nullptr ? farm->Zone : 0);
    text += totals.Fields.size() > 1 ? QStringLiteral("\nFields:") : QStringLiteral("\nField:");
    for (GPSField* field : totals.Fields) {
        const QString job = field->Jobs.Count() != 0 ? ToQString(field->Jobs.Current().Name()) : QString();
        text += QStringLiteral("\n ") + ToQString(field->Name()) + "(" + job + ")";
    }
    // Areas are in square metres, 10000 to the hectare, so 123456 prints as 12.
    text += QString::asprintf("\nArea: %.0lf Ha", totals.Area / 10000);
    const mapedit::Distance travel = mapedit::TravelDistance(totals.Travel);
    text += QString::asprintf("\nDistance: %.0lf ", travel.Value) + travel.Unit;
    text += QString::asprintf("\nCoverage: %.0lf Ha", totals.Coverage / 10000);
    text += QStringLiteral("\nStart: ");
    // Start times follow the order of the field list above; a field without jobs has no line here.
    for (GPSField* field : totals.Fields)
        if (field->Jobs.Count() != 0)
            text +=
                QStringLiteral("\n ") + ToQString(field->Jobs.Current().Start.Format("yyyy/mm/dd hh:mi:ss"));
    printer.WriteLine(ToU(text));
}

void TMapEditForm::PrintJobRecords() {
    UPrinter& printer = *printer_;
    // Set here because the legend has left its own font on the printer's canvas.
    printer.Canvas()->SetFixedPitchFont(UString("Courier New"), 10);
    GPSFarm* farm = Guide().Data().CurrentFarm();
    if (farm == nullptr) return;
    printer.WriteLine(UString("Farm: ").Concat(farm->Name()));
    for (uint32_t i = 0; i < farm->Fields.Count(); ++i) {
        QTreeWidgetItem* fieldNode = FieldNode(int(i));
        if (fieldNode == nullptr) break;
        if (!Ticked(fieldNode)) continue;
        GPSField& field = farm->Fields.Item(i);
        printer.WriteLine(UString("  Field: ").Concat(field.Name()));
        printer.WriteLine(UString::Format("    Area: %.4lf Ha", field.GetArea() / 10000));
        // The tick of "Jobs" itself does not hide the records.
        QTreeWidgetItem* jobs = Child(fieldNode, 0);
        // Bounded by both the job list and the tree rows, since a row is looked up for each job. A
        // field row without a first child prints no jobs.
        for (uint32_t j = 0; jobs != nullptr && j < field.Jobs.Count() && int(j) < jobs->childCount(); ++j) {
            if (!Ticked(jobs->child(int(j)))) continue;
            GPSJob& job = field.Jobs.Item(j);
            // The report is made from the job's data, so a job not yet in memory is loaded first;
            // nothing here unloads it afterwards.
            if (!job.IsLoaded()) job.Load(false);
            printer.WriteLine(UString("    Job: ").Concat(job.Name()));
            printer.WriteText(FormatJobReport(job, UString("      ")));
        }
    }
}
