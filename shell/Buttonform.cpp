/*
 * Builds one picture button per entry of the caption table, then serves as a lookup from caption
 * to picture. The constructor loads each picture once from disk, and GlyphByCaption later searches
 * the finished buttons without touching the disk. LoadGlyph is shared with the number and text
 * keypads, which fetch their key pictures through it.
 */
#include "Buttonform.h"

#include "TBitBtn.h"
#include "UPlatform.h"
#include "UiText.h"

#include <QDir>

TButtonForm* ButtonForm = nullptr;

const std::array<const char*, 58>& TButtonForm::Captions() {
    static const std::array<const char*, 58> captions = {
        "=MenuBack",   "=ArrowUp",        "=ArrowDown",  "=ArrowEdit",   "=ArrowBack",    "=Accept",
        "=ZoomIn",     "=ZoomOut",        "=Field",      "=Mark",        "=PointAdd",     "=PointEdit",
        "=PointDelete", "=HideMenu",      "=Runline",    "=Jobs",        "=Cancel",       "=ValueInc",
        "=ValueDec",   "=Setup",          "=MarkPoint",  "=Print",       "=AddNew",       "=Delete",
        "=View",       "=Rename",         "=Flightline", "=Tree",        "=Other",        "=Fly",
        "=PrintEdit",  "=Exit",           "=PCExit",     "=Powerlines",  "=ScrollUp",     "=ScrollDown",
        "=Calculator", "=ResetRover",     "=ResetBase",  "=OtherSetup",  "=CommsSettings", "=GPS",
        "=QuickSetup", "=Implement",      "=Vehicle",    "=Menu",        "=ZeroXTE",      "=UnZeroXTE",
        "=Operators",  "=AddNewOperator", "=ResetNVRAM", "=Gain",        "=Hydraulics",   "=CommsTerminal",
        "=SprayRunHold", "=Quintorelo",   "=Variety",    "=End Line"};
    return captions;
}

QPixmap LoadGlyph(const QString& name) {
    const QDir data(ToQString(ProgramDirectory()) + QStringLiteral("/Data/glyphs"));
    return QPixmap(data.filePath(name + QStringLiteral(".png")));
}

TButtonForm::TButtonForm() : TPageForm("ButtonForm", "ButtonForm") {
    int index = 0;
    for (const char* caption : Captions()) {
        const QString text = QString::fromLatin1(caption);
        // Ten buttons to a row, 78 pixels apart, with names counted from 1: index 12 becomes
        // "GlyphButton13" with the caption "=PointDelete" at (156, 78).
        auto* button = new TBitBtn(this, QStringLiteral("GlyphButton%1").arg(index + 1), text, QString(),
                                   (index % 10) * 78, (index / 10) * 78);
        // The file name is the caption without its "=", so "=Accept" loads Accept.png.
        button->SetGlyph(LoadGlyph(text.mid(1)));
        ++index;
    }
}

const QPixmap* TButtonForm::GlyphByCaption(const QString& name) const {
    for (QObject* child : children()) {
        const auto* button = qobject_cast<const TBitBtn*>(child);
        if (button == nullptr || button->Caption() != name) continue;
        // The first match ends the search even when it has no picture. The pointer leads into the
        // button, so it must not outlive it.
        return button->Glyph().isNull() ? nullptr : &button->Glyph();
    }
    return nullptr;
}

void TButtonForm::ShowPage(int) {}
