#include "web/forms/BrowserOpen.h"

#include "common/GeneralUtils.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"

namespace quenlix {

QString BrowserNotOpenedMessage() {
    return QStringLiteral(
        "The browser could not be opened. You can copy this address into a browser yourself:");
}

void ShowBrowserNotOpened(QObject* owner, const QString& url) {
    Dialogs::instance().copyableMessageBox(owner, BrowserNotOpenedMessage(), url,
                                           QStringLiteral("Warning"), Dialogs::Icon::Warning,
                                           Dialogs::Ok);
}

bool OpenInBrowserOrWarn(QObject* owner, const QString& url) {
    if (OpenInBrowser(url)) return true;
    ShowBrowserNotOpened(owner, url);
    return false;
}

}  // namespace quenlix
