#pragma once

#include "platform/Dialogs.h"

namespace quenlix {

// Dialogs over Qt's message boxes and file pickers. `owner` is the owning window (a QWidget), or
// nullptr. Filters are given either in Qt's form ("Videos (*.avi *.mp4);;All files (*)") or as
// pairs of description and masks joined by "|" ("Videos|*.avi;*.mp4|All files|*.*").
class QtDialogs : public Dialogs {
public:
    int messageBox(QObject* owner, const QString& text, const QString& caption, Icon icon,
                   int buttons) override;
    int copyableMessageBox(QObject* owner, const QString& text, const QString& copyable,
                           const QString& caption, Icon icon, int buttons) override;
    QStringList openFiles(QObject* owner, const QString& title, const QString& filter) override;
    QString openFile(QObject* owner, const QString& title, const QString& filter) override;
    QString saveFile(QObject* owner, const QString& title, const QString& filter,
                     const QString& defaultSuffix) override;
    QString chooseFolder(QObject* owner, const QString& title) override;

    // A filter in either form turned into Qt's form.
    static QString toQtFilter(const QString& filter);
};

}  // namespace quenlix
