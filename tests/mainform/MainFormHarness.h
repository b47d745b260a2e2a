#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace quenlix {
class TMainFrm;
}

namespace quenlix::test {

// Media files made once per test program by Debian's ffmpeg in `folder`.
struct MainFormFixtures {
    QString folder;  // with a trailing '/'
    QString ntsc;    // 29.97 fps, 320x240, stereo 44100 Hz, padded to 12.3 MiB
    QString clipA;   // short clips with names that sort differently from their kinds
    QString clipB;
    QString clipC;
    QString audioOnly;  // no video: refused by the list
    QString silent;     // video without sound
    bool ok = false;
};
MainFormFixtures makeMainFormFixtures(const QString& folder);

// Waits until the window's batch of added files has ended (nothing to wait for when none runs).
bool waitForAdds(TMainFrm& window);

// Runs `inModal` on the modal window that `open` shows, then closes that window when `inModal`
// left it open. Returns false when no modal window came up.
bool withModal(const std::function<void()>& open, const std::function<void(QWidget*)>& inModal);

// The texts of the list's rows, "number|name|duration" top to bottom.
QStringList rowTexts(const TMainFrm& window);

}  // namespace quenlix::test
