#pragma once

// The splash form shown while the program starts: the product logo, or a dealer's logo when the command
// line carries the dealer's tag.

#include "PageForm.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QStringList>

class QLabel;

// The splash pictures a dealer tag chooses.
enum class DealerTag { None, Zembra, Pelvino, Ostrak, Level };

// The dealer tag of the arguments after the program path: an argument that is a tag word ("-zembra",
// "PELVINO", "/Ostrak", "level"), in any case, with or without one leading "-" or "/". The tags are
// looked for in the order Zembra, Pelvino, Ostrak, Level, whatever their order on the line.
DealerTag FindDealerTag(const QStringList& arguments);

// A logo of the program's data folder, "logos/<file>"; a null pixmap when it is missing.
QPixmap LoadLogo(const QString& file);

class TStartupForm : public TPageForm {
    Q_OBJECT
public:
    // Chooses the picture and caption by the arguments (the program path first).
    explicit TStartupForm(const QStringList& arguments = QCoreApplication::arguments());

    void ShowPage(int kind = 0);

    QLabel* OrdanixImage = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* SkelmoraImage = nullptr;
    QLabel* PlanovekImage = nullptr;
    QLabel* PelvinoImage = nullptr;
    QLabel* OstrakImage = nullptr;
    QLabel* ZembraImage = nullptr;
};

extern TStartupForm* StartupForm;
