#pragma once

#include "UDevice.h"
#include "UString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

// The drawing surface of a printer: one print job at a time, in printer device units. The window
// layer implements it; the printing pages may reach the toolkit's own painter through it.
class UPrinterCanvas {
public:
    virtual ~UPrinterCanvas() = default;

    // The printable page in the orientation of the next (or running) job.
    virtual int32_t PageWidth() = 0;
    virtual int32_t PageHeight() = 0;
    virtual void SetOrientation(bool landscape) = 0;

    // Begins a document with the job title; false when the job could not start.
    virtual bool BeginDoc(const UString& title) = 0;
    virtual bool NewPage() = 0;
    // Ends the document; false when it could not be completed.
    virtual bool EndDoc() = 0;
    // A job is running.
    virtual bool Printing() = 0;
    // The last job was aborted or failed; cleared by the next BeginDoc.
    virtual bool Aborted() = 0;

    virtual void SetFixedPitchFont(const UString& name, int points) = 0;
    // The font's height in device units (its em size; the sign carries no meaning here).
    virtual int32_t FontHeight() = 0;
    virtual int32_t TextWidth(std::u16string_view text) = 0;
    // Draws text with the top of its cell at (x, y).
    virtual void TextOut(int32_t x, int32_t y, std::u16string_view text) = 0;
};

// Text on paper through the device interface: written line by line in a fixed-pitch font, wrapped
// by character at the width of the text area and continued on a new page at its bottom. The pages
// draw their own graphics on Canvas() and use the device for the text.
class UPrinter : public UDevice {
public:
    struct Rect {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    // Makes the canvas of each new printer; without one the system has no printer.
    using CanvasFactory = std::function<std::unique_ptr<UPrinterCanvas>()>;
    // Installs the factory (an empty one removes it). Install before printers are made.
    static void SetCanvasFactory(CanvasFactory factory);

    // On the canvas of the installed factory.
    UPrinter();
    // On the given canvas (none: no printer).
    explicit UPrinter(std::unique_ptr<UPrinterCanvas> canvas);
    ~UPrinter() override;

    bool HasPrinter() const { return canvas_ != nullptr; }

    // Sets the orientation and starts a document; false without a printer or when the job cannot start.
    bool Start(const UString& title, bool landscape);
    // Ends a running job and begins a new document in Courier New 12 point at the top of the text area,
    // which is kept. False without a printer or when the job cannot start.
    bool StartDoc(const UString& title);

    void Close() override;
    bool IsOpen() override;
    // The last job was aborted or failed (always without a printer).
    bool IsCancelled() override;

    // Prints text, moving to the next line at each line feed; no line end after the last part. False
    // when nothing could be printed because no job runs.
    bool WriteText(const UString& text);
    bool WriteLine(const UString& text);
    // Narrow text is in the 8-bit code page, so "°C" prints from either form.
    bool WriteChars(const char* text) override;
    bool WriteWide(const char16_t* text) override;
    // Down one line, to a new page once the text area's height is reached.
    bool WriteNewLine() override;

    // When a job runs: a new page, at the top of the text area.
    void NewPage();

    int32_t LineHeight();
    int32_t PageWidth() const { return pageRect_.width; }
    int32_t PageHeight() const { return pageRect_.height; }
    const Rect& PageRect() const { return pageRect_; }
    // The printer's page (all 0 without a printer).
    void ResetPageRect();
    void SetPageRect(const Rect& rect) { pageRect_ = rect; }
    // Relative to the page rectangle's origin; writing it directly keeps the position.
    Rect& TextArea() { return textArea_; }
    const Rect& TextArea() const { return textArea_; }
    // Sets the text area and moves to its top left.
    void SetTextArea(const Rect& rect);
    // Orientation of the next job.
    void SetOrientation(bool landscape);
    // The drawing surface for the pages' own drawing; null without a printer.
    UPrinterCanvas* Canvas() { return canvas_.get(); }

    // The position of the next text within the text area.
    int32_t X() const { return x_; }
    int32_t Y() const { return y_; }

private:
    bool WritePiece(std::u16string_view piece);
    size_t FittingPrefix(std::u16string_view piece);

    std::unique_ptr<UPrinterCanvas> canvas_;
    int32_t x_ = 0;
    int32_t y_ = 0;
    Rect pageRect_;
    Rect textArea_;
};
