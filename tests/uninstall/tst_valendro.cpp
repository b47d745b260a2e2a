/*
 * Drives the two windows of the uninstall feedback program as a user would and checks the
 * addresses, message boxes and signals that result. Tests that press a button create a
 * ScriptedPlatform before the form; it records what is opened and shown and can make the browser
 * fail. Controls are found by object name, so renaming one in a form breaks tests here. TForm1
 * runs TForm2 in a modal loop, so work on that form is queued through a hook before Button2 is
 * pressed. A successful request starts a pause and then asks the program to end; FakeClock
 * replaces the pause where a test must not wait.
 */
#include "uninstall/RequestForm.h"
#include "uninstall/uninstallform.h"
#include "web/RequestAddress.h"

#include "FormProbe.h"
#include "ScriptedPlatform.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <functional>

using namespace quenlix;
using namespace quenlix::test;

namespace {

// Types key by key, so the form's own input handling runs. If the control is missing, QVERIFY2
// returns from this helper alone: the test is marked failed, but the caller carries on.
void typeInto(QWidget* form, const char* name, const QString& text) {
    QWidget* field = form->findChild<QWidget*>(QString::fromLatin1(name));
    QVERIFY2(field != nullptr, name);
    // A combo box keeps its typed text in an inner line edit, which exists only while the box is
    // editable; the keys go there.
    if (auto* combo = qobject_cast<QComboBox*>(field)) field = combo->lineEdit();
    QTest::keyClicks(field, text);
}

void click(QWidget* form, const char* name) {
    auto* button = NamedControl<QPushButton>(form, name);
    QVERIFY2(button != nullptr, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Keeps the order of the calls and leaves other shell calls out. Openings that failed are listed
// too, so the length counts attempts.
QStringList opened(const ScriptedPlatform& platform) {
    QStringList urls;
    for (const ScriptedShell::Call& call : platform.shell.calls) {
        if (call.kind == QStringLiteral("openUrl")) urls.append(call.target);
    }
    return urls;
}

void fillRequest(QWidget* form) {
    typeInto(form, "txbFullName", QStringLiteral("Anna L"));
    typeInto(form, "txbEmail", QStringLiteral("a@b.c"));
    auto* types = NamedControl<QComboBox>(form, "lstDeviceTypes");
    types->setCurrentIndex(types->findText(QStringLiteral("Mobile Phone")));
    typeInto(form, "txbManufacturer", QStringLiteral("Nokia"));
    typeInto(form, "txbModel", QStringLiteral("6300"));
}

// What fillRequest must lead to, relative to WebSiteBase(); the two have to change together. A
// blank becomes %20 and @ becomes %40, so "Anna L" gives Anna%20L. The two fields left empty still
// appear, as specUrl= and comments=.
const QString filledRequest = QStringLiteral(
    "requestdevice/?fullname=Anna%20L&email=a%40b.c&devicetype=Mobile%20Phone"
    "&manufacturer=Nokia&model=6300&specUrl=&comments=");

// A clock the test turns by hand: it keeps the pause it was asked for and what comes after it.
struct FakeClock {
    QList<int> pauses;
    // The step to run after the latest pause. It is empty until a pause starts, and it runs only
    // when a test calls it.
    std::function<void()> then;
    // The returned function holds a pointer to this clock, so the clock must outlive the form's
    // use of it.
    TForm2::PauseStarter starter() {
        return [this](int milliseconds, std::function<void()> after) {
            pauses.append(milliseconds);
            then = std::move(after);
        };
    }
};

// Runs `drive` on the device request form once its modal loop runs, then presses "Request".
void request(TForm1& feedback, const std::function<void(TForm2*)>& drive) {
    // The hook gets the form before its loop runs, so the zero timer puts `drive` off until that
    // loop handles events. With the form as context, the call is dropped if the form is destroyed
    // first. `drive` is copied because both lambdas can outlast the reference passed in.
    feedback.setRequestFormHook([drive](TForm2* form) {
        QTimer::singleShot(0, form, [form, drive] {
            drive(form);
            // A failed check inside `drive` returns early: end the modal loop all the same.
            if (form->isVisible()) form->done(QDialog::Rejected);
        });
    });
    // Returns only after the request form's modal loop has ended, so callers may capture locals by
    // reference and check results right after the call.
    click(&feedback, "Button2");
}

}  // namespace

// Each slot builds its own forms, so no test relies on another having run. A slot ending in _data
// supplies the rows for the test whose name it extends.
class ValendroTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void feedbackLayout() {
        TForm1 form;
        // Every control is named for a screen reader, the comment box by the question above it.
        QCOMPARE(UnnamedControls(&form), QStringList());
        QCOMPARE(NamedControl<QLabel>(&form, "Label1")->buddy(), NamedControl(&form, "txbComment"));
        QCOMPARE(form.objectName(), QStringLiteral("Form1"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Uninstall Feedback"));
        QCOMPARE(form.size(), QSize(428, 347));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        // pixelSize() is -1 for a font set in points, so this also proves that the size is given
        // in pixels and does not follow the screen's resolution.
        QCOMPARE(form.font().pixelSize(), 11);
        const struct {
            const char* name;
            QRect geometry;  // an empty size: only the position is given
        } places[] = {
            {"sLabel1", {16, 8, 0, 0}},      {"Label3", {16, 27, 0, 0}},
            {"Button2", {304, 8, 105, 45}},  {"Label1", {14, 70, 0, 0}},
            {"Label2", {14, 89, 0, 0}},      {"txbComment", {14, 108, 393, 187}},
            {"Button1", {178, 306, 75, 25}},
        };
        for (const auto& place : places) {
            QWidget* widget = NamedControl<QWidget>(&form, place.name);
            QVERIFY2(widget != nullptr, place.name);
            QCOMPARE(widget->pos(), place.geometry.topLeft());
            // isEmpty() is true when width or height is zero, so the labels, listed as 0 by 0, are
            // checked by position alone. Their size is tested against their text further down.
            if (!place.geometry.size().isEmpty()) QCOMPARE(widget->size(), place.geometry.size());
            QVERIFY2(form.rect().contains(widget->geometry()), place.name);
        }
        QCOMPARE(NamedControl<QLabel>(&form, "sLabel1")->text(),
                 QStringLiteral("Did not found your device?"));
        QVERIFY(NamedControl<QLabel>(&form, "sLabel1")->font().bold());
        QVERIFY(NamedControl<QLabel>(&form, "Label1")->font().bold());
        QCOMPARE(NamedControl<QLabel>(&form, "Label1")->text(),
                 QStringLiteral("Please tell us why do you uninsall the software?"));
        QCOMPARE(NamedControl<QLabel>(&form, "Label2")->text(),
                 QStringLiteral("Your response has great value for us."));
        QCOMPARE(NamedControl<QPushButton>(&form, "Button2")->text(), QStringLiteral("Request"));
        QCOMPARE(NamedControl<QPushButton>(&form, "Button1")->text(), QStringLiteral("Send"));
        const QStringList order{"txbComment", "Button1", "Button2"};
        QCOMPARE(TabOrder(&form, order), order);

        // "FREE", bold and red, completes the second line of the text: right after its last word
        // and on the same line.
        auto* text = NamedControl<QLabel>(&form, "Label3");
        auto* free = NamedControl<QLabel>(&form, "Label4");
        QCOMPARE(text->text(),
                 QStringLiteral("Please request us to add it. Click add device button and \n"
                                "fill the form. We will add your device absolutly for"));
        QCOMPARE(free->text(), QStringLiteral("FREE"));
        QVERIFY(free->font().bold());
        QCOMPARE(free->palette().color(QPalette::WindowText), QColor(Qt::red));
        const QFontMetrics metrics(text->font());
        const int lineEnd =
            text->x() + metrics.horizontalAdvance(QStringLiteral("fill the form. We will add your "
                                                                 "device absolutly for"));
        // Say the line ends at x 250 and a blank is 3 wide: Label4 may then start anywhere from
        // 251 to 256, apart from the last word but still part of the line.
        QVERIFY(free->x() > lineEnd);
        QVERIFY(free->x() <= lineEnd + 2 * metrics.horizontalAdvance(QLatin1Char(' ')));
        QCOMPARE(free->y(), text->y() + metrics.lineSpacing());
        // The texts fit their labels and stay clear of the "Request" button.
        for (QLabel* label : form.findChildren<QLabel*>()) {
            // Without flags, size() breaks the text at its newlines and gives the width of the
            // widest line and the height of all lines together.
            const QSize needed = label->fontMetrics().size(0, label->text());
            QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                     qPrintable(label->text()));
            QVERIFY2(
                !label->geometry().intersects(NamedControl<QWidget>(&form, "Button2")->geometry()),
                qPrintable(label->text()));
        }
    }

    void requestLayout() {
        TForm2 form;
        QCOMPARE(UnnamedControls(&form), QStringList());
        QCOMPARE(form.objectName(), QStringLiteral("Form2"));
        QCOMPARE(form.windowTitle(), QStringLiteral("FREE Device Request"));
        QCOMPARE(form.size(), QSize(453, 330));
        const struct {
            const char* name;
            int y;
            int width;
        } fields[] = {{"txbFullName", 17, 253},    {"txbEmail", 44, 253},
                      {"lstDeviceTypes", 74, 145}, {"txbManufacturer", 101, 145},
                      {"txbModel", 128, 145},      {"txbSpecificationURL", 157, 253},
                      {"txbComments", 184, 253}};
        for (const auto& field : fields) {
            QWidget* widget = NamedControl<QWidget>(&form, field.name);
            QVERIFY2(widget != nullptr, field.name);
            QCOMPARE(widget->pos(), QPoint(120, field.y));
            QCOMPARE(widget->width(), field.width);
        }
        // Captions end at x 106, each on its field's line.
        for (QLabel* label : form.findChildren<QLabel*>()) {
            if (!label->text().endsWith(QLatin1Char(':'))) continue;
            // right() is the last pixel inside the label, so one is added to get its edge: a label
            // at x 6 and 100 wide has right() 105 and ends at 106. That leaves 14 pixels before
            // the fields at 120.
            QCOMPARE(label->geometry().right() + 1, 106);
            QVERIFY(label->alignment() & Qt::AlignRight);
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(label->text()));
        }
        auto* note = NamedControl<QLabel>(&form, "Label1");
        QCOMPARE(note->pos(), QPoint(27, 264));
        QCOMPARE(note->text(), QStringLiteral("We will contact you as soon as we add new device. "
                                              "Usually it takes about 1-3 days."));
        QVERIFY(note->fontMetrics().horizontalAdvance(note->text()) <= note->width());
        QVERIFY(form.rect().contains(note->geometry()));
        QCOMPARE(NamedControl<QPushButton>(&form, "sBitBtn1")->geometry(), QRect(196, 289, 75, 25));
        QVERIFY(NamedControl<QComboBox>(&form, "lstDeviceTypes")->isEditable());
        // The button comes third, between the email and the device type, although it is the lowest
        // control in the window.
        const QStringList order{"txbFullName",         "txbEmail",        "sBitBtn1",
                                "lstDeviceTypes",      "txbManufacturer", "txbModel",
                                "txbSpecificationURL", "txbComments"};
        QCOMPARE(TabOrder(&form, order), order);
    }

    // This form writes a blank as +, so a typed plus has to become %2B to stay distinct: "a+b & c"
    // gives a%2Bb+%26+c. A line break is sent as %0D%0A. The name and email parameters are present
    // but empty in each row.
    void feedbackSendsOnceAndCloses_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("address");
        QTest::newRow("blanks as plus")
            << QStringList{"too slow"} << "Feedback/?name=&email=&content=too+slow";
        QTest::newRow("two lines")
            << QStringList{"a", "b"} << "Feedback/?name=&email=&content=a%0D%0Ab";
        QTest::newRow("plus and ampersand")
            << QStringList{"a+b & c"} << "Feedback/?name=&email=&content=a%2Bb+%26+c";
    }
    void feedbackSendsOnceAndCloses() {
        QFETCH(QStringList, lines);
        QFETCH(QString, address);
        ScriptedPlatform platform;
        TForm1 form;
        form.show();
        auto* comment = NamedControl<QTextEdit>(&form, "txbComment");
        // Return is pressed between the lines and not after the last one, so {"a", "b"} must give
        // a single %0D%0A.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(comment, Qt::Key_Return);
            QTest::keyClicks(comment, lines[i]);
        }
        click(&form, "Button1");
        QCOMPARE(opened(platform), QStringList{WebSiteBase() + address});
        QVERIFY(platform.dialogs.calls.isEmpty());
        QVERIFY(!form.isVisible());
    }

    void feedbackWithoutCommentStaysOpen() {
        ScriptedPlatform platform;
        TForm1 form;
        form.show();
        click(&form, "Button1");
        QVERIFY(opened(platform).isEmpty());
        QCOMPARE(platform.dialogs.calls.size(), 1);
        QCOMPARE(platform.dialogs.calls[0].text, QStringLiteral("Please enter your comment"));
        QCOMPARE(platform.dialogs.calls[0].caption, QStringLiteral("Warning"));
        QCOMPARE(platform.dialogs.calls[0].icon, Dialogs::Icon::Warning);
        QCOMPARE(platform.dialogs.calls[0].owner, &form);
        QVERIFY(form.isVisible());
    }

    void feedbackBrowserFailureKeepsTheProgram() {
        ScriptedPlatform platform;
        platform.shell.urlAnswers.enqueue(false);
        TForm1 form;
        form.show();
        QTest::keyClicks(NamedControl<QTextEdit>(&form, "txbComment"), QStringLiteral("too slow"));
        click(&form, "Button1");
        const QString address = WebSiteBase() + "Feedback/?name=&email=&content=too+slow";
        QCOMPARE(opened(platform), QStringList{address});
        // The failure box carries the full address, so the user can copy it and open it by hand.
        // Window and comment stay, so sending can also be tried again.
        QCOMPARE(platform.dialogs.calls.size(), 1);
        QCOMPARE(platform.dialogs.calls[0].kind, QStringLiteral("copyableMessageBox"));
        QCOMPARE(platform.dialogs.calls[0].caption, QStringLiteral("Warning"));
        QCOMPARE(platform.dialogs.calls[0].copyable, address);
        QCOMPARE(platform.dialogs.calls[0].owner, &form);
        QVERIFY(form.isVisible());
        QCOMPARE(NamedControl<QTextEdit>(&form, "txbComment")->toPlainText(),
                 QStringLiteral("too slow"));
    }

    void requestEndsTheProgramAfterThePause() {
        ScriptedPlatform platform;
        TForm1 feedback;
        feedback.show();
        QTest::keyClicks(NamedControl<QTextEdit>(&feedback, "txbComment"), QStringLiteral("bye"));
        QSignalSpy programEnds(&feedback, &TForm1::terminateRequested);
        FakeClock clock;
        // Set when the lambda runs, so a hook that was never called can be told apart from a check
        // that failed inside it.
        bool driven = false;
        request(feedback, [&](TForm2* form) {
            driven = true;
            // Has to be set before the send button is pressed, as the pause is asked for during
            // that click.
            form->setPauseStarter(clock.starter());
            QSignalSpy formEnds(form, &TForm2::terminateRequested);
            fillRequest(form);
            click(form, "sBitBtn1");
            QCOMPARE(opened(platform), QStringList{WebSiteBase() + filledRequest});
            // The pause has begun: two seconds, and the program has not ended yet.
            QCOMPARE(clock.pauses, QList<int>{2000});
            QVERIFY(form->isEnding());
            QCOMPARE(formEnds.count(), 0);
            QCOMPARE(programEnds.count(), 0);
            // Nothing the user does during the pause gets through.
            QTest::keyClicks(NamedControl<QLineEdit>(form, "txbModel"), QStringLiteral("x"));
            QCOMPARE(NamedControl<QLineEdit>(form, "txbModel")->text(), QStringLiteral("6300"));
            click(form, "sBitBtn1");
            QCOMPARE(opened(platform).size(), 1);
            // close() returns false when the window refuses. Escape takes another way, through
            // QDialog's reject(), so it is tested separately.
            QVERIFY(!form->close());
            QVERIFY(form->isVisible());
            QTest::keyClick(form, Qt::Key_Escape);
            QVERIFY(form->isVisible());
            QVERIFY(!feedback.close());
            QVERIFY(feedback.isVisible());
            // The pause ends: the program is asked to end, the request form still open.
            QVERIFY(clock.then);
            clock.then();
            QCOMPARE(formEnds.count(), 1);
            QCOMPARE(programEnds.count(), 1);
            QVERIFY(form->isVisible());
            // The form stays open after its signal and refused close() above, so done() is used to
            // end the modal loop.
            form->done(QDialog::Accepted);
        });
        QVERIFY(driven);
        // The feedback comment was never sent.
        QCOMPARE(opened(platform), QStringList{WebSiteBase() + filledRequest});
        QVERIFY(platform.dialogs.calls.isEmpty());
    }

    void programEndsWithTheRequestFormOpen() {
        // The program's own wiring: the end of the pause leaves every event loop, the request
        // form's modal loop and the application's, although that form refuses to close.
        ScriptedPlatform platform;
        TForm1 feedback;
        EndProgramOnRequest(feedback);
        feedback.show();
        FakeClock clock;
        bool openAtTheEnd = false;
        // request() does not fit here: it closes a form that is still visible after `drive`, and
        // this test needs the form open when the program ends.
        feedback.setRequestFormHook([&](TForm2* form) {
            form->setPauseStarter(clock.starter());
            // `form` is captured by value because the parameter is gone once the hook returns; the
            // locals captured by reference live until exec() comes back.
            QTimer::singleShot(0, form, [&, form] {
                fillRequest(form);
                click(form, "sBitBtn1");
                if (clock.then) clock.then();
                // Read here, since the form may no longer exist once exec() has returned.
                openAtTheEnd = form->isVisible();
            });
        });
        // Queued so that the click happens inside exec(). Pressed directly, the form's modal loop
        // would run before the application's loop had begun.
        QTimer::singleShot(0, &feedback, [&] { click(&feedback, "Button2"); });
        // A program that does not end would hang here: give up after a while with another code.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        // Thirty seconds is far more than the faked pause needs. If they run out, exec() returns 1
        // and the comparison with 0 fails.
        guard.start(30000);
        const int status = QApplication::exec();
        QCOMPARE(status, 0);
        QVERIFY(openAtTheEnd);
        QCOMPARE(clock.pauses, QList<int>{2000});
        QCOMPARE(opened(platform), QStringList{WebSiteBase() + filledRequest});
    }

    void requestUsesARealTimer() {
        // Without a test clock the pause is a timer on the event loop: the window keeps painting
        // and the end comes when the loop has run for the pause.
        ScriptedPlatform platform;
        TForm2 form;
        form.show();
        QSignalSpy ends(&form, &TForm2::terminateRequested);
        fillRequest(&form);
        click(&form, "sBitBtn1");
        // Shows that the signal does not come from the click itself. It also matters for wait(),
        // which only notices signals that arrive after it has started; ten seconds is its limit,
        // and it returns at the first signal.
        QCOMPARE(ends.count(), 0);
        QVERIFY(ends.wait(10000));
        QCOMPARE(ends.count(), 1);
    }

    void requestBrowserFailureKeepsTheForm() {
        ScriptedPlatform platform;
        platform.shell.urlAnswers.enqueue(false);
        TForm2 form;
        FakeClock clock;
        form.setPauseStarter(clock.starter());
        QSignalSpy ends(&form, &TForm2::terminateRequested);
        form.show();
        fillRequest(&form);
        click(&form, "sBitBtn1");
        QCOMPARE(platform.dialogs.calls.size(), 1);
        QCOMPARE(platform.dialogs.calls[0].kind, QStringLiteral("copyableMessageBox"));
        QCOMPARE(platform.dialogs.calls[0].copyable, WebSiteBase() + filledRequest);
        // A failed opening starts no pause, so the form is neither locked nor ending.
        QVERIFY(clock.pauses.isEmpty());
        QVERIFY(!form.isEnding());
        QCOMPARE(ends.count(), 0);
        QVERIFY(form.isVisible());
        QCOMPARE(NamedControl<QLineEdit>(&form, "txbModel")->text(), QStringLiteral("6300"));
        // The user can still type and send again.
        QTest::keyClicks(NamedControl<QLineEdit>(&form, "txbModel"), QStringLiteral("i"));
        click(&form, "sBitBtn1");
        QCOMPARE(opened(platform).size(), 2);
        // The & on both sides makes the match cover the whole value: the typed i has joined the
        // text that was kept, giving 6300i.
        QVERIFY(opened(platform)[1].contains(QStringLiteral("&model=6300i&")));
        QCOMPARE(clock.pauses, QList<int>{2000});
    }

    // Manufacturer and model are both empty, yet one box appears, for the manufacturer: the check
    // stops at the first gap. The device type passes although it was typed and not picked.
    void requestCheckShowsTheFirstMessage() {
        ScriptedPlatform platform;
        TForm2 form;
        FakeClock clock;
        form.setPauseStarter(clock.starter());
        form.show();
        typeInto(&form, "txbFullName", QStringLiteral("A"));
        typeInto(&form, "txbEmail", QStringLiteral("e"));
        typeInto(&form, "lstDeviceTypes", QStringLiteral("Car Radio"));
        click(&form, "sBitBtn1");
        QCOMPARE(platform.dialogs.calls.size(), 1);
        QCOMPARE(platform.dialogs.calls[0].text, QStringLiteral("Please enter Manufacturer"));
        QCOMPARE(platform.dialogs.calls[0].icon, Dialogs::Icon::Question);
        QCOMPARE(platform.dialogs.calls[0].caption, QStringLiteral("Warning"));
        QVERIFY(opened(platform).isEmpty());
        QVERIFY(clock.pauses.isEmpty());
        QCOMPARE(NamedControl<QComboBox>(&form, "lstDeviceTypes")->currentText(),
                 QStringLiteral("Car Radio"));
    }

    void closeBoxReturnsToFeedbackAndRequestStartsEmpty() {
        ScriptedPlatform platform;
        TForm1 feedback;
        feedback.show();
        QTest::keyClicks(NamedControl<QTextEdit>(&feedback, "txbComment"),
                         QStringLiteral("no phone"));
        int shown = 0;
        request(feedback, [&](TForm2* form) {
            ++shown;
            fillRequest(form);
            typeInto(form, "txbComments", QStringLiteral("please"));
            // Outside the pause close() is accepted and ends the modal loop, so request() finds
            // the form hidden and leaves it alone.
            QVERIFY(form->close());
        });
        QCOMPARE(shown, 1);
        QVERIFY(feedback.isVisible());
        QCOMPARE(NamedControl<QTextEdit>(&feedback, "txbComment")->toPlainText(),
                 QStringLiteral("no phone"));
        QVERIFY(opened(platform).isEmpty());

        // Pressing Button2 again must offer an empty form, without the values typed before the
        // close. This hook takes the place of the first one, so `shown` ends at 2.
        request(feedback, [&](TForm2* form) {
            ++shown;
            const TDeviceRequestFields fields = form->Fields();
            for (const QString& text :
                 {fields.fullName, fields.email, fields.deviceType, fields.manufacturer,
                  fields.model, fields.specUrl, fields.comments})
                QVERIFY(text.isEmpty());
            QCOMPARE(NamedControl<QComboBox>(form, "lstDeviceTypes")->currentIndex(), -1);
            form->reject();
        });
        QCOMPARE(shown, 2);
        QVERIFY(feedback.isVisible());
        QVERIFY(opened(platform).isEmpty());
    }
};

// QTEST_MAIN creates the QApplication that widgets need. The .moc include supplies the generated
// code for a Q_OBJECT class declared in a .cpp file.
QTEST_MAIN(ValendroTest)
#include "tst_valendro.moc"
