#pragma once

#include "ClockJumps.h"
#include "InputLength.h"

#include <optional>
#include <string>
#include <vector>

struct AVFormatContext;

namespace quenlix {

// An opened input file with its streams analysed, and the two streams a conversion uses: the main
// video stream and the main audio stream (see chooseStreams in InputMedia.cpp).
class InputMedia {
public:
    InputMedia() = default;
    ~InputMedia();
    InputMedia(const InputMedia&) = delete;
    InputMedia& operator=(const InputMedia&) = delete;

    // Opens `path` as a local file. Returns an empty text on success, else one message line: the
    // reason the file cannot be used, in words for the person who chose it (see refusal()).
    // `formatsFromHeaders`: H.264 picture formats are read from the stream's header where the
    // container holds it, instead of decoding a picture (see H264Header.h); the analysis gives
    // the same results either way.
    std::string open(const std::string& path, bool formatsFromHeaders = true);

    AVFormatContext* context() const { return context_; }
    int videoStream() const { return videoStream_; }
    int audioStream() const { return audioStream_; }
    // Makes the input's stream `index` the sound instead of the one chosen (the converter's
    // choice by language, or the user's); false, changing nothing, when that stream is not sound
    // that can be decoded.
    bool chooseSoundStream(int index);
    // The file's size in bytes when it was opened.
    long long sizeAtOpen() const { return sizeAtOpen_; }
    // Why the file cannot be converted, as one sentence: "It has no video.", "Its video is VVC
    // (H.266), which cannot be decoded here.", "Its header cannot be read: ..."; empty when it can
    // (it has a video stream that can be decoded). Set by open(), also when it fails.
    const std::string& refusal() const { return refusal_; }
    // Where each stream's data starts and ends, measured when the file was opened (see
    // InputLength.h); indexed like the streams.
    const std::vector<StreamSpan>& spans() const { return spans_; }
    // The joins of recordings in the main video stream (see ClockJumps.h), looked for on the
    // first call: only the description needs them.
    const ClockJumps& clockJumps() const;

private:
    int analyseStreams(const std::string& url, bool formatsFromHeaders);
    void chooseStreams();
    std::string refuse(std::string reason);

    AVFormatContext* context_ = nullptr;
    int videoStream_ = -1;
    int audioStream_ = -1;
    long long sizeAtOpen_ = 0;
    std::string refusal_;
    std::vector<StreamSpan> spans_;
    std::string url_;
    mutable std::optional<ClockJumps> clockJumps_;
};

// FFmpeg's text for an error code, for message lines (it never names a file).
std::string errorText(int code);

}  // namespace quenlix
