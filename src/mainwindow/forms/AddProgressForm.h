#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace quenlix {

class TBatchAdder;

// Follows a batch of files being added to the conversion list: once the batch has taken half a
// second, a small window shows "i of N" and a bar, and Cancel stops the batch (the rows already
// added stay). It goes away when the batch ends.
class TAddProgressForm : public QDialog {
    Q_OBJECT

public:
    TAddProgressForm(TBatchAdder* adder, QWidget* parent);

    // How long a batch runs before the window shows.
    static constexpr int kShowDelayMs = 500;

public Q_SLOTS:
    void CancelBtnClick();
    // Shows the window when the batch is still running; the delay timer calls it.
    void ShowTimerTimer();

protected:
    void reject() override;  // Escape and the close box cancel too

private:
    void batchStarted(int total);
    void batchProgress(int done, int total);
    void batchFinished();

    TBatchAdder* adder_;
    QLabel* ProgressLbl;
    QProgressBar* ProgressBar;
    QPushButton* CancelBtn;
    QTimer* ShowTimer;
};

}  // namespace quenlix
