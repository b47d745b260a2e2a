/*
 * Shows how far a running batch of files has got, driven by the batch adder's own signals. The
 * start of a batch writes the first text and arms a one-shot delay timer; progress keeps the label
 * and bar current even while the window is hidden; the end disarms the timer and hides the window.
 * A batch that ends before the timer fires therefore never brings the window up.
 */
#include "mainwindow/forms/AddProgressForm.h"

#include "mainwindow/BatchAdder.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace quenlix {

TAddProgressForm::TAddProgressForm(TBatchAdder* adder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      adder_(adder) {
    setObjectName(QStringLiteral("AddProgressForm"));
    setWindowTitle(QStringLiteral("Adding files"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(320, 104);

    ProgressLbl = new QLabel(this);
    ProgressLbl->setObjectName(QStringLiteral("AddProgressLbl"));
    ProgressLbl->setGeometry(16, 14, 288, 16);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("AddProgressBar"));
    ProgressBar->setGeometry(16, 36, 288, 15);
    ProgressBar->setTextVisible(false);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("AddCancelBtn"));
    CancelBtn->setGeometry(224, 64, 80, 26);
    CancelBtn->setAutoDefault(false);
    connect(CancelBtn, &QPushButton::clicked, this, &TAddProgressForm::CancelBtnClick);

    ShowTimer = new QTimer(this);
    ShowTimer->setObjectName(QStringLiteral("AddProgressShowTimer"));
    ShowTimer->setSingleShot(true);
    ShowTimer->setInterval(kShowDelayMs);
    connect(ShowTimer, &QTimer::timeout, this, &TAddProgressForm::ShowTimerTimer);

    connect(adder_, &TBatchAdder::Started, this, &TAddProgressForm::batchStarted);
    connect(adder_, &TBatchAdder::Progress, this, &TAddProgressForm::batchProgress);
    connect(adder_, &TBatchAdder::Finished, this, &TAddProgressForm::batchFinished);
}

void TAddProgressForm::batchStarted(int total) {
    batchProgress(0, total);
    ShowTimer->start();
}

void TAddProgressForm::batchProgress(int done, int total) {
    ProgressLbl->setText(TBatchAdder::ProgressText(done, total));
    // A range of 0 to 0 would turn the bar into Qt's moving busy indicator, so the top is at least
    // 1. With a total of 0 the range is 0 to 1 and the value 0: an empty bar.
    ProgressBar->setRange(0, std::max(total, 1));
    ProgressBar->setValue(std::min(done, total));
}

void TAddProgressForm::batchFinished() {
    ShowTimer->stop();
    hide();
}

void TAddProgressForm::ShowTimerTimer() {
    if (!adder_->IsRunning()) return;
    batchProgress(adder_->Done(), adder_->Total());
    // A cancel in an earlier batch leaves the button disabled, so it is made usable again each
    // time the window comes up.
    CancelBtn->setEnabled(true);
    show();
    raise();
}

void TAddProgressForm::CancelBtnClick() {
    CancelBtn->setEnabled(false);  // the probes in flight still end before the batch does
    adder_->Cancel();
}

void TAddProgressForm::reject() {
    // QDialog::reject is not called, so Escape or the close box leaves the window open until
    // batchFinished hides it.
    CancelBtnClick();
}

}  // namespace quenlix
