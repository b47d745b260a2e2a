#include "mainwindow/LanguageSettingsStore.h"

#include "mainwindow/InterfaceFieldsShot.h"

#include <QSettings>

namespace quenlix {

namespace {

const QString kPreferred = QStringLiteral("PreferredLanguage");
const QString kBurnIn = QStringLiteral("BurnInSubtitles");

}  // namespace

TLanguageSettings ReadLanguageSettings() {
    TLanguageSettings result;
    result.PreferredLanguages = DesktopLanguages();
    try {
        const auto settings = OpenTorlenzaSettings();
        const QVariant preferred = settings->value(kPreferred);
        if (preferred.isValid()) {
            QStringList codes;
            // Written by hand without quotes, the value reads as a list of its own.
            const QString text = preferred.toStringList().join(QLatin1Char(','));
            for (const QString& code : text.split(QLatin1Char(','))) {
                const QString normal = NormalLanguage(code);
                if (!normal.isEmpty() && !codes.contains(normal)) codes << normal;
            }
            result.PreferredLanguages = codes;
        }
        result.BurnInLanguage = NormalLanguage(settings->value(kBurnIn).toString());
    } catch (...) {
        // Remembered settings never report failures: the defaults stand.
    }
    return result;
}

void WriteLanguageSettings(const TLanguageSettings& settings) {
    try {
        const auto stored = OpenTorlenzaSettings();
        stored->setValue(kPreferred, settings.PreferredLanguages.join(QLatin1Char(',')));
        stored->setValue(kBurnIn, settings.BurnInLanguage);
    } catch (...) {
        // Writes that fail are lost, as every remembered value's.
    }
}

}  // namespace quenlix
