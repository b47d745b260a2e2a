#pragma once

#include <QString>

class QObject;

namespace quenlix {

// Opening addresses, files and folders with the user's own programs. The programs install the Qt
// implementation at start; tests install a scripted one.
class Shell {
public:
    virtual ~Shell() = default;

    // Asks the desktop to open `url` in the browser. False when no browser could be started.
    virtual bool openUrl(const QString& url) = 0;
    // Opens the file with the program the desktop has for its kind (Play). False when no program
    // is registered for it or none could be started.
    virtual bool openFile(const QString& path) = 0;
    // Shows the folder in the file manager. False when none is registered or none could be
    // started.
    virtual bool exploreFolder(QObject* owner, const QString& folder) = 0;

    // The installed implementation. The caller keeps ownership of what it installs.
    static Shell& instance();
    static void install(Shell* shell);
};

// Opens `url` in the user's browser. Shows nothing; returns false when the browser could not be
// started, so the caller can keep what the user typed and say so.
bool OpenInBrowser(const QString& url);

}  // namespace quenlix
