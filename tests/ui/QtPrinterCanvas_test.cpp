/*
 * Prints through UPrinter into PDF files and checks the results with the poppler tools: pdfinfo
 * for pages, size and title, pdftotext for the text, pdftoppm for a picture whose dark pixels show
 * where the ink went. Each test builds a printer that owns a QtPrinterCanvas writing into a
 * temporary folder, sets a text area, starts a job, writes lines and closes it. The file has to be
 * closed before the tools can read it.
 */
#include "QtPrinterCanvas.h"
#include "UPrinter.h"

#include "QtTestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// Standard output of a poppler tool; empty when it failed.
QString RunTool(const QString& program, const QStringList& arguments) {
    // A tool that cannot start, takes over 30 seconds, crashes or returns an error gives an empty
    // string, so the checks that look for text in it fail.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The same number as first and last page limits the output to that page; the final dash sends the
// text to standard output.
QString PageText(const QString& pdf, int page) {
    const QString n = QString::number(page);
    return RunTool(QStringLiteral("pdftotext"),
                   {QStringLiteral("-f"), n, QStringLiteral("-l"), n, pdf, QStringLiteral("-")});
}

QString Info(const QString& pdf) {
    return RunTool(QStringLiteral("pdfinfo"), {pdf});
}

// The page size in points that pdfinfo reports, rounded.
QSize PageSize(const QString& info) {
    // A4 is 595.28 by 841.89 points, which becomes 595 by 842. Without a match the size is invalid
    // and equals no real page.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Page size: *([0-9.]+) x ([0-9.]+) pts")).match(info);
    if (!m.hasMatch()) return QSize();
    return QSize(qRound(m.captured(1).toDouble()), qRound(m.captured(2).toDouble()));
}

// Dark pixels of an image within a rectangle.
int Ink(const QImage& image, const QRect& rect) {
    // A pixel counts as dark when its grey value is under 128, so faint edges from smoothing are
    // left out. Clipping keeps pixel reads inside the image, and a rectangle wholly outside it
    // gives 0.
    int count = 0;
    const QRect clipped = rect.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) ++count;
    return count;
}

class PrinterCanvasTest : public ::testing::Test {
protected:
    // A skip here also keeps the test body from running, so a machine without the tools reports
    // skipped tests, not failures.
    void SetUp() override {
        for (const char* tool : {"pdftotext", "pdftoppm", "pdfinfo"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(dir_.isValid());
        if (qEnvironmentVariableIsSet("ORDANIX_KEEP_PRINTS")) {
            dir_.setAutoRemove(false);
            std::fprintf(stderr, "prints kept in %s\n", qPrintable(dir_.path()));
        }
    }
    // The fixture does not create this folder, so the printing code has to.
    QString Folder() const { return dir_.filePath(QStringLiteral("Print")); }

    QTemporaryDir dir_;
};

// Device units are 1/300 inch; the page starts 5 mm in from the paper's edge.
constexpr int areaX = 200, areaY = 300, areaWidth = 1210, areaHeight = 500;

TEST_F(PrinterCanvasTest, AReportOnTwoPagesAsTextAndAsAnImage) {
    UPrinter printer(std::make_unique<QtPrinterCanvas>(Folder()));
    EXPECT_EQ(printer.PageWidth(), 2363); // A4 less the edges
    EXPECT_EQ(printer.PageHeight(), 3392);
    printer.SetTextArea({areaX, areaY, areaWidth, areaHeight}); // 40 characters by 10 lines
    ASSERT_TRUE(printer.Start(UString("Job report 7"), false));
    EXPECT_EQ(printer.LineHeight(), 50);

    // The pages' own drawing: a frame round the text area.
    auto* canvas = dynamic_cast<QtPrinterCanvas*>(printer.Canvas());
    // The printer owns the canvas, so this pointer is good for as long as the printer lives, also
    // after Close. The painter is there to draw with once the job has started.
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(canvas->Painter(), nullptr);
    // Drawn before any text, so the frame is on the first page, which is the one turned into an
    // image below.
    canvas->Painter()->setPen(QPen(Qt::black, 8));
    canvas->Painter()->drawRect(areaX - 30, areaY - 30, areaWidth + 60, areaHeight + 60);

    printer.WriteLine(UString("Job report"));
    printer << UString(u"Tank 21 \u00B0C\n"); // wide text through the device's string rule
    printer.WriteChars("Rate 5 \xB5l/ha\n");  // 8-bit code page text
    printer.WriteLine(UString("ABCDEFGHIJ0123456789abcdefghij9876543210KLMNOPQRST")); // wraps after 40
    for (int i = 1; i <= 8; ++i)
        printer.WriteLine(UString::Format("Line %u", i));
    printer.Close();
    EXPECT_FALSE(printer.IsOpen());
    EXPECT_FALSE(printer.IsCancelled());

    const QString pdf = QDir(Folder()).filePath(QStringLiteral("Job report 7.pdf"));
    // The file name is the job's title with .pdf added, and it can still be asked for after the
    // job has closed.
    EXPECT_EQ(canvas->FileName(), pdf);
    ASSERT_TRUE(QFileInfo::exists(pdf));
    const QString info = Info(pdf);
    EXPECT_TRUE(info.contains(QStringLiteral("Pages:           2"))) << qPrintable(info);
    EXPECT_EQ(PageSize(info), QSize(595, 842)) << qPrintable(info);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title: +Job report 7\n"))))
        << qPrintable(info);

    const QString first = PageText(pdf, 1);
    const QStringList firstLines = first.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The text is compared without empty lines, and just the first ten, so whatever the tool adds
    // after them does not matter.
    EXPECT_EQ(firstLines.mid(0, 10),
              (QStringList{QStringLiteral("Job report"), QString::fromUtf16(u"Tank 21 \u00B0C"),
                           QString::fromUtf16(u"Rate 5 \u00B5l/ha"),
                           QStringLiteral("ABCDEFGHIJ0123456789abcdefghij9876543210"),
                           QStringLiteral("KLMNOPQRST"), QStringLiteral("Line 1"), QStringLiteral("Line 2"),
                           QStringLiteral("Line 3"), QStringLiteral("Line 4"), QStringLiteral("Line 5")}))
        << qPrintable(first);
    const QString second = PageText(pdf, 2);
    EXPECT_EQ(second.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(0, 3),
              (QStringList{QStringLiteral("Line 6"), QStringLiteral("Line 7"), QStringLiteral("Line 8")}))
        << qPrintable(second);

    // The first page at 50 dpi: 6 device units a pixel, the page's origin 5 mm (about 10 pixels) in.
    const QString stem = dir_.filePath(QStringLiteral("page"));
    // With -singlefile the tool adds no page number, so the image is exactly the stem plus .png.
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-f"),
                                         QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                         QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, stem});
    QImage image(stem + QStringLiteral(".png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_NEAR(image.width(), 413, 1); // 210 mm at 50 dpi
    EXPECT_NEAR(image.height(), 585, 1);
    // The 59 is 5 mm in device units, moving from the page's origin to the paper's edge. For
    // example areaX = 200 gives (200 + 59) / 6 = 43, and the frame's left edge at 170 gives 38.
    const auto px = [](int deviceUnits) { return (deviceUnits + 59) / 6; };
    const QRect frame(QPoint(px(areaX - 30), px(areaY - 30)),
                      QPoint(px(areaX + areaWidth + 30), px(areaY + areaHeight + 30)));
    const QRect area(QPoint(px(areaX), px(areaY)), QPoint(px(areaX + areaWidth), px(areaY + areaHeight)));
    // Ink on the whole page less ink within the frame, widened by 2 pixels for the pen's thickness
    // and rounding, must leave nothing.
    EXPECT_EQ(Ink(image, image.rect()) - Ink(image, frame.adjusted(-2, -2, 2, 2)), 0)
        << "ink outside the frame";
    EXPECT_GT(Ink(image, QRect(frame.left() - 1, frame.top() + 5, 4, frame.height() - 10)), 0) << "frame";
    // The capitals' band of a line, clear of the line above's descenders.
    const auto row = [&](int line) { return QRect(area.left(), px(areaY + 50 * line) + 2, area.width(), 5); };
    // Scans from the right for the first column with ink; an empty band gives -1, which is far
    // from the positions expected below.
    const auto inkRight = [&](const QRect& band) {
        for (int x = band.right(); x >= band.left(); --x)
            if (Ink(image, QRect(x, band.top(), 1, band.height())) > 0) return x;
        return -1;
    };
    // "Job report" ends after 10 of the 40 columns, the wrapped line runs to the area's edge.
    EXPECT_GT(Ink(image, QRect(area.left(), row(0).top(), 6, row(0).height())), 0);
    // Ten characters end at unit 200 + 300 = 500, pixel 93; forty end at 1400, pixel 243. The 6
    // pixels allowed are a little more than one character's 5, as a glyph need not fill its cell.
    EXPECT_NEAR(inkRight(row(0)), px(areaX + 10 * 30), 6);
    EXPECT_NEAR(inkRight(row(3)), px(areaX + 40 * 30), 6);
    EXPECT_NEAR(inkRight(row(4)), px(areaX + 10 * 30), 6);
    EXPECT_GT(Ink(image, row(9)), 0);
    // Nothing between the last line and the frame.
    EXPECT_EQ(Ink(image, QRect(area.left(), px(areaY + areaHeight) + 1, area.width(), 3)), 0);
}

// The slash and the colon cannot stay in the file name and become underscores. The second job has
// the same title, so it gets " (2)" and does not overwrite the first. The text area set at the
// start serves both jobs.
TEST_F(PrinterCanvasTest, EachJobIsItsOwnFileAndLandscapeTurnsThePage) {
    UPrinter printer(std::make_unique<QtPrinterCanvas>(Folder()));
    printer.SetTextArea({0, 0, 2000, 2000});
    ASSERT_TRUE(printer.Start(UString("Map/print: field 3"), false));
    printer.WriteLine(UString("portrait"));
    ASSERT_TRUE(printer.Start(UString("Map/print: field 3"), true)); // ends the first job
    // Landscape swaps the portrait sizes of 2363 by 3392, and the PDF page turns with them to 842
    // by 595 points.
    EXPECT_EQ(printer.PageWidth(), 3392);
    EXPECT_EQ(printer.PageHeight(), 2363);
    printer.WriteLine(UString("landscape"));
    printer.Close();

    const QDir folder(Folder());
    const QString first = folder.filePath(QStringLiteral("Map_print_ field 3.pdf"));
    const QString second = folder.filePath(QStringLiteral("Map_print_ field 3 (2).pdf"));
    EXPECT_TRUE(PageText(first, 1).contains(QStringLiteral("portrait")));
    EXPECT_EQ(PageSize(Info(second)), QSize(842, 595));
    EXPECT_TRUE(PageText(second, 1).contains(QStringLiteral("landscape")));
    EXPECT_EQ(folder.entryList(QDir::Files).size(), 2);
}

// An ordinary file stands where the parent folder should be, so the output folder cannot be made
// and Start must fail. A printer is still reported, since the failure belongs to the job.
TEST_F(PrinterCanvasTest, AJobThatCannotStartIsReportedAndLeavesNoFile) {
    QFile blocker(dir_.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    UPrinter printer(std::make_unique<QtPrinterCanvas>(blocker.fileName() + QStringLiteral("/Print")));
    EXPECT_TRUE(printer.HasPrinter());
    EXPECT_FALSE(printer.Start(UString("Report"), false));
    EXPECT_FALSE(printer.IsOpen());
    EXPECT_TRUE(printer.IsCancelled());
    // With a usable text area set, the refused line can be put down to the job not being open.
    printer.SetTextArea({0, 0, 1000, 1000});
    EXPECT_FALSE(printer.WriteLine(UString("lost")));
    // The listing includes folders, so a partly made output folder would show up as well as a
    // stray file.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("file")});
}

} // namespace
