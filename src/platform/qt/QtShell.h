#pragma once

#include "platform/Shell.h"

namespace quenlix {

// Shell over QDesktopServices: addresses open in the user's default browser, files in the
// program the desktop associates with them, folders in the file manager.
class QtShell : public Shell {
public:
    bool openUrl(const QString& url) override;
    void openFile(const QString& path) override;
    void exploreFolder(QObject* owner, const QString& folder) override;
};

}  // namespace quenlix
