#include "platform/Dialogs.h"

#include <atomic>

// The installed Dialogs implementation. The programs install the Qt one at start and tests a
// scripted one; until then a silent fallback answers.

namespace quenlix {

namespace {

// Answers every dialog as a user who backs out would: the safest button offered, no files, no
// folder. Core code running without a user interface (tests, a headless run) keeps working.
class SilentDialogs : public Dialogs {
public:
    int messageBox(QObject*, const QString&, const QString&, Icon, int buttons) override {
        if (buttons & Cancel) return Cancel;
        if (buttons & No) return No;
        if (buttons & Ok) return Ok;
        if (buttons & Yes) return Yes;
        return Ok;
    }
    QStringList openFiles(QObject*, const QString&, const QString&) override { return {}; }
    QString openFile(QObject*, const QString&, const QString&) override { return {}; }
    QString saveFile(QObject*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString chooseFolder(QObject*, const QString&) override { return {}; }
};

std::atomic<Dialogs*> installedDialogs{nullptr};

}  // namespace

int Dialogs::copyableMessageBox(QObject* owner, const QString& text, const QString& copyable,
                                const QString& caption, Icon icon, int buttons) {
    return messageBox(owner, text + QStringLiteral("\n\n") + copyable, caption, icon, buttons);
}

Dialogs& Dialogs::instance() {
    Dialogs* dialogs = installedDialogs.load();
    if (dialogs != nullptr) return *dialogs;
    static SilentDialogs silent;
    return silent;
}

void Dialogs::install(Dialogs* dialogs) {
    installedDialogs.store(dialogs);
}

QString BrowseForFolder(QObject* owner) {
    QString folder =
        Dialogs::instance().chooseFolder(owner, QStringLiteral("Please specify a directory"));
    // No trailing separator, except for the root itself.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    return folder;
}

}  // namespace quenlix
