#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QLocale>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace quenlix {
struct TFileInfo;
struct TCommonConversionParameters;
}  // namespace quenlix

namespace quenlix::test {

// A listed file as the probe would describe a short MPEG-4/MP3 clip (800 kb/s, 25 fps, stereo
// 44.1 kHz at 128 kb/s): for tests that need a list without media.
TFileInfo describedClip(const QString& path, const QString& duration,
                        const QString& resolution = QStringLiteral("640x360"), double sizeMB = 3);

// Settings of a small MPEG-4/AAC MP4 conversion: 320x240 at 25 fps and `videoKbps`, stereo
// 22.05 kHz AAC at 64 kb/s, volume 100; the rest as the parameters' defaults.
TCommonConversionParameters mp4Settings(int videoKbps);

// The environment for starting the converter as a separate program in a test: this process's,
// with the home, configuration and data folders under `home` (nothing of the user's is read or
// written) and the offscreen display.
QProcessEnvironment converterEnvironment(const QString& home);

// Mounts a tmpfs of `size` (such as "2m") on `folder` (made when missing) and unmounts it when
// the object goes. Mounting needs root; mount() says why it failed, and a test skips then.
class ScopedTmpfs {
public:
    ScopedTmpfs() = default;
    ~ScopedTmpfs();
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
    bool mount(const QString& folder, const QString& size, QString* why = nullptr);
    // Unmounts now; false when that fails (a file still open on it).
    bool unmount();

private:
    QString folder_;
};

// Lays out `folder` as a program folder whose encoder is a copy of `encoderProgram`
// (folder/encoder/encoder), points programFolder() at it and returns the folder with a trailing
// '/'. Returns an empty text when the copy fails. A copy, not a link, so that the program's own
// folder (as /proc/self/exe names it) is the prepared one. Call setProgramFolder({}) to undo.
QString installEncoder(const QString& folder, const QString& encoderProgram);

// The test stand-in for the encoder (its script format is described in fake_encoder.cpp).
QString fakeEncoderPath();

// The real encoder of this build, in the build's program folder.
QString realEncoderPath();

// Runs Debian's "ffmpeg -y -v error" with `ffmpegArgs` (the last one is the output), standard
// input from /dev/null, for at most two minutes, its encoders' threads fixed as
// fixedEncoderThreads() says. True when it ended with status 0 and left the output behind;
// otherwise its error text goes to the test log.
bool makeFixture(const QStringList& ffmpegArgs);

// `ffmpegArgs` (the last one is the output) with the encoders' threads fixed, so that a fixture is
// the same stream on every machine. Left to themselves, ffmpeg gives an encoder as many threads as
// the machine has processors, and libx264's frame threads, the slices of the MPEG encoders and
// libvpx's partitions follow that count; libx265 sizes its thread pool and its frame threads from
// the machine by itself. Unless the options after the last input name "-threads" (of any stream),
// "-threads 1" goes before the output; where libx265 encodes, its "-x265-params" get
// "frame-threads=1" and "pools=1" unless they name them.
QStringList fixedEncoderThreads(const QStringList& ffmpegArgs);

// Debian's ffprobe's JSON view of `path` (-show_format -show_streams): the reference outputs are
// checked against. On failure an empty object, and the reason in `error` when one is given.
QJsonObject ffprobeJson(const QString& path, QString* error = nullptr);

// Writes the fake encoder's script for a run on `inputPath` (to inputPath + ".fake").
bool writeFakeScript(const QString& inputPath, const QByteArray& script);

// Writes (replaces) `path` with `bytes`.
bool writeFile(const QString& path, const QByteArray& bytes);

// The records the fake encoder appends with "args", "env", "stdin" and "fds": each record is the
// lines before a "--" line. A missing file gives no records.
QList<QStringList> readRecords(const QString& path);

// The processes this test program started itself (its children) with `argument` among their
// arguments, by their ids.
QList<qint64> childProcessesWith(const QString& argument);

// The state letter of process `pid` as the kernel shows it ('T' stopped, 'S' sleeping, 'R'
// running, 'Z' ended but not reaped), 0 when there is no such process.
char processState(qint64 pid);

// Sets the default QLocale for its lifetime and restores the previous one.
class ScopedDefaultLocale {
public:
    explicit ScopedDefaultLocale(const QLocale& locale);
    ~ScopedDefaultLocale();
    ScopedDefaultLocale(const ScopedDefaultLocale&) = delete;
    ScopedDefaultLocale& operator=(const ScopedDefaultLocale&) = delete;

private:
    QLocale previous_;
};

// Runs the rest of this test program as the unprivileged user "nobody" (uid and gid 65534) when
// it runs as root, so that permissions hold for it as for a user: a file without read permission
// cannot be read. Files made before stay root's. True when the program now runs without root
// (or never had it); false, with the reason in `why`, when root could not be given up.
bool runWithoutRoot(QString* why = nullptr);

// Writes `bytes` to the file whose name is the raw bytes `path` (a name that is not valid UTF-8
// cannot be made through QFile). True when written whole.
bool writeRawNamedFile(const QByteArray& path, const QByteArray& bytes);

// Makes `folder` when missing, then a chain of folders below it, each named with 200 'd'
// characters, until the next file name of `fileName` would give a path of more than `pathBytes`
// bytes, and writes `bytes` there under `fileName` (through folder descriptors: such a path cannot
// be opened by name). Returns the file's whole path, or an empty text when it could not be made.
// QDir cannot remove such a tree; removeTree can.
QString writeFileDeeperThan(const QString& folder, int pathBytes, const QString& fileName,
                            const QByteArray& bytes);

// Removes `folder` and everything below it, however deep (through "rm -rf"). True when it has
// gone.
bool removeTree(const QString& folder);

// Points this test program's desktop trash at `folder`: HOME becomes `folder` and XDG_DATA_HOME
// `folder`/.local/share (made), so that a file trashed from `folder`'s file system goes to
// `folder`/.local/share/Trash and nothing reaches the user's own trash. Both are restored when the
// object goes.
class ScopedTrashHome {
public:
    explicit ScopedTrashHome(const QString& folder);
    ~ScopedTrashHome();
    ScopedTrashHome(const ScopedTrashHome&) = delete;
    ScopedTrashHome& operator=(const ScopedTrashHome&) = delete;

    QString dataHome() const { return dataHome_; }
    // The trash's folder of trashed files: dataHome()/Trash/files.
    QString filesFolder() const;
    // The names in the trash's files folder, in name order.
    QStringList trashed() const;
    // The original path the .trashinfo of the trashed `name` records (decoded), empty without one.
    QString originalPathOf(const QString& name) const;

private:
    QByteArray home_;
    QByteArray dataHomeBefore_;
    bool hadHome_ = false;
    bool hadDataHome_ = false;
    QString dataHome_;
};

// The device and inode of the file at `path` (links not followed) as "device:inode", empty when
// there is none: a file moved by a rename keeps it, a copy does not.
QString fileIdentity(const QString& path);

// Restores the current directory when it goes out of scope.
class ScopedCurrentDir {
public:
    ScopedCurrentDir();
    ~ScopedCurrentDir();
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;
    const QString& saved() const { return saved_; }

private:
    QString saved_;
};

}  // namespace quenlix::test
