#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace quenlix {

namespace {

// The conversation: the window greets each start that connects (which shows that it answers);
// the start sends its files; the window says how many it took. Every message begins with the
// magic number and the version; a request then gives its length and its paths, each ended by
// a NUL byte, in the file system's encoding.
constexpr quint32 kMagic = 0x514e4c58;  // "QNLX"
constexpr quint32 kVersion = 1;
constexpr int kHeader = 8;
// The largest request read: some thousands of long paths.
constexpr quint32 kMaxRequest = 64 * 1024 * 1024;
// A window that greeted in time and then takes longer than this to take the files is taken for
// hung as well; a start that connects and sends nothing is dropped after as long.
constexpr int kRequestTimeoutMs = 30000;

QByteArray header(quint32 value) {
    QByteArray bytes(kHeader, '\0');
    qToBigEndian(kMagic, bytes.data());
    qToBigEndian(value, bytes.data() + 4);
    return bytes;
}

// The value after the magic number, or nothing when `bytes` does not begin with it.
std::optional<quint32> headerValue(const QByteArray& bytes) {
    if (bytes.size() < kHeader || qFromBigEndian<quint32>(bytes.constData()) != kMagic) return {};
    return qFromBigEndian<quint32>(bytes.constData() + 4);
}

// Whether the process at the other end of the local socket `descriptor` runs as this user.
bool peerIsThisUser(qintptr descriptor) {
#if defined(SO_PEERCRED)
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) ==
               0 &&
           credentials.uid == geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return getpeereid(static_cast<int>(descriptor), &uid, &gid) == 0 && uid == geteuid();
#endif
}

// Reads from `socket` until `wanted` bytes are there or `deadline` passes.
bool readFully(QLocalSocket& socket, qint64 wanted, const QDeadlineTimer& deadline) {
    while (socket.bytesAvailable() < wanted) {
        if (socket.state() != QLocalSocket::ConnectedState) return false;
        const qint64 left = deadline.remainingTime();
        if (left == 0 || !socket.waitForReadyRead(static_cast<int>(left))) return false;
    }
    return true;
}

QString systemError(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(errno)));
}

}  // namespace

SingleInstance::SingleInstance(const QString& listFile, QObject* parent)
    : QObject(parent), path_(SocketPath(listFile)) {}

SingleInstance::~SingleInstance() {
    if (listening_ < 0) return;
    delete notifier_;
    ::close(listening_);
    // The name is removed only while it is still this start's socket.
    struct stat now {};
    if (::lstat(QFile::encodeName(path_).constData(), &now) == 0 && now.st_dev == device_ &&
        now.st_ino == inode_)
        ::unlink(QFile::encodeName(path_).constData());
}

QString SingleInstance::SocketPath(const QString& listFile) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    const QByteArray list =
        QFile::encodeName(QDir::cleanPath(QFileInfo(listFile).absoluteFilePath()));
    const QByteArray digest =
        QCryptographicHash::hash(list, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("%1/quenlix-%2-%3.socket")
        .arg(folder)
        .arg(geteuid())
        .arg(QString::fromLatin1(digest));
}

SingleInstance::Start SingleInstance::Begin(const QStringList& files) {
    // Two starts at once decide one after the other: the second finds the first listening.
    QLockFile lock(path_ + QStringLiteral(".lock"));
    lock.tryLock(kAnswerTimeoutMs + kRequestTimeoutMs);
    const Start start = handOver(files);
    if (start != Start::HandedOver) listen();
    return start;
}

SingleInstance::Start SingleInstance::handOver(const QStringList& files) {
    QLocalSocket socket;
    socket.connectToServer(path_);
    // Nobody listens (no window, or one that crashed and left its socket): this start is first.
    if (!socket.waitForConnected(kAnswerTimeoutMs)) return Start::First;
    if (!peerIsThisUser(socket.socketDescriptor())) return Start::First;

    // A window that listens greets at once from its event loop; one that does not is hung.
    if (!readFully(socket, kHeader, QDeadlineTimer(kAnswerTimeoutMs)) ||
        headerValue(socket.read(kHeader)) != kVersion)
        return Start::NotAnswered;

    QByteArray paths;
    for (const QString& file : files) paths += QFile::encodeName(file) + '\0';
    QByteArray request = header(kVersion);
    request.resize(kHeader + 4);
    qToBigEndian(static_cast<quint32>(paths.size()), request.data() + kHeader);
    request += paths;
    socket.write(request);
    const QDeadlineTimer deadline(kRequestTimeoutMs);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return Start::NotAnswered;
    if (!readFully(socket, kHeader, deadline) ||
        headerValue(socket.read(kHeader)) != static_cast<quint32>(files.size()))
        return Start::NotAnswered;
    return Start::HandedOver;
}

void SingleInstance::listen() {
    const QByteArray name = QFile::encodeName(path_);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= static_cast<qsizetype>(sizeof address.sun_path)) {
        listenError_ = QStringLiteral("the socket's path is too long: %1").arg(path_);
        return;
    }
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) {
        listenError_ = systemError("socket");
        return;
    }
    // What is left at the name is a socket nobody answers on, or one of a window taken for hung.
    ::unlink(name.constData());
    // Only this user may connect (the runtime folder is this user's alone as well).
    const mode_t mask = ::umask(0177);
    const bool bound =
        ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(mask);
    struct stat made {};
    if (!bound || ::listen(descriptor, 16) != 0 || ::lstat(name.constData(), &made) != 0) {
        listenError_ = systemError(bound ? "listen" : "bind");
        ::close(descriptor);
        return;
    }
    listening_ = descriptor;
    device_ = made.st_dev;
    inode_ = made.st_ino;
    notifier_ = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SingleInstance::accept);
}

void SingleInstance::accept() {
    for (;;) {
        const int descriptor = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
        if (descriptor < 0) return;
        if (!peerIsThisUser(descriptor)) {
            ::close(descriptor);
            continue;
        }
        auto* socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            ::close(descriptor);
            delete socket;
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // A start that says nothing in time is let go.
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        socket->write(header(kVersion));
    }
}

void SingleInstance::read(QLocalSocket* socket) {
    if (socket->bytesAvailable() < kHeader + 4) return;
    const QByteArray head = socket->peek(kHeader + 4);
    const quint32 size = qFromBigEndian<quint32>(head.constData() + kHeader);
    if (headerValue(head) != kVersion || size > kMaxRequest) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (socket->bytesAvailable() < kHeader + 4 + qint64(size)) return;
    socket->read(kHeader + 4);
    const QByteArray paths = socket->read(size);
    QStringList files;
    for (const QByteArray& path : paths.split('\0'))
        if (!path.isEmpty()) files << QFile::decodeName(path);
    Q_EMIT FilesHandedOver(files);
    socket->write(header(static_cast<quint32>(files.size())));
    socket->disconnectFromServer();
}

}  // namespace quenlix
