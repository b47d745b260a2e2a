/*
 * Turns a size limit into a video bit rate for each file of a run, then corrects those rates as
 * real output sizes come in. Plan models each output as a fixed part plus a part proportional to
 * the video rate, refuses a target too small for the lowest useful rates, and lets spread share
 * the target out within each pool. During the run ParametersFor hands out a file's rate, Start
 * freezes it, and Finish records the real size and either asks for one more conversion or has
 * replan share out what is left. The files' states and the two running totals of video bytes carry
 * what was learnt from one call to the next.
 */
#include "encoder/SizeFit.h"

#include "encoder/DurationParser.h"
#include "encoder/ExecuteStringCalculator.h"
#include "encoder/OutputSizeEstimate.h"
#include "encoder/ValueRanges.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <exception>

namespace quenlix {

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
// The most a size to fit into may be: 16 TiB, beyond any device a converter writes to.
constexpr double kLargestTarget = 16.0 * 1024.0 * 1024.0 * kMiB;

// How the video bytes an encoder writes follow its rate near a rate it missed, as the rate to
// this power. A fit holds the encoder to its rate over a buffer (HoldVideoBitRate), and held so
// the bytes follow the rate nearly in proportion: measured on clips of several kinds through the
// run (bench/fit.sh), a second attempt at the proportional rate ends within a few per cent of its
// share, somewhat under rather than over.
constexpr double kRateResponse = 1.0;

// Rounds down to a tenth of a kbit/s, so that rounding cannot push a size over its budget. The
// 1e-9 catches products that land just under a whole number: 12344.9999999999 still gives 1234.5.
double floorTenth(double kbps) {
    return std::floor(kbps * 10.0 + 1e-9) / 10.0;
}

// One decimal in the user's locale, without group separators: 734003200 bytes read as 700.0 MB
// with a decimal point.
QString megabytes(double bytes) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(bytes / kMiB, 'f', 1) + QStringLiteral(" MB");
}

// The caller passes a size already rounded up to a whole megabyte, so the rounding here loses
// nothing.
QString wholeMegabytes(std::int64_t bytes) {
    return QStringLiteral("%1 MB").arg(static_cast<qint64>(std::llround(bytes / kMiB)));
}

// Looks at the first occurrence of the option only. An option that stands last, or whose value is
// no plain number, counts as missing.
std::optional<double> numberAfter(const QStringList& arguments, const QString& option) {
    const qsizetype at = arguments.indexOf(option);
    if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
    bool ok = false;
    const double value = arguments.at(at + 1).toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}

// The parameters a fit gives the encoder for a file: its own video rate, as if typed.
TCommonConversionParameters withVideoRate(TCommonConversionParameters parameters, double kbps) {
    // The parameters were taken by value, so the caller's own set keeps its rate settings.
    parameters.VideoBitRate = kbps;
    parameters.UseVideoBitRateFromDataBase = false;
    parameters.HoldVideoBitRate = true;
    return parameters;
}

}  // namespace

// The pattern must match the whole text, and a comma counts as a decimal point. "1,5 GB" gives the
// number 1.5 and the letter g, thus 1.5 x 1024 x 1024 x 1024 = 1610612736 bytes.
std::optional<std::int64_t> ReadFitSize(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d+(?:[.,]\\d+)?)\\s*(?:([kKmMgGtT])(?:i?[bB])?)?\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) return std::nullopt;
    QString number = match.captured(1);
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok) return std::nullopt;
    double unit = kMiB;
    const QString unitLetter = match.captured(2).toLower();
    // Both a missing unit and the letter m end in the default branch, which keeps the megabyte set
    // above.
    switch (unitLetter.isEmpty() ? 'm' : unitLetter.at(0).toLatin1()) {
        case 'k':
            unit = 1024.0;
            break;
        case 'g':
            unit = 1024.0 * kMiB;
            break;
        case 't':
            unit = 1024.0 * 1024.0 * kMiB;
            break;
        default:
            break;
    }
    // The range is checked while the value is still a double, so the cast below cannot overflow.
    // Rounding down first means that anything under one byte is refused like 0.
    const double bytes = std::floor(value * unit);
    if (bytes < 1 || bytes > kLargestTarget) return std::nullopt;
    return static_cast<std::int64_t>(bytes);
}

// With 1073741824 bytes free and 10 files the reserve is 1048576 + 10 x 135168 = 2400256 bytes,
// which leaves 1071341568. A negative file count adds nothing to the reserve, and the product is
// formed in 64 bits.
std::int64_t DeviceFitTarget(std::int64_t freeBytes, int fileCount) {
    const std::int64_t reserve =
        static_cast<std::int64_t>(kMiB) + std::int64_t{132 * 1024} * std::max(0, fileCount);
    return std::max<std::int64_t>(0, freeBytes - reserve);
}

// Builds the file's real command line and reads the picture back from its arguments, so that the
// plan sees the same scaling and frame rate as the conversion.
std::optional<TOutputPicture> OutputPictureOf(const TFileInfo& info,
                                              const TCommonConversionParameters& parameters) {
    TExecStrCalculator calculator;
    calculator.FileInfo = info;
    calculator.Parameters = parameters;
    calculator.Parameters.KeepOriginalDates = false;  // reads no file; changes no picture
    // The names only have to fill their places in the command line: just its arguments are read
    // here, and nothing is run.
    calculator.SourceFile = info.FilePath.isEmpty() ? QStringLiteral("input") : info.FilePath;
    calculator.DestinationFile = QStringLiteral("output");
    QStringList arguments;
    try {
        arguments = calculator.CalculateCommand().Arguments;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    TOutputPicture picture;
    // Without a size of the form WxH both sides stay 0. LowestUsefulVideoKbps then has no pixels
    // to count and falls back to the least the bit-rate field takes.
    const qsizetype at = arguments.indexOf(QStringLiteral("-s"));
    if (at >= 0 && at + 1 < arguments.size()) {
        const QStringList sides = arguments.at(at + 1).split(QLatin1Char('x'));
        if (sides.size() == 2) {
            picture.Width = sides.at(0).toInt();
            picture.Height = sides.at(1).toInt();
        }
    }
    picture.FrameRate = numberAfter(arguments, QStringLiteral("-r")).value_or(0);
    // A rate the encoder takes from the source where it is not known: the most devices show.
    if (picture.FrameRate <= 0) picture.FrameRate = 30;
    return picture;
}

// The name is compared in lower case, and both the encoder's and the format's name are known for
// H.264 and HEVC.
double LowestUsefulBitsPerPixel(const QString& videoCodec) {
    const QString codec = videoCodec.toLower();
    if (codec == QLatin1String("libx264") || codec == QLatin1String("h264")) return 0.015;
    if (codec == QLatin1String("libx265") || codec == QLatin1String("hevc")) return 0.010;
    if (codec == QLatin1String("mjpeg")) return 0.5;
    return 0.06;  // MPEG-4 part 2, H.263, the WMV family and anything else
}

double LowestUsefulVideoKbps(const TOutputPicture& picture, const QString& videoCodec) {
    const double pixels = static_cast<double>(std::max(0, picture.Width)) *
                          static_cast<double>(std::max(0, picture.Height)) * picture.FrameRate;
    const double least = ValueRange(TValueField::VideoBitRate).Minimum;
    return std::max(least, pixels * LowestUsefulBitsPerPixel(videoCodec) / 1000.0);
}

// A device limit counts only when it is known and above 0; otherwise the range of the bit-rate
// field for these codecs decides.
double HighestVideoKbps(const TCommonConversionParameters& parameters) {
    const TDeviceLimits& limits = parameters.DeviceLimits;
    if (limits.Known && limits.MaxVideoKbps > 0) return limits.EncoderMaxRateKbps();
    return ValueRange(TValueField::VideoBitRate, parameters.VideoCodec, parameters.AudioCodec)
        .Maximum;
}

// ---- the plan ------------------------------------------------------------------------------

TSizeFitPlan TSizeFit::Plan(const TFileInfoArray& files,
                            const TCommonConversionParameters& parameters,
                            const TFitRequest& request) {
    // Works in four steps: a size model for each file, a check at the lowest rates, the sharing
    // out by spread, and a notice where even the highest rates leave much room. An error returns
    // early, without a Fit.
    TSizeFitPlan plan;
    // Without a target the plan holds neither a Fit nor an Error, so a caller has to test for the
    // Fit itself.
    if (!request.Active()) return plan;
    TSizeFit fit;
    fit.request_ = request;
    // A device's room is shared by all outputs, so OnDevice overrules EachFile. The corrected
    // scope is stored in the fit because Finish, Missed and SummaryText go by it later.
    const bool eachFile = request.Scope == TFitScope::EachFile && !request.OnDevice;
    fit.request_.Scope = eachFile ? TFitScope::EachFile : TFitScope::WholeList;
    const double highest = HighestVideoKbps(parameters);

    for (qsizetype i = 0; i < files.size(); ++i) {
        const TFileInfo& info = files.at(i);
        if (info.FilePath.isEmpty()) continue;  // a record without a file
        const QString name = QFileInfo(info.FilePath).fileName();
        try {
            // A length of zero joins the path of a text the parser throws on, so both end in the
            // same message. One such file refuses the whole plan, as its size has no basis.
            if (TDurationParser(info.Duration).TotalTenths() <= 0) throw std::exception();
        } catch (const std::exception&) {
            plan.Error = QStringLiteral(
                             "The size of %1 cannot be planned: its length is not known. "
                             "Convert it without a size to fit into.")
                             .arg(name);
            return plan;
        }
        // Two estimates, at 0 and at 1000 kbit/s, fix the straight line the fit calculates with.
        // With 2000000 and 77000000 bytes the file has 2000000 fixed bytes and 75000 bytes per
        // kbit/s, so 800 kbit/s is expected to take 62000000.
        const std::optional<std::int64_t> none =
            EstimateOutputSize(info, withVideoRate(parameters, 0));
        const std::optional<std::int64_t> thousand =
            EstimateOutputSize(info, withVideoRate(parameters, 1000));
        const std::optional<TOutputPicture> picture =
            OutputPictureOf(info, withVideoRate(parameters, 1000));
        // No command line for this file: the run reports it as failed and it writes nothing.
        if (!none || !thousand || !picture) continue;
        File file;
        // The position in the given array, not in files_: skipped records leave gaps, and callers
        // ask by array position.
        file.Index = static_cast<int>(i);
        file.Name = name;
        // Numbered only after the skips above, so that pool numbers run from 0 without gaps and
        // the loops over pools_ meet each of them.
        file.Pool = eachFile ? fit.pools_++ : 0;
        file.FixedBytes = static_cast<double>(*none);
        file.BytesPerKbps = static_cast<double>(*thousand - *none) / 1000.0;
        file.HighestKbps = highest;
        // Where the device's highest rate is under the useful one, the lowest rate comes down to
        // it. The std::clamp calls on this pair need lowest <= highest.
        file.LowestKbps = std::min(highest, LowestUsefulVideoKbps(*picture, parameters.VideoCodec));
        fit.files_.append(file);
    }
    if (!eachFile) fit.pools_ = 1;

    // The least each pool can take: its files at their lowest useful rates, with the reserve.
    const double target = fit.poolTarget();
    // Every pool has the same target, so it is enough to compare the most demanding one: if that
    // fits, the others do too.
    double least = 0;
    QString leastName;
    for (int pool = 0; pool < fit.pools_; ++pool) {
        double sum = 0;
        QString name;
        for (const File& file : fit.files_) {
            if (file.Pool != pool) continue;
            sum += file.FixedBytes + file.BytesPerKbps * file.LowestKbps;
            name = file.Name;
        }
        // The reserve counts here as well: files that need 100 MB at their lowest rates require a
        // target of 103 MB.
        sum *= 1 + kTolerance;
        if (sum > least) {
            least = sum;
            leastName = name;
        }
    }
    if (least > target) {
        // Rounded up to a whole megabyte, 103.2 to 104, so that the size named in the message
        // passes this same check when it is given as the target.
        plan.LeastBytes = static_cast<std::int64_t>(std::ceil(least / kMiB) * kMiB);
        const QString need = wholeMegabytes(plan.LeastBytes);
        if (request.OnDevice) {
            plan.Error = QStringLiteral(
                             "The files cannot fit on the device, which has room for %1: even "
                             "at the lowest video bit rate of use on the device they take %2. "
                             "Make %2 free on it, or fit into a size of your own.")
                             .arg(megabytes(target), need);
        } else if (eachFile) {
            plan.Error = QStringLiteral(
                             "%1 cannot fit into %2: even at the lowest video bit rate of use "
                             "on the device it takes %3. Fit each file into %3 or more.")
                             .arg(leastName, megabytes(target), need);
        } else {
            plan.Error = QStringLiteral(
                             "The files cannot fit into %1: even at the lowest video bit rate of "
                             "use on the device they take %2. Fit into %2 or more.")
                             .arg(megabytes(target), need);
        }
        return plan;
    }

    // Dividing by 1 + kTolerance leaves room for each file to end 3 per cent over its share: a
    // target of 700 MB is planned as about 679.6 MB.
    for (int pool = 0; pool < fit.pools_; ++pool) fit.spread(pool, target / (1 + kTolerance));

    // The device's highest rate may keep the outputs well under the target: said, not refused.
    double most = 0;
    for (int pool = 0; pool < fit.pools_; ++pool) {
        double sum = 0;
        for (const File& file : fit.files_)
            if (file.Pool == pool) sum += file.FixedBytes + file.BytesPerKbps * file.HighestKbps;
        // The fullest pool decides, so the notice appears only when not even that one would reach
        // nine tenths of the target.
        most = std::max(most, sum);
    }
    if (!fit.files_.isEmpty() && most < 0.9 * target) {
        plan.Notices.append(
            QStringLiteral("At the highest video bit rate the device takes (%1 kbit/s), the "
                           "outputs take about %2 of the %3 to fit into")
                .arg(QLocale().toString(highest, 'f', 0), megabytes(most), megabytes(target)));
    }
    plan.Fit = std::move(fit);
    return plan;
}

// ---- while the run goes ----------------------------------------------------------------------

const TSizeFit::File* TSizeFit::find(int index) const {
    // Null for a position the fit does not hold; the public methods turn that into 0, false or
    // unchanged parameters.
    for (const File& file : files_)
        if (file.Index == index) return &file;
    return nullptr;
}

TSizeFit::File* TSizeFit::find(int index) {
    for (File& file : files_)
        if (file.Index == index) return &file;
    return nullptr;
}

// False also for a record that Plan passed over, for want of a path or of a command line.
bool TSizeFit::Holds(int index) const {
    return find(index) != nullptr;
}

double TSizeFit::expected(const File& file, double kbps) const {
    double excess = 1;
    // The excess is the ratio of the totals, so large outputs weigh more than small ones: 55 MB
    // made where 50 MB were planned gives 1.1. It never goes under 1, so an encoder that stays
    // below the estimate does not raise the rates through it, and the bound of 3 limits what odd
    // results can do. Until a file has been measured it is 1.
    if (plannedVideoBytes_ > 0) excess = std::clamp(realVideoBytes_ / plannedVideoBytes_, 1.0, 3.0);
    return file.FixedBytes + excess * file.BytesPerKbps * kbps;
}

// Running and ended files are left out, as their rates must not move any more. Two waiting files
// of 75000 and 37500 bytes per kbit/s, with no fixed bytes and a budget of 112500000, both get
// 1000 kbit/s where their limits allow it.
void TSizeFit::spread(int pool, double budget) {
    QList<File*> waiting;
    double fastest = 0;
    for (File& file : files_) {
        if (file.Pool != pool || file.Status != State::Waiting) continue;
        waiting.append(&file);
        fastest = std::max(fastest, file.HighestKbps);
    }
    if (waiting.isEmpty()) return;
    // Each file is held to its own limits before it is summed, so one at its highest rate leaves
    // its unused room to the others.
    const auto total = [&](double kbps) {
        double sum = 0;
        for (const File* file : waiting)
            sum += expected(*file, std::clamp(kbps, file->LowestKbps, file->HighestKbps));
        return sum;
    };
    // The sizes grow with the common rate: the highest rate whose sizes stay within the budget
    // (the lowest rates where even those do not).
    double low = 0;
    double high = fastest;
    if (total(high) <= budget) {
        low = high;
    } else {
        // Halves the interval while keeping low on the side that fits the budget; 64 steps take it
        // down to the precision of a double. If nothing fits, low ends near 0 and the clamp below
        // gives each file its lowest rate.
        for (int step = 0; step < 64; ++step) {
            const double middle = (low + high) / 2;
            (total(middle) <= budget ? low : high) = middle;
        }
    }
    for (File* file : waiting) {
        // Rounding down can fall under the lowest rate, 414.72 to 414.7, so the limit is applied
        // once more after it.
        file->Kbps = std::max(file->LowestKbps,
                              floorTenth(std::clamp(low, file->LowestKbps, file->HighestKbps)));
        file->ShareBytes = expected(*file, file->Kbps);
    }
}

// Ended files count with their real size, running ones with their share plus the reserve. Of 700
// MB with 200 MB done and a running share of 100 MB, 397 MB are left, which gives a budget of
// about 385.4 MB.
void TSizeFit::replan(int pool) {
    double left = poolTarget();
    for (const File& file : files_) {
        if (file.Pool != pool) continue;
        if (file.Status == State::Done) left -= static_cast<double>(file.RealBytes);
        if (file.Status == State::Running) left -= (1 + kTolerance) * file.ShareBytes;
    }
    // A pool already overspent gets a budget of 0, and spread then falls back to the lowest rates.
    spread(pool, std::max(0.0, left) / (1 + kTolerance));
}

double TSizeFit::VideoKbps(int index) const {
    const File* file = find(index);
    return file ? file->Kbps : 0;
}

std::int64_t TSizeFit::ShareBytes(int index) const {
    const File* file = find(index);
    return file ? static_cast<std::int64_t>(std::llround(file->ShareBytes)) : 0;
}

TCommonConversionParameters TSizeFit::ParametersFor(int index,
                                                    const TCommonConversionParameters& base) const {
    const File* file = find(index);
    return file ? withVideoRate(base, file->Kbps) : base;
}

void TSizeFit::Start(int index) {
    // Only a waiting file changes state. One that Finish sent back for a second conversion is
    // already running, so starting it again does nothing.
    if (File* file = find(index); file && file->Status == State::Waiting)
        file->Status = State::Running;
}

// Records the result first and judges it afterwards: too large for the pool, then too small for
// the list, and otherwise the difference goes to the waiting files. A file may come here without
// Start, as a skipped one does.
TSizeFit::Verdict TSizeFit::Finish(int index, std::int64_t bytes, bool converted) {
    File* file = find(index);
    // An ended file is closed, so a repeated call cannot count its bytes twice. A file to be
    // converted again was set back to Running and passes.
    if (!file || file->Status == State::Done) return {};
    bytes = std::max<std::int64_t>(0, bytes);
    const double real = static_cast<double>(bytes);
    // Only a real conversion teaches anything about the encoder. The fixed part is taken off, and
    // the plan side uses the rate of this very attempt, so this must come before a new rate is set
    // below.
    if (converted && bytes > 0 && file->BytesPerKbps * file->Kbps > 0) {
        realVideoBytes_ += std::max(0.0, real - file->FixedBytes);
        plannedVideoBytes_ += file->BytesPerKbps * file->Kbps;
    }
    file->Status = State::Done;
    file->RealBytes = bytes;

    // Being over its share is not enough: the room is first sought in the waiting files, and only
    // a pool that cannot make up for it leads to a second conversion.
    if (converted && !file->Redone && real > (1 + kTolerance) * file->ShareBytes) {
        // Would the pool miss its target even with the files still to come at their lowest?
        double done = 0;
        double running = 0;
        double waitingShares = 0;
        double waitingLeast = 0;
        for (const File& other : files_) {
            if (other.Pool != file->Pool) continue;
            if (other.Status == State::Done) done += static_cast<double>(other.RealBytes);
            if (other.Status == State::Running) running += other.ShareBytes;
            if (other.Status == State::Waiting) {
                waitingShares += other.ShareBytes;
                waitingLeast += expected(other, other.LowestKbps);
            }
        }
        const double target = poolTarget();
        // This file is already Done and so part of done. With a target of 100 MB, one waiting file
        // that takes 10 MB at its lowest and a result of 70 MB, 80.3 MB fit and replan takes over;
        // a result of 95 MB makes 105.3 and goes on.
        if (done + (1 + kTolerance) * (running + waitingLeast) > target) {
            // What the pool leaves this file with the others kept to their shares.
            const double others = done - real;
            double budget =
                (target - others - (1 + kTolerance) * (running + waitingShares)) / (1 + kTolerance);
            // The waiting files' shares can leave little or even a negative amount, so the budget
            // never drops under this file's estimate at its lowest rate.
            budget = std::max(budget, file->FixedBytes + file->BytesPerKbps * file->LowestKbps);
            const double madeVideo = real - file->FixedBytes;
            const double wantedVideo = std::max(0.0, budget - file->FixedBytes);
            if (madeVideo > 0) {
                // Scales the rate by wanted over made video bytes: 90 MB made at 1000 kbit/s and
                // 43.5 MB wanted give 483.3 kbit/s.
                const double kbps =
                    std::max(file->LowestKbps,
                             floorTenth(std::clamp(
                                 file->Kbps * std::pow(wantedVideo / madeVideo, 1 / kRateResponse),
                                 file->LowestKbps, file->HighestKbps)));
                // A file already at its lowest rate cannot get smaller this way, so it keeps its
                // output and the waiting files are planned again instead.
                if (kbps < file->Kbps) {
                    // Running lets the next Finish through, Redone rules out a third attempt, and
                    // clearing RealBytes drops the first output's size. There is no replan here,
                    // as the budget was worked out around the present shares of the waiting files.
                    file->Status = State::Running;
                    file->Redone = true;
                    file->Kbps = kbps;
                    file->ShareBytes = budget;
                    file->RealBytes = 0;
                    return Verdict{true, kbps, static_cast<std::int64_t>(std::llround(budget))};
                }
            }
        }
    }
    // The list's last file ended so far under its share that the list would end under
    // kLeastFill of its target, with nothing left to carry the room to: converted again once
    // at a higher rate that aims at what the list has left (never above the device's highest).
    if (converted && !file->Redone && request_.Scope == TFitScope::WholeList && bytes > 0) {
        double done = 0;
        bool open = false;
        for (const File& other : files_) {
            if (other.Pool != file->Pool) continue;
            if (other.Status == State::Done) done += static_cast<double>(other.RealBytes);
            // A file still waiting or running could yet use the room, so only the last one to end
            // gets past this.
            if (other.Status != State::Done) open = true;
        }
        const double target = poolTarget();
        const double madeVideo = real - file->FixedBytes;
        if (!open && done < kLeastFill * target && madeVideo > 0) {
            // With a target of 700 MB, 400 MB in the other files and 200 MB here, the sum of 600
            // is under 630, and the budget becomes 300 / 1.03, about 291.3 MB.
            const double budget = (target - (done - real)) / (1 + kTolerance);
            const double wantedVideo = budget - file->FixedBytes;
            const double kbps = floorTenth(
                std::min(file->HighestKbps,
                         file->Kbps * std::pow(wantedVideo / madeVideo, 1 / kRateResponse)));
            // A gain of 5 per cent or less does not bring a second conversion. This also stops a
            // file that is already at its highest rate.
            if (kbps > file->Kbps * 1.05) {
                file->Status = State::Running;
                file->Redone = true;
                file->Kbps = kbps;
                file->ShareBytes = budget;
                file->RealBytes = 0;
                return Verdict{true, kbps, static_cast<std::int64_t>(std::llround(budget))};
            }
        }
    }
    // Reached by failed and skipped files too: with 0 real bytes, their whole share goes to the
    // files still waiting.
    replan(file->Pool);
    return {};
}

bool TSizeFit::Redone(int index) const {
    const File* file = find(index);
    return file && file->Redone;
}

// A file being converted again is not Done and adds nothing until it ends a second time.
std::int64_t TSizeFit::ReachedBytes() const {
    std::int64_t sum = 0;
    for (const File& file : files_)
        if (file.Status == State::Done) sum += file.RealBytes;
    return sum;
}

// Also true for a fit that holds no files.
bool TSizeFit::Done() const {
    return std::all_of(files_.begin(), files_.end(),
                       [](const File& file) { return file.Status == State::Done; });
}

QList<int> TSizeFit::Missed() const {
    QList<int> missed;
    // Compared with the full target, without the reserve: an output over its share but within the
    // target is not missed.
    if (request_.Scope == TFitScope::EachFile) {
        for (const File& file : files_)
            if (file.Status == State::Done && file.RealBytes > request_.TargetBytes)
                missed.append(file.Index);
        return missed;
    }
    if (ReachedBytes() <= request_.TargetBytes) return missed;
    for (const File& file : files_)
        if (file.Status == State::Done) missed.append(file.Index);
    return missed;
}

QString TSizeFit::SummaryText() const {
    // Builds the sentence about repeated conversions first, since each of the texts below ends
    // with it.
    int redone = 0;
    for (const File& file : files_) redone += file.Redone ? 1 : 0;
    const QString again =
        redone == 0 ? QString()
        : redone == 1
            ? QStringLiteral(" 1 file was converted again at a lower rate to keep to it.")
            : QStringLiteral(" %1 files were converted again at lower rates to keep to it.")
                  .arg(redone);
    const double target = poolTarget();
    if (request_.Scope == TFitScope::EachFile) {
        const QList<int> missed = Missed();
        if (missed.isEmpty()) {
            std::int64_t largest = 0;
            for (const File& file : files_) largest = std::max(largest, file.RealBytes);
            return QStringLiteral(
                       "Each output is within the %1 it was to fit into (the largest "
                       "takes %2).%3")
                .arg(megabytes(target), megabytes(static_cast<double>(largest)), again);
        }
        QStringList named;
        // These positions come from files_ itself, so find cannot return null here.
        for (const int index : missed) {
            const File* file = find(index);
            named.append(QStringLiteral("%1 (%2)").arg(
                file->Name, megabytes(static_cast<double>(file->RealBytes))));
        }
        // The last three texts go in with a single call, so a file name that holds something like
        // %5 is not taken for a place to fill.
        return QStringLiteral("%1 of %2 outputs are over the %3 each was to fit into: %4.%5")
            .arg(missed.size())
            .arg(files_.size())
            .arg(megabytes(target), named.join(QStringLiteral(", ")), again);
    }
    const double reached = static_cast<double>(ReachedBytes());
    const QString room =
        request_.OnDevice ? QStringLiteral("the %1 the device had room for").arg(megabytes(target))
                          : QStringLiteral("the %1 to fit into").arg(megabytes(target));
    // Reaching the target exactly counts as kept, the same as in Missed.
    if (reached <= target)
        return QStringLiteral("The outputs take %1 of %2.%3").arg(megabytes(reached), room, again);
    return QStringLiteral("The outputs take %1, over %2.%3").arg(megabytes(reached), room, again);
}

}  // namespace quenlix
