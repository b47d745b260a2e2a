#include "web/RequestAddress.h"
#include "web/forms/ReportBug.h"
#include "web/forms/RequestDevice.h"

#include "FormProbe.h"
#include "ScriptedPlatform.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

using namespace quenlix;
using namespace quenlix::test;

namespace {

void typeInto(QWidget* form, const char* name, const QString& text) {
    QWidget* field = form->findChild<QWidget*>(QString::fromLatin1(name));
    QVERIFY2(field != nullptr, name);
    if (auto* combo = qobject_cast<QComboBox*>(field)) field = combo->lineEdit();
    QTest::keyClicks(field, text);
}

// Types a multi-line text line by line, with Return between the lines.
void typeLines(QWidget* form, const char* name, const QStringList& lines) {
    auto* box = NamedControl<QTextEdit>(form, name);
    QVERIFY2(box != nullptr, name);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClicks(box, lines[i]);
    }
}

void pick(QWidget* form, const QString& type) {
    auto* combo = NamedControl<QComboBox>(form, "lstDeviceTypes");
    QVERIFY(combo != nullptr);
    const int index = combo->findText(type);
    QVERIFY(index >= 0);
    combo->setCurrentIndex(index);
}

void click(QWidget* form, const char* name) {
    auto* button = NamedControl<QPushButton>(form, name);
    QVERIFY2(button != nullptr, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

QList<ScriptedDialogs::Call> boxes(const ScriptedPlatform& platform) {
    return platform.dialogs.calls;
}

QStringList opened(const ScriptedPlatform& platform) {
    QStringList urls;
    for (const ScriptedShell::Call& call : platform.shell.calls) {
        if (call.kind == QStringLiteral("openUrl")) urls.append(call.target);
    }
    return urls;
}

}  // namespace

class WebFormsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reportBugLayout() {
        TfrmReportBug form;
        QCOMPARE(form.objectName(), QStringLiteral("frmReportBug"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Report a bug"));
        QCOMPARE(form.size(), QSize(370, 329));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(form.font().pixelSize(), 11);
        QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(form.windowFlags() & Qt::WindowMinMaxButtonsHint));
        QCOMPARE(NamedControl<QLineEdit>(&form, "txbName")->width(), 219);
        QCOMPARE(NamedControl<QLineEdit>(&form, "txbEmail")->width(), 219);
        QCOMPARE(NamedControl<QTextEdit>(&form, "txbBugDescription")->size(), QSize(335, 182));
        QCOMPARE(NamedControl<QPushButton>(&form, "Button1")->text(), QStringLiteral("Send"));
        const QStringList order{"txbName", "txbEmail", "txbBugDescription", "Button1"};
        QCOMPARE(TabOrder(&form, order), order);
        for (const char* name : {"txbName", "txbEmail", "txbBugDescription"}) {
            QWidget* field = NamedControl<QWidget>(&form, name);
            QCOMPARE(field->palette().color(QPalette::Base), QColor(197, 207, 235));
            QVERIFY2(form.rect().contains(field->geometry()), name);
        }
        QStringList texts;
        for (QLabel* label : form.findChildren<QLabel*>()) {
            texts.append(label->text());
            QVERIFY2(form.rect().contains(label->geometry()), qPrintable(label->text()));
            // Every caption fits its label at the form's font.
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(label->text()));
        }
        texts.sort();
        QCOMPARE(texts, QStringList({"(Optional)", "(Optional)",
                                     "Bug Description:", "Your Email:", "Your Name:"}));
        // Each field is named by its caption, which leads to it.
        QCOMPARE(UnnamedControls(&form), QStringList());
        QCOMPARE(NamedControl<QLabel>(&form, "lblName")->buddy(), NamedControl(&form, "txbName"));
        QCOMPARE(QAccessible::queryAccessibleInterface(NamedControl(&form, "txbBugDescription"))
                     ->text(QAccessible::Name),
                 QStringLiteral("Bug Description"));
    }

    void requestDeviceLayout() {
        TformRequestDevice form;
        QCOMPARE(UnnamedControls(&form), QStringList());
        QCOMPARE(QAccessible::queryAccessibleInterface(NamedControl(&form, "lstDeviceTypes"))
                     ->text(QAccessible::Name),
                 QStringLiteral("Device Type"));
        QCOMPARE(form.objectName(), QStringLiteral("formRequestDevice"));
        QCOMPARE(form.windowTitle(), QStringLiteral("FREE Device Request"));
        QCOMPARE(form.size(), QSize(431, 351));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        const struct {
            const char* name;
            int width;
        } widths[] = {{"txbFullName", 253},     {"txbEmail", 253}, {"lstDeviceTypes", 145},
                      {"txbManufacturer", 145}, {"txbModel", 145}, {"txbSpecificationURL", 253},
                      {"txbComments", 253}};
        for (const auto& field : widths) {
            QWidget* widget = NamedControl<QWidget>(&form, field.name);
            QVERIFY2(widget != nullptr, field.name);
            QCOMPARE(widget->width(), field.width);
            QVERIFY2(form.rect().contains(widget->geometry()), field.name);
            QCOMPARE(widget->palette().color(QPalette::Base), QColor(197, 207, 235));
        }
        QCOMPARE(NamedControl<QTextEdit>(&form, "txbComments")->height(), 60);
        auto* types = NamedControl<QComboBox>(&form, "lstDeviceTypes");
        QVERIFY(types->isEditable());
        QCOMPARE(types->currentIndex(), -1);
        QCOMPARE(types->currentText(), QString());
        QCOMPARE(types->count(), 4);
        QCOMPARE(types->itemText(3), QStringLiteral("Game Console"));
        QCOMPARE(types->lineEdit()->palette().color(QPalette::Base), QColor(197, 207, 235));
        QCOMPARE(NamedControl<QPushButton>(&form, "sBitBtn1")->text(), QStringLiteral("Send"));
        const QStringList order{"txbFullName",     "txbEmail", "lstDeviceTypes",
                                "txbManufacturer", "txbModel", "txbSpecificationURL",
                                "txbComments",     "sBitBtn1"};
        QCOMPARE(TabOrder(&form, order), order);

        QStringList texts;
        int introBottom = 0;
        for (QLabel* label : form.findChildren<QLabel*>()) {
            texts.append(label->text());
            QVERIFY2(form.rect().contains(label->geometry()), qPrintable(label->text()));
            const QSize needed = label->fontMetrics().size(0, label->text());
            QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                     qPrintable(label->text()));
            if (label->text().startsWith(QStringLiteral("Did not find")))
                introBottom = label->geometry().bottom();
        }
        QVERIFY(introBottom > 0);
        QVERIFY(introBottom < NamedControl<QWidget>(&form, "txbFullName")->y());
        QVERIFY(texts.contains(QStringLiteral(
            "Did not find your device? Submitting this form you can request us to add device not "
            "\nlisted in the current version of converter absolutely for FREE. We add devices and "
            "\npublish the new version nearly every day. Thus, you can be sure you will not wait "
            "\ntoo long for response.")));
        QCOMPARE(texts.count(QStringLiteral("(Optional)")), 2);
        for (const char* caption : {"Full Name:", "Email:", "Device Type:", "Manufacturer:",
                                    "Model:", "Specification URL:", "Your Comments:"})
            QVERIFY2(texts.contains(QString::fromLatin1(caption)), caption);
    }

    void reportBugSendsOnceAndCloses_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("address");
        QTest::newRow("description only")
            << ""
            << "" << QStringList{"No sound"} << "Feedback/?name=&email=&content=No%20sound";
        QTest::newRow("two lines") << "Al"
                                   << "al@x.org" << QStringList{"a", "b"}
                                   << "Feedback/?name=Al&email=al%40x.org&content=a%0D%0Ab";
        QTest::newRow("query characters")
            << "a&b"
            << "c=d" << QStringList{"?#+"} << "Feedback/?name=a%26b&email=c%3Dd&content=%3F%23%2B";
    }
    void reportBugSendsOnceAndCloses() {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QStringList, lines);
        QFETCH(QString, address);
        ScriptedPlatform platform;
        TfrmReportBug form;
        form.show();
        typeInto(&form, "txbName", name);
        typeInto(&form, "txbEmail", email);
        typeLines(&form, "txbBugDescription", lines);
        click(&form, "Button1");
        QCOMPARE(opened(platform), QStringList{WebSiteBase() + address});
        QVERIFY(boxes(platform).isEmpty());
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }

    void reportBugWithoutDescriptionStaysOpen() {
        ScriptedPlatform platform;
        TfrmReportBug form;
        form.show();
        typeInto(&form, "txbName", QStringLiteral("Al"));
        typeInto(&form, "txbEmail", QStringLiteral("al@x.org"));
        click(&form, "Button1");
        QVERIFY(opened(platform).isEmpty());
        QCOMPARE(boxes(platform).size(), 1);
        const ScriptedDialogs::Call box = boxes(platform).first();
        QCOMPARE(box.kind, QStringLiteral("messageBox"));
        QCOMPARE(box.text, QStringLiteral("Please enter Bug Description"));
        QCOMPARE(box.caption, QStringLiteral("Warning"));
        QCOMPARE(box.icon, Dialogs::Icon::Warning);
        QCOMPARE(box.buttons, int(Dialogs::Ok));
        QCOMPARE(box.owner, &form);
        QVERIFY(form.isVisible());
        QCOMPARE(NamedControl<QLineEdit>(&form, "txbName")->text(), QStringLiteral("Al"));
        QCOMPARE(NamedControl<QLineEdit>(&form, "txbEmail")->text(), QStringLiteral("al@x.org"));
        // A blank is a description.
        typeInto(&form, "txbBugDescription", QStringLiteral(" "));
        click(&form, "Button1");
        QCOMPARE(opened(platform),
                 QStringList{WebSiteBase() + "Feedback/?name=Al&email=al%40x.org&content=%20"});
        QVERIFY(!form.isVisible());
    }

    void reportBugBrowserFailureKeepsTheForm() {
        ScriptedPlatform platform;
        platform.shell.urlAnswers.enqueue(false);
        TfrmReportBug form;
        form.show();
        typeLines(&form, "txbBugDescription", {"crash", "on start"});
        click(&form, "Button1");
        const QString address =
            WebSiteBase() + "Feedback/?name=&email=&content=crash%0D%0Aon%20start";
        QCOMPARE(opened(platform), QStringList{address});
        QCOMPARE(boxes(platform).size(), 1);
        const ScriptedDialogs::Call box = boxes(platform).first();
        QCOMPARE(box.kind, QStringLiteral("copyableMessageBox"));
        QCOMPARE(box.caption, QStringLiteral("Warning"));
        QCOMPARE(box.owner, &form);
        QCOMPARE(box.copyable, address);
        QVERIFY(form.isVisible());
        QCOMPARE(NamedControl<QTextEdit>(&form, "txbBugDescription")->toPlainText(),
                 QStringLiteral("crash\non start"));
        // Sending again once the browser works closes the form.
        click(&form, "Button1");
        QCOMPARE(opened(platform), QStringList({address, address}));
        QVERIFY(!form.isVisible());
    }

    void requestDeviceSendsOnceAndCloses_data() {
        QTest::addColumn<bool>("picked");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("specUrl");
        QTest::addColumn<QStringList>("comments");
        QTest::addColumn<QString>("address");
        QTest::newRow("picked type, optional fields empty")
            << true << "Media Player"
            << "" << QStringList{}
            << "requestdevice/?fullname=Anna%20L&email=anna%40example.com"
               "&devicetype=Media%20Player&manufacturer=Sandisk&model=Clip%2B&specUrl=&comments=";
        QTest::newRow("typed type, all fields")
            << false << "Smart Watch"
            << "http://x/a?b=c#d" << QStringList{"a", "b"}
            << "requestdevice/?fullname=Anna%20L&email=anna%40example.com"
               "&devicetype=Smart%20Watch&manufacturer=Sandisk&model=Clip%2B"
               "&specUrl=http%3A%2F%2Fx%2Fa%3Fb%3Dc%23d&comments=a%0D%0Ab";
    }
    void requestDeviceSendsOnceAndCloses() {
        QFETCH(bool, picked);
        QFETCH(QString, type);
        QFETCH(QString, specUrl);
        QFETCH(QStringList, comments);
        QFETCH(QString, address);
        ScriptedPlatform platform;
        TformRequestDevice form;
        form.show();
        typeInto(&form, "txbFullName", QStringLiteral("Anna L"));
        typeInto(&form, "txbEmail", QStringLiteral("anna@example.com"));
        if (picked)
            pick(&form, type);
        else
            typeInto(&form, "lstDeviceTypes", type);
        typeInto(&form, "txbManufacturer", QStringLiteral("Sandisk"));
        typeInto(&form, "txbModel", QStringLiteral("Clip+"));
        typeInto(&form, "txbSpecificationURL", specUrl);
        typeLines(&form, "txbComments", comments);
        click(&form, "sBitBtn1");
        QVERIFY(boxes(platform).isEmpty());
        QCOMPARE(opened(platform), QStringList{WebSiteBase() + address});
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }

    void requestDeviceCheckShowsOneMessageAndKeepsTheTexts() {
        ScriptedPlatform platform;
        TformRequestDevice form;
        form.show();
        typeInto(&form, "txbEmail", QStringLiteral("a@b.c"));
        pick(&form, QStringLiteral("Pocket Computer"));
        typeInto(&form, "txbManufacturer", QStringLiteral("HP"));
        typeInto(&form, "txbComments", QStringLiteral("iPAQ"));
        // Full name and model empty: only the full name's message.
        click(&form, "sBitBtn1");
        QCOMPARE(boxes(platform).size(), 1);
        QCOMPARE(boxes(platform)[0].text, QStringLiteral("Please enter your Full Name"));
        QCOMPARE(boxes(platform)[0].caption, QStringLiteral("Warning"));
        QCOMPARE(boxes(platform)[0].icon, Dialogs::Icon::Question);
        QCOMPARE(boxes(platform)[0].owner, &form);
        QVERIFY(form.isVisible());
        QCOMPARE(NamedControl<QLineEdit>(&form, "txbEmail")->text(), QStringLiteral("a@b.c"));
        QCOMPARE(NamedControl<QComboBox>(&form, "lstDeviceTypes")->currentText(),
                 QStringLiteral("Pocket Computer"));
        QCOMPARE(NamedControl<QLineEdit>(&form, "txbManufacturer")->text(), QStringLiteral("HP"));
        QCOMPARE(NamedControl<QTextEdit>(&form, "txbComments")->toPlainText(),
                 QStringLiteral("iPAQ"));
        // With the name filled, the model's message comes next.
        typeInto(&form, "txbFullName", QStringLiteral("Bo"));
        click(&form, "sBitBtn1");
        QCOMPARE(boxes(platform).size(), 2);
        QCOMPARE(boxes(platform)[1].text, QStringLiteral("Please enter Model"));
        QVERIFY(opened(platform).isEmpty());
        QVERIFY(form.isVisible());
        QVERIFY(!form.CheckForm());
        // Blanks fill a field.
        typeInto(&form, "txbModel", QStringLiteral(" "));
        QVERIFY(form.CheckForm());
        QCOMPARE(boxes(platform).size(), 3);
    }

    void requestDeviceBrowserFailureKeepsTheForm() {
        ScriptedPlatform platform;
        platform.shell.urlAnswers.enqueue(false);
        TformRequestDevice form;
        form.show();
        typeInto(&form, "txbFullName", QStringLiteral("A"));
        typeInto(&form, "txbEmail", QStringLiteral("e"));
        typeInto(&form, "lstDeviceTypes", QStringLiteral("Game Console"));
        typeInto(&form, "txbManufacturer", QStringLiteral("M"));
        typeInto(&form, "txbModel", QStringLiteral("X"));
        click(&form, "sBitBtn1");
        const QString address = WebSiteBase() +
                                "requestdevice/?fullname=A&email=e&devicetype=Game%20Console"
                                "&manufacturer=M&model=X&specUrl=&comments=";
        QCOMPARE(opened(platform), QStringList{address});
        QCOMPARE(boxes(platform).size(), 1);
        QCOMPARE(boxes(platform)[0].kind, QStringLiteral("copyableMessageBox"));
        QCOMPARE(boxes(platform)[0].copyable, address);
        QCOMPARE(boxes(platform)[0].owner, &form);
        QVERIFY(form.isVisible());
        QCOMPARE(NamedControl<QLineEdit>(&form, "txbModel")->text(), QStringLiteral("X"));
    }

    void formsStartEmpty() {
        ScriptedPlatform platform;
        {
            TformRequestDevice first;
            typeInto(&first, "txbFullName", QStringLiteral("A"));
            pick(&first, QStringLiteral("Media Player"));
        }
        TformRequestDevice second;
        const TDeviceRequestFields fields = second.Fields();
        for (const QString& text :
             {fields.fullName, fields.email, fields.deviceType, fields.manufacturer, fields.model,
              fields.specUrl, fields.comments})
            QVERIFY(text.isEmpty());
    }
};

QTEST_MAIN(WebFormsTest)
#include "tst_webforms.moc"
