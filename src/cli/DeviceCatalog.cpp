#include "cli/DeviceCatalog.h"

#include "common/helpers.h"
#include "devices/DeviceFileLoader.h"
#include "mainwindow/InterfaceFieldsShot.h"
#include "platform/ProgramFolder.h"

#include <algorithm>

namespace quenlix::cli {

namespace {

void sortAsShown(QStringList& items) {
    std::stable_sort(items.begin(), items.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
}

}  // namespace

QString DeviceTypeShownName(int deviceType) {
    static const char* const names[] = {"Media Player", "Mobile Phone", "Pocket Computer",
                                        "Game Console"};
    if (deviceType < 1 || deviceType > DeviceTypeCount) return {};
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

bool NaturalLess(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a.at(ei).isDigit()) ++ei;
            while (ej < b.size() && b.at(ej).isDigit()) ++ej;
            // Compare the runs by value: without leading zeros, the longer is larger.
            QStringView ra = QStringView(a).mid(i, ei - i);
            QStringView rb = QStringView(b).mid(j, ej - j);
            while (ra.size() > 1 && ra.front() == QLatin1Char('0')) ra = ra.mid(1);
            while (rb.size() > 1 && rb.front() == QLatin1Char('0')) rb = rb.mid(1);
            if (ra.size() != rb.size()) return ra.size() < rb.size();
            const int c = ra.compare(rb);
            if (c != 0) return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a.at(i).toCaseFolded();
        const QChar cb = b.at(j).toCaseFolded();
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
    return a < b;  // equal but for case or zeros: a fixed order all the same
}

QString TDeviceCatalog::Load(int deviceType) {
    const QString fileName = DeviceTypeFileName(deviceType);
    const QString path = programFolder() + fileName;
    store_.reset();
    manufacturers_.clear();
    document_ = std::make_unique<QDomDocument>();
    if (FileSizeByName(path) <= 0) {
        return QStringLiteral("Error on load from %1: \"%2\" is missing or empty")
            .arg(fileName, path);
    }
    try {
        LoadDeviceFile(path, *document_);
        // No file name: the catalogue only reads, it never writes the device file back.
        auto store = std::make_unique<TDeviceOptionsStorage>(*document_);
        manufacturers_ = store->GetManufacturerNames();
        manufacturers_.removeDuplicates();
        sortAsShown(manufacturers_);
        store_ = std::move(store);
    } catch (const EDeviceOptionsError& e) {
        return QStringLiteral("Error on load from %1: %2").arg(fileName, e.message());
    }
    return {};
}

QStringList TDeviceCatalog::Models(const QString& manufacturer) const {
    if (!store_) return {};
    QStringList models = store_->GetModelNames(manufacturer);
    models.removeAll(QString());
    models.removeDuplicates();
    sortAsShown(models);
    return models;
}

TDeviceModel TDeviceCatalog::Model(const QString& manufacturer, const QString& model) const {
    TDeviceModel result;
    if (store_) store_->GetModelInfo(model, manufacturer, result);
    return result;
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
    return 0;
}

}  // namespace quenlix::cli
