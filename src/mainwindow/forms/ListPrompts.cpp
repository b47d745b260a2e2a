/*
 * Runs the list's commands as conversations with the user: ask through Dialogs, hand the answer to
 * ListCommands, the adder or the manager, and show what comes back. An empty answer from a dialog
 * ends the command with nothing changed. Files travel two ways: a single chosen file is added
 * during the call and its outcome shown here, while several files, a folder or a playlist go to
 * the adder, whose refusals reach the user through ShowLeftOut. No state is kept between calls.
 */
#include "mainwindow/forms/ListPrompts.h"

#include "mainwindow/BatchAdder.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/ListCommands.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "platform/qt/ShellPrompts.h"

namespace quenlix::ListPrompts {

namespace {

// Takes each byte as one Latin-1 character, so a constant passed here must not hold UTF-8 beyond
// ASCII: a two-byte letter would show as two characters.
QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

void showError(QObject* owner, const QString& message) {
    Dialogs::instance().messageBox(owner, message, QStringLiteral("Error"), Dialogs::Icon::Error,
                                   Dialogs::Ok);
}

}  // namespace

void AddChosenFiles(TFileInfoManager& manager, TBatchAdder& adder, QObject* owner) {
    const QStringList files = Dialogs::instance().openFiles(
        owner, text(ListCommands::kOpenFileTitle), ListCommands::OpenFileFilter());
    AddFileList(manager, adder, files, owner);
}

void AddFileList(TFileInfoManager& manager, TBatchAdder& adder, const QStringList& files,
                 QObject* owner) {
    if (files.isEmpty()) return;
    // The count decides the route: two files are already queued and return without a box, one file
    // goes on to the code below, where its description is at hand to report from.
    if (files.size() > 1) {
        ListCommands::AddPaths(adder, files);
        return;
    }
    const TDescription d = ListCommands::AddOneFile(manager, files.first());
    // A description that cannot be read or a failure first (the probe's box, without an owner),
    // then the refusal, naming the file and why.
    if (!d.ErrorText.isEmpty()) {
        Dialogs::instance().messageBox(nullptr, d.ErrorText, d.ErrorCaption, Dialogs::Icon::Error,
                                       Dialogs::Ok);
    }
    // Tested apart from ErrorText, not as its alternative, so one file can bring up both boxes,
    // one after the other. The test also guards the dereferences of LeftOut below.
    if (d.LeftOut) {
        // The refusal as it always read (the probe's own, when the probe refused the file), and
        // the file it is about with the reason.
        const QString refusal = text(ListCommands::kUnsupportedFileText);
        // A reason that begins with the refusal text is shown whole, keeping whatever follows that
        // text; one such as "no video" gives way to the plain refusal and is left to the report.
        Dialogs::instance().copyableMessageBox(
            owner, d.LeftOut->Reason.startsWith(refusal) ? d.LeftOut->Reason : refusal,
            ListCommands::LeftOutReport({*d.LeftOut}), text(ListCommands::kWarningCaption),
            Dialogs::Icon::Warning, Dialogs::Ok);
    }
}

void AddFolder(TBatchAdder& adder) {
    const QString folder = BrowseForFolder();
    if (folder.isEmpty()) return;
    ListCommands::AddPaths(adder, {folder});
}

void ShowLeftOut(QObject* owner, const QList<TLeftOut>& files) {
    if (files.isEmpty()) return;
    Dialogs::instance().copyableMessageBox(
        owner, text(ListCommands::kLeftOutHeading), ListCommands::LeftOutReport(files),
        text(ListCommands::kWarningCaption), Dialogs::Icon::Warning, Dialogs::Ok);
}

bool ConfirmClear(TFileInfoManager& manager, QObject* owner) {
    const int answer = Dialogs::instance().messageBox(
        owner, text(ListCommands::kClearQuestion), text(ListCommands::kWarningCaption),
        Dialogs::Icon::Question, Dialogs::Yes | Dialogs::No);
    // Only an explicit Yes gets past this, so any other answer leaves the list untouched.
    if (answer != Dialogs::Yes) return false;
    manager.Clear();
    return true;
}

// False covers three endings: the question not answered with Yes, no file name chosen, and a
// failed write. Only the last shows an error, so a caller needs no box of its own.
bool SavePlaylist(const TFileInfoManager& manager, QObject* owner) {
    if (ListCommands::SaveNeedsQuestion(manager)) {
        const int answer = Dialogs::instance().messageBox(
            owner, text(ListCommands::kSaveEmptyQuestion), text(ListCommands::kWarningCaption),
            Dialogs::Icon::Question, Dialogs::Yes | Dialogs::No);
        if (answer != Dialogs::Yes) return false;
    }
    const QString chosen = Dialogs::instance().saveFile(owner, text(ListCommands::kSaveListTitle),
                                                        text(ListCommands::kPlayListFilter),
                                                        text(ListCommands::kPlayListSuffix));
    if (chosen.isEmpty()) return false;
    // A value here is the error text; an empty optional means the list was written.
    if (const std::optional<QString> error = ListCommands::SavePlaylistAs(manager, chosen)) {
        showError(owner, *error);
        return false;
    }
    return true;
}

void LoadPlaylist(TBatchAdder& adder, QObject* owner) {
    const QString fileName = Dialogs::instance().openFile(owner, text(ListCommands::kOpenListTitle),
                                                          text(ListCommands::kPlayListFilter));
    if (fileName.isEmpty()) return;
    if (const std::optional<QString> error = ListCommands::LoadPlaylistFile(adder, fileName))
        showError(owner, *error);
}

void PlaySelected(const TFileInfoManager& manager, QObject* owner) {
    const ListCommands::TPlayTarget target = ListCommands::PlayTarget(manager);
    // The warning is tested first, so a target carrying one is never opened, even if it also has a
    // path. With both empty, nothing happens.
    if (!target.Warning.isEmpty()) {
        Dialogs::instance().messageBox(owner, target.Warning, text(ListCommands::kWarningCaption),
                                       Dialogs::Icon::Warning, Dialogs::Ok);
        return;
    }
    if (!target.Path.isEmpty()) OpenFileOrSay(owner, target.Path);
}

}  // namespace quenlix::ListPrompts
