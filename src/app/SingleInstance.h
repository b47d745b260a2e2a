#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <sys/types.h>

class QLocalSocket;
class QSocketNotifier;

namespace quenlix {

// One converter window per user and remembered list, so that two windows never write the one
// list over each other. The first start listens on a local socket in the user's runtime folder,
// named after the user and the remembered list file; a later start hands its files to that
// window, which adds them as it adds the files of its own command line and comes to the front,
// and ends. Both ends check that the other is the same user.
//
// A socket nobody listens on (a window that crashed) is taken over. A window that listens but
// does not answer in time (stopped, or hung) gets nothing: this start opens a window of its own
// with its files, so none is lost, and takes the socket over for the starts after it.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Start {
        // No window was running: this start listens now and opens its window.
        First,
        // The running window took the files: this start ends.
        HandedOver,
        // A window was running but did not answer: this start listens now and opens its window.
        NotAnswered,
    };

    // `listFile` is the remembered list's path, the one thing two windows must not share.
    explicit SingleInstance(const QString& listFile, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `files` to the running window when there is one that answers; otherwise listens.
    Start Begin(const QStringList& files);

    // The socket's path: in the user's runtime folder, named after the user and `listFile`.
    static QString SocketPath(const QString& listFile);
    const QString& socketPath() const { return path_; }
    // Why this start does not listen (later starts then open windows of their own); empty
    // when it listens.
    const QString& ListenError() const { return listenError_; }

    // How long a start waits for the running window's first answer before it opens its own.
    static constexpr int kAnswerTimeoutMs = 5000;

Q_SIGNALS:
    // A later start handed these files over (possibly none: it only asked for the window).
    void FilesHandedOver(const QStringList& files);

private:
    Start handOver(const QStringList& files);
    void listen();
    void accept();
    void read(QLocalSocket* socket);

    QString path_;
    int listening_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    // The socket file this start made, so that it removes only its own (a later start may have
    // taken the name over).
    dev_t device_ = 0;
    ino_t inode_ = 0;
    QString listenError_;
};

}  // namespace quenlix
