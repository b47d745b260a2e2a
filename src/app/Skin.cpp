#include "app/Skin.h"

#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>

// The resource lives in this library; its initialiser has to be called by name.
static void initSkinResource() {
    Q_INIT_RESOURCE(skin);
}

namespace quenlix {

namespace {
constexpr int kFontPixels = 11;  // "Tahoma" 8 point on a 96 dpi screen
}

QString TSkinManager::SkinsFolder() {
    return programFolder() + QStringLiteral("Skins");
}

QString TSkinManager::InternalSkin() {
    initSkinResource();
    QFile file(QStringLiteral(":/skin/Quenlix.qss"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

QFont TSkinManager::ApplicationFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(kFontPixels);
    if (QFontInfo(font).family().compare(QStringLiteral("Tahoma"), Qt::CaseInsensitive) != 0) {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPixelSize(kFontPixels);
    }
    return font;
}

void TSkinManager::Apply(QApplication& application) {
    SkinDirectory = SkinsFolder();
    QApplication::setFont(ApplicationFont());
    application.setStyleSheet(InternalSkin());
}

}  // namespace quenlix
