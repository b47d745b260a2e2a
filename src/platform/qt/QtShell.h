#pragma once

#include "platform/Shell.h"

namespace quenlix {

// Shell over QDesktopServices: addresses open in the user's default browser, files in the
// program the desktop associates with them, folders in the file manager. A file or folder for
// which the desktop registers no program is not handed on, and the answer is false.
class QtShell : public Shell {
public:
    bool openUrl(const QString& url) override;
    bool openFile(const QString& path) override;
    bool exploreFolder(QObject* owner, const QString& folder) override;
};

}  // namespace quenlix
