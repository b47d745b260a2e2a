#pragma once

#include <QString>
#include <QStringList>

namespace quenlix {

// Languages as tracks name them and as the user chooses them, and the user's choice of them for
// a run.

// The three-letter code (ISO 639-2/T, as "eng", "fra", "deu") of a track's language tag or a
// code the user typed: two or three letters ("en", "fre", "fra"), with or without a region
// ("en-US", "pt_BR"), in any case. Empty for what names no language ("und", "zxx", "", "xx").
QString NormalLanguage(const QString& code);

// The language's English name ("English", "French") for a normal code; empty for an empty code.
QString LanguageName(const QString& code);

// The desktop's languages in the user's order of preference, as normal codes, each once (the
// default of "Preferred language").
QStringList DesktopLanguages();

// A list of languages as the user types it: names ("English", "french") or codes ("en", "fra"),
// separated by commas or semicolons. The normal codes in order, each once; a piece that names no
// language gives its own text in `unknown` (and nothing in the list).
QStringList ParseLanguageList(const QString& text, QStringList* unknown = nullptr);
// The same list as the user reads it: "English, French".
QString LanguageListText(const QStringList& codes);

// Every language the user can choose, by name: its normal code, in the order of the names.
QStringList ChoosableLanguages();

// How a run chooses each file's tracks:
// - the sound: the first track in the language that comes first in PreferredLanguages, else the
//   track marked default, else the first one (a file's own choice in the list comes before all);
// - the subtitles: forced subtitles in the sound's language are burnt in; with BurnInLanguage
//   set (a normal code), that language's full subtitles are instead.
struct TLanguageSettings {
    QStringList PreferredLanguages;  // normal codes, most wanted first
    QString BurnInLanguage;          // empty: only forced subtitles are burnt in

    bool operator==(const TLanguageSettings&) const = default;
};

}  // namespace quenlix
