#pragma once

#include "UPrinter.h"

#include <QFont>
#include <QRect>
#include <QString>

#include <memory>

class QPainter;
class QPdfWriter;
class QSaveFile;

// The printer of the panel PC: each job becomes an A4 PDF file in a print folder, named after the
// job title. The file appears only once the job has ended well, so a failed job leaves no half file.
class QtPrinterCanvas : public UPrinterCanvas {
public:
    // Device units per inch.
    static constexpr int Resolution = 300;
    // The unprintable edge of a printer, kept so that pages laid out for paper fit the same way.
    static constexpr double MarginMillimetres = 5.0;

    explicit QtPrinterCanvas(QString folder);
    ~QtPrinterCanvas() override;

    int32_t PageWidth() override;
    int32_t PageHeight() override;
    void SetOrientation(bool landscape) override;

    bool BeginDoc(const UString& title) override;
    bool NewPage() override;
    bool EndDoc() override;
    bool Printing() override;
    bool Aborted() override { return aborted_; }

    void SetFixedPitchFont(const UString& name, int points) override;
    int32_t FontHeight() override;
    int32_t TextWidth(std::u16string_view text) override;
    void TextOut(int32_t x, int32_t y, std::u16string_view text) override;

    // The painter of the running job, for the pages' own drawing; null when no job runs.
    QPainter* Painter();
    // The PDF of the running or the last job; empty before the first.
    QString FileName() const { return fileName_; }

private:
    QRect PageRect();
    QString FreeFileName(const UString& title) const;
    // Drops the running job and its file.
    void Abort();
    bool DeviceFailed() const;

    QString folder_;
    bool landscape_ = false;
    bool aborted_ = false;
    QFont font_;
    int points_ = 12;
    QString fileName_;
    std::unique_ptr<QSaveFile> file_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<QPainter> painter_;
};
