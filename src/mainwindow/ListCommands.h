#pragma once

#include "encoder/FileInfoParser.h"
#include "session/ConversionSession.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace quenlix {

class TFileInfoManager;
class TBatchAdder;

// The conversion list's commands without widgets: what each needs asked is a text here, what
// each ends in comes back as a value (a file left out with its reason, an error's text). The
// window's forms ask and show them (forms/ListPrompts).
namespace ListCommands {

// Texts and captions of the list's boxes and dialogs.
inline constexpr char kWarningCaption[] = "Warning";
using quenlix::kUnsupportedFileText;
inline constexpr char kClearQuestion[] = "Are you sure you want to clear the list";
inline constexpr char kSaveEmptyQuestion[] = "List is Empty. Are you sure you want to save list";
inline constexpr char kOpenFileTitle[] = "Open file";
// The open dialog's filters after "All Supported Formats" (see OpenFileFilter()).
inline constexpr char kOpenFileFormatFilters[] =
    "3gp2 format|*.3g2|3gp format|*.3gp|asf format|*.asf|avi format|*.avi|flv format |*.flv|"
    "raw MPEG4 video format|*.m4v|QuickTime|*.mov|mp4 format|*.mp4|"
    "MPEG2 PS format (VOB)|*.vob|MPEG1 System format (VCD)|*.vcd|wmv format|*.wmv|"
    "(*.*) All Files|*.*";
inline constexpr char kSaveListTitle[] = "Save list";
inline constexpr char kOpenListTitle[] = "Open files list";
inline constexpr char kPlayListFilter[] = "Play List(*.m3u)|*.m3u";
inline constexpr char kPlayListSuffix[] = "m3u";
// The box after an add that left files out.
inline constexpr char kLeftOutHeading[] = "Some files were not added to the list:";

// The open dialog's filter list: "All Supported Formats" with every video extension the encoder
// reads (VideoFileExtensions()), then the one-format filters and all files.
QString OpenFileFilter();

// The extensions a folder add takes: the same video extensions as the open dialog's "All
// Supported Formats".
QStringList FolderExtensions();

// One file chosen alone ("File...", the open dialog's answer): described now and added as a row,
// or refused; the description says which, and why (TDescription::LeftOut, and the box to show
// first for a description that could not be read).
TDescription AddOneFile(TFileInfoManager& manager, const QString& path);
// Paths and folders the user handed over (several chosen files, a folder, a drop, a play list,
// the command line): queued on `adder` through ConversionSession::CollectInputs, folders walked
// once; what they leave out is reported by the adder's LeftOutFiles after the batch.
void AddPaths(TBatchAdder& adder, const QStringList& paths);

// The files a folder add takes from `folder`: ConversionSession::FolderVideos's files; the
// problems (names that are not valid UTF-8, unreadable files, ...) go to `leftOut`.
QStringList FolderFiles(const QString& folder, QList<TLeftOut>* leftOut = nullptr);

// What a drop hands over: every local file and folder whole; an address that is not a local
// file as its text, which a list refuses as such.
QStringList DroppedPaths(const QList<QUrl>& urls);

// The box after an add: kLeftOutHeading, then these lines for each file left out, as the end of
// a run names its files: 'The file "<path>" was not added.', then the reason, each of its lines
// indented.
QString LeftOutReport(const QList<TLeftOut>& files);

// "Save...": the question kSaveEmptyQuestion comes first when the list is empty
// (SaveNeedsQuestion). Then `chosen` (the save dialog's answer) gets ".m3u" when it has no
// extension, and the list is written (an empty file for an empty list). The error's text when it
// cannot be written.
bool SaveNeedsQuestion(const TFileInfoManager& manager);
std::optional<QString> SavePlaylistAs(const TFileInfoManager& manager, const QString& chosen);
// "Load...": reads `fileName` (the open dialog's answer) and queues its files on `adder` with
// AddPaths. The error's text when it cannot be read.
std::optional<QString> LoadPlaylistFile(TBatchAdder& adder, const QString& fileName);

// "Play": the file of the first selected row; none when no row is selected, or a warning's text
// when that row's file has gone.
struct TPlayTarget {
    QString Path;
    QString Warning;
};
TPlayTarget PlayTarget(const TFileInfoManager& manager);

// At start: queues the remembered list on `adder` when it has content. Returns the paths queued
// (the adder takes them first when it was idle).
QStringList LoadRememberedList(TBatchAdder& adder);
// The remembered list's load at start, followed until close, so a close before the load has
// reached every remembered file keeps the files it did not reach for the next start.
class RememberedLoad {
public:
    // LoadRememberedList on `adder`, whose batch this record then follows.
    void Start(TBatchAdder& adder);
    // The remembered paths queued at start and not handled by the adder: those after the last
    // one it reached, when the load was cancelled or is still running. `adder` is the one
    // passed to Start.
    QStringList Unreached(const TBatchAdder& adder) const;

private:
    QStringList paths_;
    int reached_ = 0;        // remembered paths handled (added or skipped)
    bool complete_ = false;  // the load ran to its end
};
// At close: writes the remembered list, the list's rows followed by `unreached`; nothing when
// both are empty. False, with `error` naming the file, when it cannot be written.
bool SaveRememberedList(const TFileInfoManager& manager, const QStringList& unreached = {},
                        QString* error = nullptr);

// The texts of the file information panel for one file.
struct TFileInfoTexts {
    QString Duration;      // DurationInfo
    QString VideoCodec;    // VideoCodecInfo
    QString VideoBitRate;  // VideoBitRateInfo: "<BitRate> kbit/s", "N/A" when unknown
    QString Resolution;    // ResolutionInfo
    QString FrameRate;     // FrameRateInfo: "29.97 fps"
    // The audio values; for a file without sound, AudioCodec "none" and the others empty.
    QString Chanels;       // ChanelsInfo: "mono" or "stereo"
    QString AudioCodec;    // AudioCodecInfo
    QString AudioBitRate;  // AudioBitRateInfo: "<AudioBitRate> kbit/s", "N/A" when unknown
    QString Sampling;      // SamplingInfo: "44100 Hz"
    QString Size;          // SizeInfo: "12.3 mb"
    QString Path;          // lblPath
};
TFileInfoTexts FileInfoTexts(const TFileInfo& info);
// The audio values on one line: "aac, 128 kbit/s, 44100 Hz, stereo", or "none" for a file
// without sound.
QString AudioSummary(const TFileInfoTexts& texts);
// A rate of the panel with its unit ("128 kbit/s", "29.97 fps", "44100 Hz"); "N/A" for a rate the
// probe could not read (0).
QString RateText(double value, const char* unit);

}  // namespace ListCommands

}  // namespace quenlix
