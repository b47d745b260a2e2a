#include "platform/dbus/DBusDesktopSession.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace quenlix {

namespace {

// An answer later than this is not awaited: the call counts as failed.
constexpr int kCallTimeoutMs = 5000;

}  // namespace

DBusDesktopSession::DBusDesktopSession(const Identity& identity, QObject* parent)
    : DBusDesktopSession(identity, QDBusConnection::sessionBus(), QDBusConnection::systemBus(),
                         parent) {}

DBusDesktopSession::DBusDesktopSession(const Identity& identity,
                                       const QDBusConnection& notifications,
                                       const QDBusConnection& login, QObject* parent)
    : QObject(parent), identity_(identity), notifications_(notifications), login_(login) {}

DBusDesktopSession::~DBusDesktopSession() = default;  // the lock's descriptor closes with it

void DBusDesktopSession::notify(const QString& title, const QString& body) {
    if (!notifications_.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    if (!identity_.DesktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), identity_.DesktopEntry);
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the
    // server's default).
    call << identity_.AppName << 0u << identity_.IconName << title << body << QStringList() << hints
         << -1;
    // The notification's id is of no use here: the answer is not awaited.
    notifications_.asyncCall(call, kCallTimeoutMs);
}

void DBusDesktopSession::inhibitSleep(const QString& why) {
    if (wanted_) return;
    wanted_ = true;
    const int request = ++request_;
    if (!login_.isConnected()) {
        Q_EMIT inhibitAnswered(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // what, who, why, mode: suspend is held off while the descriptor stays open.
    call << QStringLiteral("sleep") << identity_.AppName << why << QStringLiteral("block");
    auto* watcher = new QDBusPendingCallWatcher(login_.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *answered;
                // Released (or asked again) before the answer came: the descriptor is not
                // kept, so it closes with the answer.
                const bool current = wanted_ && request == request_;
                if (current && !reply.isError() && reply.value().isValid()) lock_ = reply.value();
                Q_EMIT inhibitAnswered(current && lock_.isValid());
            });
}

void DBusDesktopSession::releaseSleep() {
    wanted_ = false;
    ++request_;
    lock_ = QDBusUnixFileDescriptor();  // closing the descriptor ends the inhibition
}

}  // namespace quenlix
