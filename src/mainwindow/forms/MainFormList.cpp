// The main window's conversion list: its commands, the drag and drop, the file information panel,
// the play lists and Play. Each handler hands its work to the list's core.

#include "mainwindow/forms/MainForm.h"

#include "conversion/ConversionRun.h"
#include "conversion/RunResults.h"
#include "conversion/forms/ResultMarks.h"
#include "encoder/TrackChoice.h"
#include "mainwindow/BatchAdder.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/LanguageSettingsStore.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/ListSaver.h"
#include "mainwindow/OutputSizeView.h"
#include "mainwindow/PlayList.h"
#include "mainwindow/forms/AddProgressForm.h"
#include "mainwindow/forms/ListBoxDragExt.h"
#include "mainwindow/forms/ListPrompts.h"
#include "mainwindow/forms/TrackInfoPanel.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSize>
#include <QToolButton>

namespace quenlix {

// Gives the list its model and the adder of many files, with the window that follows long adds.
void TMainFrm::bindList() {
    FileInfoManager = new TFileInfoManager(this);
    FilesLvw->setModel(FileInfoManager);
    FilesLvw->setSelectionModel(FileInfoManager->SelectionModel());
    for (int column = 0; column < TFileInfoManager::ColumnCount; ++column)
        FilesLvw->header()->resizeSection(column, TFileInfoManager::ColumnWidth(column));
    // A run's results show as a mark before the row's number: while the rows carry marks the
    // "#" column takes the mark's room from the name's, so the row keeps its width.
    FileInfoManager->SetMarkDecorations(ResultMarks::Decorations());
    FilesLvw->setIconSize(QSize(ResultMarks::kSize, ResultMarks::kSize));
    connect(FileInfoManager, &TFileInfoManager::RowResultsChanged, this, [this](bool any) {
        const int room = any ? ResultMarks::kSize + 4 : 0;
        FilesLvw->header()->resizeSection(
            TFileInfoManager::NumberColumn,
            TFileInfoManager::ColumnWidth(TFileInfoManager::NumberColumn) + room);
        FilesLvw->header()->resizeSection(
            TFileInfoManager::FileNameColumn,
            TFileInfoManager::ColumnWidth(TFileInfoManager::FileNameColumn) - room);
    });
    connect(FileInfoManager->SelectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TMainFrm::FilesLvwSelectionChanged);

    FileAdder = new TBatchAdder(FileInfoManager, this);
    AddProgress = new TAddProgressForm(FileAdder, this);
    // After each add, one box names every file it left out, with the reason.
    connect(FileAdder, &TBatchAdder::LeftOutFiles, this,
            [this](const QList<TLeftOut>& files) { ListPrompts::ShowLeftOut(this, files); });

    // The remembered list follows every change of the list, so a crash loses nothing: the rows,
    // then the remembered files the start has not reached yet. An empty list leaves the file as
    // it is, as the close does.
    auto* saver = new TListSaver(
        RememberedListPath(),
        [this]() -> std::optional<QStringList> {
            if (FileInfoManager == nullptr || FileAdder == nullptr) return std::nullopt;
            const QStringList paths =
                FileInfoManager->GetPathList() + remembered_.Unreached(*FileAdder);
            if (paths.isEmpty()) return std::nullopt;
            return paths;
        },
        this);
    saver->setObjectName(QStringLiteral("RememberedListSaver"));
    saver->Watch(FileInfoManager);
    connect(saver, &TListSaver::WriteFailed, this, [this](const QString& error) {
        Dialogs::instance().messageBox(this, error, QStringLiteral("Error"), Dialogs::Icon::Error,
                                       Dialogs::Ok);
    });
    // The output size estimates of the list, shown by the housekeeping timer.
    new TOutputSizeView(FileInfoManager, this);
}

void TMainFrm::ShowRunResults(ConversionRun& run) {
    // The run has the files in the list's order as it stands now; a list changed meanwhile
    // takes no results (the token no longer matches).
    const int token = FileInfoManager->BeginRunResults();
    connect(&run, &ConversionRun::fileFinished, FileInfoManager,
            [list = FileInfoManager, token](const ConversionRun::FileReport& report) {
                list->SetRowResult(token, report.index, RowResultOf(report));
            });
}

void TMainFrm::DoAddFile() {
    ListPrompts::AddChosenFiles(*FileInfoManager, *FileAdder, this);
}

void TMainFrm::DoAddFolder() {
    ListPrompts::AddFolder(*FileAdder);
}

void TMainFrm::AddPaths(const QStringList& paths) {
    if (FileAdder != nullptr) ListCommands::AddPaths(*FileAdder, paths);
}

void TMainFrm::DoRemoveSelected() {
    FileInfoManager->RemoveSelected();
}

void TMainFrm::DoClear() {
    ListPrompts::ConfirmClear(*FileInfoManager, this);
}

void TMainFrm::FilesLvwKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    Q_UNUSED(modifiers);
    if (key == Qt::Key_Delete) FileInfoManager->RemoveSelected();
}

void TMainFrm::FilesLvwDropFile(const QStringList& DropedFiles) {
    AddPaths(DropedFiles);
}

bool TMainFrm::FilesLvwDragOver(QObject* source) const {
    return source == FilesLvw;
}

void TMainFrm::FilesLvwDragDrop(QObject* source, int targetRow) {
    if (source == FilesLvw) FileInfoManager->MoveSelected(targetRow);
    FileInfoManager->Renumber();
}

// Selection changes arrive as sets; the row they concern is the one the user clicked when it is
// among them, otherwise the last row that changed.
void TMainFrm::FilesLvwSelectionChanged(const QItemSelection& selected,
                                        const QItemSelection& deselected) {
    const int current = FilesLvw->currentIndex().row();
    bool currentChanged = false;
    int lastSelected = -1;
    int lastDeselected = -1;
    for (const QModelIndex& index : selected.indexes()) {
        if (index.row() == current) currentChanged = true;
        lastSelected = std::max(lastSelected, index.row());
    }
    for (const QModelIndex& index : deselected.indexes()) {
        if (index.row() == current) currentChanged = true;
        lastDeselected = std::max(lastDeselected, index.row());
    }
    const int row = currentChanged ? current : lastSelected >= 0 ? lastSelected : lastDeselected;
    if (row < 0) return;
    FilesLvwSelectItem(row, FileInfoManager->SelectionModel()->isRowSelected(row));
}

void TMainFrm::FilesLvwSelectItem(int row, bool selected) {
    Q_UNUSED(selected);
    // A row that went away with the change (removed, cleared) has nothing to show.
    if (row < 0 || row >= FileInfoManager->Count()) return;
    showFileInfo(row);
}

void TMainFrm::showFileInfo(int row) {
    TFileInfo info;
    FileInfoManager->GetFileInfo(row, info);
    const ListCommands::TFileInfoTexts texts = ListCommands::FileInfoTexts(info);
    DurationInfo->setText(texts.Duration);
    VideoCodecInfo->setText(texts.VideoCodec);
    VideoBitRateInfo->setText(texts.VideoBitRate);
    ResolutionInfo->setText(texts.Resolution);
    FrameRateInfo->setText(texts.FrameRate);
    ChanelsInfo->setText(texts.Chanels);
    AudioCodecInfo->setText(texts.AudioCodec);
    AudioBitRateInfo->setText(texts.AudioBitRate);
    SamplingInfo->setText(texts.Sampling);
    SizeInfo->setText(texts.Size);
    lblPath->setText(texts.Path);
    // The tracks, and which of them a run with the remembered settings takes.
    TracksPanel->ShowLines(TrackLines(info, ChooseTracks(info, ReadLanguageSettings())));
    fitFileInfoWrap();
    PlayBtn->setEnabled(true);
}

void TMainFrm::DoSavePlaylist() {
    ListPrompts::SavePlaylist(*FileInfoManager, this);
}

void TMainFrm::DoLoadPlaylist() {
    ListPrompts::LoadPlaylist(*FileAdder, this);
}

void TMainFrm::DoPlay() {
    ListPrompts::PlaySelected(*FileInfoManager, this);
}

}  // namespace quenlix
