#pragma once

#include "encoder/FileInfoParser.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QObject;

namespace quenlix {

class TFileInfoManager;
class TBatchAdder;

// The conversion list's commands as the main window's handlers run them, without widgets: every
// question and message goes through Dialogs with `owner` as the owning window, Play goes
// through Shell.
namespace ListCommands {

// Texts and captions of the list's boxes and dialogs.
inline constexpr char kWarningCaption[] = "Warning";
inline constexpr char kUnsupportedFileText[] =
    "Sorry, the file format is unsuported or file is broken";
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

// The open dialog's filter list: "All Supported Formats" with every video extension the encoder
// reads (VideoFileExtensions()), then the one-format filters and all files.
QString OpenFileFilter();

// The extensions a folder add looks for, in the order their groups are added: the same video
// extensions as the open dialog's "All Supported Formats".
QStringList FolderExtensions();

// "File...": the open dialog; one file chosen is added at once and a refused one is reported
// with the "Warning" box; several are queued on `adder` and refused ones skipped silently.
void AddChosenFiles(TFileInfoManager& manager, TBatchAdder& adder, QObject* owner);
// The same for files already chosen (the dialog's answer).
void AddFileList(TFileInfoManager& manager, TBatchAdder& adder, const QStringList& files,
                 QObject* owner);

// "Folder...": asks for a folder and queues its files on `adder`; files whose names are not
// valid in the system's encoding are named in a "Warning" box.
void AddFolder(TBatchAdder& adder);
// The files a folder add takes from `folder` (every extension of FolderExtensions()),
// subfolders included, in folder order: the folder's own files in natural name order ("clip2"
// before "clip10"), then each subfolder's (see FolderOrderLess). Files (and folders)
// whose names are not valid in the system's encoding go to `unnamed` instead (as their names
// show, with replacement characters).
QStringList FolderFiles(const QString& folder, QStringList* unnamed = nullptr);

// Files dropped on the list: every local file whole; folders and addresses that are not local
// files are left out.
QStringList DroppedPaths(const QList<QUrl>& urls);

// "Clear": asks; Yes clears the list. Returns true when the list was cleared.
bool ConfirmClear(TFileInfoManager& manager, QObject* owner);

// "Save...": asks before saving an empty list, shows the save dialog, appends ".m3u" when the name
// has none and writes the list (an empty file for an empty list). Returns true when written.
bool SavePlaylist(const TFileInfoManager& manager, QObject* owner);
// "Load...": shows the open dialog and queues the list's files on `adder`.
void LoadPlaylist(TBatchAdder& adder, QObject* owner);

// "Play": the first selected row, when there is one.
void PlaySelected(const TFileInfoManager& manager, QObject* owner);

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
