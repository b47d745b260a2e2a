// The platform's own boxes.

#include "Screenshots.h"

#include "platform/qt/CopyableMessageBox.h"
#include "web/RequestAddress.h"
#include "web/forms/BrowserOpen.h"

namespace quenlix::screenshots {

namespace {

const Registration browserNotOpened{
    {QStringLiteral("browser-not-opened"), Look::Converter, [] {
         const QString address = BugReportAddress(
             WebSiteBase(), {QStringLiteral("Anna Lindqvist"), QStringLiteral("anna@example.com"),
                             QStringLiteral("The converted clip has no sound on "
                                            "my player.\nThe source is an AVI "
                                            "file with MP3 audio.")});
         return std::unique_ptr<QWidget>(std::make_unique<CopyableMessageBox>(
             nullptr, BrowserNotOpenedMessage(), address, QStringLiteral("Warning"),
             Dialogs::Icon::Warning, Dialogs::Ok));
     }}};

}  // namespace

}  // namespace quenlix::screenshots
