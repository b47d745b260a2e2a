#include "ScriptedPlatform.h"
#include "TestSupport.h"
#include "encoder/PipeParser.h"
#include "platform/ProgramFolder.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace quenlix;

class PipeParserTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void splitsLines_data();
    void splitsLines();
    void readsOnlyTheSelectedStream_data();
    void readsOnlyTheSelectedStream();
    void unselectedStreamNeverStalls();
    void longOutputIsWhole();
    void missingProgramLeavesOutput();
    void secondRunReplacesOutput();
    void programFolderWithBlanks();
    void argumentsArriveIntact();
    void startsWithEmptyEnvironmentAndNoInput();
    void parametersText();

private:
    // Writes the fake encoder's script for a run on the input `clip.avi` and returns that path.
    QString script(const QByteArray& text);

    QTemporaryDir dir_;
    QString input_;
};

void PipeParserTest::init() {
    QVERIFY(dir_.isValid());
    QVERIFY(!test::installEncoder(dir_.filePath("program"), test::fakeEncoderPath()).isEmpty());
    input_ = dir_.filePath(QStringLiteral("clip.avi"));
}

void PipeParserTest::cleanup() {
    setProgramFolder(QString());
}

QString PipeParserTest::script(const QByteArray& text) {
    if (!test::writeFakeScript(input_, text)) {
        qWarning("cannot write the fake encoder's script");
    }
    return input_;
}

void PipeParserTest::splitsLines_data() {
    QTest::addColumn<QByteArray>("stderrText");  // as the fake encoder's "err" command takes it
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("LF") << QByteArray("one\\ntwo\\nthree\\n") << QStringList{"one", "two", "three"};
    QTest::newRow("CR LF") << QByteArray("one\\r\\ntwo\\r\\n") << QStringList{"one", "two"};
    QTest::newRow("lone CR") << QByteArray("frame=1 time=0.1\\rframe=2 time=0.2\\r")
                             << QStringList{"frame=1 time=0.1", "frame=2 time=0.2"};
    QTest::newRow("mixed endings")
        << QByteArray("a\\rb\\nc\\r\\nd") << QStringList{"a", "b", "c", "d"};
    QTest::newRow("empty lines kept")
        << QByteArray("a\\n\\nb\\r\\r\\nc") << QStringList{"a", "", "b", "", "c"};
    QTest::newRow("LF CR is two endings") << QByteArray("a\\n\\rb") << QStringList{"a", "", "b"};
    QTest::newRow("last line without an end") << QByteArray("a\\nb") << QStringList{"a", "b"};
    QTest::newRow("NUL ends the text") << QByteArray("a\\nb\\0c\\nd\\n") << QStringList{"a", "b"};
    QTest::newRow("NUL first") << QByteArray("\\0a\\n") << QStringList{};
    QTest::newRow("UTF-8 text") << QByteArray("caf\\xc3\\xa9\\n") << QStringList{"caf\u00e9"};
}

void PipeParserTest::splitsLines() {
    QFETCH(QByteArray, stderrText);
    QFETCH(QStringList, lines);
    TPipeParser parser;
    parser.Parameters = {QStringLiteral("-i"), script("err " + stderrText + "\n")};
    parser.Execute(true);
    QCOMPARE(parser.Output, lines);
}

void PipeParserTest::readsOnlyTheSelectedStream_data() {
    QTest::addColumn<bool>("readErrorStream");
    QTest::addColumn<QByteArray>("scriptText");
    QTest::addColumn<QStringList>("lines");

    const QByteArray both = "out to stdout\\n\nerr to stderr\\n\n";
    QTest::newRow("error stream") << true << both << QStringList{"to stderr"};
    QTest::newRow("output stream") << false << both << QStringList{"to stdout"};
    QTest::newRow("only stdout written, stderr read")
        << true << QByteArray("out only here\\n\n") << QStringList{};
    QTest::newRow("only stderr written, stdout read")
        << false << QByteArray("err only here\\n\n") << QStringList{};
}

void PipeParserTest::readsOnlyTheSelectedStream() {
    QFETCH(bool, readErrorStream);
    QFETCH(QByteArray, scriptText);
    QFETCH(QStringList, lines);
    TPipeParser parser;
    parser.Output = QStringList{"from before"};
    parser.Parameters = {QStringLiteral("-i"), script(scriptText)};
    parser.Execute(readErrorStream);
    QCOMPARE(parser.Output, lines);
}

void PipeParserTest::unselectedStreamNeverStalls() {
    // Far more than a pipe holds on the stream nobody reads: it must go somewhere that never
    // fills, or the encoder would block before writing its last line.
    TPipeParser parser;
    parser.Parameters = {QStringLiteral("-i"), script("outbytes 4000000\nerr done\\n\n")};
    parser.Execute(true);
    QCOMPARE(parser.Output, QStringList{"done"});

    parser.Parameters = {QStringLiteral("-i"), script("errbytes 4000000\nout done\\n\n")};
    parser.Execute(false);
    QCOMPARE(parser.Output, QStringList{"done"});
}

void PipeParserTest::longOutputIsWhole() {
    // Many reads of at most 256 bytes make one line again.
    TPipeParser parser;
    parser.Parameters = {QStringLiteral("-i"), script("errbytes 100000\nerr \\nend\n")};
    parser.Execute(true);
    QCOMPARE(parser.Output.size(), 2);
    QCOMPARE(parser.Output.at(0), QString(100000, QLatin1Char('x')));
    QCOMPARE(parser.Output.at(1), QStringLiteral("end"));
}

void PipeParserTest::missingProgramLeavesOutput() {
    test::ScriptedPlatform platform;
    setProgramFolder(dir_.filePath(QStringLiteral("nothing here")));
    TPipeParser parser;
    QCOMPARE(parser.ExecutablePath, dir_.filePath(QStringLiteral("nothing here/encoder/encoder")));
    parser.Output = QStringList{"kept", "as it was"};
    parser.Parameters = {QStringLiteral("-i"), input_};
    parser.Execute(true);
    QCOMPARE(parser.Output, (QStringList{"kept", "as it was"}));
    QCOMPARE(platform.dialogs.calls.size(), 0);

    // A fresh object keeps its empty Output.
    TPipeParser fresh;
    fresh.Execute(false);
    QVERIFY(fresh.Output.isEmpty());
}

void PipeParserTest::secondRunReplacesOutput() {
    TPipeParser parser;
    parser.Parameters = {QStringLiteral("-i"), script("err first\\nsecond\\nthird\\n\n")};
    parser.Execute(true);
    QCOMPARE(parser.Output, (QStringList{"first", "second", "third"}));

    parser.Parameters = {QStringLiteral("-i"), script("err again\\n\n")};
    parser.Execute(true);
    QCOMPARE(parser.Output, QStringList{"again"});

    // A run that writes nothing leaves Output empty.
    parser.Parameters = {QStringLiteral("-i"), script("exit 3\n")};
    parser.Execute(true);
    QCOMPARE(parser.Output, QStringList{});
}

void PipeParserTest::programFolderWithBlanks() {
    const QString folder = test::installEncoder(
        dir_.filePath(QStringLiteral("my programs/con ver\"ter")), test::fakeEncoderPath());
    QVERIFY(!folder.isEmpty());
    TPipeParser parser;
    QCOMPARE(parser.ExecutablePath, folder + QStringLiteral("encoder/encoder"));
    parser.Parameters = {QStringLiteral("-i"), script("err started\\n\n")};
    parser.Execute(true);
    QCOMPARE(parser.Output, QStringList{"started"});
}

void PipeParserTest::argumentsArriveIntact() {
    const QString argsFile = dir_.filePath(QStringLiteral("args.txt"));
    TPipeParser parser;
    const QStringList arguments = {QStringLiteral("-i"),
                                   script("args " + argsFile.toUtf8() + "\n"),
                                   QStringLiteral("two words"),
                                   QString(),
                                   QStringLiteral("\"quoted\" and 'single'"),
                                   QStringLiteral("$HOME; echo `id` | cat > x"),
                                   QStringLiteral("-clip.mp4"),
                                   QStringLiteral("\u00fcnic\u00f6de \u6587\u5b57")};
    parser.Parameters = arguments;
    parser.Execute(true);
    const QList<QStringList> records = test::readRecords(argsFile);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first(), arguments);
    QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("x"))));
}

void PipeParserTest::startsWithEmptyEnvironmentAndNoInput() {
    const QString envFile = dir_.filePath(QStringLiteral("env.txt"));
    const QString stdinFile = dir_.filePath(QStringLiteral("stdin.txt"));
    qputenv("QUENLIX_SHOULD_NOT_PASS", "1");
    TPipeParser parser;
    parser.Parameters = {QStringLiteral("-i"), script("env " + envFile.toUtf8() + "\nstdin " +
                                                      stdinFile.toUtf8() + "\n")};
    parser.Execute(true);
    qunsetenv("QUENLIX_SHOULD_NOT_PASS");
    QCOMPARE(test::readRecords(envFile), QList<QStringList>{QStringList{}});
    QCOMPARE(test::readRecords(stdinFile), QList<QStringList>{QStringList{"0 bytes"}});
}

void PipeParserTest::parametersText() {
    TPipeParser parser;
    parser.ExecutablePath = QStringLiteral("/opt/my conv/encoder/encoder");
    parser.Parameters = {QStringLiteral("-i"), QStringLiteral("/v/a clip.avi"), QString(),
                         QStringLiteral("-y")};
    QCOMPARE(parser.ParametersText(),
             QStringLiteral("\"/opt/my conv/encoder/encoder\" -i \"/v/a clip.avi\" \"\" -y"));
    parser.Parameters.clear();
    QCOMPARE(parser.ParametersText(), QStringLiteral("\"/opt/my conv/encoder/encoder\""));
}

QTEST_GUILESS_MAIN(PipeParserTest)
#include "tst_pipe_parser.moc"
