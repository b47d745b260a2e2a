/*
 * Wraps libass: events go in as ASS lines with times, and one-colour masks to blend come out for a
 * given moment. libass is loaded at run time by the first open, and a failure there is returned as
 * a message. Fonts must be added before open, which passes them on; until open has made a track,
 * addEvent does nothing and render returns no runs. There is no locking here, so callers that add
 * and render on different threads must serialise those calls. The functions at the end build the
 * header for subtitles without styles of their own.
 */
#include "TextSubtitles.h"

extern "C" {
#include <ass/ass.h>
}

#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>

namespace quenlix {

namespace {

// The functions of libass this unit uses, found in the library when it is first needed: the
// library, and fontconfig, FreeType and HarfBuzz beneath it, are a good part of a start-up that
// describing files would otherwise pay for nothing.
struct AssApi {
    // decltype takes each type from the library's header without referring to the symbol, so the
    // pointers match the declarations and the program does not link against libass.
    decltype(&ass_library_init) libraryInit = nullptr;
    decltype(&ass_library_done) libraryDone = nullptr;
    decltype(&ass_set_message_cb) setMessageCb = nullptr;
    decltype(&ass_add_font) addFont = nullptr;
    decltype(&ass_renderer_init) rendererInit = nullptr;
    decltype(&ass_renderer_done) rendererDone = nullptr;
    decltype(&ass_set_frame_size) setFrameSize = nullptr;
    decltype(&ass_set_fonts) setFonts = nullptr;
    decltype(&ass_new_track) newTrack = nullptr;
    decltype(&ass_free_track) freeTrack = nullptr;
    decltype(&ass_process_codec_private) processCodecPrivate = nullptr;
    decltype(&ass_process_chunk) processChunk = nullptr;
    decltype(&ass_render_frame) renderFrame = nullptr;
};

// A name the library lacks leaves the pointer null and returns false, which stops the chain in
// loadApi.
template <typename T>
bool bind(void* library, const char* name, T& target) {
    target = reinterpret_cast<T>(dlsym(library, name));
    return target != nullptr;
}

// Gives the table only when each function was found, so callers test one pointer instead of
// thirteen. The table is static because its address is handed out.
const AssApi* loadApi() {
    // The number is the library's binary interface version; another one might not fit the header's
    // declarations. RTLD_NOW resolves the library's own symbols here, so a broken installation
    // fails at this point and not in the middle of drawing.
    void* library = dlopen("libass.so.9", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static AssApi api;
    const bool complete = bind(library, "ass_library_init", api.libraryInit) &&
                          bind(library, "ass_library_done", api.libraryDone) &&
                          bind(library, "ass_set_message_cb", api.setMessageCb) &&
                          bind(library, "ass_add_font", api.addFont) &&
                          bind(library, "ass_renderer_init", api.rendererInit) &&
                          bind(library, "ass_renderer_done", api.rendererDone) &&
                          bind(library, "ass_set_frame_size", api.setFrameSize) &&
                          bind(library, "ass_set_fonts", api.setFonts) &&
                          bind(library, "ass_new_track", api.newTrack) &&
                          bind(library, "ass_free_track", api.freeTrack) &&
                          bind(library, "ass_process_codec_private", api.processCodecPrivate) &&
                          bind(library, "ass_process_chunk", api.processChunk) &&
                          bind(library, "ass_render_frame", api.renderFrame);
    // The library stays loaded to the end of the program.
    return complete ? &api : nullptr;
}

const AssApi* assApi() {
    // The language runs this initialiser once, even with several threads. A failed load is
    // remembered too and not tried again.
    static const AssApi* api = loadApi();
    return api;
}

// The library's messages could carry a file's text; none is printed.
void quiet(int, const char*, va_list, void*) {}

}  // namespace

struct TextSubtitles::State {
    const AssApi* api = nullptr;
    ASS_Library* library = nullptr;
    ASS_Renderer* renderer = nullptr;
    ASS_Track* track = nullptr;
    // Held as copies from addFont until open, when a library exists to receive them.
    std::vector<std::pair<std::string, std::vector<char>>> fonts;

    // The track and renderer were made from the library, so they go before it. Each is tested
    // because open may have stopped halfway; api is null if open was never called or libass could
    // not be loaded.
    ~State() {
        if (!api) return;
        if (track) api->freeTrack(track);
        if (renderer) api->rendererDone(renderer);
        if (library) api->libraryDone(library);
    }
};

TextSubtitles::TextSubtitles() : state_(std::make_unique<State>()) {}

// Defined here, where State is complete: the unique_ptr needs its destructor, which the header
// cannot see.
TextSubtitles::~TextSubtitles() = default;

void TextSubtitles::addFont(const std::string& name, const std::vector<char>& data) {
    state_->fonts.emplace_back(name, data);
}

// The track is the last thing open creates, so its presence means that the library and renderer
// exist as well.
bool TextSubtitles::isOpen() const {
    return state_->track != nullptr;
}

// The order matters: fonts go into the library before setFonts sets up the font lookup. Width and
// height are those of the picture area, and header is a script's part before its events, from the
// track itself or from plainTextHeader.
std::string TextSubtitles::open(int width, int height, const std::string& header) {
    State& s = *state_;
    s.api = assApi();
    if (!s.api) return "Text subtitles cannot be burnt in: libass cannot be loaded";
    s.library = s.api->libraryInit();
    if (!s.library) return "Text subtitles cannot be burnt in: libass cannot be set up";
    s.api->setMessageCb(s.library, quiet, nullptr);
    for (const auto& [name, data] : s.fonts)
        s.api->addFont(s.library, name.c_str(), data.data(), static_cast<int>(data.size()));
    s.renderer = s.api->rendererInit(s.library);
    if (!s.renderer) return "Text subtitles cannot be burnt in: libass cannot draw";
    s.api->setFrameSize(s.renderer, width, height);
    // The fonts the script names, else the system's sans-serif font, found through fontconfig.
    s.api->setFonts(s.renderer, nullptr, "sans-serif", ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
    s.track = s.api->newTrack(s.library);
    if (!s.track) return "Out of memory";
    // libass is given a writable pointer, so it works on a copy and not on the caller's string.
    std::string copy = header;
    s.api->processCodecPrivate(s.track, copy.data(), static_cast<int>(copy.size()));
    return {};
}

// The line is in the form Matroska stores, without start and end times, which is why these are
// passed separately, in milliseconds.
void TextSubtitles::addEvent(const std::string& line, int64_t startMs, int64_t durationMs) {
    State& s = *state_;
    if (!s.track) return;
    std::string copy = line;
    s.api->processChunk(s.track, copy.data(), static_cast<int>(copy.size()), startMs, durationMs);
}

// The runs come in the order they must be painted, outlines before the letters over them. Each
// mask points into memory of the renderer and is valid only until the next call.
std::vector<TextSubtitles::Run> TextSubtitles::render(int64_t ms) {
    std::vector<Run> runs;
    State& s = *state_;
    if (!s.track) return runs;
    int changed = 0;
    for (const ASS_Image* image = s.api->renderFrame(s.renderer, s.track, ms, &changed); image;
         image = image->next) {
        // An image without an area has nothing to blend and is left out.
        if (image->w <= 0 || image->h <= 0) continue;
        runs.push_back(Run{image->w, image->h, image->stride, image->bitmap, image->color,
                           image->dst_x, image->dst_y});
    }
    return runs;
}

int plainTextFontSize(int frameHeight) {
    // A sixteenth of the frame's height, rounded: 1080 rows give 1088 / 16 = 68, and 480 give 30.
    // Below 184 rows the minimum of 12 applies.
    return std::max(12, (frameHeight + 8) / 16);
}

// The script's resolution is set to the picture area, so one script unit is one pixel. The text
// size follows the whole frame instead, so that bands around a wide picture do not make the text
// smaller.
std::string plainTextHeader(int width, int height, int frameHeight) {
    const int size = plainTextFontSize(frameHeight);
    // The outline grows with the text, so that it reads over any picture.
    const int outline = std::max(1, (size + 6) / 14);
    // For 1080 rows the size of 68 gives an outline of 5, side margins of 34 and a foot margin of
    // 22. The minimums keep small text off the edges.
    const int sideMargin = std::max(2, size / 2);
    const int footMargin = std::max(2, size / 3);
    const auto n = [](int v) { return std::to_string(v); };
    // The values in the Style line must stay in the order of its Format line. They give white text
    // with a black outline, centred at the bottom. The style is called Default because that is the
    // name FFmpeg's text decoders put in their lines.
    return "[Script Info]\n"
           "ScriptType: v4.00+\n"
           "PlayResX: " +
           n(width) + "\nPlayResY: " + n(height) +
           "\n"
           "ScaledBorderAndShadow: yes\n"
           "WrapStyle: 0\n"
           "\n"
           "[V4+ Styles]\n"
           "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
           "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
           "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
           "Style: Default,sans-serif," +
           n(size) + ",&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1," +
           n(outline) + ",0,2," + n(sideMargin) + "," + n(sideMargin) + "," + n(footMargin) +
           ",1\n"
           "\n"
           "[Events]\n"
           "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
}

}  // namespace quenlix
