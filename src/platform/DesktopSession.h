#pragma once

#include <QString>

namespace quenlix {

// What the converter asks of the user's desktop session around a run: a notice when a run ends
// while the user looks elsewhere, and keeping the computer from going to sleep while a run
// converts. The program installs the D-Bus implementation at start; tests install a recording
// one or a D-Bus one on a private bus. Until one is installed nothing is asked.
//
// Nothing here may fail or wait: where the session has no bus or no such service, nothing
// happens.
class DesktopSession {
public:
    virtual ~DesktopSession() = default;

    // Shows a desktop notification with `title` and `body`; returns at once.
    virtual void notify(const QString& title, const QString& body) = 0;
    // Keeps the computer from suspending until releaseSleep(), saying `why`. A second call
    // while held changes nothing.
    virtual void inhibitSleep(const QString& why) = 0;
    // Lets the computer suspend again; nothing when not held.
    virtual void releaseSleep() = 0;

    // The installed implementation. The caller keeps ownership of what it installs.
    static DesktopSession& instance();
    static void install(DesktopSession* session);
};

}  // namespace quenlix
