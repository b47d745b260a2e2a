#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quenlix {

// The maker's web site base address, fixed when the programs are built; it ends in "/".
QString WebSiteBase();

// The fields of a bug report as the form holds them.
struct TBugReportFields {
    QString name;
    QString email;
    QString description;
};

// The fields of a device request as the form holds them; `deviceType` is the text shown in the
// device type box, picked or typed.
struct TDeviceRequestFields {
    QString fullName;
    QString email;
    QString deviceType;
    QString manufacturer;
    QString model;
    QString specUrl;
    QString comments;
};

// The text of a multi-line box as it travels: every line break (LF, CR, CR LF, or a line
// separator) becomes CR LF, so a break is sent as %0D%0A.
QString MultiLineText(const QString& text);

// base + "Feedback/?name=...&email=...&content=...": every value percent-encoded with blanks as
// "%20".
QString BugReportAddress(const QString& base, const TBugReportFields& fields);

// The uninstall feedback: base + "Feedback/?name=&email=&content=" and the comment encoded with
// blanks as "+". Name and e-mail are always sent empty.
QString UninstallFeedbackAddress(const QString& base, const QString& comment);

// base + "requestdevice/" and the seven keys fullname, email, devicetype, manufacturer, model,
// specUrl, comments in that order, every value percent-encoded with blanks as "%20".
QString DeviceRequestAddress(const QString& base, const TDeviceRequestFields& fields);

// The device types offered in the device request's type box, in their order.
QStringList DeviceRequestTypes();

// The required device request fields, in the order they are checked.
enum class TDeviceRequestField { FullName, Email, DeviceType, Manufacturer, Model };

struct TMissingField {
    TDeviceRequestField field;
    QString message;
};

// The first required field that is empty (zero characters; blanks count as filled) with the
// message that names it, or nothing when all are filled.
std::optional<TMissingField> FirstMissingField(const TDeviceRequestFields& fields);

// The messages of the other forms' required fields.
QString BugDescriptionMissingMessage();
QString CommentMissingMessage();

}  // namespace quenlix
