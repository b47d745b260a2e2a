#pragma once

#include "encoder/Languages.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace quenlix {

// "Sound and Subtitles": the languages a run takes its sound in ("Preferred language", a list
// in order) and the subtitles it burns in ("Burn in subtitles", a language or "None"). Made anew
// for every showing with the settings it edits; OK reads them back (a language that is not known
// is named in a "Warning" box and the form stays), Cancel leaves them.
class TLanguageSettingsFrm : public QDialog {
    Q_OBJECT

public:
    explicit TLanguageSettingsFrm(const TLanguageSettings& settings, QWidget* parent = nullptr);

    // The settings as the form holds them once OK was pressed.
    const TLanguageSettings& Settings() const { return settings_; }

public Q_SLOTS:
    void OkBtnClick();

private:
    TLanguageSettings settings_;
    QLineEdit* PreferredLanguageEdt = nullptr;
    QComboBox* BurnInSubtitlesCmb = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

}  // namespace quenlix
