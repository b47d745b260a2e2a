#pragma once

#include "platform/Dialogs.h"
#include "platform/Shell.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>

namespace quenlix::test {

// A Dialogs that records every call and answers from queues. An empty queue answers with the
// default: Ok (or No when the box offers No), empty file lists and names.
class ScriptedDialogs : public Dialogs {
public:
    struct Call {
        // "messageBox", "copyableMessageBox", "openFiles", "openFile", "saveFile", "chooseFolder"
        QString kind;
        QObject* owner = nullptr;
        QString text;     // message text, or dialog title
        QString caption;  // box caption, or filter
        Icon icon = Icon::None;
        int buttons = 0;
        QString defaultSuffix;  // saveFile only
        QString copyable;       // copyableMessageBox only
    };

    int messageBox(QObject* owner, const QString& text, const QString& caption, Icon icon,
                   int buttons) override;
    // Recorded as its own kind; answers from messageAnswers like messageBox.
    int copyableMessageBox(QObject* owner, const QString& text, const QString& copyable,
                           const QString& caption, Icon icon, int buttons) override;
    QStringList openFiles(QObject* owner, const QString& title, const QString& filter) override;
    QString openFile(QObject* owner, const QString& title, const QString& filter) override;
    QString saveFile(QObject* owner, const QString& title, const QString& filter,
                     const QString& defaultSuffix) override;
    QString chooseFolder(QObject* owner, const QString& title) override;

    QList<Call> calls;
    QQueue<int> messageAnswers;       // messageBox and copyableMessageBox
    QQueue<QStringList> fileAnswers;  // openFiles; openFile/saveFile take the first entry
    QQueue<QString> folderAnswers;
};

// A Shell that records every call. openUrl answers from urlAnswers, openFile and exploreFolder
// from openAnswers; an empty queue answers that the program started.
class ScriptedShell : public Shell {
public:
    struct Call {
        QString kind;  // "openUrl", "openFile", "exploreFolder"
        QString target;
        QObject* owner = nullptr;
    };
    bool openUrl(const QString& url) override {
        calls.append({"openUrl", url, nullptr});
        return urlAnswers.isEmpty() ? true : urlAnswers.dequeue();
    }
    bool openFile(const QString& path) override {
        calls.append({"openFile", path, nullptr});
        return openAnswers.isEmpty() ? true : openAnswers.dequeue();
    }
    bool exploreFolder(QObject* owner, const QString& folder) override {
        calls.append({"exploreFolder", folder, owner});
        return openAnswers.isEmpty() ? true : openAnswers.dequeue();
    }
    QList<Call> calls;
    QQueue<bool> urlAnswers;
    QQueue<bool> openAnswers;
};

// Installs a fresh ScriptedDialogs and ScriptedShell for its lifetime.
class ScriptedPlatform {
public:
    ScriptedPlatform() {
        Dialogs::install(&dialogs);
        Shell::install(&shell);
    }
    ~ScriptedPlatform() {
        Dialogs::install(nullptr);
        Shell::install(nullptr);
    }
    ScriptedDialogs dialogs;
    ScriptedShell shell;
};

}  // namespace quenlix::test
