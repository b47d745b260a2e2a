/*
 * Turns paths, folders and settings into a list of described files and a plan for converting them.
 * CollectInputs expands folders into file paths, and DescribeInputs runs those through Describe,
 * which sends each one to files_ or, with a reason, to leftOut_. Plan works from files_ and
 * returns its questions, notices and errors as plain values; the answers are written back into
 * that plan before Prepare copies it to a run. The plan does not carry the files, so files_ must
 * be filled before Plan and stay the same until Prepare.
 */
#include "session/ConversionSession.h"

#include "common/GeneralUtils.h"
#include "common/NaturalOrder.h"
#include "common/Trash.h"
#include "common/helpers.h"
#include "conversion/ConversionRun.h"
#include "conversion/OutputNaming.h"
#include "encoder/DurationParser.h"
#include "encoder/MediaDescriber.h"
#include "encoder/VideoExtensions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

#include <sys/stat.h>

namespace quenlix {

namespace {

// The words about `count` source files: "1 source file is" or "3 source files are", and the
// pronouns and phrases that follow them.
struct SourceWords {
    explicit SourceWords(int count) : count(count) {}
    QString files(const char* oneVerb, const char* manyVerb) const {
        return count == 1
                   ? QStringLiteral("1 source file %1").arg(QLatin1String(oneVerb))
                   : QStringLiteral("%1 source files %2").arg(count).arg(QLatin1String(manyVerb));
    }
    QString they() const { return count == 1 ? QStringLiteral("it") : QStringLiteral("they"); }
    QString them() const { return count == 1 ? QStringLiteral("it") : QStringLiteral("them"); }
    QString theyAre() const {
        return count == 1 ? QStringLiteral("it is") : QStringLiteral("they are");
    }
    // When each goes: after its own output, not after the whole run.
    QString whenChecked() const {
        // Both forms bring their own leading space or comma, because the questions place them
        // directly after a word, as in "for good%5?".
        return count == 1 ? QStringLiteral(" once its output is converted and checked")
                          : QStringLiteral(", each once its output is converted and checked");
    }
    int count;
};

// Relative folders are resolved against the current directory and tidied as text: "clips/../new/"
// under /home/u becomes /home/u/new. Links are not resolved.
QString absoluteFolder(const QString& folder) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(folder));
}

// Problems in the order the folder's paths are shown (FolderOrderLess below `base`).
void sortInFolderOrder(QList<TWalkProblem>& problems, const QString& base) {
    const QDir dir(base);
    // Stable, so several problems with the same path stay in the order the walk met them.
    std::stable_sort(
        problems.begin(), problems.end(), [&dir](const TWalkProblem& a, const TWalkProblem& b) {
            return FolderOrderLess(dir.relativeFilePath(a.Path), dir.relativeFilePath(b.Path));
        });
}

}  // namespace

TFolderWalk ConversionSession::FolderVideos(const QString& folder) {
    TWalkRules rules;
    rules.Takes = [](const QString& name) { return IsVideoFileName(name); };
    rules.Recursive = true;
    rules.Sources = true;
    TFolderWalk walk = WalkFolder(folder, rules);
    const QString base = absoluteFolder(folder);
    SortInFolderOrder(walk.Paths, base);
    sortInFolderOrder(walk.Problems, base);
    // Added only when the walk found neither videos nor problems; a folder whose files were all
    // refused already has its reasons.
    if (walk.Paths.isEmpty() && walk.Problems.isEmpty())
        walk.Problems.append({base, QStringLiteral("the folder holds no video")});
    return walk;
}

TSessionInputs ConversionSession::CollectInputs(const QStringList& paths, Repeats repeats) {
    TSessionInputs inputs;
    // An ordered map, since std::pair has no standard hash to key a QHash or unordered_map with.
    std::map<std::pair<dev_t, ino_t>, QString> taken;  // Repeats::Once: each file as first given
    for (const QString& path : paths) {
        if (path.isEmpty()) continue;
        QStringList files;
        if (QFileInfo(path).isDir()) {
            const TFolderWalk walk = FolderVideos(path);
            files = walk.Paths;
            inputs.LeftOut += walk.Problems;
        } else {
            files << path;
        }
        for (const QString& file : files) {
            struct stat info {};
            // stat follows links, so a link and its target, or two hard links, count as one file.
            // A path that stat fails on is not compared and stays in Files, where Describe can
            // give the reason.
            if (repeats == Repeats::Once &&
                ::stat(QFile::encodeName(file).constData(), &info) == 0) {
                // try_emplace leaves an existing entry alone, so at->second is still the path
                // given first, and that path keeps its place in Files.
                const auto [at, first] = taken.try_emplace({info.st_dev, info.st_ino}, file);
                if (!first) {
                    inputs.Notices.append(
                        QStringLiteral("%1 is given twice (as %2): converted once")
                            .arg(file, at->second));
                    continue;
                }
            }
            inputs.Files.append(file);
        }
    }
    return inputs;
}

TDescription ConversionSession::Describe(const QString& path, MediaDescriber& describer) {
    TDescription d;
    // Returns a copy of d as it stands at the call, so ErrorCaption and ErrorText have to be set
    // beforehand.
    auto leftOut = [&d, &path](const QString& reason) {
        d.LeftOut = TLeftOut{path, reason};
        return d;
    };
    if (const std::optional<QString> why = SourceFileProblem(path)) return leftOut(*why);
    if (FileSizeByName(path) <= 0) return leftOut(QStringLiteral("the file is empty"));
    try {
        TFileInfoParser parser(path);
        // Probe reports a failure in two ways: a returned text, handled here, or an exception,
        // handled below. Both end as a left-out file, so one bad file does not stop
        // DescribeInputs.
        if (const std::optional<QString> error = parser.Probe(d.Info, describer)) {
            d.ErrorCaption = QStringLiteral("error");
            d.ErrorText = *error;
            return leftOut(*error);
        }
    } catch (const EConvertError& error) {
        d.ErrorCaption = QStringLiteral("Error");
        d.ErrorText = error.message();
        return leftOut(d.ErrorText);
    } catch (const std::exception& error) {
        d.ErrorCaption = QStringLiteral("Error");
        d.ErrorText = QString::fromLocal8Bit(error.what());
        return leftOut(d.ErrorText);
    }
    // The probe succeeded here, so the error caption and text stay empty although the file is left
    // out; that tells a refusal from a failed description.
    if (!d.Info.IsConvertible()) return leftOut(RefusalText(d.Info));
    return d;
}

QString ConversionSession::RefusalText(const TFileInfo& info) {
    return UnsupportedFileMessage(info);
}

void ConversionSession::SetFiles(const TFileInfoArray& files) {
    files_ = files;
}

// Appends to both lists, so a second call adds to the first. When stopped, the files described so
// far stay listed.
bool ConversionSession::DescribeInputs(const TSessionInputs& inputs, MediaDescriber& describer,
                                       const std::function<bool()>& stop) {
    leftOut_ += inputs.LeftOut;
    for (const QString& path : inputs.Files) {
        // The function is tested before it is called, because calling an empty std::function
        // throws.
        if (stop && stop()) return false;
        const TDescription d = Describe(path, describer);
        if (d.LeftOut) {
            leftOut_.append(*d.LeftOut);
        } else {
            files_.append(d.Info);
        }
    }
    return true;
}

// An unreadable duration still gets an entry of 0, so entry i belongs to files_[i].
QList<int> ConversionSession::Durations() const {
    QList<int> tenths;
    tenths.reserve(files_.size());
    for (const TFileInfo& info : files_) {
        int value = 0;
        try {
            value = TDurationParser(info.Duration).TotalTenths();
        } catch (const std::exception&) {
            // A duration that cannot be read ("N/A") is no known length: it adds nothing.
        }
        tenths.append(value);
    }
    return tenths;
}

// Durations of 625, 0 and 300 tenths give 925, or 92.5 seconds. The 32-bit sum has room for about
// 59,600 hours.
std::int32_t ConversionSession::TotalDuration() const {
    std::int32_t total = 0;
    for (const int tenths : Durations()) total += tenths;
    return total;
}

// Stops at the first failure, leaving the later parts of the plan at their defaults. A failed
// launch check returns with Error unset, so callers need Ready() and not Error alone.
TSessionPlan ConversionSession::Plan(const TSessionSettings& settings) const {
    TSessionPlan plan;
    plan.Parameters = settings.Parameters;
    TDeviceSideFields fields = settings.Fields;
    fields.FileCount = static_cast<int>(files_.size());
    fields.CurrentDeviceType = settings.DeviceType;
    plan.Check = CheckConversionFields(fields, settings.Model);
    if (!plan.Check.Passed()) return plan;
    if (!settings.ModelError.isEmpty()) {
        plan.Error = settings.ModelError;
        return plan;
    }
    // Must run before the steps below, which all read the filled plan.Parameters.
    plan.Error = FillConversionParameters(fields, settings.Model, TotalDuration(), plan.Parameters);
    if (plan.Error) return plan;

    // The size to keep to, planned before anything starts: a target the files cannot fit into
    // is refused here, with the size they would fit into.
    QString fitError;
    const TFitRequest fit = FitRequestOf(fields, files_, plan.Parameters, fitError);
    if (!fitError.isEmpty()) {
        plan.Error = fitError;
        return plan;
    }
    if (fit.Active()) {
        TSizeFitPlan fitted = TSizeFit::Plan(files_, plan.Parameters, fit);
        if (!fitted.Fit) {
            plan.Error = fitted.Error;
            plan.LeastFitBytes = fitted.LeastBytes;
            return plan;
        }
        plan.Notices += fitted.Notices;
        plan.SizeFit = std::move(fitted.Fit);
    }

    // Comes after the size planning, because the room needed is worked out with the planned size
    // when there is one; nullptr means no size was asked for.
    plan.SpaceQuestions = SpaceQuestions(
        VolumeNeeds(files_, plan.Parameters, VolumeOf, plan.SizeFit ? &*plan.SizeFit : nullptr));

    // Two sources with one name but for the extension make one output: the run gives the later
    // one a name of its own.
    QHash<QString, QString> outputs;
    // The hash keeps the first source of an output. If a.avi, a.mkv and a.mov all make one file,
    // there are two notices, and both name a.avi.
    for (const TFileInfo& info : files_) {
        const QString destination = OutputNaming::DestinationFor(info.FilePath, plan.Parameters);
        const QString key = QFileInfo(destination).absoluteFilePath();
        const auto at = outputs.constFind(key);
        if (at != outputs.constEnd()) {
            // The arguments go in through one arg() call, so a "%2" inside a file name is not
            // taken for a place marker.
            plan.Notices.append(QStringLiteral("%1 and %2 both make %3: the later gets a new name")
                                    .arg(at.value(), info.FilePath, destination));
        } else {
            outputs.insert(key, info.FilePath);
        }
    }
    if (plan.Parameters.DeleteSource) {
        // Each source once, however often it is listed: to the trash where its file system has
        // one, deleted for good only when the user agrees.
        QSet<QString> seen;
        int toTrash = 0;
        int withoutTrash = 0;
        QStringList places;  // the file systems without a trash, by their top folders
        for (const TFileInfo& info : files_) {
            const QString path = QFileInfo(info.FilePath).absoluteFilePath();
            if (seen.contains(path)) continue;
            seen.insert(path);
            // Removing a file needs write permission on its folder, not on the file. Such a source
            // is counted in neither question.
            if (!QFileInfo(QFileInfo(info.FilePath).absolutePath()).isWritable()) {
                plan.Notices.append(QStringLiteral("%1 cannot be deleted after conversion: its "
                                                   "folder is read-only; it is converted and kept")
                                        .arg(info.FilePath));
                continue;
            }
            const TTrashPlace trash = TrashPlaceFor(path);
            if (trash.Usable()) {
                ++toTrash;
            } else {
                ++withoutTrash;
                // The count is of sources, the list of file systems: three files under /mnt/usb
                // give a count of 3 and one place.
                if (!places.contains(trash.MountPoint)) places.append(trash.MountPoint);
            }
        }
        if (toTrash > 0) {
            // For one source the question reads: "1 source file will be moved to the trash once
            // its output is converted and checked. Move it to the trash? (No: it is converted and
            // kept.)"
            const SourceWords w(toTrash);
            plan.TrashQuestion =
                QStringLiteral(
                    "%1 moved to the trash%2. Move %3 to the trash? "
                    "(No: %4 converted and kept.)")
                    .arg(w.files("will be", "will be"), w.whenChecked(), w.them(), w.theyAre());
        }
        if (withoutTrash > 0) {
            const SourceWords w(withoutTrash);
            const QString where = places.join(QStringLiteral(", "));
            plan.ForGoodQuestion =
                QStringLiteral(
                    "%1 on a file system without a trash (%2): %3 cannot be moved to "
                    "the trash, and deleting %4 cannot be undone. Delete %4 for "
                    "good%5? (No: %6 converted and kept.)")
                    .arg(w.files("is", "are"), where, w.they(), w.them(), w.whenChecked(),
                         w.theyAre());
            plan.WithoutTrashNotice =
                QStringLiteral("%1 on a file system without a trash (%2): %3 converted and kept")
                    .arg(w.files("is", "are"), where, w.theyAre());
        }
    }
    return plan;
}

// Has to be answered before the for-good question: a No here resets DeleteWithoutTrash, which a
// later Yes there would set again.
void TSessionPlan::AnswerTrashQuestion(bool yes) {
    if (yes) return;
    // No source is removed at all: none to the trash, none for good.
    Parameters.DeleteSource = false;
    ForGoodQuestion.clear();
    WithoutTrashNotice.clear();
    DeleteWithoutTrash = false;
}

void TSessionPlan::AnswerForGoodQuestion(bool yes) {
    // A No leaves DeleteSource on, so sources that do have a trash are still moved there.
    DeleteWithoutTrash = yes;
}

// Copies the plan as it is and does not check Ready(), so the caller must do that and give both
// answers first.
void ConversionSession::Prepare(ConversionRun& run, const TSessionPlan& plan) const {
    run.setParameters(plan.Parameters);
    run.setFiles(files_);
    run.setDeleteWithoutTrash(plan.DeleteWithoutTrash);
    if (plan.SizeFit) run.setSizeFit(*plan.SizeFit);
}

}  // namespace quenlix
