#include "mainwindow/forms/PathLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

namespace quenlix {

TPathLabel::TPathLabel(QWidget* parent) : QLabel(parent) {}

bool TPathLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && !text().isEmpty()) setToolTip(text());
    return QLabel::event(event);
}

void TPathLabel::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    const QString path = text();
    if (path.isEmpty()) return;
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QFontMetrics metrics(font());
    const int lineHeight = metrics.lineSpacing();
    const int maxLines = std::max(1, height() / lineHeight);
    const int width = contentsRect().width();

    QTextLayout layout(path, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int y = contentsRect().top();
    for (int line = 0; line < maxLines; ++line) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid()) break;
        textLine.setLineWidth(width);
        const bool last = line == maxLines - 1;
        const int start = textLine.textStart();
        if (last && start + textLine.textLength() < path.size()) {
            // More than fits: the rest of the path on this line, cut at its end.
            const QString rest = metrics.elidedText(path.mid(start), Qt::ElideRight, width);
            painter.drawText(QPoint(contentsRect().left(), y + metrics.ascent()), rest);
            break;
        }
        painter.drawText(QPoint(contentsRect().left(), y + metrics.ascent()),
                         path.mid(start, textLine.textLength()));
        y += lineHeight;
    }
    layout.endLayout();
}

}  // namespace quenlix
