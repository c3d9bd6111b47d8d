/*
 * Builds the splash form with its pictures created hidden, then shows exactly one of them, chosen
 * by the tag word found on the command line. The choice is made once, in the constructor. The logo
 * loader is shared with the form that holds the logos for printed pages.
 */
#include "Startup.h"

#include "UPlatform.h"
#include "UiText.h"

#include <QDir>
#include <QLabel>

TStartupForm* StartupForm = nullptr;

DealerTag FindDealerTag(const QStringList& arguments) {
    static constexpr std::pair<const char*, DealerTag> tags[] = {
        {"ZEMBRA", DealerTag::Zembra},
        {"PELVINO", DealerTag::Pelvino},
        {"OSTRAK", DealerTag::Ostrak},
        {"LEVEL", DealerTag::Level},
    };
    QStringList words;
    // Index 0 is the program path, which must not choose a dealer.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString word = arguments[i].toUpper();
        // Only one leading sign goes: "--zembra" becomes "-ZEMBRA" and matches no tag.
        if (word.startsWith('-') || word.startsWith('/')) word.remove(0, 1);
        words.push_back(word);
    }
    for (const auto& [name, tag] : tags)
        if (words.contains(QLatin1String(name))) return tag;
    return DealerTag::None;
}

QPixmap LoadLogo(const QString& file) {
    const QDir data(ToQString(ProgramDirectory()) + QStringLiteral("/Data/logos"));
    return QPixmap(data.filePath(file));
}

namespace {

// The label belongs to its parent, which deletes it, and starts hidden until the constructor picks
// it.
QLabel* Picture(QWidget* parent, const char* name, const char* file, int x, int y, int w, int h,
                bool proportional) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(x, y, w, h);
    const QPixmap logo = LoadLogo(QString::fromLatin1(file));
    // A missing logo file leaves an empty label, so the form still opens.
    if (!logo.isNull())
        label->setPixmap(logo.scaled(w, h, proportional ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation));
    // A picture that keeps its proportions can be smaller than the label in one direction;
    // centring shares out the margin.
    label->setAlignment(Qt::AlignCenter);
    label->hide();
    return label;
}

} // namespace

TStartupForm::TStartupForm(const QStringList& arguments) : TPageForm("StartupForm", "Ordanix V4") {
    setFixedSize(678, 224);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    OrdanixImage = Picture(this, "OrdanixImage", "Ordanix.png", 0, 8, 673, 217, true);
    Label1 = new QLabel("V4", this);
    Label1->setObjectName("Label1");
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(82);
    font.setBold(true);
    Label1->setFont(font);
    Label1->move(496, 20);
    Label1->adjustSize();
    SkelmoraImage = Picture(this, "SkelmoraImage", "Skelmora.bmp", -8, 196, 280, 77, false);
    PlanovekImage = Picture(this, "PlanovekImage", "Planovek.png", 0, 7, 673, 217, true);
    PelvinoImage = Picture(this, "PelvinoImage", "Pelvino.png", 21, -1, 628, 226, false);
    OstrakImage = Picture(this, "OstrakImage", "Ostrak.jpg", 21, -1, 628, 226, false);
    ZembraImage = Picture(this, "ZembraImage", "Zembra.jpg", 21, -1, 628, 226, false);

    QLabel* dealer = nullptr;
    switch (FindDealerTag(arguments)) {
    case DealerTag::Zembra: dealer = ZembraImage; break;
    case DealerTag::Pelvino: dealer = PelvinoImage; break;
    case DealerTag::Ostrak: dealer = OstrakImage; break;
    // Here the picture's name differs from the tag's, unlike the other three.
    case DealerTag::Level: dealer = PlanovekImage; break;
    case DealerTag::None: break;
    }
    if (dealer != nullptr) {
        dealer->show();
        // The version label is not created hidden as the pictures are, so it would otherwise show
        // with the form beside a dealer's logo.
        Label1->hide();
        SetCaption(QStringLiteral("Sorimek V4"));
    } else {
        OrdanixImage->show();
        Label1->show();
        // The version text at x = 496 lies within the logo's 673 pixels, so it has to be on top to
        // be seen.
        Label1->raise();
    }
}

// Nothing is left to do here, since the constructor has already set the picture and caption.
void TStartupForm::ShowPage(int) {}
