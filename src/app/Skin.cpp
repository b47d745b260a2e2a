#include "app/Skin.h"

#include "platform/ProgramFolder.h"
#include "platform/qt/FormFont.h"

#include <QApplication>
#include <QFile>

// The resource lives in this library; its initialiser has to be called by name.
static void initSkinResource() {
    Q_INIT_RESOURCE(skin);
}

namespace quenlix {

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
    return FormFont();
}

void TSkinManager::Apply(QApplication& application) {
    SkinDirectory = SkinsFolder();
    QApplication::setFont(ApplicationFont());
    application.setStyleSheet(InternalSkin());
}

}  // namespace quenlix
