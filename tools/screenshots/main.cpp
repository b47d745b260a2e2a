// Photographs the programs' windows: every registered window is created with sample content,
// shown, left to paint under the X server and grabbed to a PNG file named after it.
//
//     quenlix_screenshots <output folder> [name...]     all shots, or only the named ones
//     quenlix_screenshots --list                         the names of all shots

#include "Screenshots.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QTextStream>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace quenlix::screenshots {

namespace {

std::vector<Shot>& shots() {
    static std::vector<Shot> all;
    return all;
}

// Lets queued events run for a while: layouts settle, the X server maps and exposes the window.
void settle(int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

bool waitUntilExposed(QWidget* window) {
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (window->windowHandle() != nullptr && window->windowHandle()->isExposed()) return true;
        QThread::msleep(10);
    }
    return false;
}

// The application-wide look of each program.
void applyLook(Look look) {
    qApp->setStyleSheet(look == Look::Converter ? ConverterStyleSheet() : QString());
}

bool take(const Shot& shot, const QDir& out, QTextStream& err) {
    std::unique_ptr<QWidget> window = shot.make();
    if (!window) {
        err << shot.name << ": no window\n";
        return false;
    }
    window->show();
    window->raise();
    window->activateWindow();
    if (!waitUntilExposed(window.get())) {
        err << shot.name << ": the window was never shown\n";
        return false;
    }
    settle(300);
    window->repaint();
    settle(100);
    // What the X server shows, so the picture is the one a user sees; a window the server cannot
    // give back is rendered by Qt itself.
    QPixmap picture = window->screen()->grabWindow(window->winId());
    if (picture.isNull()) picture = window->grab();
    const QString file = out.filePath(shot.name + QStringLiteral(".png"));
    if (!picture.save(file, "PNG")) {
        err << shot.name << ": cannot write " << file << "\n";
        return false;
    }
    QTextStream(stdout) << file << " " << picture.width() << "x" << picture.height() << "\n";
    window->close();
    return true;
}

}  // namespace

Registration::Registration(Shot shot) {
    shots().push_back(std::move(shot));
}

}  // namespace quenlix::screenshots

int main(int argc, char* argv[]) {
    using namespace quenlix::screenshots;
    QApplication app(argc, argv);
    QTextStream err(stderr);
    QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.value(0) == QStringLiteral("--list")) {
        for (const Shot& shot : shots()) QTextStream(stdout) << shot.name << "\n";
        return 0;
    }
    if (arguments.isEmpty()) {
        err << "usage: quenlix_screenshots <output folder> [name...] | --list\n";
        return 2;
    }
    const QDir out(arguments.takeFirst());
    if (!QDir().mkpath(out.path())) {
        err << "cannot create " << out.path() << "\n";
        return 1;
    }
    int failures = 0;
    int taken = 0;
    for (const Shot& shot : shots()) {
        if (!arguments.isEmpty() && !arguments.contains(shot.name)) continue;
        applyLook(shot.look);
        if (take(shot, out, err))
            ++taken;
        else
            ++failures;
    }
    for (const QString& name : arguments) {
        const bool known = std::any_of(shots().begin(), shots().end(),
                                       [&](const Shot& shot) { return shot.name == name; });
        if (!known) {
            err << name << ": no such shot\n";
            ++failures;
        }
    }
    if (taken == 0 && failures == 0) err << "no shots registered\n";
    return failures == 0 ? 0 : 1;
}
