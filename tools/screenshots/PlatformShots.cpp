// The platform's own boxes.

#include "Screenshots.h"

#include "mainwindow/ListCommands.h"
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

// The box after an add that left files out, as a folder add of a camera's card with odd names
// shows it.
const Registration listLeftOut{
    {QStringLiteral("list-left-out"), Look::Converter, [] {
         const QString card = QStringLiteral("/media/anna/CAMERA/DCIM/100MEDIA/");
         const QList<TLeftOut> files{
             {card + QStringLiteral("Caf") + QChar::ReplacementCharacter + QStringLiteral(".avi"),
              NotUtf8NameReason()},
             {card + QStringLiteral("MOV_0042.mp4"),
              QStringLiteral("the file cannot be read: Permission denied")},
             {card + QStringLiteral("MOV_0043.mp4"),
              QLatin1String(ListCommands::kUnsupportedFileText)}};
         return std::unique_ptr<QWidget>(std::make_unique<CopyableMessageBox>(
             nullptr, QLatin1String(ListCommands::kLeftOutHeading),
             ListCommands::LeftOutReport(files), QStringLiteral("Warning"), Dialogs::Icon::Warning,
             Dialogs::Ok));
     }}};

}  // namespace

}  // namespace quenlix::screenshots
