#pragma once

#include "session/ConversionSession.h"

#include <QList>
#include <QStringList>

class QObject;

namespace quenlix {

class TFileInfoManager;
class TBatchAdder;

// The list's commands as the window runs them: the dialogs and boxes around the core's answers
// (ListCommands), all through Dialogs with `owner` as the owning window; Play through Shell.
namespace ListPrompts {

// "File...": the open dialog, then AddFileList with its answer.
void AddChosenFiles(TFileInfoManager& manager, TBatchAdder& adder, QObject* owner);
// Files chosen: one is added at once, and a refused one named in the "Warning" box "Sorry, the
// file format is unsuported or file is broken" (after the probe's own box for a description
// that could not be read); several are queued on `adder`, whose report the window shows with
// ShowLeftOut.
void AddFileList(TFileInfoManager& manager, TBatchAdder& adder, const QStringList& files,
                 QObject* owner);
// "Folder...": asks for a folder (the folder picker has no owner) and queues its videos on
// `adder`.
void AddFolder(TBatchAdder& adder);
// The one box after an add that left files out: "Some files were not added to the list:", each
// file with its reason (caption "Warning", the list selectable). Nothing for an empty list.
void ShowLeftOut(QObject* owner, const QList<TLeftOut>& files);

// "Clear": asks; Yes clears the list. Returns true when the list was cleared.
bool ConfirmClear(TFileInfoManager& manager, QObject* owner);
// "Save...": asks before saving an empty list, shows the save dialog and writes the list; a file
// that cannot be written is named in an "Error" box. Returns true when written.
bool SavePlaylist(const TFileInfoManager& manager, QObject* owner);
// "Load...": shows the open dialog and queues the list's files on `adder`; a list that cannot be
// read is named in an "Error" box.
void LoadPlaylist(TBatchAdder& adder, QObject* owner);
// "Play": the first selected row's file with the user's player, or the "Warning" box when it
// has gone.
void PlaySelected(const TFileInfoManager& manager, QObject* owner);

}  // namespace ListPrompts

}  // namespace quenlix
