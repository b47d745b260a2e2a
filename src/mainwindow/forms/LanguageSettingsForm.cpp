/*
 * Builds a modal-style settings dialog that edits a list of preferred sound languages, typed as
 * text, and one subtitle language to burn in, picked from a list. The constructor fills the
 * controls from the settings it is given and keeps its own copy in settings_. OK parses the text
 * and writes both choices into that copy before accepting, while Cancel rejects and leaves it as
 * it was.
 */
#include "mainwindow/forms/LanguageSettingsForm.h"

#include "platform/Dialogs.h"
#include "platform/qt/FormFont.h"
#include "platform/qt/SkinColours.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace quenlix {

namespace {

// The label wraps so that a long explanation grows downwards instead of forcing the dialog wide.
QLabel* note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setProperty("infoCaption", true);
    return label;
}

}  // namespace

// CustomizeWindowHint turns off the default title bar hints, so the title, system menu and close
// button have to be asked for one by one.
TLanguageSettingsFrm::TLanguageSettingsFrm(const TLanguageSettings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      settings_(settings) {
    setObjectName(QStringLiteral("LanguageSettingsFrm"));
    setWindowTitle(QStringLiteral("Sound and Subtitles"));
    setFont(FormFont());
    QPalette panel = palette();
    panel.setColor(QPalette::Window, skin::WindowBackground());
    panel.setColor(QPalette::WindowText, skin::TextColour());
    setPalette(panel);
    setAutoFillBackground(true);

    PreferredLanguageEdt = new QLineEdit(LanguageListText(settings.PreferredLanguages), this);
    PreferredLanguageEdt->setObjectName(QStringLiteral("PreferredLanguageEdt"));
    PreferredLanguageEdt->setPlaceholderText(QStringLiteral("English, French"));
    PreferredLanguageEdt->setMinimumWidth(260);

    BurnInSubtitlesCmb = new QComboBox(this);
    BurnInSubtitlesCmb->setObjectName(QStringLiteral("BurnInSubtitlesCmb"));
    BurnInSubtitlesCmb->addItem(QStringLiteral("None"), QString());
    // The preferred languages first, then every language by name.
    for (const QString& code : settings.PreferredLanguages)
        BurnInSubtitlesCmb->addItem(LanguageName(code), code);
    // The separator takes an index of its own. With two preferred languages, "None" is 0, they are
    // 1 and 2, the separator goes in at 3 and the full list starts at 4.
    if (!settings.PreferredLanguages.isEmpty())
        BurnInSubtitlesCmb->insertSeparator(BurnInSubtitlesCmb->count());
    for (const QString& code : ChoosableLanguages())
        BurnInSubtitlesCmb->addItem(LanguageName(code), code);
    // findData returns the first match, so a language in both groups is selected in the upper one.
    // It gives -1 for a code that is not listed, which max turns into 0, "None".
    BurnInSubtitlesCmb->setCurrentIndex(
        std::max(0, BurnInSubtitlesCmb->findData(settings.BurnInLanguage)));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Preferred language:"), PreferredLanguageEdt);
    // The empty label puts the note in the field column, under the edit it explains.
    form->addRow(QString(), note(QStringLiteral("Languages in order, separated by commas: each "
                                                "file's sound is taken in the first one it has, "
                                                "else its default sound."),
                                 this));
    form->addRow(QStringLiteral("Burn in subtitles:"), BurnInSubtitlesCmb);
    form->addRow(QString(),
                 note(QStringLiteral("Forced subtitles in the sound's language are burnt in "
                                     "either way: devices do not show subtitle tracks."),
                      this));

    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OkBtn, &QPushButton::clicked, this, &TLanguageSettingsFrm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Needs the finished layout, as the size hint comes from it. Only the width has a minimum: a
    // hint of 400 by 200 becomes 440 by 200.
    setFixedSize(sizeHint().expandedTo(QSize(440, 0)));
}

// One unknown name stops the whole save: the dialog stays open with the text as typed, and
// settings_ is not touched until the list has parsed without any.
void TLanguageSettingsFrm::OkBtnClick() {
    QStringList unknown;
    const QStringList codes = ParseLanguageList(PreferredLanguageEdt->text(), &unknown);
    if (!unknown.isEmpty()) {
        Dialogs::instance().messageBox(
            this,
            QStringLiteral("Not a language: %1. Write languages by their English names "
                           "(English, French) or codes (en, fra), separated by commas.")
                .arg(unknown.join(QStringLiteral(", "))),
            QStringLiteral("Warning"), Dialogs::Icon::Warning, Dialogs::Ok);
        PreferredLanguageEdt->setFocus();
        return;
    }
    settings_.PreferredLanguages = codes;
    // Takes the code stored with the item, not the language name it shows.
    settings_.BurnInLanguage = BurnInSubtitlesCmb->currentData().toString();
    accept();
}

}  // namespace quenlix
