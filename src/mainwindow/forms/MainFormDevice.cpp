// The right-hand side of the main window: device type, manufacturer and model, the quality
// levels and their values, where the outputs go, what happens to existing files, and Convert.
// The controls are DeviceSidePanel's and the rules DeviceSideConfig's: each handler reads the
// controls into the config, calls it, and shows its answer.

#include "mainwindow/forms/MainForm.h"

#include "common/helpers.h"
#include "conversion/RunJournal.h"
#include "conversion/forms/ProgressForm.h"
#include "encoder/FileInfoParser.h"
#include "mainwindow/DeviceSideConfig.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/forms/DeviceSidePanel.h"
#include "platform/Dialogs.h"
#include "platform/qt/WindowFocus.h"
#include "session/ConversionSession.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <memory>

namespace quenlix {

void TMainFrm::BuildDeviceSide(QWidget* host) {
    deviceFileReader_ = &DeviceSideConfig::ReadDeviceFile;
    deviceFileWatcher_ = new QFutureWatcher<DeviceSideConfig::DeviceFileRead>(this);
    connect(deviceFileWatcher_, &QFutureWatcherBase::finished, this, &TMainFrm::deviceFileRead);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    DevicePanel = new DeviceSidePanel(host);
    layout->addWidget(DevicePanel);
    auto* panel = DevicePanel;
    connect(panel, &DeviceSidePanel::deviceTypeClicked, this, &TMainFrm::DeviceTypeSelect);
    connect(panel, &DeviceSidePanel::manufacturerChosen, this, &TMainFrm::DoSelectManufacturer);
    connect(panel, &DeviceSidePanel::modelChosen, this, &TMainFrm::DoSelectModel);
    connect(panel, &DeviceSidePanel::videoQualityChosen, this, &TMainFrm::DoSelectVideoQuality);
    connect(panel, &DeviceSidePanel::audioQualityChosen, this, &TMainFrm::DoSelectAudioQuality);
    connect(panel, &DeviceSidePanel::videoEditClicked, this,
            &TMainFrm::DoManageVideoSectionVisible);
    connect(panel, &DeviceSidePanel::audioEditClicked, this,
            &TMainFrm::DoManageAudioSectionVisible);
    connect(panel, &DeviceSidePanel::videoResetClicked, this, &TMainFrm::DoResetVideoOptions);
    connect(panel, &DeviceSidePanel::audioResetClicked, this, &TMainFrm::DoResetAudioOption);
    connect(panel, &DeviceSidePanel::videoBitRateLeft, this, &TMainFrm::VideoBitRateChange);
    connect(panel, &DeviceSidePanel::frameRateLeft, this, &TMainFrm::VideoFrameRateEdtChange);
    connect(panel, &DeviceSidePanel::audioBitRateLeft, this, &TMainFrm::AudioBitRateEdtChange);
    connect(panel, &DeviceSidePanel::samplingLeft, this, &TMainFrm::SamplingEdtChange);
    connect(panel, &DeviceSidePanel::stereoClicked, this, &TMainFrm::ChanelsStereoRdoClick);
    connect(panel, &DeviceSidePanel::monoClicked, this, &TMainFrm::ChanelsMonoRdoClick);
    connect(panel, &DeviceSidePanel::resolutionTypeChosen, this, &TMainFrm::ResolutionTypeCmbClick);
    connect(panel, &DeviceSidePanel::volumeChosen, this, &TMainFrm::VolumeSelectCmbChange);
    connect(panel, &DeviceSidePanel::preserveLocationClicked, this,
            &TMainFrm::PreserveFilesLocationRdoClick);
    connect(panel, &DeviceSidePanel::saveToFolderClicked, this,
            &TMainFrm::SaveFilesToFolderRdoClick);
    connect(panel, &DeviceSidePanel::browseClicked, this, &TMainFrm::DoBrowseForDestinationFolder);
    connect(panel, &DeviceSidePanel::convertClicked, this, &TMainFrm::DoConvert);
    connect(panel, &DeviceSidePanel::fitChanged, this, [this] {
        readDeviceFields();
        showFields();
    });
    // Stage 1 until a device type is applied.
    showFields();
}

// ---- Fields and stages ----

void TMainFrm::readDeviceFields() {
    DevicePanel->readFields(deviceSide_->Fields);
    deviceSide_->Fields.ShowFileInfo = ShowFileInfoChk->isChecked();
}

void TMainFrm::showFields() {
    // The device's box where the outputs go to a removable device, with the room it has.
    const std::optional<TVolumeNeed> device =
        FileInfoManager ? RemovableDestination(deviceSide_->Fields, FileInfoManager->GetFileInfos())
                        : std::nullopt;
    DevicePanel->showDeviceRoom(device ? FitOnDeviceText(device->Volume.FreeBytes) : QString());
    if (!device) deviceSide_->Fields.FitOnDevice = false;
    DevicePanel->showConfig(*deviceSide_);
    // The file information box is remembered with the device side; the panel always follows it.
    ShowFileInfoChk->setChecked(deviceSide_->Fields.ShowFileInfo);
    ShowFileInfoChkClick();
}

void TMainFrm::showDeviceError(const QString& message) {
    Dialogs::instance().messageBox(this, message, QStringLiteral("Error"), Dialogs::Icon::Error,
                                   Dialogs::Ok);
}

// ---- Sections ----

void TMainFrm::UnselectDeviceButtons() {
    // The buttons show the config's device type; none while the config has none.
    showFields();
}

void TMainFrm::HideDeviceDetails() {
    readDeviceFields();
    deviceSide_->HideDetails();
    showFields();
}

void TMainFrm::HideOptionsSection() {
    readDeviceFields();
    deviceSide_->HideOptions();
    showFields();
}

void TMainFrm::ShowOptionsSection() {
    readDeviceFields();
    deviceSide_->ShowOptions();
    showFields();
}

void TMainFrm::DoManageVideoSectionVisible() {
    readDeviceFields();
    deviceSide_->ToggleVideoDetails();
    showFields();
}

void TMainFrm::DoManageAudioSectionVisible() {
    readDeviceFields();
    deviceSide_->ToggleAudioDetails();
    showFields();
}

// ---- Device type ----

void TMainFrm::DeviceTypeSelect(int tag) {
    if (deviceSideBusy()) return;
    readDeviceFields();
    if (!deviceSide_->SelectDeviceType(tag)) return;
    showFields();
    ApplyDeviceType();
}

void TMainFrm::ApplyDeviceType() {
    readDeviceFields();
    if (!deviceSide_->TakeStoredDeviceType()) return;
    // The pressed button and the hidden sections show while the file is read.
    showFields();
    LoadDeviceTypeFile();
}

bool TMainFrm::LoadDeviceTypeFile() {
    readDeviceFields();
    const auto error = deviceSide_->BeginDeviceTypeLoad();
    showFields();
    if (error) {
        showLoadError(*error);
        Q_EMIT deviceTypeApplied(*error);
        return false;
    }
    // The file is read and parsed on a worker thread; deviceFileRead takes it over.
    deviceFileWatcher_->setFuture(QtConcurrent::run(
        [read = deviceFileReader_, path = deviceSide_->DeviceFilePath()] { return read(path); }));
    return true;
}

void TMainFrm::deviceFileRead() {
    if (closed_) return;
    readDeviceFields();
    const auto error = deviceSide_->FinishDeviceTypeLoad(deviceFileWatcher_->result());
    // The remembered values of the type, over its file; the shot records the type whatever
    // the restore did.
    const auto restoreError = error ? std::nullopt : deviceSide_->RestoreStoredSettings();
    showFields();
    if (error) {
        showLoadError(*error);
    } else if (restoreError) {
        // The rest of the restore did not run.
        showDeviceError(*restoreError);
    }
    Q_EMIT deviceTypeApplied(error.value_or(QString()));
}

void TMainFrm::setDeviceFileReader(DeviceFileReader reader) {
    deviceFileReader_ = std::move(reader);
}

bool TMainFrm::deviceSideBusy() {
    if (!deviceSide_->Loading()) return false;
    // The controls go back to what the config holds until the file is in.
    showFields();
    return true;
}

void TMainFrm::showLoadError(const QString& message) {
    Dialogs::instance().messageBox(this, message, QStringLiteral("Quenlix"), Dialogs::Icon::None,
                                   Dialogs::Ok);
}

void TMainFrm::SaveInterfaceFields() {
    readDeviceFields();
    deviceSide_->SaveSettings();
}

// ---- Manufacturer and model ----

void TMainFrm::DoSelectManufacturer() {
    if (deviceSideBusy()) return;
    readDeviceFields();
    const auto error = deviceSide_->SelectManufacturer();
    showFields();
    if (error) showDeviceError(*error);
}

void TMainFrm::DoSelectModel() {
    if (deviceSideBusy()) return;
    readDeviceFields();
    deviceSide_->SelectModel();
    showFields();
}

// ---- Quality levels and the user's claims ----

void TMainFrm::DoSelectVideoQuality() {
    readDeviceFields();
    deviceSide_->ApplyVideoLevel();
    showFields();
}

void TMainFrm::DoSelectAudioQuality() {
    readDeviceFields();
    deviceSide_->ApplyAudioLevel();
    showFields();
}

void TMainFrm::VideoBitRateChange() {
    deviceSide_->ClaimValue(&TakeFromSource::VideoBitRate);
}

void TMainFrm::VideoFrameRateEdtChange() {
    deviceSide_->ClaimValue(&TakeFromSource::FrameRate);
}

void TMainFrm::AudioBitRateEdtChange() {
    deviceSide_->ClaimValue(&TakeFromSource::AudioBitRate);
}

void TMainFrm::SamplingEdtChange() {
    deviceSide_->ClaimValue(&TakeFromSource::Sampling);
}

void TMainFrm::ChanelsStereoRdoClick() {
    deviceSide_->ClaimValue(&TakeFromSource::ChannelsCount);
}

void TMainFrm::ChanelsMonoRdoClick() {
    deviceSide_->ClaimValue(&TakeFromSource::ChannelsCount);
}

void TMainFrm::DoResetVideoOptions() {
    if (Dialogs::instance().messageBox(
            this, QStringLiteral("Are you sure you want to reset quality settings?"),
            QStringLiteral("Warning"), Dialogs::Icon::Question,
            Dialogs::Yes | Dialogs::No) != Dialogs::Yes) {
        return;
    }
    DoSelectVideoQuality();
    SaveInterfaceFields();
}

void TMainFrm::DoResetAudioOption() {
    if (Dialogs::instance().messageBox(
            this, QStringLiteral("Are you sure you want to reset quality settings"),
            QStringLiteral("Warning"), Dialogs::Icon::Question,
            Dialogs::Yes | Dialogs::No) != Dialogs::Yes) {
        return;
    }
    DoSelectAudioQuality();
    SaveInterfaceFields();
}

void TMainFrm::ResolutionTypeCmbClick() {
    readDeviceFields();
    deviceSide_->ApplyResolutionType();
    showFields();
}

void TMainFrm::VolumeSelectCmbChange() {
    readDeviceFields();
    deviceSide_->ApplyVolumeSelect();
    showFields();
}

// ---- Destination ----

void TMainFrm::PreserveFilesLocationRdoClick() {
    readDeviceFields();
    showFields();
}

void TMainFrm::SaveFilesToFolderRdoClick() {
    readDeviceFields();
    showFields();
}

void TMainFrm::DoBrowseForDestinationFolder() {
    readDeviceFields();
    // A cancelled chooser gives an empty path, which empties the field.
    deviceSide_->Fields.DestPath = BrowseForFolder();
    showFields();
}

// ---- Convert ----

TDeviceSideFields TMainFrm::DeviceSideFields() {
    readDeviceFields();
    TDeviceSideFields fields = deviceSide_->Fields;
    fields.FileCount = FileInfoManager ? FileInfoManager->Count() : 0;
    return fields;
}

bool TMainFrm::CheckConversionFields() {
    readDeviceFields();
    const TLaunchCheck check = deviceSide_->Check(FileInfoManager ? FileInfoManager->Count() : 0);
    if (check.Passed()) {
        return true;
    }
    showLaunchCheck(check);
    return false;
}

void TMainFrm::showLaunchCheck(const TLaunchCheck& check) {
    Dialogs::instance().messageBox(
        this, check.Message, QStringLiteral("Warning"),
        check.QuestionIcon ? Dialogs::Icon::Question : Dialogs::Icon::Warning, Dialogs::Ok);
}

namespace {

// A run's record of its state on disk, owned by the run; when it cannot be kept or written, the
// run goes on and the reason is said on standard error (the run itself is not at stake).
void keepRunJournal(ConversionRun& run, std::unique_ptr<RunJournal> journal = nullptr,
                    const RunJournal::Record* resumed = nullptr) {
    QString error;
    if (!journal) journal = RunJournal::Create(RunJournal::DefaultFolder(), &error);
    if (!journal) {
        std::fprintf(stderr, "marvessa: this run could not be continued after a crash: %s\n",
                     qPrintable(error));
        return;
    }
    QObject::connect(journal.get(), &RunJournal::writeFailed, [](const QString& e) {
        std::fprintf(stderr, "marvessa: %s; this run could not be continued after a crash\n",
                     qPrintable(e));
    });
    journal.release()->Attach(run, resumed);
}

}  // namespace

void TMainFrm::OfferInterruptedRun() {
    RunJournal::Found found = RunJournal::FindInterrupted(RunJournal::DefaultFolder());
    for (const QString& problem : found.problems) {
        Dialogs::instance().messageBox(this, problem, QStringLiteral("Warning"),
                                       Dialogs::Icon::Warning, Dialogs::Ok);
    }
    if (found.runs.empty()) return;
    // The newest is offered; the others stay for a later start.
    RunJournal::Interrupted interrupted = std::move(found.runs.front());
    found.runs.clear();
    const RunJournal::Record record = interrupted.record;
    // What the interrupted conversion left half-made goes either way, and goes first, so that
    // what stands at its destination afterwards is final.
    RunJournal::RemoveStalePart(record);
    const RunJournal::ResumePlan plan = RunJournal::PlanResume(record);
    const int answer =
        Dialogs::instance().messageBox(this, RunJournal::OfferText(plan), QStringLiteral("Confirm"),
                                       Dialogs::Icon::Question, Dialogs::Yes | Dialogs::No);
    if (answer != Dialogs::Yes) {
        interrupted.journal->Decline();
        return;
    }
    TProgressFrm progress(this);
    ConversionRun& run = progress.Conversion();
    run.setParameters(record.parameters);
    run.setFiles(record.files);
    run.setDeleteWithoutTrash(record.deleteWithoutTrash);
    run.setResume(plan.earlier, plan.placedIndex, plan.placedDestination);
    progress.Parameters = record.parameters;
    progress.Files = WithClosingRecord(record.files);
    keepRunJournal(run, std::move(interrupted.journal), &record);
    // The list shows the results only where it is the run's list.
    QStringList paths;
    for (const TFileInfo& file : record.files) paths.append(file.FilePath);
    if (FileInfoManager && FileInfoManager->GetPathList() == paths) ShowRunResults(run);
    progress.exec();
    ReturnKeyboardLater(this);
}

void TMainFrm::DoConvert() {
    // The session plans the run from the list and the device side; the window asks what it
    // must ask and shows what stops the launch.
    readDeviceFields();
    ConversionSession session;
    session.SetFiles(FileInfoManager->Files());
    const TSessionPlan plan = session.Plan(deviceSide_->SessionSettings());
    if (!plan.Check.Passed()) {
        showLaunchCheck(plan.Check);
        return;
    }
    // The values filled stay for the next run (those filled before a bad one too).
    deviceSide_->Parameters = plan.Parameters;
    if (plan.Error) {
        Dialogs::instance().messageBox(this, *plan.Error, QStringLiteral("Warning"),
                                       Dialogs::Icon::Warning, Dialogs::Ok);
        return;
    }
    for (const QString& question : plan.SpaceQuestions) {
        const int answer = Dialogs::instance().messageBox(
            this, question, QStringLiteral("Warning"), Dialogs::Icon::Warning,
            Dialogs::Yes | Dialogs::No | Dialogs::NoIsDefault);
        if (answer != Dialogs::Yes) return;
    }
    // What becomes of the sources: asked once a run, a No keeps them.
    TSessionPlan run = plan;
    const auto ask = [this](const QString& question, Dialogs::Icon icon) {
        return Dialogs::instance().messageBox(this, question, QStringLiteral("Warning"), icon,
                                              Dialogs::Yes | Dialogs::No | Dialogs::NoIsDefault) ==
               Dialogs::Yes;
    };
    if (!run.TrashQuestion.isEmpty())
        run.AnswerTrashQuestion(ask(run.TrashQuestion, Dialogs::Icon::Question));
    if (!run.ForGoodQuestion.isEmpty())
        run.AnswerForGoodQuestion(ask(run.ForGoodQuestion, Dialogs::Icon::Warning));
    TProgressFrm progress(this);
    session.Prepare(progress.Conversion(), run);
    progress.Parameters = run.Parameters;
    progress.Files = WithClosingRecord(session.Files());
    keepRunJournal(progress.Conversion());
    ShowRunResults(progress.Conversion());
    progress.exec();
    // The window manager may give the focus to no window when the progress window goes; the
    // keyboard comes back to the list's window.
    ReturnKeyboardLater(this);
}

}  // namespace quenlix
