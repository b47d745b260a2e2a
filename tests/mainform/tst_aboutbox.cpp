// The About box's licence notice and credits, read through its named controls: the program's own
// licence, each library it is built on with that library's licence, and every text whole inside
// the box (no label cut off, none over another or over the OK button).

#include "FormProbe.h"

#include "mainwindow/forms/about.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

using namespace quenlix;
using namespace quenlix::test;

// Reads the texts of the About box from its labels, found by object name, and checks their wording
// and their layout. The licence notice is searched for fixed phrases, and the credits are matched
// one table row at a time, each work against the bracket after it. The layout test shows the box
// first and then compares the rectangles of its labels and button with the box and with one
// another.
class TestAboutBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void programLicence();
    void credits_data();
    void credits();
    void textsFitTheBox();
};

void TestAboutBox::programLicence() {
    TAboutForm box;
    const QString notice = NamedControl<QLabel>(&box, QStringLiteral("Label3"))->text();
    QVERIFY2(notice.contains(QStringLiteral("free software")), qPrintable(notice));
    QVERIFY2(notice.contains(QStringLiteral("GNU General Public License, version 3 or any later "
                                            "version")),
             qPrintable(notice));
    QVERIFY2(notice.contains(QStringLiteral("no warranty")), qPrintable(notice));
}

// Both FFmpeg rows match the same place in the text, so the bracket after FFmpeg has to contain
// both licences.
void TestAboutBox::credits_data() {
    QTest::addColumn<QString>("work");
    QTest::addColumn<QString>("licence");
    QTest::newRow("FFmpeg") << "FFmpeg"
                            << "GNU LGPL 2.1 or later";
    QTest::newRow("FFmpeg as Debian builds it") << "FFmpeg"
                                                << "Debian's build, GNU GPL 3 or later";
    QTest::newRow("Qt") << "Qt 6"
                        << "GNU LGPL 3";
    QTest::newRow("x264") << "x264"
                          << "GNU GPL 2 or later";
    QTest::newRow("x265") << "x265"
                          << "GNU GPL 2 or later";
    QTest::newRow("LAME") << "LAME"
                          << "GNU LGPL 2 or later";
}

// Each work is named with its licence in the brackets that follow it (two works may share one).
void TestAboutBox::credits() {
    QFETCH(QString, work);
    QFETCH(QString, licence);
    TAboutForm box;
    const QString text = NamedControl<QLabel>(&box, QStringLiteral("CreditsLabel"))->text();
    // After the whole word come characters other than brackets, then the first bracket, whose
    // content is captured. In "A and B (L)" both A and B find L, but the match cannot skip over
    // one work's bracket to reach the next.
    const QRegularExpression named(
        QStringLiteral("\\b%1\\b[^()]*\\(([^()]*)\\)").arg(QRegularExpression::escape(work)));
    const QRegularExpressionMatch match = named.match(text);
    QVERIFY2(match.hasMatch(), qPrintable(text));
    // A part of the bracket is enough, as it may list more than one licence.
    QVERIFY2(match.captured(1).contains(licence), qPrintable(match.captured(1)));
}

void TestAboutBox::textsFitTheBox() {
    TAboutForm box;
    box.show();
    // The sizes are measured only once the window is up, when its layout has been applied.
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QRect inside = box.rect();
    QList<QWidget*> parts;
    for (const char* name : {"Image1", "Label1", "Label2", "Label3", "CreditsLabel"})
        parts << NamedControl<QLabel>(&box, QString::fromLatin1(name));
    parts << NamedControl<QPushButton>(&box, QStringLiteral("Button1"));
    for (QWidget* part : parts) {
        // A widget's geometry is relative to its parent, so this comparison holds for controls
        // placed directly on the box.
        QVERIFY2(inside.contains(part->geometry()), qPrintable(part->objectName()));
        auto* label = qobject_cast<QLabel*>(part);
        // A wrapped text grows downwards, so its label can lie inside the box and still cut off
        // the last lines. The button drops out here because the cast gives null.
        if (label && label->wordWrap())
            QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                     qPrintable(QStringLiteral("%1 needs %2 px, has %3")
                                    .arg(label->objectName())
                                    .arg(label->heightForWidth(label->width()))
                                    .arg(label->height())));
        // Parts may touch edge to edge; sharing a single pixel row or column already counts as an
        // overlap.
        for (QWidget* other : parts)
            if (other != part)
                QVERIFY2(!part->geometry().intersects(other->geometry()),
                         qPrintable(part->objectName() + QStringLiteral(" over ") +
                                    other->objectName()));
    }
}

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
