#include "cli/RunPresenter.h"

#include "encoder/OutputSizeEstimate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <csignal>

#include <unistd.h>

namespace quenlix::cli {

namespace {

void out(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void err(const QString& line) {
    const QByteArray bytes = (line + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

QString fateName(ConversionRun::SourceFate fate) {
    switch (fate) {
        case ConversionRun::SourceFate::Trashed:
            return QStringLiteral("trashed");
        case ConversionRun::SourceFate::Deleted:
            return QStringLiteral("deleted");
        case ConversionRun::SourceFate::KeptNoTrash:
        case ConversionRun::SourceFate::Kept:
            return QStringLiteral("kept");
        case ConversionRun::SourceFate::Untouched:
            break;
    }
    return QString();
}

QString resultName(ConversionRun::FileResult result) {
    switch (result) {
        case ConversionRun::FileResult::Converted:
            return QStringLiteral("converted");
        case ConversionRun::FileResult::Incomplete:
            return QStringLiteral("incomplete");
        case ConversionRun::FileResult::Failed:
            return QStringLiteral("failed");
        case ConversionRun::FileResult::Skipped:
            return QStringLiteral("skipped");
        case ConversionRun::FileResult::Stopped:
            return QStringLiteral("stopped");
    }
    return QStringLiteral("failed");
}

QString bar(int percent, int width) {
    const int filled = std::clamp(percent, 0, 100) * width / 100;
    return QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
           QString(width - filled, QLatin1Char('.')) + QLatin1Char(']');
}

QString clock(qint64 seconds) {
    if (seconds < 0) return QStringLiteral("--:--");
    if (seconds >= 3600) {
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

TRunPresenter::TRunPresenter(ConversionRun& run, Mode mode, QObject* parent)
    : QObject(parent), run_(run), mode_(mode) {
    connect(&run, &ConversionRun::fileStarted, this, &TRunPresenter::onFileStarted);
    connect(&run, &ConversionRun::fileProgress, this, &TRunPresenter::onFileProgress);
    connect(&run, &ConversionRun::fileFinished, this, &TRunPresenter::onFileFinished);
    connect(&run, &ConversionRun::totalProgress, this, &TRunPresenter::onTotalProgress);
    connect(&run, &ConversionRun::finished, this, &TRunPresenter::onFinished);
}

void TRunPresenter::printJson(const QJsonObject& object) {
    out(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) +
        QLatin1Char('\n'));
}

void TRunPresenter::addUnreadable(const QString& source, const QString& reason) {
    unreadable_.append({source, reason});
    if (mode_ == Mode::Json) {
        printJson({{QStringLiteral("event"), QStringLiteral("input-skipped")},
                   {QStringLiteral("source"), source},
                   {QStringLiteral("reason"), reason}});
    } else {
        err(QStringLiteral("skipped %1: %2").arg(source, reason));
    }
}

void TRunPresenter::askOnTerminal() {
    connect(&run_, &ConversionRun::overwriteQuestion, this, &TRunPresenter::onQuestion);
}

void TRunPresenter::stopForSignal(int signal) {
    if (signal_ == 0) signal_ = signal;
    if (answerNotifier_) answerNotifier_->setEnabled(false);
    run_.stop();
}

void TRunPresenter::pauseForTerminal() {
    if (!run_.isRunning()) {
        // Nothing to hold: stopped as Ctrl-Z stops any program.
        ::kill(::getpid(), SIGSTOP);
        return;
    }
    run_.pauseNow();
    switch (mode_) {
        case Mode::Json:
            printJson({{QStringLiteral("event"), QStringLiteral("paused")}});
            break;
        case Mode::Plain:
            out(QStringLiteral("paused\n"));
            break;
        case Mode::Terminal:
            if (lineOpen_) out(QStringLiteral("\r\033[K\n\033[K\033[1A\r"));
            lineOpen_ = false;
            out(QStringLiteral("Paused: the conversion is held where it is; fg goes on.\n"));
            break;
    }
    // Stopped here, as the terminal meant; a SIGCONT (fg, bg) goes on from this line.
    ::kill(::getpid(), SIGSTOP);
    run_.resume();
    switch (mode_) {
        case Mode::Json:
            printJson({{QStringLiteral("event"), QStringLiteral("resumed")}});
            break;
        case Mode::Plain:
            out(QStringLiteral("resumed\n"));
            break;
        case Mode::Terminal:
            redraw();
            break;
    }
}

void TRunPresenter::onQuestion(int, const QString&, const QString& destination) {
    if (mode_ == Mode::Terminal && lineOpen_) {
        out(QStringLiteral("\r\033[K\n\033[K\033[1A\r"));
        lineOpen_ = false;
    }
    const QByteArray prompt =
        QStringLiteral("Replace %1? [y/N/a(ll)/q(uit)] ").arg(destination).toLocal8Bit();
    std::fwrite(prompt.constData(), 1, static_cast<std::size_t>(prompt.size()), stderr);
    std::fflush(stderr);
    if (!answerNotifier_) {
        answerNotifier_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(answerNotifier_, &QSocketNotifier::activated, this, &TRunPresenter::onAnswerTyped);
    }
    answerNotifier_->setEnabled(true);
}

void TRunPresenter::onAnswerTyped() {
    answerNotifier_->setEnabled(false);
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        // The terminal closed: nobody can answer, so nothing is replaced and the run stops.
        err(QStringLiteral("no answer (end of input): kept, and the run stops"));
        run_.stop();
        return;
    }
    const QString answer =
        QString::fromLocal8Bit(buffer, static_cast<qsizetype>(n)).trimmed().toLower();
    if (answer == QLatin1String("y") || answer == QLatin1String("yes")) {
        run_.answerOverwrite(ConversionRun::AnswerYes);
    } else if (answer == QLatin1String("a") || answer == QLatin1String("all")) {
        run_.answerOverwrite(ConversionRun::AnswerYesAll);
    } else if (answer == QLatin1String("q") || answer == QLatin1String("quit")) {
        run_.stop();
    } else {
        run_.answerOverwrite(ConversionRun::AnswerNo);
    }
}

void TRunPresenter::onFileStarted(int index, int count, const QString& fileName) {
    index_ = index;
    count_ = count;
    fileName_ = fileName;
    filePercent_ = 0;
    fileStartMs_ = run_.elapsedMilliseconds();
    jsonClock_.invalidate();
    switch (mode_) {
        case Mode::Json:
            printJson({{QStringLiteral("event"), QStringLiteral("file-started")},
                       {QStringLiteral("index"), index},
                       {QStringLiteral("count"), count},
                       {QStringLiteral("file"), fileName},
                       {QStringLiteral("source"), run_.sourceFile()},
                       {QStringLiteral("output"), run_.destinationFile()}});
            break;
        case Mode::Plain:
            out(QStringLiteral("[%1/%2] %3 -> %4\n")
                    .arg(index + 1)
                    .arg(count)
                    .arg(run_.sourceFile(), run_.destinationFile()));
            break;
        case Mode::Terminal:
            redraw();
            break;
    }
}

void TRunPresenter::onFileProgress(int percent) {
    // Shown with the run's percentage, which the run reports right after each file percentage.
    filePercent_ = percent;
}

void TRunPresenter::onTotalProgress(int percent) {
    totalPercent_ = percent;
    if (run_.state() != ConversionRun::State::Converting &&
        run_.state() != ConversionRun::State::Checking) {
        return;
    }
    if (mode_ == Mode::Json) {
        // At most four progress events a second.
        if (jsonClock_.isValid() && jsonClock_.elapsed() < 250) return;
        jsonClock_.start();
        printJson({{QStringLiteral("event"), QStringLiteral("progress")},
                   {QStringLiteral("index"), index_},
                   {QStringLiteral("percent"), filePercent_},
                   {QStringLiteral("total"), percent}});
    } else if (mode_ == Mode::Terminal) {
        if (drawClock_.isValid() && drawClock_.elapsed() < 100) return;
        drawClock_.start();
        redraw();
    }
}

QString TRunPresenter::fileLine() const {
    QString speed;
    const int tenths = index_ >= 0 && index_ < durations_.size() ? durations_.at(index_) : 0;
    // The run's converting time: a pause counts for nothing.
    const qint64 ms = run_.elapsedMilliseconds() - fileStartMs_;
    if (tenths > 0 && ms > 500 && filePercent_ > 0) {
        const double mediaSeconds = tenths / 10.0 * filePercent_ / 100.0;
        speed = QStringLiteral("  %1x").arg(mediaSeconds / (ms / 1000.0), 0, 'f', 1);
    }
    QString name = fileName_;
    if (name.size() > 32) name = name.left(29) + QStringLiteral("...");
    return QStringLiteral("%1 %2 %3")
               .arg(name, -32)
               .arg(bar(filePercent_, 20))
               .arg(filePercent_, 3) +
           QLatin1Char('%') + speed;
}

QString TRunPresenter::overallLine() const {
    const qint64 elapsed = run_.elapsedSeconds();
    const qint64 left =
        totalPercent_ > 0 ? elapsed * (100 - totalPercent_) / totalPercent_ : qint64{-1};
    return QStringLiteral("file %1 of %2 %3 %4")
               .arg(index_ + 1)
               .arg(count_)
               .arg(bar(totalPercent_, 20))
               .arg(totalPercent_, 3) +
           QStringLiteral("%  elapsed ") + clock(elapsed) + QStringLiteral("  left ") + clock(left);
}

void TRunPresenter::redraw() {
    // The file line, the overall line below it, and the cursor back on the file line.
    out(QStringLiteral("\r\033[K%1\n\033[K%2\033[1A\r").arg(fileLine(), overallLine()));
    lineOpen_ = true;
}

void TRunPresenter::onFileFinished(const ConversionRun::FileReport& report) {
    const QString result = resultName(report.result);
    if (mode_ == Mode::Json) {
        QJsonObject event{{QStringLiteral("event"), QStringLiteral("file-finished")},
                          {QStringLiteral("index"), report.index},
                          {QStringLiteral("source"), report.source},
                          {QStringLiteral("output"), report.destination},
                          {QStringLiteral("result"), result},
                          {QStringLiteral("reason"), report.reason},
                          {QStringLiteral("tracks"), report.tracks}};
        if (const QString fate = fateName(report.sourceFate); !fate.isEmpty())
            event.insert(QStringLiteral("sourceFate"), fate);
        if (!report.trashedAs.isEmpty())
            event.insert(QStringLiteral("trashedAs"), report.trashedAs);
        if (report.outputBytes >= 0)
            event.insert(QStringLiteral("outputBytes"), qint64{report.outputBytes});
        if (report.fitVideoKbps > 0) {
            event.insert(QStringLiteral("fitVideoKbps"), report.fitVideoKbps);
            event.insert(QStringLiteral("fitShareBytes"), qint64{report.fitShareBytes});
            event.insert(QStringLiteral("fitRedone"), report.fitRedone);
        }
        printJson(event);
        return;
    }
    QString line = QStringLiteral("%1: %2").arg(result, report.source);
    if (report.result == ConversionRun::FileResult::Converted ||
        report.result == ConversionRun::FileResult::Incomplete) {
        line += QStringLiteral(" -> ") + report.destination;
    }
    if (!report.reason.isEmpty()) line += QStringLiteral(" (") + report.reason + QLatin1Char(')');
    // The sound and subtitles the output took.
    if (!report.tracks.isEmpty() && (report.result == ConversionRun::FileResult::Converted ||
                                     report.result == ConversionRun::FileResult::Incomplete))
        line += QStringLiteral("; ") + report.tracks;
    // Kept to a size: the rate it was given, its size, and whether it took a second attempt.
    if (report.fitVideoKbps > 0 && report.outputBytes >= 0) {
        line += QStringLiteral("; %1 at %2 kbit/s%3")
                    .arg(SizeText(report.outputBytes), QString::number(report.fitVideoKbps, 'f', 1),
                         report.fitRedone ? QStringLiteral(", converted again to keep to the size")
                                          : QString());
    }
    if (mode_ == Mode::Terminal) {
        // The finished line replaces the live file line; the overall line is drawn again below.
        out(QStringLiteral("\r\033[K%1\n\033[K").arg(line));
        lineOpen_ = false;
    } else {
        out(line + QLatin1Char('\n'));
    }
}

void TRunPresenter::onFinished(const ConversionRun::Summary& summary) {
    if (answerNotifier_) answerNotifier_->setEnabled(false);
    if (mode_ == Mode::Terminal) out(QStringLiteral("\r\033[K"));

    // A source the run was to delete but could not (a read-only folder) is still there: said.
    QStringList notDeleted;
    for (const ConversionRun::FileReport& report : run_.reports()) {
        if (report.why == ConversionRun::Reason::SourceNotDeleted ||
            report.why == ConversionRun::Reason::SourceNotTrashed)
            notDeleted << report.source;
    }
    // Outputs outside their device's limits: converted, and said with what may not play.
    QStringList mayNotPlay;
    for (const ConversionRun::FileReport& report : run_.reports())
        if (report.why == ConversionRun::Reason::DeviceMayNotPlay) mayNotPlay << report.source;

    if (signal_ != 0) {
        exitStatus_ = 128 + signal_;
    } else if (summary.failed > 0 || summary.incomplete > 0 || summary.stopped ||
               summary.mayNotPlay > 0 || summary.sizeMissed || !unreadable_.isEmpty()) {
        exitStatus_ = 1;
    } else {
        exitStatus_ = 0;
    }

    const int skipped = summary.skipped + static_cast<int>(unreadable_.size());
    if (mode_ == Mode::Json) {
        QJsonArray kept;
        for (const QString& source : notDeleted) kept.append(source);
        printJson({{QStringLiteral("event"), QStringLiteral("run-finished")},
                   {QStringLiteral("converted"), summary.converted},
                   {QStringLiteral("incomplete"), summary.incomplete},
                   {QStringLiteral("failed"), summary.failed},
                   {QStringLiteral("skipped"), skipped},
                   {QStringLiteral("stopped"), summary.stopped},
                   {QStringLiteral("notConverted"), summary.notConverted},
                   {QStringLiteral("trashed"), summary.trashed},
                   {QStringLiteral("deletedForGood"), summary.deleted},
                   {QStringLiteral("keptWithoutTrash"), summary.keptWithoutTrash},
                   {QStringLiteral("sourcesNotDeleted"), kept},
                   {QStringLiteral("mayNotPlay"), QJsonArray::fromStringList(mayNotPlay)},
                   {QStringLiteral("sizeFit"), summary.sizeFit},
                   {QStringLiteral("sizeMissed"), summary.sizeMissed},
                   {QStringLiteral("exitStatus"), exitStatus_}});
    } else {
        QString text = QStringLiteral(
                           "\nConverted %1, converted incompletely %2, failed %3, "
                           "skipped %4")
                           .arg(summary.converted)
                           .arg(summary.incomplete)
                           .arg(summary.failed)
                           .arg(skipped);
        if (summary.stopped) text += QStringLiteral("; stopped");
        if (signal_ != 0) text += QStringLiteral(" by signal %1").arg(signal_);
        if (summary.mayNotPlay > 0) {
            text += QStringLiteral("; %1 of the converted %2 may not play")
                        .arg(summary.mayNotPlay)
                        .arg(summary.device.isEmpty() ? QStringLiteral("the device")
                                                      : QStringLiteral("the ") + summary.device);
        }
        text += QLatin1Char('\n');
        // The same sentences as the window's end box: what the stop left, where the sources went.
        for (const QString& note : ConversionRun::SummaryNotes(summary))
            text += note + QLatin1Char('\n');
        if (!summary.sizeFit.isEmpty()) text += summary.sizeFit + QLatin1Char('\n');
        for (const ConversionRun::FileReport& report : run_.reports()) {
            if (report.result == ConversionRun::FileResult::Converted &&
                report.why != ConversionRun::Reason::DeviceMayNotPlay)
                continue;
            text += QStringLiteral("  %1: %2").arg(resultName(report.result), report.source);
            if (!report.reason.isEmpty())
                text += QStringLiteral(" (") + report.reason + QLatin1Char(')');
            text += QLatin1Char('\n');
        }
        for (const Unreadable& u : unreadable_) {
            text += QStringLiteral("  skipped: %1 (%2)\n").arg(u.source, u.reason);
        }
        out(text);
    }
    for (const QString& source : notDeleted) {
        err(QStringLiteral("%1 was converted but could not be deleted").arg(source));
    }
    Q_EMIT done(exitStatus_);
}

}  // namespace quenlix::cli
