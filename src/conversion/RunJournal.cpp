/*
 * Keeps a crash-proof record of a conversion run on disk, so that a later start can find an
 * interrupted run and go on with it. Create or FindInterrupted yields a journal that holds a lock
 * beside its JSON record; Attach ties it to a run, whose signals then change record_ and save it
 * at each file's start and finish. A record left behind with its lock free marks an interrupted
 * run. Decode reads it back, and PlanResume sorts its files into those kept, the one to check and
 * those to restart. EndStaleEncoder has to come before PlanResume, since a surviving encoder may
 * still put its output in place.
 */
#include "conversion/RunJournal.h"

#include "conversion/OutputNaming.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <QElapsedTimer>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quenlix {

namespace {

// The record's form; a record of another form is not read.
constexpr int kFormat = 1;

// Copies the message at once into a QString, because strerror may reuse its buffer on the next
// call.
QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes a folder's entries through to the disk.
bool syncFolder(const QString& folder) {
    // O_DIRECTORY makes the open fail on anything but a folder, and O_CLOEXEC keeps the descriptor
    // out of child processes.
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // A rename or unlink changes the folder, not the file, so syncing the file alone would not
    // make it last through a power cut.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// 64-bit numbers as text: a JSON number holds only 53 bits exactly.
QJsonValue big(std::uint64_t value) {
    // As a JSON double, 9007199254740993 would come back as 9007199254740992; as text each digit
    // survives.
    return QString::number(value);
}
// The signed twin keeps a minus sign, so a value must be read back with the reader of its own
// signedness.
QJsonValue big(std::int64_t value) {
    return QString::number(value);
}
std::uint64_t unsignedBig(const QJsonValue& value) {
    // A missing value, or one stored as a JSON number instead of text, gives an empty string here
    // and so 0.
    return value.toString().toULongLong();
}
std::int64_t signedBig(const QJsonValue& value) {
    return value.toString().toLongLong();
}

QJsonArray strings(const QStringList& list) {
    return QJsonArray::fromStringList(list);
}
// The order is kept. A value that is no array gives an empty list, and an entry that is no string
// becomes an empty string.
QStringList stringsOf(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue item : value.toArray()) list.append(item.toString());
    return list;
}

// The keys here are the ones limitsOf looks up. A key changed on one side only is not reported as
// an error: the reader falls back to its default.
QJsonObject limitsObject(const TDeviceLimits& l) {
    QJsonArray rates;
    for (int rate : l.SoundRates) rates.append(rate);
    return QJsonObject{{QStringLiteral("Known"), l.Known},
                       {QStringLiteral("ExactFrame"), l.ExactFrame},
                       {QStringLiteral("Turns"), l.Turns},
                       {QStringLiteral("Profile"), l.Profile},
                       {QStringLiteral("Level"), l.Level},
                       {QStringLiteral("MaxWidth"), l.MaxWidth},
                       {QStringLiteral("MaxHeight"), l.MaxHeight},
                       {QStringLiteral("MaxVideoKbps"), l.MaxVideoKbps},
                       {QStringLiteral("MaxFrameRate"), l.MaxFrameRate},
                       {QStringLiteral("SoundRates"), rates},
                       {QStringLiteral("MaxChannels"), l.MaxChannels},
                       {QStringLiteral("SquarePixels"), l.SquarePixels},
                       {QStringLiteral("MoovFirst"), l.MoovFirst},
                       {QStringLiteral("SoundRequired"), l.SoundRequired}};
}

// Missing keys read as false, 0 or empty, apart from ExactFrame, which reads as true when the
// record does not carry it.
TDeviceLimits limitsOf(const QJsonObject& o) {
    TDeviceLimits l;
    l.Known = o.value(QStringLiteral("Known")).toBool();
    l.ExactFrame = o.value(QStringLiteral("ExactFrame")).toBool(true);
    l.Turns = o.value(QStringLiteral("Turns")).toBool();
    l.Profile = o.value(QStringLiteral("Profile")).toString();
    l.Level = o.value(QStringLiteral("Level")).toString();
    l.MaxWidth = o.value(QStringLiteral("MaxWidth")).toInt();
    l.MaxHeight = o.value(QStringLiteral("MaxHeight")).toInt();
    l.MaxVideoKbps = o.value(QStringLiteral("MaxVideoKbps")).toDouble();
    l.MaxFrameRate = o.value(QStringLiteral("MaxFrameRate")).toDouble();
    for (const QJsonValue rate : o.value(QStringLiteral("SoundRates")).toArray())
        l.SoundRates.append(rate.toInt());
    l.MaxChannels = o.value(QStringLiteral("MaxChannels")).toInt();
    l.SquarePixels = o.value(QStringLiteral("SquarePixels")).toBool();
    l.MoovFirst = o.value(QStringLiteral("MoovFirst")).toBool();
    l.SoundRequired = o.value(QStringLiteral("SoundRequired")).toBool();
    return l;
}

// Enums are stored as their numbers, so renumbering an enum changes what an older record means
// unless kFormat changes with it. The two language settings are stored flat, beside the other
// keys, and parametersOf puts them back into Languages.
QJsonObject parametersObject(const TCommonConversionParameters& p) {
    return QJsonObject{
        {QStringLiteral("VideoCodec"), p.VideoCodec},
        {QStringLiteral("AudioCodec"), p.AudioCodec},
        {QStringLiteral("FileFormat"), p.FileFormat},
        {QStringLiteral("Channels"), p.Channels},
        {QStringLiteral("VideoBitRate"), p.VideoBitRate},
        {QStringLiteral("ResolutionType"), static_cast<int>(p.ResolutionType)},
        {QStringLiteral("Width"), p.Width},
        {QStringLiteral("Height"), p.Height},
        {QStringLiteral("FrameRate"), p.FrameRate},
        {QStringLiteral("AudioBitRate"), p.AudioBitRate},
        {QStringLiteral("Sampling"), p.Sampling},
        {QStringLiteral("Volume"), p.Volume},
        {QStringLiteral("ZoomMode"), static_cast<int>(p.ZoomMode)},
        {QStringLiteral("DestinationFolder"), p.DestinationFolder},
        {QStringLiteral("VideoQuality"), static_cast<int>(p.VideoQuality)},
        {QStringLiteral("AudioQuality"), static_cast<int>(p.AudioQuality)},
        {QStringLiteral("TotalDuration"), p.TotalDuration},
        {QStringLiteral("OverwriteMode"), static_cast<int>(p.OverwriteMode)},
        {QStringLiteral("DestinationMode"), static_cast<int>(p.DestinationMode)},
        {QStringLiteral("DeleteSource"), p.DeleteSource},
        {QStringLiteral("KeepOriginalDates"), p.KeepOriginalDates},
        {QStringLiteral("UseVideoBitRateFromDataBase"), p.UseVideoBitRateFromDataBase},
        {QStringLiteral("UseAudioBitRateFromDataBase"), p.UseAudioBitRateFromDataBase},
        {QStringLiteral("UseFrameRateFromDataBase"), p.UseFrameRateFromDataBase},
        {QStringLiteral("UseSamplingFromDataBase"), p.UseSamplingFromDataBase},
        {QStringLiteral("UseChannelsCountFromDataBase"), p.UseChannelsCountFromDataBase},
        {QStringLiteral("DeviceLimits"), limitsObject(p.DeviceLimits)},
        {QStringLiteral("DeviceName"), p.DeviceName},
        {QStringLiteral("PreferredLanguages"), strings(p.Languages.PreferredLanguages)},
        {QStringLiteral("BurnInLanguage"), p.Languages.BurnInLanguage}};
}

// Reads the small integers and the enums, which are stored as plain JSON numbers. A missing key
// gives 0, which for an enum is whichever enumerator has that number.
template <typename T>
T small(const QJsonObject& o, const char* key) {
    return static_cast<T>(o.value(QLatin1String(key)).toInt());
}

// The inverse of parametersObject. A field added to one has to be added to the other, or a resumed
// run silently works with that field's default.
TCommonConversionParameters parametersOf(const QJsonObject& o) {
    TCommonConversionParameters p;
    const auto text = [&o](const char* key) { return o.value(QLatin1String(key)).toString(); };
    const auto number = [&o](const char* key) { return o.value(QLatin1String(key)).toDouble(); };
    const auto flag = [&o](const char* key) { return o.value(QLatin1String(key)).toBool(); };
    p.VideoCodec = text("VideoCodec");
    p.AudioCodec = text("AudioCodec");
    p.FileFormat = text("FileFormat");
    p.Channels = small<std::uint8_t>(o, "Channels");
    p.VideoBitRate = number("VideoBitRate");
    p.ResolutionType = small<TResolutionType>(o, "ResolutionType");
    p.Width = small<std::int32_t>(o, "Width");
    p.Height = small<std::int32_t>(o, "Height");
    p.FrameRate = number("FrameRate");
    p.AudioBitRate = number("AudioBitRate");
    p.Sampling = small<std::int32_t>(o, "Sampling");
    p.Volume = small<std::int32_t>(o, "Volume");
    p.ZoomMode = small<TZoomMode>(o, "ZoomMode");
    p.DestinationFolder = text("DestinationFolder");
    p.VideoQuality = small<TQualityLevel>(o, "VideoQuality");
    p.AudioQuality = small<TQualityLevel>(o, "AudioQuality");
    p.TotalDuration = small<std::int32_t>(o, "TotalDuration");
    p.OverwriteMode = small<TOverwriteMode>(o, "OverwriteMode");
    p.DestinationMode = small<TDestinationMode>(o, "DestinationMode");
    p.DeleteSource = flag("DeleteSource");
    p.KeepOriginalDates = flag("KeepOriginalDates");
    p.UseVideoBitRateFromDataBase = flag("UseVideoBitRateFromDataBase");
    p.UseAudioBitRateFromDataBase = flag("UseAudioBitRateFromDataBase");
    p.UseFrameRateFromDataBase = flag("UseFrameRateFromDataBase");
    p.UseSamplingFromDataBase = flag("UseSamplingFromDataBase");
    p.UseChannelsCountFromDataBase = flag("UseChannelsCountFromDataBase");
    p.DeviceLimits = limitsOf(o.value(QStringLiteral("DeviceLimits")).toObject());
    p.DeviceName = text("DeviceName");
    p.Languages.PreferredLanguages = stringsOf(o.value(QStringLiteral("PreferredLanguages")));
    p.Languages.BurnInLanguage = text("BurnInLanguage");
    return p;
}

// Stores the whole probe result, tracks included, so the file list can be rebuilt from the record
// alone. The track arrays keep their order.
QJsonObject fileObject(const TFileInfo& f) {
    QJsonArray sound;
    for (const TSoundTrack& t : f.SoundTracks) {
        sound.append(QJsonObject{{QStringLiteral("Stream"), t.Stream},
                                 {QStringLiteral("Codec"), t.Codec},
                                 {QStringLiteral("Channels"), t.Channels},
                                 {QStringLiteral("Layout"), t.Layout},
                                 {QStringLiteral("Language"), t.Language},
                                 {QStringLiteral("Default"), t.Default},
                                 {QStringLiteral("Forced"), t.Forced},
                                 {QStringLiteral("Decodable"), t.Decodable},
                                 {QStringLiteral("Title"), t.Title}});
    }
    QJsonArray subtitles;
    for (const TSubtitleTrack& t : f.SubtitleTracks) {
        subtitles.append(QJsonObject{{QStringLiteral("Stream"), t.Stream},
                                     {QStringLiteral("Codec"), t.Codec},
                                     {QStringLiteral("Picture"), t.Picture},
                                     {QStringLiteral("Language"), t.Language},
                                     {QStringLiteral("Default"), t.Default},
                                     {QStringLiteral("Forced"), t.Forced},
                                     {QStringLiteral("Title"), t.Title},
                                     {QStringLiteral("File"), t.File}});
    }
    return QJsonObject{{QStringLiteral("FileName"), f.FileName},
                       {QStringLiteral("FilePath"), f.FilePath},
                       {QStringLiteral("SizeMB"), f.SizeMB},
                       {QStringLiteral("Duration"), f.Duration},
                       {QStringLiteral("VideoCodec"), f.VideoCodec},
                       {QStringLiteral("AudioCodec"), f.AudioCodec},
                       {QStringLiteral("Channels"), f.Channels},
                       {QStringLiteral("BitRate"), f.BitRate},
                       {QStringLiteral("Resolution"), f.Resolution},
                       {QStringLiteral("PixelAspect"), f.PixelAspect},
                       {QStringLiteral("FrameRate"), f.FrameRate},
                       {QStringLiteral("AudioBitRate"), f.AudioBitRate},
                       {QStringLiteral("Sampling"), f.Sampling},
                       {QStringLiteral("RefusalReason"), f.RefusalReason},
                       {QStringLiteral("SoundTracks"), sound},
                       {QStringLiteral("SubtitleTracks"), subtitles},
                       {QStringLiteral("AudioStream"), f.AudioStream},
                       {QStringLiteral("SoundChoice"), f.SoundChoice}};
}

TFileInfo fileOf(const QJsonObject& o) {
    TFileInfo f;
    const auto text = [&o](const char* key) { return o.value(QLatin1String(key)).toString(); };
    const auto number = [&o](const char* key) { return o.value(QLatin1String(key)).toDouble(); };
    f.FileName = text("FileName");
    f.FilePath = text("FilePath");
    f.SizeMB = number("SizeMB");
    f.Duration = text("Duration");
    f.VideoCodec = text("VideoCodec");
    f.AudioCodec = text("AudioCodec");
    f.Channels = small<std::uint8_t>(o, "Channels");
    f.BitRate = number("BitRate");
    f.Resolution = text("Resolution");
    f.PixelAspect = text("PixelAspect");
    f.FrameRate = number("FrameRate");
    f.AudioBitRate = number("AudioBitRate");
    f.Sampling = small<std::int32_t>(o, "Sampling");
    f.RefusalReason = text("RefusalReason");
    for (const QJsonValue value : o.value(QStringLiteral("SoundTracks")).toArray()) {
        const QJsonObject t = value.toObject();
        TSoundTrack track;
        // A stream number of 0 is a real stream, so a missing one reads as -1 rather than toInt's
        // usual 0. The same holds for the subtitle streams, AudioStream and SoundChoice below.
        track.Stream = t.value(QStringLiteral("Stream")).toInt(-1);
        track.Codec = t.value(QStringLiteral("Codec")).toString();
        track.Channels = t.value(QStringLiteral("Channels")).toInt();
        track.Layout = t.value(QStringLiteral("Layout")).toString();
        track.Language = t.value(QStringLiteral("Language")).toString();
        track.Default = t.value(QStringLiteral("Default")).toBool();
        track.Forced = t.value(QStringLiteral("Forced")).toBool();
        // A track without this key counts as decodable, unlike the other flags, which fall back to
        // false.
        track.Decodable = t.value(QStringLiteral("Decodable")).toBool(true);
        track.Title = t.value(QStringLiteral("Title")).toString();
        f.SoundTracks.append(track);
    }
    for (const QJsonValue value : o.value(QStringLiteral("SubtitleTracks")).toArray()) {
        const QJsonObject t = value.toObject();
        TSubtitleTrack track;
        track.Stream = t.value(QStringLiteral("Stream")).toInt(-1);
        track.Codec = t.value(QStringLiteral("Codec")).toString();
        track.Picture = t.value(QStringLiteral("Picture")).toBool();
        track.Language = t.value(QStringLiteral("Language")).toString();
        track.Default = t.value(QStringLiteral("Default")).toBool();
        track.Forced = t.value(QStringLiteral("Forced")).toBool();
        track.Title = t.value(QStringLiteral("Title")).toString();
        track.File = t.value(QStringLiteral("File")).toString();
        f.SubtitleTracks.append(track);
    }
    f.AudioStream = o.value(QStringLiteral("AudioStream")).toInt(-1);
    f.SoundChoice = o.value(QStringLiteral("SoundChoice")).toInt(-1);
    return f;
}

// Both tenths counters go through big() and have to be read with signedBig; the other numbers are
// small enough for plain JSON integers.
QJsonObject reportObject(const ConversionRun::FileReport& r) {
    return QJsonObject{{QStringLiteral("index"), r.index},
                       {QStringLiteral("source"), r.source},
                       {QStringLiteral("destination"), r.destination},
                       {QStringLiteral("result"), static_cast<int>(r.result)},
                       {QStringLiteral("why"), static_cast<int>(r.why)},
                       {QStringLiteral("encoderMessage"), r.encoderMessage},
                       {QStringLiteral("outputTenths"), big(r.outputTenths)},
                       {QStringLiteral("sourceTenths"), big(r.sourceTenths)},
                       {QStringLiteral("encoderSignal"), r.encoderSignal},
                       {QStringLiteral("stalledSeconds"), r.stalledSeconds},
                       {QStringLiteral("detail"), r.detail},
                       {QStringLiteral("sourceFate"), static_cast<int>(r.sourceFate)},
                       {QStringLiteral("trashedAs"), r.trashedAs},
                       {QStringLiteral("deviceProblems"), strings(r.deviceProblems)},
                       {QStringLiteral("deviceName"), r.deviceName},
                       {QStringLiteral("sourceKept"), r.sourceKept},
                       {QStringLiteral("reason"), r.reason},
                       {QStringLiteral("tracks"), r.tracks}};
}

ConversionRun::FileReport reportOf(const QJsonObject& o) {
    ConversionRun::FileReport r;
    // A report without an index becomes -1, which Decode refuses, so it cannot pass for a report
    // on file 0.
    r.index = o.value(QStringLiteral("index")).toInt(-1);
    r.source = o.value(QStringLiteral("source")).toString();
    r.destination = o.value(QStringLiteral("destination")).toString();
    // The number is cast without checking that it names an enumerator; keptOnResume returns false
    // for one it does not know.
    r.result = static_cast<ConversionRun::FileResult>(o.value(QStringLiteral("result")).toInt());
    r.why = static_cast<ConversionRun::Reason>(o.value(QStringLiteral("why")).toInt());
    r.encoderMessage = o.value(QStringLiteral("encoderMessage")).toString();
    r.outputTenths = signedBig(o.value(QStringLiteral("outputTenths")));
    r.sourceTenths = signedBig(o.value(QStringLiteral("sourceTenths")));
    r.encoderSignal = o.value(QStringLiteral("encoderSignal")).toInt();
    r.stalledSeconds = o.value(QStringLiteral("stalledSeconds")).toInt();
    r.detail = o.value(QStringLiteral("detail")).toString();
    r.sourceFate =
        static_cast<ConversionRun::SourceFate>(o.value(QStringLiteral("sourceFate")).toInt());
    r.trashedAs = o.value(QStringLiteral("trashedAs")).toString();
    r.deviceProblems = stringsOf(o.value(QStringLiteral("deviceProblems")));
    r.deviceName = o.value(QStringLiteral("deviceName")).toString();
    r.sourceKept = o.value(QStringLiteral("sourceKept")).toBool();
    r.reason = o.value(QStringLiteral("reason")).toString();
    r.tracks = o.value(QStringLiteral("tracks")).toString();
    return r;
}

// The id is the time in milliseconds, a dash and eight random characters, for example
// "<milliseconds>-k3x9q0ab". The time makes record names sort by age, and the random part
// separates runs begun in the same millisecond.
QString newId() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString id = QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('-');
    for (int i = 0; i < 8; ++i)
        id.append(QLatin1Char(kLetters[QRandomGenerator::system()->bounded(36)]));
    return id;
}

// A file handled that a resumed run reports again rather than converts again.
bool keptOnResume(const ConversionRun::FileReport& report) {
    // Without a default label the compiler can warn when a new result is added and not handled
    // here. The return after the switch serves numbers from a record that match no enumerator.
    switch (report.result) {
        case ConversionRun::FileResult::Converted:
        case ConversionRun::FileResult::Incomplete:
        case ConversionRun::FileResult::Skipped:
            return true;
        // A failed file gets another try in the resumed run, just as a stopped one does.
        case ConversionRun::FileResult::Failed:
        case ConversionRun::FileResult::Stopped:
            return false;
    }
    return false;
}

}  // namespace

// Uses the user's shared data folder, and falls back to its customary place under the home folder
// when Qt can name none. The folder is not made here; Create does that.
QString RunJournal::DefaultFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Quenlix/Interrupted runs/");
}

// Takes over lockFd, which must already hold the lock; lock() is where that is ensured.
RunJournal::RunJournal(QString path, QString lockPath, int lockFd)
    : path_(std::move(path)), lockPath_(std::move(lockPath)), lockFd_(lockFd) {}

// Closing the descriptor lets the lock go but leaves the files alone. A record not removed before
// this point is therefore found as an interrupted run next time.
RunJournal::~RunJournal() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

// Takes the lock that tells a live run from an interrupted one, and returns null if it cannot be
// had. The kernel drops a flock when its holder dies, however it dies, so a crash never leaves a
// run looking alive. With `create` the lock file must be new; without it, a missing lock file is
// made.
std::unique_ptr<RunJournal> RunJournal::lock(const QString& path, bool create, QString* error) {
    QString lockPath = path;
    // Swaps the last five characters, so the path must end in ".json": "run-1.json" gives
    // "run-1.lock".
    lockPath.replace(lockPath.size() - 5, 5, QStringLiteral(".lock"));
    // O_EXCL turns a clash of ids into an error instead of sharing another run's lock. O_CLOEXEC
    // matters because a child that inherited the descriptor would keep the lock held after this
    // program had gone.
    const int fd = ::open(QFile::encodeName(lockPath).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | (create ? O_EXCL : 0), 0600);
    if (fd < 0) {
        // The two-argument arg() fills both places in one pass, so a "%2" inside the path is not
        // taken for a placeholder.
        if (error) *error = QStringLiteral("\"%1\": %2").arg(lockPath, errorText(errno));
        return nullptr;
    }
    // LOCK_NB makes a held lock fail at once; without it, looking for interrupted runs would wait
    // until a running one ended.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error) *error = QStringLiteral("\"%1\": %2").arg(lockPath, errorText(errno));
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<RunJournal>(new RunJournal(path, lockPath, fd));
}

// Makes the folder if need be and takes the lock, but writes no record yet: the first one is
// written by Attach. As the lock comes first, there is no moment at which a new record stands
// unlocked and looks interrupted.
std::unique_ptr<RunJournal> RunJournal::Create(const QString& folder, QString* error) {
    if (!QDir().mkpath(folder)) {
        if (error) *error = QStringLiteral("The folder \"%1\" cannot be made.").arg(folder);
        return nullptr;
    }
    const QString id = newId();
    std::unique_ptr<RunJournal> journal =
        lock(QDir(folder).filePath(QStringLiteral("run-%1.json").arg(id)), true, error);
    if (journal) {
        journal->record_.id = id;
        journal->record_.startedMs = QDateTime::currentMSecsSinceEpoch();
    }
    return journal;
}

// Returns the interrupted runs, newest first, each with its journal still locked, so a second
// instance of the program passes over them while the caller decides. Unreadable records are
// reported in problems.
RunJournal::Found RunJournal::FindInterrupted(const QString& folder) {
    Found found;
    const QDir dir(folder);
    // The pattern has to match the whole name, so neither "run-1.lock" nor a leftover
    // "run-1.json.new" is taken for a record.
    const QStringList names =
        dir.entryList({QStringLiteral("run-*.json")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        // A run still going holds its lock: its record is not an interrupted one.
        std::unique_ptr<RunJournal> journal = lock(path, false, nullptr);
        // No reason is asked for: a record whose lock cannot be had, for whatever cause, is left
        // untouched.
        if (!journal) continue;
        QFile file(path);
        Record record;
        QString error;
        if (!file.open(QIODevice::ReadOnly)) {
            error = file.errorString();
        } else if (!Decode(file.readAll(), record, &error)) {
            // said below
        } else {
            // Set before the journal is moved from on the next line. Decline relies on this copy
            // to find the stale temporary output.
            journal->record_ = record;
            found.runs.push_back(Interrupted{std::move(journal), record});
            continue;
        }
        found.problems.append(
            QStringLiteral("An interrupted conversion cannot be continued: its record \"%1\" "
                           "cannot be read (%2).")
                .arg(path, error));
        // The unreadable record is deleted together with its lock file, so the same problem is not
        // told again at every start.
        journal->Remove();
    }
    // Being stable, the sort leaves runs with equal start times in name order.
    std::stable_sort(found.runs.begin(), found.runs.end(),
                     [](const Interrupted& a, const Interrupted& b) {
                         return a.record.startedMs > b.record.startedMs;
                     });
    return found;
}

// Decode is the inverse, and the key names are the contract between them. A change that older
// readers would misread calls for a new kFormat.
QByteArray RunJournal::Encode(const Record& record) {
    QJsonArray files;
    for (const TFileInfo& file : record.files) files.append(fileObject(file));
    QJsonArray finished;
    for (const ConversionRun::FileReport& report : record.finished)
        finished.append(reportObject(report));
    const QJsonObject root{
        {QStringLiteral("format"), kFormat},
        {QStringLiteral("id"), record.id},
        {QStringLiteral("started"), big(record.startedMs)},
        {QStringLiteral("parameters"), parametersObject(record.parameters)},
        {QStringLiteral("files"), files},
        {QStringLiteral("deleteWithoutTrash"), record.deleteWithoutTrash},
        {QStringLiteral("finished"), finished},
        {QStringLiteral("current"), record.current},
        {QStringLiteral("currentDestination"), record.currentDestination},
        {QStringLiteral("currentPart"), record.currentPart},
        {QStringLiteral("destinationWasFree"), record.destinationWasFree},
        {QStringLiteral("destinationDevice"), big(record.destinationDevice)},
        {QStringLiteral("destinationInode"), big(record.destinationInode)},
        {QStringLiteral("destinationChanged"), big(record.destinationChangedNs)}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Builds the result in a local record and copies it out only at the very end, so on failure the
// caller's record is unchanged. Syntax, format, file names and indexes are checked, since later
// code uses those indexes on the file list; most other missing keys quietly take their defaults.
bool RunJournal::Decode(const QByteArray& bytes, Record& record, QString* error) {
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    const auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (parse.error != QJsonParseError::NoError) return fail(parse.errorString());
    // If the top level is not an object this is empty, its format reads as 0, and the next check
    // refuses it.
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toInt() != kFormat)
        return fail(QStringLiteral("a form this program does not know"));
    Record read;
    read.id = root.value(QStringLiteral("id")).toString();
    read.startedMs = signedBig(root.value(QStringLiteral("started")));
    read.parameters = parametersOf(root.value(QStringLiteral("parameters")).toObject());
    for (const QJsonValue file : root.value(QStringLiteral("files")).toArray())
        read.files.append(fileOf(file.toObject()));
    for (const TFileInfo& file : read.files)
        if (file.FilePath.isEmpty()) return fail(QStringLiteral("a file of its list has no name"));
    read.deleteWithoutTrash = root.value(QStringLiteral("deleteWithoutTrash")).toBool();
    const int count = static_cast<int>(read.files.size());
    for (const QJsonValue value : root.value(QStringLiteral("finished")).toArray()) {
        const ConversionRun::FileReport report = reportOf(value.toObject());
        // With three files, indexes 0 to 2 pass, while 3 or a missing index (-1) refuses the whole
        // record.
        if (report.index < 0 || report.index >= count)
            return fail(QStringLiteral("a file's report names no file of the list"));
        read.finished.append(report);
    }
    read.current = root.value(QStringLiteral("current")).toInt(-1);
    // There is no lower bound here, because -1 is the usual value between files and PlanResume
    // treats a negative index as no file in progress.
    if (read.current >= count) return fail(QStringLiteral("its current file is not in the list"));
    read.currentDestination = root.value(QStringLiteral("currentDestination")).toString();
    read.currentPart = root.value(QStringLiteral("currentPart")).toString();
    // When the key is missing, true is assumed: PlanResume then takes a regular file at the
    // destination for the conversion's own output and has it checked.
    read.destinationWasFree = root.value(QStringLiteral("destinationWasFree")).toBool(true);
    read.destinationDevice = unsignedBig(root.value(QStringLiteral("destinationDevice")));
    read.destinationInode = unsignedBig(root.value(QStringLiteral("destinationInode")));
    read.destinationChangedNs = signedBig(root.value(QStringLiteral("destinationChanged")));
    record = read;
    return true;
}

// Decides what becomes of each recorded file without changing anything. Say five files have
// reports of Converted for 0, Failed for 1 and Stopped for 2, with none in progress: earlier holds
// 0, restarted holds 2, and done is 1 of 5. File 1 is in neither list; as it is not kept, it is
// converted again without a notice. The destination is examined as it stands now, so a stale
// encoder must have ended first.
RunJournal::ResumePlan RunJournal::PlanResume(const Record& record) {
    ResumePlan plan;
    plan.total = static_cast<int>(record.files.size());
    for (const ConversionRun::FileReport& report : record.finished) {
        // Asked before the result is looked at, or such a file would be kept unchecked or
        // converted again, depending on its result.
        if (report.why == ConversionRun::Reason::StoppedDuringCheck &&
            !report.destination.isEmpty()) {
            // Complete and in place when the run was stopped, but never checked: checked now.
            plan.placedIndex = report.index;
            plan.placedDestination = report.destination;
        } else if (keptOnResume(report)) {
            plan.earlier.append(report);
        } else if (report.result == ConversionRun::FileResult::Stopped) {
            plan.restarted.append(report.index);
        }
    }
    // A file that still needs its check is not counted as done.
    plan.done = static_cast<int>(plan.earlier.size());
    // A placed output known from a report settles the matter, and the file in progress is not
    // looked at.
    if (plan.placedIndex >= 0) return plan;
    if (record.current < 0 || record.currentDestination.isEmpty()) return plan;
    // The file in progress: where its encoder had put the output in place (something new
    // stands at the destination), the output is checked rather than made again.
    struct stat now {};
    // lstat looks at the name itself, so a symbolic link is not followed to its target. If nothing
    // can be seen there, no output was put in place and the file starts over.
    if (::lstat(QFile::encodeName(record.currentDestination).constData(), &now) != 0) {
        plan.restarted.append(record.current);
        return plan;
    }
    // Must be worked out just as Attach does it, in whole nanoseconds: 5 seconds and 7 nanoseconds
    // give 5000000007. A rounded value would make an untouched file look new.
    const std::int64_t changed =
        static_cast<std::int64_t>(now.st_ctim.tv_sec) * 1000000000LL + now.st_ctim.tv_nsec;
    // The same device, inode and change time mean that the file from before the conversion is
    // still there. If the name was free at the start, whatever stands there now is new.
    const bool same = !record.destinationWasFree &&
                      static_cast<std::uint64_t>(now.st_dev) == record.destinationDevice &&
                      static_cast<std::uint64_t>(now.st_ino) == record.destinationInode &&
                      changed == record.destinationChangedNs;
    // A link, a folder or the unchanged old file does not count as output, so the source is
    // converted again.
    if (!same && S_ISREG(now.st_mode)) {
        plan.placedIndex = record.current;
        plan.placedDestination = record.currentDestination;
    } else {
        plan.restarted.append(record.current);
    }
    return plan;
}

// Speaks only of files that were cut short. The bounds check is needed because a plan can be
// paired with a record it was not made from.
QStringList RunJournal::RestartNotices(const Record& record, const ResumePlan& plan) {
    QStringList notices;
    for (int index : plan.restarted) {
        if (index < 0 || index >= record.files.size()) continue;
        notices.append(QStringLiteral("\"%1\" was being converted when the run was interrupted; it "
                                      "is converted again from its beginning.")
                           .arg(record.files.at(index).FilePath));
    }
    return notices;
}

QString RunJournal::OfferText(const ResumePlan& plan) {
    return QStringLiteral("A conversion was interrupted: %1 of %2 files done. Continue?")
        .arg(plan.done)
        .arg(plan.total);
}

namespace {

// The tag of a temporary output ".<name>.<tag>.part".
QString partTagOf(const QString& part) {
    // For ".film.mp4.k3x9.part" the stem is ".film.mp4.k3x9" and the tag is "k3x9". A name without
    // the ending gives an empty tag, which EndStaleEncoder takes as nothing to look for.
    const QString name = QFileInfo(part).fileName();
    if (!name.endsWith(QLatin1String(".part"))) return QString();
    const QString stem = name.chopped(5);
    return stem.mid(stem.lastIndexOf(QLatin1Char('.')) + 1);
}

// This user's processes started with "-part-tag" `tag`: the encoder of the interrupted
// conversion, which outlives a program killed outright until it has seen its parent go.
QList<pid_t> encodersWithTag(const QString& tag) {
    QList<pid_t> found;
    // The kernel separates a process's arguments with zero bytes. Including the one after the tag
    // makes the match exact at its end, so "k3x" does not find a process tagged "k3x9".
    const QByteArray wanted = QByteArray("-part-tag") + '\0' + tag.toUtf8() + '\0';
    const uid_t me = ::getuid();
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = name.toInt(&number);
        // Process folders have plain numbers for names; everything else in /proc is passed over.
        if (!number || pid <= 0) continue;
        struct stat owner {};
        const QByteArray folder = QFile::encodeName(QStringLiteral("/proc/") + name);
        // A process may end between the listing and this call; it is then simply skipped, as are
        // those of other users.
        if (::stat(folder.constData(), &owner) != 0 || owner.st_uid != me) continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(name));
        if (!cmdline.open(QIODevice::ReadOnly)) continue;
        if (cmdline.readAll().contains(wanted)) found.append(static_cast<pid_t>(pid));
    }
    return found;
}

}  // namespace

// Waits, blocking the calling thread, until no process carries the record's tag. With a grace of
// 1000 ms, the encoder gets 1000 ms to end by itself, is then killed, and after 2000 ms the wait
// is given up, so a return does not prove that it has gone.
void RunJournal::EndStaleEncoder(const Record& record, int graceMs) {
    const QString tag = partTagOf(record.currentPart);
    if (tag.isEmpty()) return;
    // Told to end when its program went, it removes its temporary output, or puts a finished
    // one in place, and ends; until it has, what stands at the destination is not final. One
    // that does not end in time is ended.
    QElapsedTimer waited;
    waited.start();
    bool killed = false;
    // The process list is read afresh on each round, so the signal goes to processes seen with the
    // tag a moment ago and not to a number remembered from earlier.
    for (QList<pid_t> left = encodersWithTag(tag); !left.isEmpty(); left = encodersWithTag(tag)) {
        // SIGKILL is sent in one round only. This branch comes first, so even if the thread was
        // held up past twice the grace, the kill is tried before giving up.
        if (waited.elapsed() >= graceMs && !killed) {
            for (pid_t pid : left) ::kill(pid, SIGKILL);
            killed = true;
        } else if (waited.elapsed() >= 2 * graceMs) {
            return;
        }
        QThread::msleep(10);
    }
}

// Deletes the temporary output of the file in progress. A finished output already at its
// destination is not touched.
void RunJournal::RemoveStalePart(const Record& record) {
    if (record.currentPart.isEmpty()) return;
    // The encoder must go first: while alive it could still be writing the part or about to rename
    // it into place.
    EndStaleEncoder(record);
    // Only a regular file at exactly this name: its tag was the interrupted conversion's own.
    struct stat info {};
    const QByteArray path = QFile::encodeName(record.currentPart);
    // Since lstat does not follow links, a symbolic link at this name fails the test and is left
    // alone.
    if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path.constData());
}

// The part goes before the record, because the record is what knows its name. Should the program
// die in between, the run is offered again and nothing is lost track of.
void RunJournal::Decline() {
    RemoveStalePart(record_);
    Remove();
}

// Replaces the record on disk as a whole and returns true once the rename is done. On each failure
// after the temporary file is opened that file is deleted, and the former record stays as it was.
bool RunJournal::Write(const Record& record, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("The record of the run \"%1\" cannot be written: %2")
                         .arg(path_, why);
        return false;
    };
    // After Remove, a late save must not bring the record back, or a finished run would be offered
    // as interrupted.
    if (removed_) return fail(QStringLiteral("it was removed"));
    const QByteArray bytes = Encode(record);
    // Written beside the record, through to the disk, then renamed over it: a crash at any
    // moment leaves the old record or the new one, whole.
    const QString temporary = path_ + QStringLiteral(".new");
    const QByteArray name = QFile::encodeName(temporary);
    // O_TRUNC clears whatever a crash may have left in an earlier temporary file; mode 0600 keeps
    // the paths in the record private to the user.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return fail(errorText(errno));
    qsizetype written = 0;
    // write may take fewer bytes than offered, so the loop goes on from where it stopped; a call
    // broken off by a signal is repeated.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written,
                                  static_cast<std::size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 sets no errno, so it is reported as a full disk. errno is saved first
        // because close and unlink can overwrite it.
        if (n <= 0) {
            const int saved = errno;
            ::close(fd);
            ::unlink(name.constData());
            return fail(errorText(n < 0 ? saved : ENOSPC));
        }
        written += n;
    }
    // Has to succeed before the rename: otherwise, after a power cut, the record's name could
    // point at a file whose contents never reached the disk.
    if (::fsync(fd) != 0) {
        const int saved = errno;
        ::close(fd);
        ::unlink(name.constData());
        return fail(errorText(saved));
    }
    ::close(fd);
    if (::rename(name.constData(), QFile::encodeName(path_).constData()) != 0) {
        const int saved = errno;
        ::unlink(name.constData());
        return fail(errorText(saved));
    }
    // Makes the rename itself lasting. Its result is not used, as the new record is already in
    // place under its name.
    syncFolder(QFileInfo(path_).absolutePath());
    return true;
}

// The record is deleted before the lock file. The other way round, another instance could make and
// lock a new file of that name while the record was still there, and offer this run as
// interrupted.
void RunJournal::Remove() {
    removed_ = true;
    ::unlink(QFile::encodeName(path_).constData());
    ::unlink(QFile::encodeName(path_ + QStringLiteral(".new")).constData());
    // The lock's file goes too; the lock itself is let go with this object.
    ::unlink(QFile::encodeName(lockPath_).constData());
    syncFolder(QFileInfo(path_).absolutePath());
}

// Writes record_ and tells of trouble once per spell: for failure, failure, success, failure the
// signal goes out twice. The run itself is not stopped by a failed write.
void RunJournal::save() {
    QString error;
    if (Write(record_, &error)) {
        failing_ = false;
        return;
    }
    if (failing_) return;
    failing_ = true;
    Q_EMIT writeFailed(error);
}

// Ties the journal to a run and writes the first record. The run becomes its QObject parent and
// deletes it, so a unique_ptr that held the journal must have released it. For a resumed run,
// run.files() must keep the recorded order, since the kept reports refer to files by index.
void RunJournal::Attach(ConversionRun& run, const Record* resumed) {
    setParent(&run);
    if (resumed) {
        // The journal's own id wins, so that the id goes on matching the file name it was created
        // with; the resumed record's id only fills an empty one.
        const QString id = record_.id.isEmpty() ? resumed->id : record_.id;
        record_ = *resumed;
        record_.id = id;
        // Only the reports the resumed run keeps: the others' files are converted again.
        const ResumePlan plan = PlanResume(*resumed);
        record_.finished = plan.earlier;
        // Remembered for the fileStarted handler below, which must not treat this file's output as
        // one that was there before the conversion.
        placedIndex_ = plan.placedIndex;
    }
    // Taken from the run rather than from the old record, so the record describes what is really
    // being run. The run must therefore have its parameters and files before Attach is called.
    record_.parameters = run.parameters();
    record_.files = run.files();
    record_.deleteWithoutTrash = run.deleteWithoutTrash();
    // No file is in progress yet. A crash before the first fileStarted then restarts nothing by
    // name.
    record_.current = -1;
    record_.currentDestination.clear();
    record_.currentPart.clear();
    save();
    // Direct connections: the record is on the disk before the encoder starts, and before the
    // next file is begun.
    connect(&run, &ConversionRun::fileStarted, this, [this, &run](int index, int, const QString&) {
        // Notes which file is in progress and what stood at its destination beforehand, the
        // evidence PlanResume later compares with. For the placed file the name counts as free, so
        // lstat is skipped and the three identity fields become 0; a further interruption then
        // finds a regular file there and has it checked again.
        record_.current = index;
        record_.currentDestination = run.destinationFile();
        record_.currentPart = run.partPath();
        struct stat info {};
        // An output checked after an interruption stays one to check should this run be
        // interrupted too: whatever stands at its name was put there by the conversion.
        record_.destinationWasFree =
            index == placedIndex_ ||
            ::lstat(QFile::encodeName(record_.currentDestination).constData(), &info) != 0;
        record_.destinationDevice =
            record_.destinationWasFree ? 0 : static_cast<std::uint64_t>(info.st_dev);
        record_.destinationInode =
            record_.destinationWasFree ? 0 : static_cast<std::uint64_t>(info.st_ino);
        record_.destinationChangedNs =
            record_.destinationWasFree
                ? 0
                : static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000LL +
                      info.st_ctim.tv_nsec;
        save();
    });
    connect(
        &run, &ConversionRun::fileFinished, this, [this](const ConversionRun::FileReport& report) {
            // A resumed run reports its kept files again, and those are already in the list. The
            // report stored first stays and no index is entered twice; the placed file was left
            // out of earlier, so its new report is added.
            const auto known = std::find_if(
                record_.finished.cbegin(), record_.finished.cend(),
                [&report](const ConversionRun::FileReport& r) { return r.index == report.index; });
            if (known == record_.finished.cend()) record_.finished.append(report);
            // Cleared in the same save that adds the report, so no record on disk shows this file
            // as both finished and in progress.
            record_.current = -1;
            record_.currentDestination.clear();
            record_.currentPart.clear();
            save();
        });
    // As the run enters its end, before its end is shown (a front end may hold its end's signal
    // in a box for as long as it likes).
    connect(&run, &ConversionRun::stateChanged, this, [this](ConversionRun::State state) {
        // The record has served its purpose once the run reaches its end, unless keep_ is set;
        // then it stays on disk and the run can be found again later.
        if (state == ConversionRun::State::Finished && !keep_) Remove();
    });
}

}  // namespace quenlix
