#pragma once

#include <QString>
#include <QStringList>

class QObject;

namespace quenlix {

// Message boxes, file pickers and the folder picker. The programs install the Qt implementation
// at start; tests install a scripted one. Nothing else shows these dialogs directly.
class Dialogs {
public:
    enum class Icon { None, Information, Question, Warning, Error };
    enum Button { Ok = 0x1, Yes = 0x2, No = 0x4, Cancel = 0x8 };
    // Added to the buttons of a question: No is the default button (a hasty Enter backs out).
    static constexpr int NoIsDefault = 0x100;

    virtual ~Dialogs() = default;

    // `owner` is the owning window (a QWidget) or nullptr for no owner. Returns the Button pressed.
    virtual int messageBox(QObject* owner, const QString& text, const QString& caption, Icon icon,
                           int buttons) = 0;
    // A message box that also shows `copyable` (an address, a path) as text the user can select
    // and copy. Without a way to select text it shows `copyable` on its own lines below `text`.
    virtual int copyableMessageBox(QObject* owner, const QString& text, const QString& copyable,
                                   const QString& caption, Icon icon, int buttons);
    // Returns the chosen files, or an empty list when cancelled.
    virtual QStringList openFiles(QObject* owner, const QString& title, const QString& filter) = 0;
    virtual QString openFile(QObject* owner, const QString& title, const QString& filter) = 0;
    virtual QString saveFile(QObject* owner, const QString& title, const QString& filter,
                             const QString& defaultSuffix) = 0;
    // Returns the chosen folder (no trailing separator except for the root), or empty.
    virtual QString chooseFolder(QObject* owner, const QString& title) = 0;

    // The installed implementation. The caller keeps ownership of what it installs.
    static Dialogs& instance();
    static void install(Dialogs* dialogs);
};

// Asks for a folder with the title "Please specify a directory". Returns the chosen folder
// without a trailing separator (except for the root itself), or empty when cancelled.
QString BrowseForFolder(QObject* owner = nullptr);

}  // namespace quenlix
