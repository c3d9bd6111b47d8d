// Draws the splash and print logos into data/logos: each the product's or dealer's name set in a plain
// style of the project's own, at the size its form shows it. Run: make-logos <folder>.

#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

struct Logo {
    const char* file;
    int width;
    int height;
    const char* name;
    const char* motto;
    QColor ink;
    QColor band;
    int textRight = 0; // where the name must end (0: the picture's edge); the splash sets "V4" beside it
};

// The name large and bold, a motto below it, a coloured band with a furrow pattern on the left.
QImage Draw(const Logo& logo) {
    QImage image(logo.width, logo.height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int h = logo.height;
    const int mark = int(h * 0.8);
    const QRectF badge(h * 0.1, h * 0.1, mark, mark);
    QLinearGradient fill(badge.topLeft(), badge.bottomRight());
    fill.setColorAt(0, logo.band.lighter(130));
    fill.setColorAt(1, logo.band.darker(120));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(badge);
    // Furrows across the badge.
    p.setPen(QPen(Qt::white, mark / 18.0, Qt::SolidLine, Qt::RoundCap));
    for (int i = 1; i <= 4; ++i) {
        QPainterPath furrow;
        const double y = badge.top() + badge.height() * (0.2 + 0.15 * i);
        furrow.moveTo(badge.left() + badge.width() * 0.18, y + mark * 0.06);
        furrow.quadTo(badge.center().x(), y - mark * 0.12, badge.right() - badge.width() * 0.18, y + mark * 0.06);
        p.drawPath(furrow);
    }

    const double left = badge.right() + h * 0.12;
    const double room = (logo.textRight > 0 ? logo.textRight : logo.width - h * 0.08) - left;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    font.setPixelSize(int(h * (logo.motto[0] != 0 ? 0.5 : 0.62)));
    while (QFontMetrics(font).horizontalAdvance(QString::fromLatin1(logo.name)) > room && font.pixelSize() > 8)
        font.setPixelSize(font.pixelSize() - 1);
    p.setFont(font);
    p.setPen(logo.ink);
    const double nameBottom = logo.motto[0] != 0 ? h * 0.62 : h * 0.78;
    p.drawText(QPointF(left, nameBottom), QString::fromLatin1(logo.name));
    if (logo.motto[0] != 0) {
        QFont small(QStringLiteral("Liberation Sans"));
        small.setPixelSize(std::max(8, int(h * 0.14)));
        small.setItalic(true);
        p.setFont(small);
        p.setPen(logo.band.darker(140));
        p.drawText(QPointF(left + 2, h * 0.84), QString::fromLatin1(logo.motto));
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("data/logos");
    QDir().mkpath(folder);
    const QColor green(0, 130, 60), blue(20, 80, 170), orange(210, 110, 0), grey(70, 70, 70), red(180, 30, 40);
    const Logo logos[] = {
        // The splash: the product, the levelling product and the three dealers.
        {"Ordanix.png", 673, 217, "Ordanix", "guidance and application control", grey, green, 486},
        {"Planovek.png", 673, 217, "Planovek", "land levelling", grey, orange},
        {"Pelvino.png", 628, 226, "Pelvino", "precision farming dealer", blue, blue},
        {"Ostrak.jpg", 628, 226, "Ostrak", "precision farming dealer", red, red},
        {"Zembra.jpg", 628, 226, "Zembra", "precision farming dealer", green, green},
        // The aerial product and the print logos.
        {"Skelmora.bmp", 280, 77, "Skelmora", "", blue, blue},
        {"Brevolan.bmp", 309, 86, "Brevolan", "", grey, orange},
        {"OrdanixSmall.bmp", 280, 77, "Ordanix", "", grey, green},
    };
    for (const Logo& logo : logos) {
        const QString path = folder + "/" + QString::fromLatin1(logo.file);
        if (!Draw(logo).save(path)) {
            std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
