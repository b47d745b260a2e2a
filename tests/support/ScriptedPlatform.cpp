/*
 * Answers dialog requests without showing anything: a method first appends its arguments to
 * `calls`, then takes an answer from the head of a queue or falls back to a default. The two
 * message boxes share one queue and the three file choosers share another, so a test must enqueue
 * answers in the order in which the dialogs will be asked for.
 */
#include "ScriptedPlatform.h"

namespace quenlix::test {

namespace {

// An empty list may be queued as an answer; it becomes an empty name, since first() needs at least
// one entry.
QString firstOf(const QStringList& names) {
    return names.isEmpty() ? QString() : names.first();
}

}  // namespace

int ScriptedDialogs::messageBox(QObject* owner, const QString& text, const QString& caption,
                                Icon icon, int buttons) {
    // The fields are filled by position, so this must follow the member order of Call.
    calls.append({QStringLiteral("messageBox"), owner, text, caption, icon, buttons, {}, {}});
    if (!messageAnswers.isEmpty()) return messageAnswers.dequeue();
    return (buttons & No) ? No : Ok;
}

int ScriptedDialogs::copyableMessageBox(QObject* owner, const QString& text,
                                        const QString& copyable, const QString& caption, Icon icon,
                                        int buttons) {
    calls.append(
        {QStringLiteral("copyableMessageBox"), owner, text, caption, icon, buttons, {}, copyable});
    if (!messageAnswers.isEmpty()) return messageAnswers.dequeue();
    return (buttons & No) ? No : Ok;
}

QStringList ScriptedDialogs::openFiles(QObject* owner, const QString& title,
                                       const QString& filter) {
    calls.append({QStringLiteral("openFiles"), owner, title, filter, Icon::None, 0, {}, {}});
    return fileAnswers.isEmpty() ? QStringList() : fileAnswers.dequeue();
}

QString ScriptedDialogs::openFile(QObject* owner, const QString& title, const QString& filter) {
    calls.append({QStringLiteral("openFile"), owner, title, filter, Icon::None, 0, {}, {}});
    // A whole queued list is used up per call: with {a, b} and then {c} queued, two calls return a
    // and c.
    return fileAnswers.isEmpty() ? QString() : firstOf(fileAnswers.dequeue());
}

QString ScriptedDialogs::saveFile(QObject* owner, const QString& title, const QString& filter,
                                  const QString& defaultSuffix) {
    calls.append(
        {QStringLiteral("saveFile"), owner, title, filter, Icon::None, 0, defaultSuffix, {}});
    return fileAnswers.isEmpty() ? QString() : firstOf(fileAnswers.dequeue());
}

QString ScriptedDialogs::chooseFolder(QObject* owner, const QString& title) {
    calls.append({QStringLiteral("chooseFolder"), owner, title, {}, Icon::None, 0, {}, {}});
    return folderAnswers.isEmpty() ? QString() : folderAnswers.dequeue();
}

}  // namespace quenlix::test
