#include "platform/qt/FormStyle.h"

#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace quenlix {

void PaintRequestField(QWidget* field) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, RequestFieldColor());
    field->setPalette(palette);
}

QLabel* PlaceLabel(QWidget* parent, const QString& objectName, const QString& text, int x, int y,
                   int width, int height, Qt::Alignment alignment) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    label->setGeometry(x, y, width, height);
    return label;
}

void LinkLabel(QLabel* label, QWidget* field, const QString& name) {
    label->setBuddy(field);
    QString text = name;
    if (text.isEmpty()) {
        text = label->text();
        text.remove(QLatin1Char('&'));
        text = text.trimmed();
        if (text.endsWith(QLatin1Char(':'))) text.chop(1);
    }
    field->setAccessibleName(text.trimmed());
}

Qt::WindowFlags DialogFrameFlags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

void CentreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (screen == nullptr) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

}  // namespace quenlix
