#include "mainwindow/forms/about.h"

#include "platform/qt/FormFont.h"
#include "platform/qt/SkinColours.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QRadialGradient>
#include <QScreen>

namespace quenlix {

namespace {

constexpr int kPictureSize = 97;

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int left, int top,
                  int width, int height) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setProperty("heading", true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, skin::TextColour());
    label->setPalette(palette);
    label->setGeometry(left, top, width, height);
    return label;
}

}  // namespace

QImage TAboutForm::ProductPicture() {
    QImage image(kPictureSize, kPictureSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // A dark glassy tile.
    const QRectF tile(1.5, 1.5, kPictureSize - 3, kPictureSize - 3);
    QLinearGradient body(tile.topLeft(), tile.bottomLeft());
    body.setColorAt(0, QColor(62, 78, 110));
    body.setColorAt(0.5, QColor(26, 33, 50));
    body.setColorAt(1, QColor(12, 16, 26));
    p.setPen(QPen(QColor(120, 140, 180), 1.2));
    p.setBrush(body);
    p.drawRoundedRect(tile, 16, 16);

    // A strip of film across the tile, slightly tilted.
    p.save();
    p.translate(48.5, 44);
    p.rotate(-12);
    const QRectF strip(-40, -17, 80, 34);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(8, 10, 16));
    p.drawRect(strip);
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
    const QRectF player(62, 60, 24, 30);
    p.setPen(QPen(QColor(20, 22, 28), 1));
    p.setBrush(QColor(206, 214, 235));
    p.drawRoundedRect(player, 4, 4);
    p.setBrush(QColor(28, 44, 70));
    p.drawRect(QRectF(65, 63, 18, 14));
    p.setBrush(QColor(90, 100, 120));
    p.drawEllipse(QPointF(74, 84), 3.2, 3.2);

    // A soft highlight on the upper half of the tile.
    QRadialGradient shine(QPointF(40, 8), 60);
    shine.setColorAt(0, QColor(255, 255, 255, 60));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawRoundedRect(tile.adjusted(2, 2, -2, -tile.height() / 2), 14, 14);
    p.end();
    return image;
}

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About - Quenlix"));
    setFont(FormFont());
    setFixedSize(428, 239);
    // A dark box of its own, so the light labels stay readable wherever it is shown.
    QPalette panel = palette();
    panel.setColor(QPalette::Window, skin::WindowBackground());
    setPalette(panel);
    setAutoFillBackground(true);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 36, kPictureSize, kPictureSize);
    Image1->setPixmap(QPixmap::fromImage(ProductPicture()));

    Label1 = makeLabel(this, "Label1", QStringLiteral("Quenlix"), 120, 36, 300, 24);
    QFont title = Label1->font();
    title.setPixelSize(16);
    title.setBold(true);
    Label1->setFont(title);
    Label2 = makeLabel(this, "Label2", QStringLiteral("Version 2.07.12.29"), 120, 63, 300, 18);
    Label3 = makeLabel(this, "Label3",
                       QStringLiteral("Converts your videos for the player, phone, pocket "
                                      "computer or game console you carry. Thank you for "
                                      "using Quenlix."),
                       120, 90, 290, 60);
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(331, 200, 85, 27);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TAboutForm::Button1Click);

    // Centred on the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TAboutForm::Button1Click() {
    accept();
}

}  // namespace quenlix
