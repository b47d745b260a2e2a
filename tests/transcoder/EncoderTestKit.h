#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cmath>
#include <optional>

namespace quenlix::test {

// The encoder program of this build.
QString encoderProgram();

struct EncoderResult {
    bool started = false;
    bool finished = false;  // ended within the time limit
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int exitCode = -1;
    QByteArray errorText;   // standard error
    QByteArray outputText;  // standard output

    // The lines of standard error that are not progress lines, without their line ends.
    QStringList messageLines() const;
    // The "time=" values of the progress lines, in tenths of a second, in order.
    QList<int> progressTenths() const;
};

struct RunSettings {
    QString workingDirectory;                        // empty: the test's current folder
    std::optional<QProcessEnvironment> environment;  // unset: inherited
    bool stdinFromNull = true;
    int timeoutMs = 120000;
};

// Runs the encoder with `args` and waits for it to end.
EncoderResult runEncoder(const QStringList& args, const RunSettings& settings = {});

// The first stream of that type ("video", "audio") in a probe result.
QJsonObject probeStream(const QJsonObject& probed, const QString& type);

// Decodes one video frame (the n-th) to 8-bit grey, width*height bytes.
QByteArray decodeGreyFrame(const QString& path, int frameNumber, int width, int height);

// Decodes the audio to 16-bit mono samples at 8000 Hz and gives their RMS, skipping the first and
// last `trimSeconds` (encoder ramps).
double audioRms(const QString& path, double trimSeconds = 0.3);

// The number of video frames ffprobe decodes from a file.
int countVideoFrames(const QString& path);

// The times of the first `count` pictures as a player shows them, in seconds: the presentation
// times of the first packets in their order (pictures may be stored out of order).
QList<double> firstPictureTimes(const QString& path, int count);

// Whether Debian's ffmpeg (and so the same libavcodec) has that encoder.
bool ffmpegHasEncoder(const QString& name);

// The encoder's temporary outputs in `folder`: hidden files ending in ".part".
QStringList temporaryOutputs(const QString& folder);

// Hash of the decoded video frames (ffmpeg's framemd5 of the video stream).
QByteArray videoFramesHash(const QString& path);

// The mean PSNR (dB) of each plane of the video of `path` against `reference` passed through
// `referenceFilters` (a filter chain that makes its pictures the same size), frames matched in
// their order: luma, then the two chroma planes; NaN where ffmpeg cannot measure it.
struct PlanePsnr {
    double y = std::nan("");
    double u = std::nan("");
    double v = std::nan("");
};
PlanePsnr planePsnr(const QString& path, const QString& reference, const QString& referenceFilters);

// The luma of planePsnr.
double lumaPsnr(const QString& path, const QString& reference, const QString& referenceFilters);

}  // namespace quenlix::test
