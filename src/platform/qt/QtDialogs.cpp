#include "platform/qt/QtDialogs.h"

#include "platform/qt/CopyableMessageBox.h"
#include "platform/qt/ScreenFit.h"
#include "platform/qt/WindowFocus.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMessageBox>
#include <QPointer>
#include <QTreeView>
#include <QWidget>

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

// Opens a file dialog large enough to read long video names with their sizes and dates (where the
// screen has room): the details view, the name column wide, the others wide enough for their
// longest values.
void giveRoom(QFileDialog& dialog) {
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(860, 520);
    // No larger than the screen (a large scale factor, a small screen): its buttons stay on it.
    BoundToScreen(&dialog);
    if (auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = tree->header();
        const QFontMetrics metrics = tree->fontMetrics();
        const int widths[] = {
            380, metrics.horizontalAdvance(QStringLiteral("0000.0 MiB")) + 24,
            metrics.horizontalAdvance(QStringLiteral("Matroska video")) + 24,
            metrics.horizontalAdvance(QStringLiteral("00/00/0000 00:00 AM")) + 24};
        for (int column = 0; column < 4 && column < header->count(); ++column)
            header->resizeSection(column, widths[column]);
    }
}

// When a modal window closes, the keyboard goes back to its owner's window, or to the modal
// window that has opened since: a window manager may otherwise give the focus to no window at
// all, and every key after the dialog would be lost (ReturnKeyboardLater).
class ReturnFocus {
public:
    explicit ReturnFocus(QWidget* owner) : owner_(owner ? owner->window() : nullptr) {}
    ~ReturnFocus() {
        if (owner_) ReturnKeyboardLater(owner_);
    }
    ReturnFocus(const ReturnFocus&) = delete;
    ReturnFocus& operator=(const ReturnFocus&) = delete;

private:
    QPointer<QWidget> owner_;
};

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
    const ReturnFocus focus(ownerWidget(owner));
    QMessageBox box(toQtIcon(icon), caption, text, toQtButtons(buttons), ownerWidget(owner));
    if ((buttons & NoIsDefault) && (buttons & No)) box.setDefaultButton(QMessageBox::No);
    return fromQtButton(box.exec(), buttons);
}

int QtDialogs::copyableMessageBox(QObject* owner, const QString& text, const QString& copyable,
                                  const QString& caption, Icon icon, int buttons) {
    const ReturnFocus focus(ownerWidget(owner));
    CopyableMessageBox box(ownerWidget(owner), text, copyable, caption, icon, buttons);
    box.exec();
    return box.answer();
}

QStringList QtDialogs::openFiles(QObject* owner, const QString& title, const QString& filter) {
    const ReturnFocus focus(ownerWidget(owner));
    QFileDialog dialog(ownerWidget(owner), title, QString(), toQtFilter(filter));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    giveRoom(dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

QString QtDialogs::openFile(QObject* owner, const QString& title, const QString& filter) {
    const ReturnFocus focus(ownerWidget(owner));
    QFileDialog dialog(ownerWidget(owner), title, QString(), toQtFilter(filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    giveRoom(dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

QString QtDialogs::saveFile(QObject* owner, const QString& title, const QString& filter,
                            const QString& defaultSuffix) {
    const ReturnFocus focus(ownerWidget(owner));
    QFileDialog dialog(ownerWidget(owner), title, QString(), toQtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    giveRoom(dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

QString QtDialogs::chooseFolder(QObject* owner, const QString& title) {
    const ReturnFocus focus(ownerWidget(owner));
    QString folder = QFileDialog::getExistingDirectory(ownerWidget(owner), title);
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    return folder;
}

}  // namespace quenlix
