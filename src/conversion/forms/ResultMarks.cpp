#include "conversion/forms/ResultMarks.h"

#include "platform/qt/SkinColours.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quenlix {

namespace {

// One mark drawn on a square of `side` pixels (the icon's 1x and 2x pictures).
QPixmap draw(RowMark mark, int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 12.0, side / 12.0);      // drawn on a 12 by 12 grid
    const QColor ink = skin::WindowBackground();  // the sign inside a mark: the list's dark
    QPen pen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QRectF disc(0.5, 0.5, 11, 11);
    switch (mark) {
        case RowMark::None:
            break;
        case RowMark::Converted: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ResultMarks::Colour(mark));
            painter.drawEllipse(disc);
            painter.setPen(pen);
            QPainterPath tick;
            tick.moveTo(3.2, 6.2);
            tick.lineTo(5.2, 8.2);
            tick.lineTo(8.9, 3.9);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(tick);
            break;
        }
        case RowMark::Incomplete: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ResultMarks::Colour(mark));
            QPainterPath triangle;
            triangle.moveTo(6, 0.4);
            triangle.lineTo(11.7, 11.2);
            triangle.lineTo(0.3, 11.2);
            triangle.closeSubpath();
            painter.drawPath(triangle);
            pen.setWidthF(1.6);
            painter.setPen(pen);
            painter.drawLine(QPointF(6, 4.2), QPointF(6, 7.4));
            painter.drawPoint(QPointF(6, 9.5));
            break;
        }
        case RowMark::Failed:
            painter.setPen(Qt::NoPen);
            painter.setBrush(ResultMarks::Colour(mark));
            painter.drawEllipse(disc);
            painter.setPen(pen);
            painter.drawLine(QPointF(3.8, 3.8), QPointF(8.2, 8.2));
            painter.drawLine(QPointF(8.2, 3.8), QPointF(3.8, 8.2));
            break;
        case RowMark::Skipped:
            painter.setPen(Qt::NoPen);
            painter.setBrush(ResultMarks::Colour(mark));
            painter.drawEllipse(disc);
            painter.setPen(pen);
            painter.drawLine(QPointF(3.5, 6), QPointF(8.5, 6));
            break;
        case RowMark::Stopped:
            painter.setPen(Qt::NoPen);
            painter.setBrush(ResultMarks::Colour(mark));
            painter.drawRoundedRect(QRectF(1.5, 1.5, 9, 9), 1.2, 1.2);
            break;
    }
    return pixmap;
}

}  // namespace

QColor ResultMarks::Colour(RowMark mark) {
    // Beside the skin's amber and blue-grey, a green and a red light enough to stand out on the
    // dark list.
    switch (mark) {
        case RowMark::Converted:
            return QColor(104, 204, 120);
        case RowMark::Incomplete:
            return skin::FocusColour();
        case RowMark::Failed:
            return QColor(236, 96, 96);
        case RowMark::Skipped:
        case RowMark::Stopped:
            return skin::TextColour();
        case RowMark::None:
            break;
    }
    return QColor();
}

QIcon ResultMarks::Icon(RowMark mark) {
    QIcon icon;
    if (mark == RowMark::None) return icon;
    for (const int side : {kSize, kSize * 2}) {
        const QPixmap picture = draw(mark, side);
        // A selected row shows the same mark: the list's highlight is dark enough behind it.
        icon.addPixmap(picture, QIcon::Normal);
        icon.addPixmap(picture, QIcon::Selected);
    }
    return icon;
}

QList<QVariant> ResultMarks::Decorations() {
    QList<QVariant> icons;
    for (const RowMark mark : {RowMark::None, RowMark::Converted, RowMark::Incomplete,
                               RowMark::Failed, RowMark::Skipped, RowMark::Stopped})
        icons.append(mark == RowMark::None ? QVariant() : QVariant(Icon(mark)));
    return icons;
}

}  // namespace quenlix
