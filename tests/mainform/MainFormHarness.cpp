#include "MainFormHarness.h"

#include "TestSupport.h"

#include "mainwindow/BatchAdder.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/forms/MainForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

namespace quenlix::test {

namespace {

QStringList clipArgs(const QString& size, const QString& rate, const QString& output) {
    return {QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("testsrc=size=%1:rate=%2:duration=1").arg(size, rate),
            QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:sample_rate=44100:duration=1"),
            QStringLiteral("-ac"),
            QStringLiteral("2"),
            QStringLiteral("-c:v"),
            QStringLiteral("mpeg4"),
            QStringLiteral("-c:a"),
            QStringLiteral("aac"),
            QStringLiteral("-shortest"),
            output};
}

// Appends zero bytes up to `bytes`: the container ends before them, so the description is the
// same while the size is the one wanted.
bool padTo(const QString& path, qint64 bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    const qint64 missing = bytes - file.size();
    if (missing < 0) return false;
    file.seek(file.size());
    return file.write(QByteArray(missing, '\0')) == missing;
}

}  // namespace

MainFormFixtures makeMainFormFixtures(const QString& folder) {
    MainFormFixtures f;
    f.folder = QDir(folder).absolutePath() + QLatin1Char('/');
    if (!QDir().mkpath(f.folder)) return f;
    f.ntsc = f.folder + QStringLiteral("ntsc clip.avi");
    f.clipA = f.folder + QStringLiteral("b-first.avi");
    f.clipB = f.folder + QStringLiteral("a-second.avi");
    f.clipC = f.folder + QStringLiteral("c-third.avi");
    f.audioOnly = f.folder + QStringLiteral("sound.m4a");
    f.silent = f.folder + QStringLiteral("silent.avi");
    f.ok = makeFixture(clipArgs(QStringLiteral("320x240"), QStringLiteral("30000/1001"), f.ntsc)) &&
           padTo(f.ntsc, qint64(12.34 * 1024 * 1024)) &&
           makeFixture(clipArgs(QStringLiteral("160x120"), QStringLiteral("25"), f.clipA)) &&
           makeFixture(clipArgs(QStringLiteral("176x144"), QStringLiteral("15"), f.clipB)) &&
           makeFixture(clipArgs(QStringLiteral("128x96"), QStringLiteral("10"), f.clipC)) &&
           makeFixture({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=duration=1"), QStringLiteral("-c:a"),
                        QStringLiteral("aac"), f.audioOnly}) &&
           makeFixture({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc=size=160x120:rate=25:duration=1"),
                        QStringLiteral("-c:v"), QStringLiteral("mpeg4"), f.silent});
    return f;
}

bool waitForAdds(TMainFrm& window) {
    TBatchAdder* adder = window.fileAdder();
    if (!adder || !adder->IsRunning()) return true;
    QSignalSpy finished(adder, &TBatchAdder::Finished);
    return finished.wait(120000);
}

bool withModal(const std::function<void()>& open, const std::function<void(QWidget*)>& inModal) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        seen = true;
        inModal(modal);
        if (modal->isVisible()) modal->close();
    });
    open();
    return seen;
}

QStringList rowTexts(const TMainFrm& window) {
    QStringList rows;
    const TFileInfoManager* model = window.fileInfoManager();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

}  // namespace quenlix::test
