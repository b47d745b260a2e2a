#include "platform/qt/QtDialogs.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStyle>
#include <QWidget>

#include <optional>

namespace quenlix {

namespace {

QWidget* ownerWidget(QObject* owner) {
    return qobject_cast<QWidget*>(owner);
}

QMessageBox::Icon toQtIcon(Dialogs::Icon icon) {
    switch (icon) {
        case Dialogs::Icon::Information:
            return QMessageBox::Information;
        case Dialogs::Icon::Question:
            return QMessageBox::Question;
        case Dialogs::Icon::Warning:
            return QMessageBox::Warning;
        case Dialogs::Icon::Error:
            return QMessageBox::Critical;
        case Dialogs::Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

std::optional<QStyle::StandardPixmap> standardPixmap(Dialogs::Icon icon) {
    switch (icon) {
        case Dialogs::Icon::Information:
            return QStyle::SP_MessageBoxInformation;
        case Dialogs::Icon::Question:
            return QStyle::SP_MessageBoxQuestion;
        case Dialogs::Icon::Warning:
            return QStyle::SP_MessageBoxWarning;
        case Dialogs::Icon::Error:
            return QStyle::SP_MessageBoxCritical;
        case Dialogs::Icon::None:
            break;
    }
    return std::nullopt;
}

QMessageBox::StandardButtons toQtButtons(int buttons) {
    QMessageBox::StandardButtons result;
    if (buttons & Dialogs::Ok) result |= QMessageBox::Ok;
    if (buttons & Dialogs::Yes) result |= QMessageBox::Yes;
    if (buttons & Dialogs::No) result |= QMessageBox::No;
    if (buttons & Dialogs::Cancel) result |= QMessageBox::Cancel;
    if (result == QMessageBox::NoButton) result = QMessageBox::Ok;
    return result;
}

// The button pressed; a box closed some other way counts as its most cautious button.
int fromQtButton(int pressed, int offered) {
    switch (pressed) {
        case QMessageBox::Ok:
            return Dialogs::Ok;
        case QMessageBox::Yes:
            return Dialogs::Yes;
        case QMessageBox::No:
            return Dialogs::No;
        case QMessageBox::Cancel:
            return Dialogs::Cancel;
        default:
            break;
    }
    if (offered & Dialogs::Cancel) return Dialogs::Cancel;
    if (offered & Dialogs::No) return Dialogs::No;
    return Dialogs::Ok;
}

}  // namespace

QString QtDialogs::toQtFilter(const QString& filter) {
    if (!filter.contains(QLatin1Char('|'))) return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList masks = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& mask : masks) {
            mask = mask.trimmed();
            if (mask == QStringLiteral("*.*")) mask = QStringLiteral("*");  // any name, dot or not
        }
        entries.append(parts[i].trimmed() + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) +
                       QLatin1Char(')'));
    }
    return entries.join(QStringLiteral(";;"));
}

int QtDialogs::messageBox(QObject* owner, const QString& text, const QString& caption, Icon icon,
                          int buttons) {
    QMessageBox box(toQtIcon(icon), caption, text, toQtButtons(buttons), ownerWidget(owner));
    return fromQtButton(box.exec(), buttons);
}

// A message box with the copyable text in a read-only box under the message: long addresses wrap
// anywhere instead of widening the box past the screen, and the text arrives selected, so Ctrl+C
// copies it at once.
int QtDialogs::copyableMessageBox(QObject* owner, const QString& text, const QString& copyable,
                                  const QString& caption, Icon icon, int buttons) {
    QDialog box(ownerWidget(owner));
    box.setObjectName(QStringLiteral("copyableMessageBox"));
    box.setWindowTitle(caption);

    auto* iconLabel = new QLabel(&box);
    if (const auto pixmap = standardPixmap(icon)) {
        const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
        iconLabel->setPixmap(box.style()->standardIcon(*pixmap, nullptr, &box).pixmap(size, size));
    }
    iconLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* message = new QLabel(text, &box);
    message->setObjectName(QStringLiteral("message"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* copyBox = new QPlainTextEdit(&box);
    copyBox->setObjectName(QStringLiteral("copyable"));
    copyBox->setPlainText(copyable);
    copyBox->setReadOnly(true);
    copyBox->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    copyBox->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    copyBox->setWordWrapMode(QTextOption::WrapAnywhere);
    copyBox->setTabChangesFocus(true);
    copyBox->selectAll();
    const int lineHeight = copyBox->fontMetrics().lineSpacing();
    copyBox->setFixedHeight(lineHeight * 4 + 2 * copyBox->frameWidth() + 8);
    copyBox->setMinimumWidth(360);

    QDialogButtonBox::StandardButtons qtButtons;
    const QMessageBox::StandardButtons offered = toQtButtons(buttons);
    if (offered & QMessageBox::Ok) qtButtons |= QDialogButtonBox::Ok;
    if (offered & QMessageBox::Yes) qtButtons |= QDialogButtonBox::Yes;
    if (offered & QMessageBox::No) qtButtons |= QDialogButtonBox::No;
    if (offered & QMessageBox::Cancel) qtButtons |= QDialogButtonBox::Cancel;
    auto* buttonBox = new QDialogButtonBox(qtButtons, &box);
    int pressed = 0;
    QObject::connect(buttonBox, &QDialogButtonBox::clicked, &box, [&](QAbstractButton* button) {
        pressed = int(buttonBox->standardButton(button));
        box.done(QDialog::Accepted);
    });

    auto* grid = new QGridLayout(&box);
    grid->addWidget(iconLabel, 0, 0, 2, 1);
    grid->addWidget(message, 0, 1);
    grid->addWidget(copyBox, 1, 1);
    grid->addWidget(buttonBox, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    copyBox->setFocus();
    box.exec();
    // QDialogButtonBox and QMessageBox share the values of their standard buttons.
    return fromQtButton(pressed, buttons);
}

QStringList QtDialogs::openFiles(QObject* owner, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileNames(ownerWidget(owner), title, QString(), toQtFilter(filter));
}

QString QtDialogs::openFile(QObject* owner, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(ownerWidget(owner), title, QString(), toQtFilter(filter));
}

QString QtDialogs::saveFile(QObject* owner, const QString& title, const QString& filter,
                            const QString& defaultSuffix) {
    QFileDialog dialog(ownerWidget(owner), title, QString(), toQtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

QString QtDialogs::chooseFolder(QObject* owner, const QString& title) {
    QString folder = QFileDialog::getExistingDirectory(ownerWidget(owner), title);
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    return folder;
}

}  // namespace quenlix
