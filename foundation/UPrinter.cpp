#include "UPrinter.h"

#include <cstdlib>
#include <mutex>
#include <utility>

namespace {

std::mutex factoryLock;
UPrinter::CanvasFactory& Factory() {
    static UPrinter::CanvasFactory factory;
    return factory;
}

std::unique_ptr<UPrinterCanvas> MakeCanvas() {
    std::lock_guard<std::mutex> guard(factoryLock);
    const UPrinter::CanvasFactory& factory = Factory();
    return factory ? factory() : nullptr;
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

void UPrinter::SetCanvasFactory(CanvasFactory factory) {
    std::lock_guard<std::mutex> guard(factoryLock);
    Factory() = std::move(factory);
}

UPrinter::UPrinter() : UPrinter(MakeCanvas()) {}

UPrinter::UPrinter(std::unique_ptr<UPrinterCanvas> canvas) : canvas_(std::move(canvas)) {
    ResetPageRect();
}

UPrinter::~UPrinter() {
    Close();
}

bool UPrinter::Start(const UString& title, bool landscape) {
    if (!HasPrinter()) return false;
    SetOrientation(landscape);
    return StartDoc(title);
}

bool UPrinter::StartDoc(const UString& title) {
    if (!HasPrinter()) return false;
    Close();
    if (!canvas_->BeginDoc(title)) return false;
    canvas_->SetFixedPitchFont(UString("Courier New"), 12);
    x_ = 0;
    y_ = 0;
    ResetPageRect();
    return true;
}

void UPrinter::Close() {
    if (IsOpen()) canvas_->EndDoc();
}

bool UPrinter::IsOpen() {
    return canvas_ != nullptr && canvas_->Printing();
}

bool UPrinter::IsCancelled() {
    return canvas_ == nullptr || canvas_->Aborted();
}

bool UPrinter::WriteText(const UString& text) {
    std::u16string_view rest(text.Wide());
    bool written = IsOpen();
    for (size_t feed = rest.find(u'\n'); feed != std::u16string_view::npos; feed = rest.find(u'\n')) {
        written = WritePiece(rest.substr(0, feed)) && written;
        written = WriteNewLine() && written;
        rest.remove_prefix(feed + 1);
    }
    return WritePiece(rest) && written;
}

bool UPrinter::WriteLine(const UString& text) {
    const bool written = WriteText(text);
    return WriteNewLine() && written;
}

bool UPrinter::WriteChars(const char* text) {
    if (text == nullptr) return false;
    return WriteText(UString(text));
}

bool UPrinter::WriteWide(const char16_t* text) {
    if (text == nullptr) return false;
    return WriteText(UString(text));
}

bool UPrinter::WriteNewLine() {
    // Without a job nothing moves, so a page started later begins where it should.
    if (!IsOpen()) return false;
    y_ += LineHeight();
    if (y_ >= textArea_.height) NewPage();
    x_ = 0;
    return true;
}

void UPrinter::NewPage() {
    if (!IsOpen()) return;
    canvas_->NewPage();
    x_ = 0;
    y_ = 0;
}

int32_t UPrinter::LineHeight() {
    if (canvas_ == nullptr) return 0;
    return std::abs(canvas_->FontHeight());
}

void UPrinter::ResetPageRect() {
    pageRect_ = Rect{};
    if (canvas_ == nullptr) return;
    pageRect_.width = canvas_->PageWidth();
    pageRect_.height = canvas_->PageHeight();
}

void UPrinter::SetTextArea(const Rect& rect) {
    textArea_ = rect;
    x_ = 0;
    y_ = 0;
}

void UPrinter::SetOrientation(bool landscape) {
    if (canvas_ != nullptr) canvas_->SetOrientation(landscape);
}

// The number of leading characters that still fit on the current line; at least one, so that an area
// narrower than a character still makes progress. Widths grow with every character added, so the
// longest fitting prefix is found by halving rather than by dropping one character at a time, which
// would measure a long line once per character.
size_t UPrinter::FittingPrefix(std::u16string_view piece) {
    const uint32_t limit = static_cast<uint32_t>(textArea_.width);
    const auto fits = [&](size_t count) {
        const uint32_t width = static_cast<uint32_t>(canvas_->TextWidth(piece.substr(0, count)));
        return static_cast<uint32_t>(x_) + width <= limit;
    };
    if (fits(piece.size())) return piece.size();
    size_t low = 0;
    size_t high = piece.size() - 1;
    while (low < high) {
        const size_t middle = low + (high - low + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    size_t count = low == 0 ? 1 : low;
    // Keep a surrogate pair on one line: its halves alone print as two unknown glyphs.
    if (count < piece.size() && IsHighSurrogate(piece[count - 1]) && IsLowSurrogate(piece[count]))
        count = count > 1 ? count - 1 : count + 1;
    return count;
}

bool UPrinter::WritePiece(std::u16string_view piece) {
    if (!IsOpen()) return false;
    while (!piece.empty()) {
        const size_t count = FittingPrefix(piece);
        const std::u16string_view line = piece.substr(0, count);
        const int32_t width = canvas_->TextWidth(line);
        canvas_->TextOut(pageRect_.x + textArea_.x + x_, pageRect_.y + textArea_.y + y_, line);
        x_ += width;
        piece.remove_prefix(count);
        if (piece.empty()) break;
        WriteNewLine();
        // A job aborted in the middle of a line takes the rest of it with it.
        if (!IsOpen()) return false;
    }
    return true;
}
