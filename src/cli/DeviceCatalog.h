#pragma once

#include "devices/DeviceOptions.h"

#include <QDomDocument>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quenlix::cli {

// The shown name of device type 1 to 4 ("Mobile Phone"); empty otherwise.
QString DeviceTypeShownName(int deviceType);

// Picks one of `names` for what a user typed: an exact name first, then the same name in
// another case, then a unique case-insensitive prefix. `candidates` gets the names that
// matched the prefix when the choice is ambiguous, or every name when nothing matched.
struct TNameMatch {
    QString name;  // empty when no single name matched
    QStringList candidates;
};
TNameMatch MatchName(const QStringList& names, const QString& typed);

// Compares file names as a person reads them: runs of digits by their value ("clip2" before
// "clip10"), the rest case-insensitively.
bool NaturalLess(const QString& a, const QString& b);

// One device file loaded from the program folder, its manufacturers and models sorted as the
// window's lists show them.
class TDeviceCatalog {
public:
    // Loads the file of `deviceType` (1 to 4). Returns an empty text, or the message of why it
    // cannot be read ("Error on load from MobilePhone.dat: ...").
    QString Load(int deviceType);
    QStringList Manufacturers() const { return manufacturers_; }
    QStringList Models(const QString& manufacturer) const;
    // The profile of a model; throws EDeviceOptionsError when it cannot be read.
    TDeviceModel Model(const QString& manufacturer, const QString& model) const;

private:
    std::unique_ptr<QDomDocument> document_;
    std::unique_ptr<TDeviceOptionsStorage> store_;
    QStringList manufacturers_;
};

// The device type for what a user typed: the shown name or the key name, in any case, or a
// unique prefix of either. 0 with `error` naming the candidates otherwise.
int MatchDeviceType(const QString& typed, QString& error);

}  // namespace quenlix::cli
