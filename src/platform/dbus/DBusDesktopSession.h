#pragma once

#include "platform/DesktopSession.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

namespace quenlix {

// The desktop session over D-Bus: notifications through org.freedesktop.Notifications on the
// session bus, and the sleep lock through org.freedesktop.login1's Manager.Inhibit on the system
// bus, held as long as the descriptor it hands back is kept open.
//
// Every call is sent without waiting for its answer; an answer that is an error (no bus, no
// such service, not allowed) is dropped. So a session without either bus, or without the
// services, shows nothing, holds nothing and never blocks the window.
class DBusDesktopSession : public QObject, public DesktopSession {
    Q_OBJECT

public:
    // How the program names itself to the desktop: its name, the icon of its desktop entry and
    // the entry's id.
    struct Identity {
        QString AppName;
        QString IconName;
        QString DesktopEntry;
    };

    // On the user's session bus and the system bus.
    explicit DBusDesktopSession(const Identity& identity, QObject* parent = nullptr);
    // On the given connections (tests: a private bus for both).
    DBusDesktopSession(const Identity& identity, const QDBusConnection& notifications,
                       const QDBusConnection& login, QObject* parent = nullptr);
    ~DBusDesktopSession() override;

    void notify(const QString& title, const QString& body) override;
    void inhibitSleep(const QString& why) override;
    void releaseSleep() override;

    // The sleep lock is held: login1 answered with its descriptor and it was not released.
    bool holdsSleepLock() const { return lock_.isValid(); }

Q_SIGNALS:
    // login1 answered an Inhibit call (the lock is held, or the call failed): for tests.
    void inhibitAnswered(bool held);

private:
    Identity identity_;
    QDBusConnection notifications_;
    QDBusConnection login_;
    QDBusUnixFileDescriptor lock_;  // open while suspend is inhibited
    bool wanted_ = false;           // inhibitSleep() without releaseSleep() since
    int request_ = 0;               // the Inhibit call whose answer counts
};

}  // namespace quenlix
