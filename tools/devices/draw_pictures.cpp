// Draws the pictures the device files name: a badge with the manufacturer's name for each logo,
// and a simple drawing of the kind of device for each model. Reads the list written by
// gen_devices.py (path, kind, label, width, height per line) and writes JPEG (quality 80) or BMP
// files, chosen by extension, below the data folder. Pictures under Logos/ and Devices/ that
// the list no longer names are removed.
//
// Usage: QT_QPA_PLATFORM=offscreen draw_pictures <pictures.tsv> <data folder>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <map>

namespace {

struct Picture {
    QString path;
    QString kind;
    QString label;
    int width = 0;
    int height = 0;
};

// FNV-1a over the label's UTF-8 bytes: the same label gives the same colours on every run.
quint32 stableHash(const QString& text) {
    quint32 hash = 2166136261u;
    for (const char byte : text.toUtf8()) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 16777619u;
    }
    return hash;
}

QColor pick(const QList<QColor>& colours, quint32 hash, int shift) {
    return colours[static_cast<int>((hash >> shift) % static_cast<quint32>(colours.size()))];
}

const QList<QColor> kBodyColours = {
    QColor(45, 45, 50),    QColor(200, 202, 206), QColor(235, 235, 232), QColor(176, 32, 44),
    QColor(34, 84, 160),   QColor(40, 120, 90),   QColor(92, 92, 102),   QColor(196, 164, 112),
    QColor(214, 120, 150), QColor(70, 60, 120),   QColor(20, 110, 140),  QColor(150, 150, 160)};
const QList<QColor> kBadgeColours = {QColor(25, 60, 120), QColor(150, 20, 30), QColor(30, 100, 60),
                                     QColor(60, 60, 70),  QColor(120, 60, 20), QColor(80, 30, 110),
                                     QColor(0, 105, 120), QColor(170, 90, 0)};
const QColor kScreen(28, 44, 70);
const QColor kScreenGlow(70, 120, 170);
const QColor kOutline(20, 20, 24);

// Everything a device drawing needs: the painter, the area to draw in, the body colour.
struct Canvas {
    QPainter& p;
    QRectF area;
    QColor body;
    QColor accent;

    double w() const { return area.width(); }
    double h() const { return area.height(); }
    // A rectangle given in fractions of the area.
    QRectF at(double x, double y, double width, double height) const {
        return QRectF(area.left() + x * w(), area.top() + y * h(), width * w(), height * h());
    }
    double unit() const { return std::min(w(), h()); }

    void bodyShape(const QRectF& r, double radius, const QColor& colour) const {
        p.setPen(QPen(kOutline, std::max(1.0, unit() / 70)));
        p.setBrush(colour);
        p.drawRoundedRect(r, radius, radius);
    }
    void screen(const QRectF& r, double radius = 0) const {
        QLinearGradient glow(r.topLeft(), r.bottomRight());
        glow.setColorAt(0, kScreenGlow);
        glow.setColorAt(1, kScreen);
        p.setPen(QPen(kOutline, std::max(1.0, unit() / 90)));
        p.setBrush(glow);
        p.drawRoundedRect(r, radius, radius);
    }
    void circle(const QPointF& centre, double radius, const QColor& colour) const {
        p.setPen(QPen(kOutline, std::max(1.0, unit() / 90)));
        p.setBrush(colour);
        p.drawEllipse(centre, radius, radius);
    }
    void dpad(const QPointF& c, double size) const {
        p.setPen(QPen(kOutline, std::max(1.0, unit() / 90)));
        p.setBrush(QColor(40, 40, 44));
        p.drawRect(QRectF(c.x() - size / 2, c.y() - size / 6, size, size / 3));
        p.drawRect(QRectF(c.x() - size / 6, c.y() - size / 2, size / 3, size));
    }
    void faceButtons(const QPointF& c, double size) const {
        const double r = size / 6;
        circle(c + QPointF(0, -size / 3), r, QColor(90, 170, 120));
        circle(c + QPointF(size / 3, 0), r, QColor(210, 80, 80));
        circle(c + QPointF(0, size / 3), r, QColor(90, 120, 210));
        circle(c + QPointF(-size / 3, 0), r, QColor(210, 150, 200));
    }
    void keypad(const QRectF& r, int columns, int rows) const {
        p.setPen(QPen(kOutline, std::max(1.0, unit() / 120)));
        p.setBrush(body.lighter(130));
        const double kw = r.width() / columns;
        const double kh = r.height() / rows;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                p.drawRoundedRect(QRectF(r.left() + column * kw + kw * 0.1,
                                         r.top() + row * kh + kh * 0.12, kw * 0.8, kh * 0.76),
                                  kw * 0.15, kw * 0.15);
            }
        }
    }
};

// Tall devices keep a portrait body centred in the picture.
QRectF portrait(const Canvas& c, double aspect) {
    double height = c.h() * 0.92;
    double width = height * aspect;
    if (width > c.w() * 0.92) {
        width = c.w() * 0.92;
        height = width / aspect;
    }
    return QRectF(c.area.center().x() - width / 2, c.area.center().y() - height / 2, width, height);
}

QRectF landscape(const Canvas& c, double aspect) {
    double width = c.w() * 0.94;
    double height = width / aspect;
    if (height > c.h() * 0.9) {
        height = c.h() * 0.9;
        width = height * aspect;
    }
    return QRectF(c.area.center().x() - width / 2, c.area.center().y() - height / 2, width, height);
}

QRectF inset(const QRectF& r, double x, double top, double width, double height) {
    return QRectF(r.left() + x * r.width(), r.top() + top * r.height(), width * r.width(),
                  height * r.height());
}

void drawWheelPlayer(const Canvas& c, double aspect) {
    const QRectF b = portrait(c, aspect);
    c.bodyShape(b, b.width() * 0.12, c.body);
    c.screen(inset(b, 0.1, 0.07, 0.8, 0.4), 2);
    const QPointF centre(b.center().x(), b.top() + b.height() * 0.73);
    c.circle(centre, b.width() * 0.33, c.body.lighter(125));
    c.circle(centre, b.width() * 0.12, c.body);
}

void drawTouch(const Canvas& c, bool homeButton) {
    const QRectF b = portrait(c, 0.5);
    c.bodyShape(b, b.width() * 0.16, c.body);
    if (homeButton) {
        c.screen(inset(b, 0.07, 0.12, 0.86, 0.74));
        c.circle(QPointF(b.center().x(), b.top() + b.height() * 0.93), b.width() * 0.07,
                 c.body.lighter(120));
    } else {
        c.screen(inset(b, 0.05, 0.04, 0.9, 0.92), b.width() * 0.1);
        c.circle(QPointF(b.center().x(), b.top() + b.height() * 0.08), b.width() * 0.04,
                 QColor(10, 10, 10));
    }
}

void drawCandybar(const Canvas& c) {
    const QRectF b = portrait(c, 0.42);
    c.bodyShape(b, b.width() * 0.2, c.body);
    c.screen(inset(b, 0.12, 0.1, 0.76, 0.34));
    c.circle(QPointF(b.center().x(), b.top() + b.height() * 0.53), b.width() * 0.12,
             c.body.lighter(125));
    c.keypad(inset(b, 0.12, 0.62, 0.76, 0.32), 3, 4);
}

void drawSlider(const Canvas& c) {
    const QRectF b = portrait(c, 0.44);
    const QRectF lower = inset(b, 0.04, 0.4, 0.92, 0.6);
    c.bodyShape(lower, b.width() * 0.12, c.body.darker(130));
    c.keypad(inset(lower, 0.1, 0.45, 0.8, 0.5), 3, 4);
    const QRectF upper = inset(b, 0, 0, 1, 0.62);
    c.bodyShape(upper, b.width() * 0.15, c.body);
    c.screen(inset(upper, 0.1, 0.1, 0.8, 0.62));
    c.circle(QPointF(upper.center().x(), upper.top() + upper.height() * 0.85), upper.width() * 0.09,
             c.body.lighter(125));
}

void drawFlip(const Canvas& c) {
    const QRectF b = portrait(c, 0.4);
    const QRectF top = inset(b, 0, 0, 1, 0.48);
    const QRectF bottom = inset(b, 0, 0.52, 1, 0.48);
    c.bodyShape(top, b.width() * 0.18, c.body);
    c.screen(inset(top, 0.1, 0.1, 0.8, 0.78));
    c.bodyShape(inset(b, 0.2, 0.46, 0.6, 0.08), 2, c.body.darker(140));
    c.bodyShape(bottom, b.width() * 0.18, c.body);
    c.keypad(inset(bottom, 0.12, 0.12, 0.76, 0.78), 3, 4);
}

void drawQwerty(const Canvas& c) {
    const QRectF b = portrait(c, 0.62);
    c.bodyShape(b, b.width() * 0.12, c.body);
    c.screen(inset(b, 0.1, 0.07, 0.8, 0.42));
    c.circle(QPointF(b.center().x(), b.top() + b.height() * 0.56), b.width() * 0.06,
             c.body.lighter(130));
    c.keypad(inset(b, 0.08, 0.63, 0.84, 0.32), 7, 4);
}

void drawPda(const Canvas& c) {
    const QRectF b = portrait(c, 0.62);
    c.bodyShape(b, b.width() * 0.1, c.body);
    c.screen(inset(b, 0.1, 0.08, 0.8, 0.64));
    const double y = b.top() + b.height() * 0.84;
    for (double x : {0.14, 0.32, 0.68, 0.86}) {
        c.circle(QPointF(b.left() + b.width() * x, y), b.width() * 0.06, c.body.lighter(125));
    }
    c.circle(QPointF(b.center().x(), y), b.width() * 0.11, c.body.darker(120));
}

void drawRetro(const Canvas& c) {
    const QRectF b = portrait(c, 0.62);
    c.bodyShape(b, b.width() * 0.1, c.body);
    c.screen(inset(b, 0.1, 0.07, 0.8, 0.45));
    c.dpad(QPointF(b.left() + b.width() * 0.27, b.top() + b.height() * 0.72), b.width() * 0.26);
    c.circle(QPointF(b.left() + b.width() * 0.66, b.top() + b.height() * 0.76), b.width() * 0.07,
             c.accent);
    c.circle(QPointF(b.left() + b.width() * 0.8, b.top() + b.height() * 0.68), b.width() * 0.07,
             c.accent);
}

void drawDualScreen(const Canvas& c) {
    const QRectF b = portrait(c, 0.72);
    const QRectF top = inset(b, 0, 0, 1, 0.47);
    const QRectF bottom = inset(b, 0, 0.5, 1, 0.5);
    c.bodyShape(top, b.width() * 0.08, c.body);
    c.screen(inset(top, 0.1, 0.12, 0.8, 0.76));
    c.bodyShape(bottom, b.width() * 0.08, c.body);
    c.screen(inset(bottom, 0.27, 0.1, 0.46, 0.7));
    c.dpad(QPointF(bottom.left() + bottom.width() * 0.13, bottom.top() + bottom.height() * 0.55),
           bottom.width() * 0.16);
    c.faceButtons(
        QPointF(bottom.left() + bottom.width() * 0.87, bottom.top() + bottom.height() * 0.4),
        bottom.width() * 0.18);
}

void drawWidePlayer(const Canvas& c) {
    const QRectF b = landscape(c, 1.6);
    c.bodyShape(b, b.height() * 0.1, c.body);
    c.screen(inset(b, 0.06, 0.1, 0.7, 0.8));
    for (double y : {0.25, 0.5, 0.75}) {
        c.circle(QPointF(b.left() + b.width() * 0.88, b.top() + b.height() * y), b.height() * 0.08,
                 c.body.lighter(125));
    }
}

void drawPsp(const Canvas& c) {
    const QRectF b = landscape(c, 2.3);
    c.bodyShape(b, b.height() * 0.45, c.body);
    c.screen(inset(b, 0.23, 0.1, 0.54, 0.8));
    c.dpad(QPointF(b.left() + b.width() * 0.115, b.center().y()), b.height() * 0.4);
    c.faceButtons(QPointF(b.left() + b.width() * 0.885, b.center().y()), b.height() * 0.45);
}

void drawPcHandheld(const Canvas& c) {
    const QRectF b = landscape(c, 2.4);
    c.bodyShape(b, b.height() * 0.3, c.body);
    c.screen(inset(b, 0.22, 0.08, 0.56, 0.84), 2);
    c.dpad(QPointF(b.left() + b.width() * 0.1, b.top() + b.height() * 0.62), b.height() * 0.3);
    c.circle(QPointF(b.left() + b.width() * 0.1, b.top() + b.height() * 0.28), b.height() * 0.12,
             QColor(40, 40, 44));
    c.faceButtons(QPointF(b.left() + b.width() * 0.9, b.top() + b.height() * 0.32),
                  b.height() * 0.34);
    c.circle(QPointF(b.left() + b.width() * 0.9, b.top() + b.height() * 0.72), b.height() * 0.12,
             QColor(40, 40, 44));
}

void drawHybrid(const Canvas& c) {
    const QRectF b = landscape(c, 2.2);
    const QRectF left = inset(b, 0, 0, 0.16, 1);
    const QRectF right = inset(b, 0.84, 0, 0.16, 1);
    c.bodyShape(left, left.width() * 0.45, QColor(0, 160, 210));
    c.bodyShape(right, right.width() * 0.45, QColor(230, 70, 70));
    c.bodyShape(inset(b, 0.15, 0, 0.7, 1), 3, QColor(40, 40, 44));
    c.screen(inset(b, 0.19, 0.08, 0.62, 0.84));
    c.circle(QPointF(left.center().x(), left.top() + left.height() * 0.3), left.width() * 0.25,
             QColor(40, 40, 44));
    c.dpad(QPointF(left.center().x(), left.top() + left.height() * 0.65), left.width() * 0.55);
    c.faceButtons(QPointF(right.center().x(), right.top() + right.height() * 0.3),
                  right.width() * 0.6);
    c.circle(QPointF(right.center().x(), right.top() + right.height() * 0.7), right.width() * 0.25,
             QColor(40, 40, 44));
}

void drawTablet(const Canvas& c) {
    const QRectF b = landscape(c, 1.45);
    c.bodyShape(b, b.height() * 0.08, c.body);
    c.screen(inset(b, 0.06, 0.08, 0.88, 0.84));
    c.circle(QPointF(b.left() + b.width() * 0.03, b.center().y()), b.height() * 0.015 + 1,
             QColor(10, 10, 10));
}

void drawRemote(const Canvas& c, const QRectF& r) {
    c.bodyShape(r, r.width() * 0.4, QColor(50, 50, 56));
    c.circle(QPointF(r.center().x(), r.top() + r.height() * 0.25), r.width() * 0.3,
             QColor(120, 120, 130));
    c.circle(QPointF(r.center().x(), r.top() + r.height() * 0.6), r.width() * 0.14, c.accent);
}

void drawTvBox(const Canvas& c) {
    const QRectF b = landscape(c, 1.8);
    const QRectF box = inset(b, 0, 0.35, 0.72, 0.4);
    QPainterPath top;
    top.moveTo(box.topLeft());
    top.lineTo(box.left() + box.width() * 0.12, box.top() - box.height() * 0.45);
    top.lineTo(box.right() + box.width() * 0.12, box.top() - box.height() * 0.45);
    top.lineTo(box.topRight());
    top.closeSubpath();
    c.p.setPen(QPen(kOutline, 1));
    c.p.setBrush(c.body.lighter(120));
    c.p.drawPath(top);
    c.bodyShape(box, 3, c.body);
    c.circle(QPointF(box.left() + box.width() * 0.1, box.center().y()), box.height() * 0.08,
             QColor(60, 200, 110));
    drawRemote(c, inset(b, 0.82, 0.1, 0.14, 0.85));
}

void drawTvStick(const Canvas& c) {
    const QRectF b = landscape(c, 1.8);
    const QRectF stick = inset(b, 0.05, 0.35, 0.55, 0.3);
    c.bodyShape(stick, stick.height() * 0.3, c.body);
    c.bodyShape(QRectF(stick.right() - 1, stick.top() + stick.height() * 0.25, stick.width() * 0.22,
                       stick.height() * 0.5),
                1, QColor(190, 190, 196));
    drawRemote(c, inset(b, 0.8, 0.1, 0.14, 0.85));
}

void drawPuck(const Canvas& c) {
    const QRectF b = landscape(c, 1.0);
    const QPointF centre(b.left() + b.width() * 0.4, b.top() + b.height() * 0.45);
    c.p.setPen(QPen(QColor(60, 60, 66), std::max(2.0, b.width() * 0.04)));
    c.p.drawLine(centre, QPointF(b.left() + b.width() * 0.8, b.top() + b.height() * 0.85));
    c.bodyShape(QRectF(b.left() + b.width() * 0.72, b.top() + b.height() * 0.78, b.width() * 0.2,
                       b.height() * 0.14),
                2, QColor(190, 190, 196));
    c.circle(centre, b.width() * 0.33, c.body);
    c.circle(centre, b.width() * 0.08, c.body.darker(130));
}

void drawHomeConsole(const Canvas& c) {
    const QRectF b = landscape(c, 1.0);
    const QRectF tower = inset(b, 0.08, 0.05, 0.5, 0.62);
    c.bodyShape(tower, 4, c.body);
    c.bodyShape(inset(tower, 0.1, 0.1, 0.8, 0.08), 2, c.body.darker(140));
    c.circle(QPointF(tower.left() + tower.width() * 0.85, tower.bottom() - tower.height() * 0.1),
             tower.height() * 0.04, QColor(60, 160, 230));
    // A controller in front.
    const QRectF pad = inset(b, 0.3, 0.62, 0.66, 0.3);
    QPainterPath shape;
    shape.addRoundedRect(pad, pad.height() * 0.45, pad.height() * 0.45);
    c.p.setPen(QPen(kOutline, 1));
    c.p.setBrush(QColor(50, 50, 56));
    c.p.drawPath(shape);
    c.dpad(QPointF(pad.left() + pad.width() * 0.22, pad.center().y()), pad.height() * 0.5);
    c.faceButtons(QPointF(pad.left() + pad.width() * 0.78, pad.center().y()), pad.height() * 0.55);
}

const std::map<QString, std::function<void(const Canvas&)>>& drawers() {
    static const std::map<QString, std::function<void(const Canvas&)>> table = {
        {"classic-player", [](const Canvas& c) { drawWheelPlayer(c, 0.6); }},
        {"nano-player", [](const Canvas& c) { drawWheelPlayer(c, 0.45); }},
        {"touch-player", [](const Canvas& c) { drawTouch(c, true); }},
        {"smartphone", [](const Canvas& c) { drawTouch(c, false); }},
        {"candybar", drawCandybar},
        {"slider", drawSlider},
        {"flip", drawFlip},
        {"qwerty", drawQwerty},
        {"pda", drawPda},
        {"retro-handheld", drawRetro},
        {"dual-screen", drawDualScreen},
        {"wide-player", drawWidePlayer},
        {"psp", drawPsp},
        {"pc-handheld", drawPcHandheld},
        {"hybrid", drawHybrid},
        {"tablet", drawTablet},
        {"tv-box", drawTvBox},
        {"tv-stick", drawTvStick},
        {"puck", drawPuck},
        {"home-console", drawHomeConsole},
    };
    return table;
}

QImage drawDevice(const Picture& picture) {
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const quint32 hash = stableHash(picture.label);
    const Canvas canvas{painter, QRectF(image.rect()), pick(kBodyColours, hash, 0),
                        pick(kBadgeColours, hash, 8)};
    drawers().at(picture.kind)(canvas);
    return image;
}

// The name set in bold type on a plain rounded badge; as wide as the name needs.
QImage drawLogo(const Picture& picture) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(picture.height * 11 / 20);
    const QFontMetrics metrics(font);
    const int padding = picture.height / 3;
    const int width = metrics.horizontalAdvance(picture.label) + 2 * padding;
    QImage image(width, picture.height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor badge = pick(kBadgeColours, stableHash(picture.label), 4);
    const QRectF area = QRectF(image.rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(badge.darker(140), 1));
    painter.setBrush(badge);
    painter.drawRoundedRect(area, picture.height / 5.0, picture.height / 5.0);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter, picture.label);
    return image;
}

bool save(const QImage& image, const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QImageWriter writer(path);
    if (path.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)) {
        writer.setQuality(80);
        writer.setOptimizedWrite(true);
    }
    if (!writer.write(image)) {
        std::fprintf(stderr, "draw_pictures: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

bool readList(const QString& fileName, QList<Picture>& pictures) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "draw_pictures: cannot read %s\n", qPrintable(fileName));
        return false;
    }
    QTextStream in(&file);
    int number = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++number;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QStringList fields = line.split(QLatin1Char('\t'));
        bool widthOk = false;
        bool heightOk = false;
        Picture picture;
        if (fields.size() == 5) {
            picture = {fields[0], fields[1], fields[2], fields[3].toInt(&widthOk),
                       fields[4].toInt(&heightOk)};
        }
        const bool known = picture.kind == QLatin1String("logo") || drawers().count(picture.kind);
        if (!widthOk || !heightOk || picture.height <= 0 || !known ||
            picture.path.contains(QLatin1String(".."))) {
            std::fprintf(stderr, "draw_pictures: %s:%d: bad line\n", qPrintable(fileName), number);
            return false;
        }
        pictures.append(picture);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: draw_pictures <pictures.tsv> <data folder>\n");
        return 2;
    }
    QList<Picture> pictures;
    if (!readList(QString::fromLocal8Bit(argv[1]), pictures)) {
        return 1;
    }
    const QDir data(QString::fromLocal8Bit(argv[2]));
    QSet<QString> written;
    for (const Picture& picture : pictures) {
        const QImage image =
            picture.kind == QLatin1String("logo") ? drawLogo(picture) : drawDevice(picture);
        const QString path = data.filePath(picture.path);
        if (!save(image, path)) {
            return 1;
        }
        written.insert(QFileInfo(path).absoluteFilePath());
    }
    for (const char* folder : {"Logos", "Devices"}) {
        QDirIterator it(data.filePath(QLatin1String(folder)), {"*.jpg", "*.bmp"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = QFileInfo(it.next()).absoluteFilePath();
            if (!written.contains(path)) {
                QFile::remove(path);
                std::printf("removed %s\n", qPrintable(path));
            }
        }
    }
    std::printf("%lld pictures drawn\n", static_cast<long long>(pictures.size()));
    return 0;
}
