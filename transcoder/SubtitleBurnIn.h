#pragma once

#include "Options.h"
#include "SubtitleBlend.h"
#include "TextSubtitles.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace quenlix {

class InputMedia;

// Subtitles burnt into the pictures: one subtitle track of the input, or a subtitle file beside
// it, drawn onto each finished picture (after the scaling, turning and bands) inside the picture
// area, so that nothing falls into the bands. Text is drawn by libass at the output's size, with
// the track's own styling where it has one (ASS, SSA) and otherwise in a style sized for the
// device's screen (see plainTextHeader); pictures (DVD, Blu-ray, DVB subtitles) are drawn as they
// are, scaled with the picture from the size they were made for.
//
// The track's packets come from the decoding thread as the input is read; the pictures are drawn
// on the thread that runs the video filters. A subtitle file is read whole when it is opened.
class SubtitleBurnIn {
public:
    SubtitleBurnIn() = default;
    ~SubtitleBurnIn();
    SubtitleBurnIn(const SubtitleBurnIn&) = delete;
    SubtitleBurnIn& operator=(const SubtitleBurnIn&) = delete;

    // Sets up what `options` ask to burn in (-burn_subtitles, -burn_subtitles_file,
    // -forced_subtitles_only) from `input`; nothing asked leaves it inactive. Empty on success,
    // else one message line.
    std::string open(const EncoderOptions& options, const InputMedia& input);
    bool active() const { return decoder_ != nullptr; }
    // The input's stream whose packets takePacket takes; -1 when none (nothing asked, or a file).
    int inputStream() const { return inputStream_; }

    // The pictures drawn on: frames `frameHeight` rows high in pixel format `format`, the picture
    // itself at `area` (the rest is bands), and the source's upright picture size, which picture
    // subtitles without a size of their own were made for. Empty on success, else one message
    // line.
    std::string setPicture(int frameHeight, const PictureArea& area, int format, int sourceWidth,
                           int sourceHeight);

    // Decoding thread: a packet of the input's subtitle stream, its times in that stream's time
    // base on the input's timeline.
    void takePacket(const AVPacket* packet);

    // Filters' thread: draws what shows `ms` milliseconds after the output's start into `frame`,
    // made writable first when anything shows. 0, or an FFmpeg error code.
    int burn(AVFrame* frame, int64_t ms);

private:
    // A picture subtitle as decoded, and once drawn, as scaled to the picture.
    struct PictureRect {
        int x = 0, y = 0, width = 0, height = 0, stride = 0;
        std::vector<uint8_t> indices;
        std::vector<uint32_t> palette;
    };
    struct PictureEvent {
        int64_t startMs = 0;
        int64_t endMs = 0;
        std::vector<PictureRect> rects;
        std::vector<Overlay> overlays;  // made when first shown
    };
    struct TextEvent {
        std::string line;
        int64_t startMs = 0;
        int64_t durationMs = 0;
    };

    std::string openDecoder(const AVCodecParameters* par, AVRational timeBase,
                            const char* characterSet);
    std::string readFile(const std::string& path);
    void decode(const AVPacket* packet);
    void take(const AVSubtitle& subtitle);
    void drawPictures(AVFrame* frame, int64_t ms, bool& writable, int& error);
    void drawText(AVFrame* frame, int64_t ms, bool& writable, int& error);

    AVCodecContext* decoder_ = nullptr;
    int inputStream_ = -1;
    bool pictures_ = false;
    bool forcedOnly_ = false;
    bool ownStyle_ = false;  // ASS and SSA bring their own styles
    int64_t offsetMs_ = 0;   // the input's start: subtracted from the track's times

    int frameHeight_ = 0;
    PictureArea area_;
    ColourMatrix matrix_;
    int canvasWidth_ = 0, canvasHeight_ = 0;

    std::mutex mutex_;  // what follows is shared by the two threads
    TextSubtitles text_;
    std::vector<TextEvent> pendingText_;  // until the drawing is set up
    std::deque<PictureEvent> pictureEvents_;
};

// Whether `bytes` are valid UTF-8 (a subtitle file that is not is read as Windows-1252).
bool validUtf8(const std::string& bytes);

}  // namespace quenlix
