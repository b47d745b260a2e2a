#pragma once

#include "common/FolderWalk.h"
#include "devices/DeviceOptions.h"
#include "encoder/ConversionParameters.h"
#include "encoder/FileInfoParser.h"
#include "session/ConversionLaunch.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace quenlix {

class ConversionRun;
class MediaDescriber;

// A file left out of a list, with the reason as the user reads it.
using TLeftOut = TWalkProblem;

// Paths and folders as a list takes them.
struct TSessionInputs {
    QStringList Files;        // to describe, in the order given (a folder's in folder order)
    QList<TLeftOut> LeftOut;  // what cannot be taken, in the order met
    QStringList Notices;      // said, nothing lost: a file given twice and taken once
};

// One file described: its description, or why it does not go in a list.
struct TDescription {
    TFileInfo Info;
    std::optional<TLeftOut> LeftOut;  // set: the file is not listed
    // A description that could not be read (caption "error") or a failure while describing
    // ("Error"): the single-file add shows this box before its refusal. Empty otherwise.
    QString ErrorCaption;
    QString ErrorText;
};

// The device side a run is planned with (DeviceSideConfig::SessionSettings gives it).
struct TSessionSettings {
    TDeviceSideFields Fields;       // FileCount and CurrentDeviceType are the plan's to fill
    int DeviceType = NoDeviceType;  // or 1 to DeviceTypeCount
    TDeviceModel Model;             // the store's record of the chosen model
    QString ModelError;             // why the chosen model's record cannot be used, when it cannot
    TCommonConversionParameters Parameters;  // as the last run left them
};

// A run as it would start: the launch checks' outcome, the parameters, and what to ask or say
// before it starts.
struct TSessionPlan {
    TLaunchCheck Check;            // the first launch check that failed; Passed() when none
    std::optional<QString> Error;  // after the checks: a value no run can take, or the model's
    TCommonConversionParameters Parameters;  // filled (partly, when Error is set)
    // Yes/No questions (No the default), each of which can end the launch: too little room, an
    // output too large for FAT.
    QStringList SpaceQuestions;
    // Said before the run, nothing lost: sources that make one output name (the later gets a
    // new name), sources a read-only folder keeps although they are to be deleted.
    QStringList Notices;

    // With "delete after conversion", asked after SpaceQuestions, each a Yes/No question (No
    // the default) whose No keeps sources and lets the run go on; empty when there is nothing
    // to ask:
    // - TrashQuestion names how many sources will be moved to the trash (their file system has
    //   one); No keeps every source, and ForGoodQuestion is then not asked;
    // - ForGoodQuestion names how many sources are on a file system without a trash, and where:
    //   Yes deletes them for good, No keeps them.
    QString TrashQuestion;
    QString ForGoodQuestion;
    // What a front end that asks nothing says instead of ForGoodQuestion: those sources are
    // converted and kept.
    QString WithoutTrashNotice;
    // The sources without a trash are deleted for good (ForGoodQuestion answered Yes).
    bool DeleteWithoutTrash = false;

    // The answers: each keeps the plan's questions and parameters in step with what was said.
    void AnswerTrashQuestion(bool yes);
    void AnswerForGoodQuestion(bool yes);

    // The size the run keeps to, planned (none without one). Where the size asked for is too
    // small, Error says so with the size that would fit, which is also here.
    std::optional<TSizeFit> SizeFit;
    std::int64_t LeastFitBytes = 0;

    bool Ready() const { return Check.Passed() && !Error; }
};

// One conversion session for every front end: turns "these paths and folders, these settings"
// into a plan. The paths become the files to describe (folders walked once, see CollectInputs),
// the descriptions the list with its durations, and the settings the launch checks' outcome, the
// run's parameters and the questions to ask before it starts. Questions and problems are values:
// the front end asks or prints them. The window keeps its list in its own model and hands it
// over (SetFiles); the command line describes its files through the session (Describe).
class ConversionSession {
public:
    // Whether a file named twice (given, or met again in a folder given) is taken twice.
    enum class Repeats {
        Kept,  // as the window's list does: each add is a row of its own
        Once   // as the command line converts: once, with a notice
    };

    // Paths and folders as a list takes them: a folder becomes its videos (FolderVideos), a file
    // stays as given (its description says whether it can be used), "" is left out.
    static TSessionInputs CollectInputs(const QStringList& paths, Repeats repeats = Repeats::Kept);

    // The one folder walk of a folder add: regular files with a video extension, the folder's
    // own files first in natural name order, then each subfolder's (FolderOrderLess); a link
    // followed once, each file once (by device and inode) under the path with the fewest links;
    // names that are not valid UTF-8, paths the system cannot open, unreadable files and folders
    // as problems with their reasons, in the same order. A folder that holds none of this gives
    // the problem "the folder holds no video".
    static TFolderWalk FolderVideos(const QString& folder);

    // Describes `path` with `describer`: the description, or why it cannot go in a list (it
    // cannot be used as a file: SourceFileProblem; it is empty; the probe refuses it:
    // RefusalText; or its description cannot be read). A path that is not a readable file
    // starts no encoder.
    static TDescription Describe(const QString& path, MediaDescriber& describer);
    // Why a file the probe described is refused: "Sorry, the file format is unsuported or file
    // is broken", the text the window's single-file add shows.
    static QString RefusalText(const TFileInfo& info);

    // The list: the described files the run takes, in order.
    void SetFiles(const TFileInfoArray& files);
    const TFileInfoArray& Files() const { return files_; }
    // Describes `inputs`' files in order with `describer` into the list and the left out, which
    // begin with inputs.LeftOut. `stop` is asked before each file: true ends the describing and
    // returns false.
    bool DescribeInputs(const TSessionInputs& inputs, MediaDescriber& describer,
                        const std::function<bool()>& stop = {});
    const QList<TLeftOut>& LeftOut() const { return leftOut_; }

    // Each file's duration in tenths of a second (0 for one that cannot be read), and their sum.
    QList<int> Durations() const;
    std::int32_t TotalDuration() const;

    // The run these files would be with `settings`: the launch checks in their order, then the
    // parameters, then the questions and notices. Only a plan whose Ready() is true may start.
    TSessionPlan Plan(const TSessionSettings& settings) const;
    // Gives `run` the plan's parameters and the files; the front end then starts it.
    void Prepare(ConversionRun& run, const TSessionPlan& plan) const;

private:
    TFileInfoArray files_;
    QList<TLeftOut> leftOut_;
};

}  // namespace quenlix
