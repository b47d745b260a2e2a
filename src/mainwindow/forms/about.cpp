#include "mainwindow/forms/about.h"

#include "appicon/AppIcon.h"
#include "platform/qt/FormFont.h"
#include "platform/qt/SkinColours.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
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
    // The application's icon, as the desktop and the windows' title bars show it.
    return DrawAppIcon(kPictureSize);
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
                       QStringLiteral("Quenlix is free software: you can share it and change it "
                                      "under the GNU General Public License, version 3 or any "
                                      "later version. It comes with no warranty."),
                       120, 90, 290, 56);
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The works the programs are built on, with their licences: FFmpeg's libraries as Debian
    // builds them (with x264 and x265, and the extra codecs under the GPL 3) and Qt.
    CreditsLabel = makeLabel(this, "CreditsLabel",
                             QStringLiteral("Built with FFmpeg (GNU LGPL 2.1 or later; Debian's "
                                            "build, GNU GPL 3 or later), Qt 6 (GNU LGPL 3), x264 "
                                            "and x265 (GNU GPL 2 or later) and LAME (GNU LGPL 2 or "
                                            "later). Thanks to their authors."),
                             8, 146, 412, 48);
    CreditsLabel->setWordWrap(true);
    CreditsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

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
