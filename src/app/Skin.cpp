#include "app/Skin.h"

#include "platform/ProgramFolder.h"
#include "platform/qt/ButtonKeys.h"
#include "platform/qt/FormFont.h"
#include "platform/qt/SkinColours.h"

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
    QString sheet = QString::fromUtf8(file.readAll());
    for (const auto& [name, colour] : skin::StyleSheetColours()) sheet.replace(name, colour.name());
    return sheet;
}

QFont TSkinManager::ApplicationFont() {
    return skin::Font();
}

void TSkinManager::Apply(QApplication& application) {
    SkinDirectory = SkinsFolder();
    QApplication::setFont(ApplicationFont());
    application.setStyleSheet(InternalSkin());
    if (application.findChild<ButtonKeys*>(QString(), Qt::FindDirectChildrenOnly) == nullptr)
        ButtonKeys::install(&application);
}

}  // namespace quenlix
