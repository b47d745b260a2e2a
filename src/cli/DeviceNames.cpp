#include "cli/DeviceNames.h"

#include "common/helpers.h"
#include "mainwindow/DeviceSideConfig.h"
#include "mainwindow/InterfaceFieldsShot.h"
#include "platform/ProgramFolder.h"

namespace quenlix::cli {

namespace {

// Why `typed` chose none of `all`: several matched, or none did.
QString noSingleMatch(const QString& what, const QString& typed, const TNameMatch& match,
                      const QStringList& all) {
    const bool ambiguous = match.candidates.size() < all.size() || all.size() == 1;
    QStringList shown = match.candidates;
    if (shown.size() > 12) {
        shown = shown.mid(0, 12);
        shown << QStringLiteral("... (%1 in all)").arg(match.candidates.size());
    }
    return QStringLiteral("%1 \"%2\" is %3; candidates: %4")
        .arg(what, typed, ambiguous ? QStringLiteral("ambiguous") : QStringLiteral("unknown"),
             shown.join(QStringLiteral(", ")));
}

}  // namespace

QString DeviceTypeShownName(int deviceType) {
    static const char* const names[] = {"Media Player", "Mobile Phone", "Pocket Computer",
                                        "Game Console"};
    if (!IsDeviceType(deviceType)) return {};
    return QLatin1String(names[deviceType - 1]);
}

TNameMatch MatchName(const QStringList& names, const QString& typed) {
    TNameMatch match;
    const QString wanted = typed.trimmed();
    if (names.contains(wanted)) {
        match.name = wanted;
        return match;
    }
    QStringList sameCase;
    QStringList prefixed;
    for (const QString& name : names) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) sameCase << name;
        if (!wanted.isEmpty() && name.startsWith(wanted, Qt::CaseInsensitive)) prefixed << name;
    }
    sameCase.removeDuplicates();
    prefixed.removeDuplicates();
    if (sameCase.size() == 1) {
        match.name = sameCase.first();
    } else if (sameCase.size() > 1) {
        match.candidates = sameCase;
    } else if (prefixed.size() == 1) {
        match.name = prefixed.first();
    } else if (prefixed.size() > 1) {
        match.candidates = prefixed;
    } else {
        match.candidates = names;
        match.candidates.removeDuplicates();
    }
    return match;
}

int MatchDeviceType(const QString& typed, QString& error) {
    QStringList names;
    for (int type = 1; type <= DeviceTypeCount; ++type) names << DeviceTypeShownName(type);
    const QString squeezed = QString(typed).remove(QLatin1Char(' '));
    for (int type = 1; type <= DeviceTypeCount; ++type) {
        if (DeviceTypeKeyName(type).compare(squeezed, Qt::CaseInsensitive) == 0) return type;
    }
    const TNameMatch match = MatchName(names, typed);
    if (!match.name.isEmpty()) return static_cast<int>(names.indexOf(match.name)) + 1;
    error = QStringLiteral("device type \"%1\" is %2; one of: %3")
                .arg(typed,
                     match.candidates.size() < names.size() ? QStringLiteral("ambiguous")
                                                            : QStringLiteral("unknown"),
                     match.candidates.join(QStringLiteral(", ")));
    return NoDeviceType;
}

QString LoadDeviceType(DeviceSideConfig& device, int deviceType) {
    // Choosing a type over another records the other's values in the user's settings; the
    // command line only ever chooses on a fresh device side, so it records nothing.
    if (device.DeviceType() != deviceType) {
        if (device.DeviceType() != NoDeviceType)
            return QStringLiteral("a device type is chosen already");
        if (!device.SelectDeviceType(deviceType)) {
            return QStringLiteral("no device type %1").arg(deviceType);
        }
    }
    const auto error = device.LoadDeviceTypeFile();
    if (!error) return {};
    // The device side says which file failed; the reason is added here.
    const QString path = programFolder() + device.DeviceFile();
    return FileSizeByName(path) <= 0
               ? QStringLiteral("%1: \"%2\" is missing or empty").arg(*error, path)
               : QStringLiteral("%1: \"%2\" is not a readable device file").arg(*error, path);
}

QString PickManufacturer(DeviceSideConfig& device, const QString& typed) {
    const QStringList& manufacturers = device.Manufacturers();
    const TNameMatch match = MatchName(manufacturers, typed);
    if (match.name.isEmpty()) {
        return noSingleMatch(QStringLiteral("manufacturer"), typed, match, manufacturers);
    }
    device.Fields.ManufacturerIndex = static_cast<int>(manufacturers.indexOf(match.name));
    device.Fields.ManufacturerText = match.name;
    if (const auto error = device.SelectManufacturer()) {
        return QStringLiteral("%1: %2").arg(match.name, *error);
    }
    return {};
}

QString PickModel(DeviceSideConfig& device, const QString& typed) {
    const QString& manufacturer = device.Fields.ManufacturerText;
    const QStringList& models = device.Models();
    const TNameMatch match = MatchName(models, typed);
    if (match.name.isEmpty()) {
        return noSingleMatch(QStringLiteral("model of %1").arg(manufacturer), typed, match, models);
    }
    device.Fields.ModelIndex = static_cast<int>(models.indexOf(match.name));
    device.Fields.ModelText = match.name;
    device.SelectModel();
    if (!device.ModelError().isEmpty()) {
        return QStringLiteral("%1/%2: %3").arg(manufacturer, match.name, device.ModelError());
    }
    return {};
}

}  // namespace quenlix::cli
