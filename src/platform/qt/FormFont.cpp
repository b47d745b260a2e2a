#include "platform/qt/FormFont.h"

#include <QFontDatabase>

namespace quenlix {

QFont FormFont() {
    constexpr int pixelSize = 11;
    const QString tahoma = QStringLiteral("Tahoma");
    if (QFontDatabase::hasFamily(tahoma)) {
        QFont font(tahoma);
        font.setPixelSize(pixelSize);
        return font;
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize);
    font.setStretch(QFont::SemiCondensed);
    return font;
}

}  // namespace quenlix
