#include "web/RequestAddress.h"

#include "common/GeneralUtils.h"

namespace quenlix {

QString WebSiteBase() {
    return QStringLiteral(QUENLIX_WEB_BASE);
}

QString MultiLineText(const QString& text) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines.replace(QChar::LineSeparator, QLatin1Char('\n'));
    lines.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return lines;
}

QString BugReportAddress(const QString& base, const TBugReportFields& fields) {
    return base + QStringLiteral("Feedback/") + QStringLiteral("?name=") +
           UrlEncodeText(fields.name) + QStringLiteral("&email=") + UrlEncodeText(fields.email) +
           QStringLiteral("&content=") + UrlEncodeText(MultiLineText(fields.description));
}

QString UninstallFeedbackAddress(const QString& base, const QString& comment) {
    return base + QStringLiteral("Feedback/") + QStringLiteral("?name=") +
           QStringLiteral("&email=") + QStringLiteral("&content=") +
           UrlEncode(MultiLineText(comment), true);
}

QString DeviceRequestAddress(const QString& base, const TDeviceRequestFields& fields) {
    return base + QStringLiteral("requestdevice/") + QStringLiteral("?fullname=") +
           UrlEncodeText(fields.fullName) + QStringLiteral("&email=") +
           UrlEncodeText(fields.email) + QStringLiteral("&devicetype=") +
           UrlEncodeText(fields.deviceType) + QStringLiteral("&manufacturer=") +
           UrlEncodeText(fields.manufacturer) + QStringLiteral("&model=") +
           UrlEncodeText(fields.model) + QStringLiteral("&specUrl=") +
           UrlEncodeText(fields.specUrl) + QStringLiteral("&comments=") +
           UrlEncodeText(MultiLineText(fields.comments));
}

QStringList DeviceRequestTypes() {
    return {QStringLiteral("Media Player"), QStringLiteral("Mobile Phone"),
            QStringLiteral("Pocket Computer"), QStringLiteral("Game Console")};
}

std::optional<TMissingField> FirstMissingField(const TDeviceRequestFields& fields) {
    const struct {
        const QString& text;
        TDeviceRequestField field;
        const char* message;
    } required[] = {
        {fields.fullName, TDeviceRequestField::FullName, "Please enter your Full Name"},
        {fields.email, TDeviceRequestField::Email, "Please enter your Email"},
        {fields.deviceType, TDeviceRequestField::DeviceType, "Please select Device Type"},
        {fields.manufacturer, TDeviceRequestField::Manufacturer, "Please enter Manufacturer"},
        {fields.model, TDeviceRequestField::Model, "Please enter Model"},
    };
    for (const auto& entry : required) {
        if (entry.text.isEmpty())
            return TMissingField{entry.field, QString::fromLatin1(entry.message)};
    }
    return std::nullopt;
}

QString BugDescriptionMissingMessage() {
    return QStringLiteral("Please enter Bug Description");
}

QString CommentMissingMessage() {
    return QStringLiteral("Please enter your comment");
}

}  // namespace quenlix
