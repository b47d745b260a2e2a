#include "Screenshots.h"

#include "app/Skin.h"

#include <QApplication>

namespace quenlix::screenshots {

// The converter's windows are photographed in the converter's look: the internal skin it applies
// to the whole application at start. A style sheet stops fonts passing from a window to its
// controls, so the converter sets its font on the whole application too; so does this.
QString ConverterStyleSheet() {
    QApplication::setFont(TSkinManager::ApplicationFont());
    return TSkinManager::InternalSkin();
}

}  // namespace quenlix::screenshots
