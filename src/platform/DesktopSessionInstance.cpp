#include "platform/DesktopSession.h"

#include <atomic>

// The installed DesktopSession. The converter installs the D-Bus one at start; until then, and in
// programs that install none, a silent one answers.

namespace quenlix {

namespace {

class SilentSession : public DesktopSession {
public:
    void notify(const QString&, const QString&) override {}
    void inhibitSleep(const QString&) override {}
    void releaseSleep() override {}
};

std::atomic<DesktopSession*> installedSession{nullptr};

}  // namespace

DesktopSession& DesktopSession::instance() {
    DesktopSession* session = installedSession.load();
    if (session != nullptr) return *session;
    static SilentSession silent;
    return silent;
}

void DesktopSession::install(DesktopSession* session) {
    installedSession.store(session);
}

}  // namespace quenlix
