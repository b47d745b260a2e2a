#include "appicon/AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

namespace quenlix {

namespace {

// The picture is drawn on a 96-unit square and scaled to the size asked for.
constexpr double kUnits = 96.0;

}  // namespace

QImage DrawAppIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kUnits, size / kUnits);

    // A dark glassy tile.
    const QRectF tile(2, 2, 92, 92);
    QLinearGradient body(tile.topLeft(), tile.bottomLeft());
    body.setColorAt(0, QColor(62, 78, 110));
    body.setColorAt(0.5, QColor(26, 33, 50));
    body.setColorAt(1, QColor(12, 16, 26));
    p.setPen(QPen(QColor(120, 140, 180), 1.5));
    p.setBrush(body);
    p.drawRoundedRect(tile, 16, 16);

    // A strip of film across the tile, slightly tilted.
    p.save();
    p.translate(48, 44);
    p.rotate(-12);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(8, 10, 16));
    p.drawRect(QRectF(-40, -17, 80, 34));
    p.setBrush(QColor(197, 207, 235));
    for (int i = 0; i < 8; ++i) {
        p.drawRoundedRect(QRectF(-38 + i * 10, -15, 5, 4), 1, 1);
        p.drawRoundedRect(QRectF(-38 + i * 10, 11, 5, 4), 1, 1);
    }
    p.setBrush(QColor(40, 60, 96));
    p.drawRect(QRectF(-36, -9, 72, 18));
    p.restore();

    // The play sign, lit from above.
    QPainterPath play;
    play.moveTo(36, 26);
    play.lineTo(66, 44);
    play.lineTo(36, 62);
    play.closeSubpath();
    QLinearGradient glow(QPointF(36, 26), QPointF(36, 62));
    glow.setColorAt(0, QColor(255, 196, 90));
    glow.setColorAt(1, QColor(232, 112, 24));
    p.setPen(QPen(QColor(255, 236, 200), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(glow);
    p.drawPath(play);

    // A small portable player in the lower right corner: where the video goes.
    p.setPen(QPen(QColor(20, 22, 28), 1));
    p.setBrush(QColor(206, 214, 235));
    p.drawRoundedRect(QRectF(62, 60, 24, 30), 4, 4);
    p.setBrush(QColor(28, 44, 70));
    p.drawRect(QRectF(65, 63, 18, 14));
    p.setBrush(QColor(90, 100, 120));
    p.drawEllipse(QPointF(74, 84), 3.2, 3.2);
    p.end();
    return image;
}

QIcon AppIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
    return icon;
}

}  // namespace quenlix
