// The main window's choice of sound and subtitles: the items of the list's context menu that
// choose a row's sound, and "Sound and Subtitles...", the remembered languages.

#include "mainwindow/forms/MainForm.h"

#include "encoder/TrackChoice.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/LanguageSettingsStore.h"
#include "mainwindow/forms/LanguageSettingsForm.h"

#include <QAction>
#include <QActionGroup>
#include <QItemSelectionModel>
#include <QMenu>

namespace quenlix {

namespace {

// Marks the items added for one showing of the menu.
const char* const kTrackItem = "trackItem";

}  // namespace

void TMainFrm::showTrackItems(int row) {
    for (QAction* action : FilesWorksMnu->actions()) {
        if (!action->property(kTrackItem).toBool()) continue;
        FilesWorksMnu->removeAction(action);
        action->deleteLater();
    }
    for (QActionGroup* group : FilesWorksMnu->findChildren<QActionGroup*>()) group->deleteLater();
    if (row < 0 || row >= FileInfoManager->Count()) return;

    const auto add = [this](QAction* action) {
        action->setProperty(kTrackItem, true);
        FilesWorksMnu->addAction(action);
        return action;
    };
    TFileInfo info;
    FileInfoManager->GetFileInfo(row, info);
    const TTrackChoice choice = ChooseTracks(info, ReadLanguageSettings());
    int decodable = 0;
    for (const TSoundTrack& track : info.SoundTracks) decodable += track.Decodable ? 1 : 0;
    if (decodable >= 2) {
        // One item per sound track the encoder can take, the one a run takes checked.
        add(new QAction(FilesWorksMnu))->setSeparator(true);
        auto* group = new QActionGroup(FilesWorksMnu);
        for (qsizetype i = 0; i < info.SoundTracks.size(); ++i) {
            const TSoundTrack& track = info.SoundTracks[i];
            if (!track.Decodable) continue;
            QAction* item = add(new QAction(SoundMenuText(track), FilesWorksMnu));
            item->setObjectName(QStringLiteral("FilesWorksSound%1").arg(track.Stream));
            item->setCheckable(true);
            item->setChecked(i == choice.Sound);
            group->addAction(item);
            connect(item, &QAction::triggered, this,
                    [this, row, stream = track.Stream] { DoChooseSound(row, stream); });
        }
    }
    add(new QAction(FilesWorksMnu))->setSeparator(true);
    QAction* settings = add(new QAction(QStringLiteral("Sound and Subtitles..."), FilesWorksMnu));
    settings->setObjectName(QStringLiteral("FilesWorksLanguages"));
    connect(settings, &QAction::triggered, this, &TMainFrm::DoLanguageSettings);
}

void TMainFrm::DoChooseSound(int row, int stream) {
    if (!FileInfoManager->SetSoundChoice(row, stream)) return;
    if (FileInfoManager->SelectionModel()->isRowSelected(row)) showFileInfo(row);
}

void TMainFrm::DoLanguageSettings() {
    TLanguageSettingsFrm form(ReadLanguageSettings(), this);
    if (form.exec() != QDialog::Accepted) return;
    WriteLanguageSettings(form.Settings());
    // The panel shows what a run takes under the new settings.
    if (const int row = FileInfoManager->FirstSelectedRow(); row >= 0) showFileInfo(row);
}

}  // namespace quenlix
