// The desktop session over D-Bus. Under dbus-run-session the test's own services stand in for
// the desktop's notification service and for login1 (the private session bus stands for the
// system bus too): a notice reaches the service with the program's name and the run's words;
// the sleep lock is a descriptor login1 hands out, held until released, also when released
// before login1 answered. Without the services, and with both buses pointing nowhere, every call
// returns and nothing is held.

#include "platform/DesktopSession.h"
#include "platform/dbus/DBusDesktopSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QSignalSpy>
#include <QVariantMap>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <memory>

using namespace quenlix;

namespace {

const DBusDesktopSession::Identity kIdentity{QStringLiteral("Quenlix"),
                                             QStringLiteral("org.quenlix.Quenlix"),
                                             QStringLiteral("org.quenlix.Quenlix")};

// The desktop's notification service: records each Notify call.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString appName;
        QString icon;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Call> calls;

public Q_SLOTS:
    uint Notify(const QString& appName, uint, const QString& icon, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap& hints, int) {
        calls.append({appName, icon, summary, body, hints});
        return static_cast<uint>(calls.size());
    }
};

// login1's manager: Inhibit hands out the write end of a pipe and keeps the read end, so it
// sees the lock released when every copy of the write end is closed. With `delayAnswer` the
// answer waits for answerNow().
class FakeLogin : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    ~FakeLogin() override {
        if (readEnd_ >= 0) ::close(readEnd_);
    }
    QStringList arguments;  // what, who, why, mode of the last call
    int calls = 0;
    bool delayAnswer = false;

    // Every copy of the handed-out descriptor is closed.
    bool released() const {
        if (readEnd_ < 0) return false;
        pollfd fd{readEnd_, POLLIN, 0};
        if (::poll(&fd, 1, 0) <= 0) return false;
        char byte;
        return ::read(readEnd_, &byte, 1) == 0;
    }
    void answerNow() {
        if (!pending_.isEmpty()) connection_.send(pending_.takeFirst());
    }

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        ++calls;
        arguments = {what, who, why, mode};
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return {};
        if (readEnd_ >= 0) ::close(readEnd_);
        readEnd_ = ends[0];
        QDBusUnixFileDescriptor lock(ends[1]);  // takes a copy of its own
        ::close(ends[1]);
        if (delayAnswer) {
            setDelayedReply(true);
            connection_ = connection();
            pending_.append(message().createReply(QVariant::fromValue(lock)));
            return {};
        }
        return lock;
    }

private:
    int readEnd_ = -1;
    QDBusConnection connection_{QString()};
    QList<QDBusMessage> pending_;
};

}  // namespace

class TestDesktopSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void noticeReachesTheService();
    void sleepLockHeldUntilReleased();
    void releasedBeforeLoginAnswered();
    void withoutTheServicesNothingHappens();
    void noBusAnywhere();

private:
    bool privateBus_ = false;
    std::unique_ptr<FakeNotifications> notifications_;
    std::unique_ptr<FakeLogin> login_;
};

void TestDesktopSession::initTestCase() {
    if (qEnvironmentVariableIsSet("QUENLIX_NO_BUS")) return;
    // The services below own well-known desktop names: only ever on a bus of the test's own.
    QVERIFY2(qEnvironmentVariableIsSet("QUENLIX_PRIVATE_BUS") &&
                 qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"),
             "run under dbus-run-session, as ctest does");
    // login1 lives on the system bus; here the private bus stands for it.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(QDBusConnection::systemBus().isConnected());
    privateBus_ = true;
}

void TestDesktopSession::init() {
    const QString test = QString::fromLatin1(QTest::currentTestFunction());
    if (test == QLatin1String("noBusAnywhere")) return;
    if (!privateBus_) QSKIP("needs the private bus (the no-bus run leaves it out)");
    if (test == QLatin1String("withoutTheServicesNothingHappens")) return;
    // The services answer on a connection of their own, as another program would.
    QDBusConnection services =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("services"));
    QVERIFY(services.isConnected());
    notifications_ = std::make_unique<FakeNotifications>();
    login_ = std::make_unique<FakeLogin>();
    QVERIFY(services.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                    notifications_.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(services.registerObject(QStringLiteral("/org/freedesktop/login1"), login_.get(),
                                    QDBusConnection::ExportAllSlots));
    QVERIFY(services.registerService(QStringLiteral("org.freedesktop.Notifications")));
    QVERIFY(services.registerService(QStringLiteral("org.freedesktop.login1")));
}

void TestDesktopSession::cleanup() {
    if (notifications_ || login_) {
        QDBusConnection services(QStringLiteral("services"));
        services.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        services.unregisterService(QStringLiteral("org.freedesktop.login1"));
        services.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        services.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("services"));
    }
    notifications_.reset();
    login_.reset();
    DesktopSession::install(nullptr);
}

void TestDesktopSession::noticeReachesTheService() {
    // Through the installed session, as the progress window asks for it.
    DBusDesktopSession session(kIdentity);
    DesktopSession::install(&session);
    DesktopSession::instance().notify(QStringLiteral("Conversion finished"),
                                      QStringLiteral("Converted: 2, incomplete: 0, failed: 1, "
                                                     "skipped: 1."));
    QTRY_COMPARE(notifications_->calls.size(), 1);
    const FakeNotifications::Call call = notifications_->calls.first();
    QCOMPARE(call.appName, QStringLiteral("Quenlix"));
    QCOMPARE(call.icon, QStringLiteral("org.quenlix.Quenlix"));
    QCOMPARE(call.summary, QStringLiteral("Conversion finished"));
    QCOMPARE(call.body, QStringLiteral("Converted: 2, incomplete: 0, failed: 1, skipped: 1."));
    QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("org.quenlix.Quenlix"));
}

void TestDesktopSession::sleepLockHeldUntilReleased() {
    DBusDesktopSession session(kIdentity);
    QSignalSpy answered(&session, &DBusDesktopSession::inhibitAnswered);
    session.inhibitSleep(QStringLiteral("Converting videos"));
    session.inhibitSleep(QStringLiteral("Converting videos"));  // held already: no second call
    QTRY_COMPARE(answered.size(), 1);
    QCOMPARE(answered.first().first().toBool(), true);
    QCOMPARE(login_->calls, 1);
    QCOMPARE(login_->arguments, (QStringList{"sleep", "Quenlix", "Converting videos", "block"}));
    QVERIFY(session.holdsSleepLock());
    QTest::qWait(100);
    QVERIFY(!login_->released());

    session.releaseSleep();
    QVERIFY(!session.holdsSleepLock());
    QTRY_VERIFY(login_->released());

    // Taken again for the next stretch of converting.
    session.inhibitSleep(QStringLiteral("Converting videos"));
    QTRY_COMPARE(answered.size(), 2);
    QCOMPARE(login_->calls, 2);
    QVERIFY(session.holdsSleepLock());
    QVERIFY(!login_->released());
    session.releaseSleep();
    QTRY_VERIFY(login_->released());
}

void TestDesktopSession::releasedBeforeLoginAnswered() {
    // The run ended before login1 answered: the descriptor that comes late is not kept.
    login_->delayAnswer = true;
    DBusDesktopSession session(kIdentity);
    QSignalSpy answered(&session, &DBusDesktopSession::inhibitAnswered);
    session.inhibitSleep(QStringLiteral("Converting videos"));
    QTRY_COMPARE(login_->calls, 1);
    session.releaseSleep();
    login_->answerNow();
    QTRY_COMPARE(answered.size(), 1);
    QCOMPARE(answered.first().first().toBool(), false);
    QVERIFY(!session.holdsSleepLock());
    QTRY_VERIFY(login_->released());
}

void TestDesktopSession::withoutTheServicesNothingHappens() {
    // A bus without either service: the calls are answered with errors, which change nothing.
    DBusDesktopSession session(kIdentity);
    QSignalSpy answered(&session, &DBusDesktopSession::inhibitAnswered);
    session.notify(QStringLiteral("Conversion finished"), QStringLiteral("Converted: 1."));
    session.inhibitSleep(QStringLiteral("Converting videos"));
    QTRY_COMPARE(answered.size(), 1);
    QCOMPARE(answered.first().first().toBool(), false);
    QVERIFY(!session.holdsSleepLock());
    session.releaseSleep();
}

void TestDesktopSession::noBusAnywhere() {
    // No bus at all: where the run points the buses nowhere, the program's own session on the
    // default buses; in every run, connections made to an address with nothing behind it.
    std::unique_ptr<DBusDesktopSession> session;
    if (qEnvironmentVariableIsSet("QUENLIX_NO_BUS")) {
        QVERIFY(!QDBusConnection::sessionBus().isConnected());
        QVERIFY(!QDBusConnection::systemBus().isConnected());
        session = std::make_unique<DBusDesktopSession>(kIdentity);
    } else {
        const QString nowhere = QStringLiteral("unix:path=/nonexistent/quenlix-bus");
        session = std::make_unique<DBusDesktopSession>(
            kIdentity, QDBusConnection::connectToBus(nowhere, QStringLiteral("nowhere1")),
            QDBusConnection::connectToBus(nowhere, QStringLiteral("nowhere2")));
    }
    QSignalSpy answered(session.get(), &DBusDesktopSession::inhibitAnswered);
    DesktopSession::install(session.get());
    DesktopSession::instance().notify(QStringLiteral("Conversion finished"),
                                      QStringLiteral("Converted: 1."));
    DesktopSession::instance().inhibitSleep(QStringLiteral("Converting videos"));
    // Answered at once, without a bus to ask.
    QCOMPARE(answered.size(), 1);
    QCOMPARE(answered.first().first().toBool(), false);
    QVERIFY(!session->holdsSleepLock());
    DesktopSession::instance().releaseSleep();
    DesktopSession::install(nullptr);
}

QTEST_GUILESS_MAIN(TestDesktopSession)
#include "tst_desktopsession.moc"
