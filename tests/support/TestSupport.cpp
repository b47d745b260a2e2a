/*
 * Supports tests that need real media, a prepared program folder, or unusual files and system
 * state. Media fixtures are made by running ffmpeg with the thread counts pinned, and can be read
 * back as JSON through ffprobe. Other helpers read /proc to find child processes and their state,
 * or use system calls directly where Qt's file classes do not reach. The scoped classes save
 * process-wide state such as the locale, the current directory or the trash's environment
 * variables, and put it back in their destructors, so nested objects of one class must end in
 * reverse order. Failures are reported through return values, so the calling test has to check
 * them.
 */
#include "TestSupport.h"

#include "encoder/ConversionParameters.h"
#include "encoder/FileInfoParser.h"
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenlix::test {

QString installEncoder(const QString& folder, const QString& encoderProgram) {
    QString root = QDir(folder).absolutePath();
    if (!root.endsWith(QLatin1Char('/'))) root += QLatin1Char('/');
    const QString encoderFolder = root + QStringLiteral("encoder");
    const QString target = encoderFolder + QStringLiteral("/encoder");
    if (!QDir().mkpath(encoderFolder)) return {};
    // QFile::copy does not overwrite, so a copy left by an earlier call has to go first. The
    // result is not checked because a missing target is the usual case.
    QFile::remove(target);
    if (!QFile::copy(encoderProgram, target)) return {};
    QFile::setPermissions(
        target, QFile::permissions(target) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    // Reached only after a successful copy, so a failed call leaves the program folder setting as
    // it was.
    setProgramFolder(root);
    return root;
}

QString fakeEncoderPath() {
    return QStringLiteral(QUENLIX_TEST_BIN_DIR "/fake_encoder");
}

QString realEncoderPath() {
    return QStringLiteral(QUENLIX_BIN_DIR "/encoder/encoder");
}

// Looks only at the options between the last input's name and the output. For {"-i", "a.wav",
// "-c:v", "libx265", "out.mp4"}, `from` is 2 and `output` is 4, so indexes 2 and 3 are scanned.
QStringList fixedEncoderThreads(const QStringList& ffmpegArgs) {
    if (ffmpegArgs.isEmpty()) return ffmpegArgs;
    QStringList args = ffmpegArgs;
    // The output's options: after the last input (and its name), before the output itself.
    const qsizetype from = args.lastIndexOf(QStringLiteral("-i")) + 2;
    const qsizetype output = args.size() - 1;
    // Holds when the list ends with the input's name: {"-i", "a"} gives `from` 2 and `output` 1,
    // and there is no output to put options before.
    if (from > output) return args;
    bool threads = false;
    bool x265 = false;
    qsizetype x265Params = -1;
    for (qsizetype i = from; i < output; ++i) {
        const QString& arg = args.at(i);
        // The prefix also accepts a stream specifier, as in "-threads:v".
        if (arg == QLatin1String("-threads") || arg.startsWith(QLatin1String("-threads:")))
            threads = true;
        if (arg == QLatin1String("libx265")) x265 = true;
        // The bound keeps the output's name from being taken for the option's value.
        if (arg == QLatin1String("-x265-params") && i + 1 < output) x265Params = i + 1;
    }
    if (x265) {
        QStringList params;
        // Splitting an empty value would give one empty entry, and the joined text would then
        // start with a stray ':'.
        if (x265Params >= 0 && !args.at(x265Params).isEmpty())
            params = args.at(x265Params).split(QLatin1Char(':'));
        // Compares the whole key before '=', so a value the caller chose is kept: "crf=20:pools=2"
        // becomes "crf=20:pools=2:frame-threads=1".
        const auto names = [&params](const QString& name) {
            for (const QString& param : params)
                if (param.section(QLatin1Char('='), 0, 0) == name) return true;
            return false;
        };
        if (!names(QStringLiteral("frame-threads"))) params << QStringLiteral("frame-threads=1");
        if (!names(QStringLiteral("pools"))) params << QStringLiteral("pools=1");
        if (x265Params >= 0) {
            args[x265Params] = params.join(QLatin1Char(':'));
        } else {
            // The value goes in first and the option's name then at the same index, which pushes
            // the value behind it. From here on `output` no longer points at the output.
            args.insert(output, params.join(QLatin1Char(':')));
            args.insert(output, QStringLiteral("-x265-params"));
        }
    }
    if (!threads) {
        // The position is taken from the current size because the inserts above may have moved the
        // output. The second insert lands between "-threads" and the output.
        args.insert(args.size() - 1, QStringLiteral("-threads"));
        args.insert(args.size() - 1, QStringLiteral("1"));
    }
    return args;
}

bool makeFixture(const QStringList& ffmpegArgs) {
    if (ffmpegArgs.isEmpty()) return false;
    QProcess ffmpeg;
    // ffmpeg reads keyboard commands from its standard input, so it must not share the test's.
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments{QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error")};
    arguments += fixedEncoderThreads(ffmpegArgs);
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    if (!ffmpeg.waitForStarted(30000)) {
        qWarning() << "ffmpeg could not be started:" << ffmpeg.errorString();
        return false;
    }
    if (!ffmpeg.waitForFinished(120000)) {
        // The endless wait after the kill reaps the process before the QProcess is destroyed.
        ffmpeg.kill();
        ffmpeg.waitForFinished(-1);
        qWarning() << "ffmpeg did not finish in time:" << arguments;
        return false;
    }
    // The exit code means something only after a normal exit. The output is still the last
    // argument, since fixedEncoderThreads() inserts only ahead of it.
    const bool ok = ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0 &&
                    QFileInfo::exists(ffmpegArgs.last());
    if (!ok) qWarning() << "ffmpeg failed:" << arguments << ffmpeg.readAllStandardError();
    return ok;
}

QJsonObject ffprobeJson(const QString& path, QString* error) {
    QProcess ffprobe;
    ffprobe.setStandardInputFile(QProcess::nullDevice());
    ffprobe.start(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_format"),
         QStringLiteral("-show_streams"), QStringLiteral("-of"), QStringLiteral("json"), path});
    // Also false when ffprobe could not be started; the kill below then has nothing to do, and
    // errorString() carries the reason.
    const bool finished = ffprobe.waitForFinished(60000);
    if (!finished) {
        ffprobe.kill();
        ffprobe.waitForFinished(-1);
    }
    if (!finished || ffprobe.exitStatus() != QProcess::NormalExit || ffprobe.exitCode() != 0) {
        const QString reason = QStringLiteral("ffprobe failed on %1 (%2): %3")
                                   .arg(path, ffprobe.errorString(),
                                        QString::fromUtf8(ffprobe.readAllStandardError()));
        if (error) *error = reason;
        qWarning().noquote() << reason;
        return {};
    }
    // Only standard output is parsed, as the two channels stay separate by default. Output that is
    // not a JSON object gives an empty object too, with `error` left untouched.
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(bytes) == bytes.size();
}

bool writeFakeScript(const QString& inputPath, const QByteArray& script) {
    return writeFile(inputPath + QStringLiteral(".fake"), script);
}

// A record is added only when its "--" line is met, so an unfinished last record is dropped, as is
// the empty piece after the final newline. "a\nb\n--\n" gives one record, {"a", "b"}.
QList<QStringList> readRecords(const QString& path) {
    QFile file(path);
    QList<QStringList> records;
    if (!file.open(QIODevice::ReadOnly)) return records;
    QStringList current;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text == QStringLiteral("--")) {
            records.append(current);
            current.clear();
        } else {
            current.append(text);
        }
    }
    return records;
}

QList<qint64> childProcessesWith(const QString& argument) {
    QList<qint64> found;
    const QByteArray wanted = QFile::encodeName(argument);
    const qint64 self = QCoreApplication::applicationPid();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        // /proc also holds folders that are not processes; those with a numeric name are.
        if (!number) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and this open, so a failure just skips it.
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ...": the name may hold blanks, so read after its last ')'.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // What is left starts at the state, so index 1 is the parent's id: "42 (a b) S 7 ..."
        // gives "S", "7". An empty read gives a single field and is skipped by the size check.
        if (fields.size() < 2 || fields.at(1).toLongLong() != self) continue;
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!commandLine.open(QIODevice::ReadOnly)) continue;
        // The kernel separates the arguments with NUL bytes, so the match is on a whole argument,
        // not part of one. A child that has ended but is not reaped has an empty command line and
        // is not found.
        if (commandLine.readAll().split('\0').contains(wanted)) found.append(pid);
    }
    return found;
}

// A default-constructed QLocale is the current default, and the member is initialised before the
// body replaces it.
ScopedDefaultLocale::ScopedDefaultLocale(const QLocale& locale) : previous_(QLocale()) {
    QLocale::setDefault(locale);
}

ScopedDefaultLocale::~ScopedDefaultLocale() {
    QLocale::setDefault(previous_);
}

bool runWithoutRoot(QString* why) {
    if (::geteuid() != 0) return true;
    constexpr uid_t kNobody = 65534;
    constexpr gid_t kNoGroup = 65534;
    // The order matters: once the user id is given up, the process may no longer change its
    // groups. Setting the real, effective and saved ids together leaves no root id to return to.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNoGroup, kNoGroup, kNoGroup) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0) {
        if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return ::geteuid() == kNobody;
}

bool writeRawNamedFile(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool whole = ::write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())) ==
                       static_cast<ssize_t>(bytes.size());
    // close() comes first in the condition so that the descriptor is released even after a short
    // write.
    return ::close(fd) == 0 && whole;
}

// Each folder is made and opened relative to the one above, so a system call gets a single name
// and the limit on path length does not apply. `path` keeps the matching full path as text, for
// the length sums and the result.
QString writeFileDeeperThan(const QString& folder, int pathBytes, const QString& fileName,
                            const QByteArray& bytes) {
    const QByteArray step(200, 'd');
    const QByteArray name = QFile::encodeName(fileName);
    if (!QDir().mkpath(folder)) return {};
    QByteArray path = QFile::encodeName(QDir(folder).absolutePath());
    int dir = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return {};
    // The old descriptor is closed only once the next folder is open, so after a failure `dir` is
    // still valid and the caller closes it. A folder that exists already is entered, which lets a
    // call be repeated.
    const auto descend = [&dir, &path](const QByteArray& folderName) {
        if (::mkdirat(dir, folderName.constData(), 0755) != 0 && errno != EEXIST) return false;
        const int next = ::openat(dir, folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (next < 0) return false;
        ::close(dir);
        dir = next;
        path += '/' + folderName;
        return true;
    };
    // Folders of 200 characters while one more leaves room for the file, then one whose name
    // makes the file's path one byte longer than `pathBytes`: every folder can be opened by
    // name, the file cannot.
    bool made = true;
    // With `pathBytes` 500, a 6-byte folder path and a 5-byte file name, two steps bring the path
    // to 207 and then 408 bytes; a third would need 615.
    while (made && path.size() + 1 + step.size() + 1 + name.size() <= pathBytes)
        made = descend(step);
    // Continuing that example, 501 - (408 + 1 + 1 + 5) is 86, and the file's path comes to 408 + 1
    // + 86 + 1 + 5 = 501 bytes. The loop's end condition keeps this name at 200 bytes or less,
    // within the usual limit for one name.
    const qsizetype last = pathBytes + 1 - (path.size() + 1 + 1 + name.size());
    if (made && last > 0) made = descend(QByteArray(last, 'd'));
    if (!made) {
        ::close(dir);
        return {};
    }
    const int fd = ::openat(dir, name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(dir);
    if (fd < 0) return {};
    const bool whole = ::write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())) ==
                       static_cast<ssize_t>(bytes.size());
    if (::close(fd) != 0 || !whole) return {};
    return QFile::decodeName(path + '/' + name);
}

bool removeTree(const QString& folder) {
    QProcess rm;
    // "--" keeps a folder name that starts with '-' from being read as an option.
    rm.start(QStringLiteral("rm"), {QStringLiteral("-rf"), QStringLiteral("--"), folder});
    // Success is judged by the folder being gone, not by rm's status, so a folder that was not
    // there counts as removed.
    return rm.waitForFinished(60000) && !QFileInfo::exists(folder);
}

// Only remembers the folder; the test changes the current directory itself.
ScopedCurrentDir::ScopedCurrentDir() : saved_(QDir::currentPath()) {}

ScopedCurrentDir::~ScopedCurrentDir() {
    QDir::setCurrent(saved_);
}

TFileInfo describedClip(const QString& path, const QString& duration, const QString& resolution,
                        double sizeMB) {
    TFileInfo info;
    info.FilePath = path;
    // Without a '/', lastIndexOf gives -1 and the whole path becomes the name.
    info.FileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    info.SizeMB = sizeMB;
    info.Duration = duration;
    info.VideoCodec = QStringLiteral("mpeg4");
    info.AudioCodec = QStringLiteral("mp3");
    info.Channels = 2;
    info.BitRate = 800;
    info.Resolution = resolution;
    info.FrameRate = 25;
    info.AudioBitRate = 128;
    info.Sampling = 44100;
    return info;
}

TCommonConversionParameters mp4Settings(int videoKbps) {
    TCommonConversionParameters p;
    p.VideoCodec = QStringLiteral("mpeg4");
    p.AudioCodec = QStringLiteral("aac");
    p.FileFormat = QStringLiteral("mp4");
    p.Width = 320;
    p.Height = 240;
    p.VideoBitRate = videoKbps;
    p.FrameRate = 25;
    p.AudioBitRate = 64;
    p.Sampling = 22050;
    p.Channels = 2;
    p.Volume = 100;
    return p;
}

QProcessEnvironment converterEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    // The XDG variables take precedence over HOME, so inherited values would lead back to the
    // user's folders if only HOME were replaced.
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

namespace {

// The channels are merged so that the tool's error text reaches `said`. When the tool does not
// start or runs past a minute, `said` is left unchanged. `program` must not be empty.
bool runTool(const QStringList& program, QString* said) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program.first(), program.mid(1));
    if (!process.waitForFinished(60000)) return false;
    if (said) *said = QString::fromLocal8Bit(process.readAll()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

bool ScopedTmpfs::mount(const QString& folder, const QString& size, QString* why) {
    // One object holds one mount, since folder_ can remember only one for the destructor to undo.
    if (!folder_.isEmpty() || !QDir().mkpath(folder)) return false;
    QString said;
    if (!runTool({"mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder}, &said)) {
        if (why) *why = said;
        return false;
    }
    // Set only after the mount succeeded, so unmount() does not touch a folder this object did not
    // mount.
    folder_ = folder;
    return true;
}

bool ScopedTmpfs::unmount() {
    if (folder_.isEmpty()) return true;
    // On failure folder_ is kept, so a later call or the destructor tries again.
    if (!runTool({"umount", folder_}, nullptr)) return false;
    folder_.clear();
    return true;
}

ScopedTmpfs::~ScopedTmpfs() {
    unmount();
}

}  // namespace quenlix::test

namespace quenlix::test {

ScopedTrashHome::ScopedTrashHome(const QString& folder) {
    // Whether the variable was set is kept apart from its value, because qgetenv gives an empty
    // value for an unset one and the destructor has to tell the two apart.
    hadHome_ = qEnvironmentVariableIsSet("HOME");
    home_ = qgetenv("HOME");
    hadDataHome_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    dataHomeBefore_ = qgetenv("XDG_DATA_HOME");
    dataHome_ = QDir(folder).absoluteFilePath(QStringLiteral(".local/share"));
    QDir().mkpath(dataHome_);
    qputenv("HOME", QFile::encodeName(QDir(folder).absolutePath()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome_));
}

ScopedTrashHome::~ScopedTrashHome() {
    if (hadHome_)
        qputenv("HOME", home_);
    else
        qunsetenv("HOME");
    if (hadDataHome_)
        qputenv("XDG_DATA_HOME", dataHomeBefore_);
    else
        qunsetenv("XDG_DATA_HOME");
}

QString ScopedTrashHome::filesFolder() const {
    return dataHome_ + QStringLiteral("/Trash/files");
}

QStringList ScopedTrashHome::trashed() const {
    // Hidden and System bring in names that start with a dot and links whose target is missing,
    // which a plain listing leaves out.
    return QDir(filesFolder())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
}

QString ScopedTrashHome::originalPathOf(const QString& name) const {
    QFile info(dataHome_ + QStringLiteral("/Trash/info/") + name + QStringLiteral(".trashinfo"));
    if (!info.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : info.readAll().split('\n')) {
        // The value is percent-encoded, so "Path=/tmp/a%20b" gives "/tmp/a b". The first such line
        // is used.
        if (line.startsWith("Path="))
            return QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(5)));
    }
    return {};
}

QString fileIdentity(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return {};
    // An inode number is unique only within its file system, so the device is part of the
    // identity.
    return QStringLiteral("%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino));
}

char processState(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.readAll();
    // "pid (name) S ...": the name may hold blanks and parentheses, the state follows the last ')'.
    const qsizetype close = line.lastIndexOf(')');
    // Skips the ')' and the blank after it: "42 (a) b) S 1" gives 'S'. An empty or cut-off read
    // fails the bounds check and gives 0, as for a missing process.
    return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : 0;
}

}  // namespace quenlix::test
