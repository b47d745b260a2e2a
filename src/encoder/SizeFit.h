#pragma once

#include "encoder/ConversionParameters.h"
#include "encoder/FileInfoParser.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace quenlix {

// What a size to fit into holds: the whole list together, or each file on its own.
enum class TFitScope : std::uint8_t { WholeList = 0, EachFile = 1 };

// The size a run is to keep to.
struct TFitRequest {
    std::int64_t TargetBytes = 0;  // 0: no size to keep
    TFitScope Scope = TFitScope::WholeList;
    // The target is the room on the destination's removable device (always the whole list).
    bool OnDevice = false;

    bool Active() const { return TargetBytes > 0; }
    bool operator==(const TFitRequest&) const = default;
};

// A size as the user gives one: "700", "700M", "700 MB", "650MiB", "1.5G", "1,5 GB", "800K".
// Without a unit, megabytes. The units are binary (a megabyte of 1024 x 1024 bytes), as this
// platform's file managers count free space and as SizeText writes sizes. nullopt for anything
// else, for 0, and for more than 16 TB.
std::optional<std::int64_t> ReadFitSize(const QString& text);

// The size to fit into on a device with `freeBytes` free for `fileCount` outputs: the free space
// less what the file system takes beside the files' bytes (a last partial block of up to 128 KiB
// for each file, the folder's entries, and 1 MiB for its own records). 0 when that leaves
// nothing.
std::int64_t DeviceFitTarget(std::int64_t freeBytes, int fileCount);

// The picture a file's conversion makes, as its command line gives it: the scaled picture
// without its bands (flat bands cost the encoder next to nothing) and its frame rate. nullopt
// when no command line can be built.
struct TOutputPicture {
    int Width = 0;
    int Height = 0;
    double FrameRate = 0;
};
std::optional<TOutputPicture> OutputPictureOf(const TFileInfo& info,
                                              const TCommonConversionParameters& parameters);

// The bits per pixel of each frame below which the device's video encoder makes no picture
// worth watching (blocks, smears) and its rate control no longer keeps to the rate asked:
// H.264 0.015, HEVC 0.010, FFmpeg's MPEG family (MPEG-4, H.263, WMV) 0.06, MJPEG 0.5.
double LowestUsefulBitsPerPixel(const QString& videoCodec);

// The lowest video bit rate, in kbit/s, at which `info`'s output is still of use on the device:
// its picture at LowestUsefulBitsPerPixel, and never below the least the bit-rate field takes.
double LowestUsefulVideoKbps(const TOutputPicture& picture, const QString& videoCodec);

// The highest video bit rate a fit gives a file: the rate the device's rate control keeps to
// (TDeviceLimits::EncoderMaxRateKbps), or the most the bit-rate field takes where the device's
// limits are not known.
double HighestVideoKbps(const TCommonConversionParameters& parameters);

struct TSizeFitPlan;

// The planning of a run that keeps to a size, and its keeping while the run goes.
//
// Each file's video bit rate is derived from its share of the target, its duration, its audio
// bit rate and its container's overhead, by the output size estimate (EstimateOutputSize: the
// size is linear in the video rate), within the device's lowest useful and highest rates. The
// files of a pool (the whole list, or each file alone) get one common rate where their limits
// allow, so that the shares follow the durations.
//
// While the run goes, the run tells the fit when a file starts (its share is then fixed) and
// when it ends with its output's real size. The difference to the plan is carried to the files
// of its pool not started yet, and the encoder's measured excess over the estimate (over the
// run's converted files) lowers their rates. A file that ends more than kTolerance over its share
// where the pool would then miss its target, even with the files still to come at their lowest
// rates, is converted again once at a corrected rate; the list's last file, where the list would
// end under kLeastFill of its target, is converted again once at a higher rate. Every pool keeps
// kTolerance of its open shares in reserve, so a file that ends within kTolerance of its share
// never makes it miss.
class TSizeFit {
public:
    static constexpr double kTolerance = 0.03;
    // The least share of its target a list should end at: its last file, where the list would
    // end under it, is converted again at a higher rate (once).
    static constexpr double kLeastFill = 0.90;

    // Plans `files` (the run's array; a record without a path takes no share) with
    // `parameters` to `request`.
    static TSizeFitPlan Plan(const TFileInfoArray& files,
                             const TCommonConversionParameters& parameters,
                             const TFitRequest& request);

    const TFitRequest& Request() const { return request_; }
    // The files the fit knows: the positions in the array given to Plan().
    int FileCount() const { return static_cast<int>(files_.size()); }
    bool Holds(int index) const;

    // The video bit rate, in kbit/s, the file is planned at now (a file not started yet may still
    // change) and the size its output is expected to take.
    double VideoKbps(int index) const;
    std::int64_t ShareBytes(int index) const;
    // `base` with the file's planned video bit rate, given to the encoder as typed (the rate is
    // the fit's, not the source's). `base` itself for a file the fit does not hold.
    TCommonConversionParameters ParametersFor(int index,
                                              const TCommonConversionParameters& base) const;

    // The file's conversion starts: its rate and share are fixed from now on.
    void Start(int index);

    // What the run does after a file ends.
    struct Verdict {
        bool Redo = false;     // convert the file again, at VideoKbps (ParametersFor gives it)
        double VideoKbps = 0;  // the corrected rate
        std::int64_t ShareBytes = 0;
    };
    // The file ended: `bytes` is the size of the output kept for it (0 when none is: skipped,
    // failed, stopped), `converted` whether that output is a verified conversion at the file's
    // planned rate. A converted file may get one Redo; after it the run converts the file again
    // and calls Finish once more with the output then kept (the first, when the second attempt
    // did not give a converted output).
    Verdict Finish(int index, std::int64_t bytes, bool converted);

    bool Redone(int index) const;
    // The sizes of the outputs of the files ended so far, summed.
    std::int64_t ReachedBytes() const;
    // Every file has ended.
    bool Done() const;
    // The files that ended over their pool's target: for the whole list, all of them when their
    // sum is over; for each file, those over it.
    QList<int> Missed() const;
    // What the run says at its end about the size: "The outputs take 689 MB of the 700 MB to fit
    // into." or, where it was missed, "The outputs take 712 MB, over the 700 MB to fit into." (for
    // each file: "2 of 5 outputs are over the 50 MB each was to fit into: a.mp4 (52 MB), ...").
    QString SummaryText() const;

private:
    enum class State : std::uint8_t { Waiting, Running, Done };
    struct File {
        int Index = -1;
        QString Name;
        int Pool = 0;
        // The estimate: FixedBytes + BytesPerKbps x the video rate.
        double FixedBytes = 0;
        double BytesPerKbps = 0;
        double LowestKbps = 0;
        double HighestKbps = 0;
        double Kbps = 0;
        double ShareBytes = 0;  // the size expected at Kbps, with the encoder's excess
        State Status = State::Waiting;
        std::int64_t RealBytes = 0;
        bool Redone = false;
    };

    const File* find(int index) const;
    File* find(int index);
    // The size the file is expected to take at `kbps` with the encoder's measured excess.
    double expected(const File& file, double kbps) const;
    // Gives the files of `pool` not started yet one common rate whose sizes fill `budget`.
    void spread(int pool, double budget);
    // Plans the files of `pool` not started yet into what the pool has left.
    void replan(int pool);
    double poolTarget() const { return static_cast<double>(request_.TargetBytes); }

    TFitRequest request_;
    QList<File> files_;
    int pools_ = 0;
    // The encoder's video bytes over the estimate's, over the converted files of the run.
    double realVideoBytes_ = 0;
    double plannedVideoBytes_ = 0;
};

// A fit as planned before a run: the fit, or why the run cannot start with it.
struct TSizeFitPlan {
    std::optional<TSizeFit> Fit;  // none with Error
    // Why the target cannot be kept: a target too small for the files at the device's lowest
    // useful rate (with the size that would fit), a file whose length is not known.
    QString Error;
    // With a target too small: the least target that the files fit into (whole megabytes).
    std::int64_t LeastBytes = 0;
    // Said before the run, nothing refused: the device's highest rate keeps the outputs well
    // under the target.
    QStringList Notices;
};

}  // namespace quenlix
