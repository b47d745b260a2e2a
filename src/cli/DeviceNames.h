#pragma once

#include <QString>
#include <QStringList>

namespace quenlix {
class DeviceSideConfig;
}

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

// The device type for what a user typed: the shown name or the key name, in any case, or a
// unique prefix of either. NoDeviceType with `error` naming the candidates otherwise.
int MatchDeviceType(const QString& typed, QString& error);

// Choosing on the device side by name, as a user clicks through the window's lists. Each returns
// an empty text, or the one line of why nothing was chosen.

// Makes `deviceType` current and loads its device file (the manufacturers then listed).
// `device` must have no type current yet, or that one, so that nothing is written to the
// user's settings.
QString LoadDeviceType(DeviceSideConfig& device, int deviceType);
// Selects the manufacturer `typed` names (MatchName over the listed manufacturers).
QString PickManufacturer(DeviceSideConfig& device, const QString& typed);
// Selects the model `typed` names among the selected manufacturer's; fails too when the
// model's data cannot be read.
QString PickModel(DeviceSideConfig& device, const QString& typed);

}  // namespace quenlix::cli
