// The window and `quenlix convert` given one odd folder: a link to a subfolder (its files are
// the subfolder's, taken once), a folder whose name ends in ".avi" (walked, never a row), a
// name that is not valid UTF-8, a file nobody may read and one whose path is longer than the
// system opens. Both take the same files in the same order and name the same files left out,
// each with the same reason.

#include "MainFormHarness.h"
#include "ScriptedPlatform.h"
#include "TestSupport.h"

#include "mainwindow/FileInfoManager.h"
#include "mainwindow/forms/MainForm.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

using namespace quenlix;
using namespace quenlix::test;

namespace {

struct LeftOut {
    QString path;
    QString reason;
    bool operator==(const LeftOut&) const = default;
};

QDebug operator<<(QDebug debug, const LeftOut& l) {
    return debug << l.path << ":" << l.reason;
}

// The files a box names as left out, with their reasons: each `The file "X" was not added.`
// line, followed by its reason's lines, indented.
QList<LeftOut> namedInBox(const QString& text) {
    static const QRegularExpression line(QStringLiteral("^The file \"(.*)\" was not added\\.$"));
    QList<LeftOut> named;
    for (const QString& l : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch()) {
            named.append({m.captured(1), QString()});
        } else if (l.startsWith(QLatin1String("    ")) && !named.isEmpty()) {
            QString& reason = named.last().reason;
            reason += (reason.isEmpty() ? QString() : QStringLiteral("\n")) + l.mid(4);
        }
    }
    return named;
}

}  // namespace

class TestFrontEnds : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { QVERIFY(removeTree(dir_->path())); }
    void oneFolderBothFrontEnds();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString odd_;      // the folder both are given
    QString clip_;     // a short clip, copied into the folder under each name
    QString badName_;  // as its name shows (with replacement characters)
    QString locked_;   // no read permission
    QString tooLong_;  // a path of more than 4,096 bytes
    bool unprivileged_ = false;
};

void TestFrontEnds::initTestCase() {
    // As a user: a file without read permission cannot be read (root reads it anyway).
    QString why;
    unprivileged_ = runWithoutRoot(&why);
    if (!unprivileged_)
        qWarning("running as root (%s): the unreadable file is left out", qPrintable(why));
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    qputenv("HOME", QFile::encodeName(dir_->path()));
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_->filePath("settings"));

    clip_ = dir_->filePath("clip.avi");
    QVERIFY(makeFixture({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=15:duration=1", "-f",
                         "lavfi", "-i", "sine=frequency=440:duration=1", "-shortest", "-threads",
                         "1", "-c:v", "mpeg4", "-c:a", "mp2", clip_}));
    QFile source(clip_);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();

    odd_ = dir_->filePath("odd");
    QVERIFY(QDir().mkpath(odd_ + "/sub"));
    QVERIFY(QDir().mkpath(odd_ + "/dir.avi"));
    QVERIFY(writeFile(odd_ + "/a.avi", bytes));
    QVERIFY(writeFile(odd_ + "/sub/d.avi", bytes));
    QVERIFY(writeFile(odd_ + "/dir.avi/e.avi", bytes));
    QVERIFY(writeFile(odd_ + "/notes.txt", "not a video"));
    QVERIFY(QFile::link(odd_ + "/sub", odd_ + "/link"));
    const QByteArray bad = QFile::encodeName(odd_) + "/bad\xff\xfe.avi";
    QVERIFY(writeRawNamedFile(bad, bytes));
    badName_ = QFile::decodeName(bad);
    if (unprivileged_) {
        locked_ = odd_ + "/locked.avi";
        QVERIFY(writeFile(locked_, bytes));
        QVERIFY(::chmod(QFile::encodeName(locked_).constData(), 0) == 0);
    }
    tooLong_ = writeFileDeeperThan(odd_ + "/far", 4096, "far.avi", bytes);
    QVERIFY(!tooLong_.isEmpty());
    QVERIFY(QDir().mkpath(dir_->filePath("out")));
}

void TestFrontEnds::oneFolderBothFrontEnds() {
    // The window: "Add", "Folder...", the folder chosen.
    QStringList rows;
    QList<LeftOut> windowLeftOut;
    QList<ScriptedDialogs::Call> calls;
    {
        ScriptedPlatform platform;
        QVERIFY(!installEncoder(dir_->filePath("program"), realEncoderPath()).isEmpty());
        platform.dialogs.folderAnswers.enqueue(odd_);
        TMainFrm window;
        window.show();
        QVERIFY(waitForAdds(window));
        window.DoAddFolder();
        QVERIFY(waitForAdds(window));
        QTest::qWait(100);
        rows = window.fileInfoManager()->GetPathList();
        calls = platform.dialogs.calls;
        window.close();
        setProgramFolder({});
    }
    for (const ScriptedDialogs::Call& call : calls) {
        if (call.kind == QLatin1String("chooseFolder")) continue;
        windowLeftOut += namedInBox(call.copyable.isEmpty() ? call.text : call.copyable);
    }

    // quenlix, on the same folder.
    QProcess quenlix;
    quenlix.setProcessEnvironment(converterEnvironment(dir_->filePath("home")));
    quenlix.setStandardInputFile(QProcess::nullDevice());
    quenlix.start(QStringLiteral(QUENLIX_BIN_DIR "/quenlix"),
                  {"convert", "--json", "--device", "mobile/nokia/n95", "--video", "low", "--audio",
                   "low", "--output", dir_->filePath("out"), odd_});
    QVERIFY(quenlix.waitForFinished(300000));
    const QString err = QString::fromUtf8(quenlix.readAllStandardError());
    QStringList converted;
    QList<LeftOut> cliLeftOut;
    for (const QByteArray& line : quenlix.readAllStandardOutput().split('\n')) {
        if (line.isEmpty()) continue;
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        const QString kind = event.value("event").toString();
        if (kind == QLatin1String("file-finished")) {
            QCOMPARE(event.value("result").toString(), QStringLiteral("converted"));
            converted << event.value("source").toString();
        } else if (kind == QLatin1String("input-skipped")) {
            cliLeftOut.append({event.value("source").toString(), event.value("reason").toString()});
        }
    }

    // The files: the folder's own first, then each subfolder's in name order; the file behind
    // the link once, under its own path; the folder named like a video walked, not listed.
    const QStringList expected{odd_ + "/a.avi", odd_ + "/dir.avi/e.avi", odd_ + "/sub/d.avi"};
    QCOMPARE(rows, expected);
    QCOMPARE(converted, expected);

    // The same files left out, with the same reasons, in the same order.
    QCOMPARE(windowLeftOut, cliLeftOut);
    QStringList leftOutPaths;
    for (const LeftOut& l : cliLeftOut) leftOutPaths << l.path;
    QStringList expectedLeftOut{badName_, tooLong_};
    if (unprivileged_) expectedLeftOut.insert(1, locked_);
    QCOMPARE(leftOutPaths, expectedLeftOut);
    QVERIFY2(cliLeftOut.at(0).reason.contains(QStringLiteral("not valid UTF-8")),
             qPrintable(cliLeftOut.at(0).reason));
    if (unprivileged_) {
        QCOMPARE(cliLeftOut.at(1).reason,
                 QStringLiteral("the file cannot be read: Permission denied"));
    }
    QVERIFY2(cliLeftOut.last().reason.contains(QStringLiteral("4,095 bytes")),
             qPrintable(cliLeftOut.last().reason));

    // What was left out makes the run's status 1, as a file that failed does.
    QVERIFY2(quenlix.exitCode() == 1, qPrintable(err));
}

QTEST_MAIN(TestFrontEnds)
#include "tst_frontends.moc"
