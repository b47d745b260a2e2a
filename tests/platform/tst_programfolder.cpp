#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace quenlix;

namespace {

// What programFolder() said before any application object existed.
QString folderWithoutApplication;

QString executableFolder() {
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath() +
           QLatin1Char('/');
}

}  // namespace

class ProgramFolderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutApplicationItIsTheExecutablesFolder() {
        QCOMPARE(folderWithoutApplication, executableFolder());
    }

    void withApplicationItIsTheApplicationFolder() {
        QVERIFY(QCoreApplication::instance() != nullptr);
        QCOMPARE(programFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
        QCOMPARE(encoderPath(), programFolder() + QStringLiteral("encoder/encoder"));
    }

    void setFolderIsUsedUntilCleared_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("without separator") << "/tmp/prog folder"
                                           << "/tmp/prog folder/";
        QTest::newRow("with separator") << "/tmp/prog/"
                                        << "/tmp/prog/";
        QTest::newRow("root") << "/"
                              << "/";
    }
    void setFolderIsUsedUntilCleared() {
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        setProgramFolder(folder);
        QCOMPARE(programFolder(), expected);
        QCOMPARE(encoderPath(), expected + QStringLiteral("encoder/encoder"));
        setProgramFolder(QString());
        QCOMPARE(programFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    }
};

int main(int argc, char* argv[]) {
    folderWithoutApplication = programFolder();
    QCoreApplication app(argc, argv);
    ProgramFolderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_programfolder.moc"
