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
// input from /dev/null, for at most two minutes. True when it ended with status 0 and left the
// output behind; otherwise its error text goes to the test log.
bool makeFixture(const QStringList& ffmpegArgs);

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
