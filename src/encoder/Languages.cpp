/*
 * Brings language tags, typed codes and typed English names to one normal code, and turns codes
 * back into names, all through QLocale's own tables. What names no language travels as AnyLanguage
 * inside and as an empty string outside, so callers test for an empty code and no error is thrown.
 * The list of choosable languages, built once, also serves to look up typed names.
 */
#include "encoder/Languages.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace quenlix {

namespace {

QLocale::Language languageOf(const QString& code) {
    QString bare = code.trimmed().toLower();
    // The language, without a region or script ("en-US", "pt_BR", "zh-Hans").
    bare = bare.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0);
    // Measured after the region is cut: "en-US" passes as "en", while "french" is turned away here
    // and left to the name search in ParseLanguageList.
    if (bare.size() < 2 || bare.size() > 3) return QLocale::AnyLanguage;
    for (const QChar c : bare)
        if (c < QLatin1Char('a') || c > QLatin1Char('z')) return QLocale::AnyLanguage;
    const QLocale::Language language = QLocale::codeToLanguage(bare);
    if (language == QLocale::C) return QLocale::AnyLanguage;
    return language;
}

QString codeOf(QLocale::Language language) {
    if (language == QLocale::AnyLanguage || language == QLocale::C) return {};
    QString code = QLocale::languageToCode(language, QLocale::ISO639Part2T);
    // Part 3 is asked only where a language has no Part 2/T code, so "fr" and "fre" both end as
    // "fra".
    if (code.isEmpty()) code = QLocale::languageToCode(language, QLocale::ISO639Part3);
    return code;
}

}  // namespace

QString NormalLanguage(const QString& code) {
    return codeOf(languageOf(code));
}

QString LanguageName(const QString& code) {
    const QLocale::Language language = languageOf(code);
    if (language == QLocale::AnyLanguage) return {};
    return QLocale::languageToString(language);
}

QStringList DesktopLanguages() {
    QStringList codes;
    for (const QString& name : QLocale::system().uiLanguages()) {
        const QString code = NormalLanguage(name);
        // "en-US" and "en-GB" both become "eng"; the first one keeps its place, which preserves
        // the order of preference.
        if (!code.isEmpty() && !codes.contains(code)) codes << code;
    }
    return codes;
}

QStringList ParseLanguageList(const QString& text, QStringList* unknown) {
    QStringList codes;
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString& raw : text.split(separators, Qt::SkipEmptyParts)) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty()) continue;
        QString code = NormalLanguage(piece);
        if (code.isEmpty()) {
            // A name, as LanguageName writes it.
            for (const QString& candidate : ChoosableLanguages()) {
                // The whole name must match, in any case: "french" finds "French" and gives "fra".
                if (LanguageName(candidate).compare(piece, Qt::CaseInsensitive) == 0) {
                    code = candidate;
                    break;
                }
            }
        }
        if (code.isEmpty()) {
            // Pieces are appended to what `unknown` already holds, repeats included; a null
            // pointer drops them.
            if (unknown) *unknown << piece;
        } else if (!codes.contains(code)) {
            codes << code;
        }
    }
    return codes;
}

QString LanguageListText(const QStringList& codes) {
    QStringList names;
    for (const QString& code : codes) {
        const QString name = LanguageName(code);
        // A code without a name is shown as it stands, so no entry disappears from the text.
        names << (name.isEmpty() ? code : name);
    }
    return names.join(QStringLiteral(", "));
}

QStringList ChoosableLanguages() {
    static const QStringList languages = [] {
        QStringList codes;
        for (int value = QLocale::AnyLanguage + 1; value <= QLocale::LastLanguage; ++value) {
            const auto language = static_cast<QLocale::Language>(value);
            if (language == QLocale::C) continue;
            const QString code = codeOf(language);
            if (!code.isEmpty() && !codes.contains(code)) codes << code;
        }
        // Ordered by name, not code: "fra" (French) comes before "deu" (German).
        std::sort(codes.begin(), codes.end(), [](const QString& a, const QString& b) {
            return LanguageName(a).compare(LanguageName(b), Qt::CaseInsensitive) < 0;
        });
        return codes;
    }();
    return languages;
}

}  // namespace quenlix
