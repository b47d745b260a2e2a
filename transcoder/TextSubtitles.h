#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quenlix {

// Text subtitles drawn by libass, with their styling (fonts, colours, outlines, positions). The
// library and the font lookup it needs are loaded on the first use only: describing a file and
// converting one without text subtitles never load them.
class TextSubtitles {
public:
    TextSubtitles();
    ~TextSubtitles();
    TextSubtitles(const TextSubtitles&) = delete;
    TextSubtitles& operator=(const TextSubtitles&) = delete;

    // A font the subtitles name (a font attached to a Matroska file).
    void addFont(const std::string& name, const std::vector<char>& data);

    // Sets up the drawing at `width` x `height` pixels with the script's `header` (its
    // [Script Info] and [V4+ Styles]). Empty on success, else one message line.
    std::string open(int width, int height, const std::string& header);
    bool isOpen() const;

    // One event line as the libraries' decoders give it ("ReadOrder,Layer,Style,...,Text"), shown
    // from `startMs` for `durationMs`.
    void addEvent(const std::string& line, int64_t startMs, int64_t durationMs);

    // One glyph run of what shows at a moment: a coverage mask of one colour (RGBA, the last byte
    // being transparency as libass gives it) at (x, y).
    struct Run {
        int width = 0, height = 0, stride = 0;
        const unsigned char* mask = nullptr;
        uint32_t rgba = 0;
        int x = 0, y = 0;
    };
    // What shows at `ms`; the runs hold until the next call.
    std::vector<Run> render(int64_t ms);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The [Script Info] and [V4+ Styles] for text that brings no styling of its own (SubRip, WebVTT,
// MP4 timed text) on a picture area of `width` x `height` pixels in an output frame
// `frameHeight` rows high: a sans-serif font of a size that reads on the device's screen (a
// sixteenth of the frame's height, at least 12 pixels), white with a black outline, at the foot of
// the picture.
std::string plainTextHeader(int width, int height, int frameHeight);

// The font size plainTextHeader gives, in pixels.
int plainTextFontSize(int frameHeight);

}  // namespace quenlix
