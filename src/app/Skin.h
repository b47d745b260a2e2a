#pragma once

#include <QFont>
#include <QString>

class QApplication;

namespace quenlix {

// The converter's look: one style sheet for every window of the converter, compiled into the
// program (the internal skin), and the application font.
class TSkinManager {
public:
    // The folder an external skin would be read from: the program's folder followed by "Skins".
    static QString SkinsFolder();
    // The internal skin's style sheet.
    static QString InternalSkin();
    // The forms' font (FormFont): "Tahoma" where it is installed, otherwise the desktop's sans
    // serif, both 11 pixels high, so that the windows' fixed geometry holds with either.
    static QFont ApplicationFont();
    // Sets the application font and the internal skin on the whole application, records the
    // skins folder, and lets Return and Enter press the focused button (ButtonKeys), once.
    void Apply(QApplication& application);

    QString SkinDirectory;
};

}  // namespace quenlix
