/*
 * Turns subtitle packets into events timed in milliseconds from the output's start, and blends
 * those showing at a frame's time into that frame. The source is a stream of the input, whose
 * packets arrive one by one, or a separate file decoded to its end during open; both go through
 * decode and take. Text events end up in text_, bitmaps in pictureEvents_. The calls must come in
 * the order open, setPicture, burn, while packets may arrive before setPicture: their text waits
 * in pendingText_. Storing, setting up text and drawing hold mutex_, as they can run on different
 * threads.
 */
#include "SubtitleBurnIn.h"

#include "InputMedia.h"
#include "MediaPaths.h"
#include "TrackList.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace quenlix {

namespace {

// End of a picture event whose duration is unknown. It compares greater than any frame time, so
// the event shows until take shortens it when a later one starts.
constexpr int64_t kOpenEnd = std::numeric_limits<int64_t>::max();
// Text whose end is not given shows this long, or until the picture changes to the next one.
constexpr int64_t kTextWithoutEndMs = 5000;
// A subtitle file larger than this is no subtitle file.
constexpr long long kLargestFile = 64LL * 1024 * 1024;

// Matroska keeps an attached file's bytes in the stream's extradata, so an attachment without
// extradata has no font to give. The codec id settles TrueType and OpenType; otherwise the MIME
// type decides, for example "application/x-truetype-font" by "font" and
// "application/vnd.ms-opentype" by "opentype".
bool isFontAttachment(const AVStream* st) {
    if (st->codecpar->codec_type != AVMEDIA_TYPE_ATTACHMENT || st->codecpar->extradata_size <= 0)
        return false;
    if (st->codecpar->codec_id == AV_CODEC_ID_TTF || st->codecpar->codec_id == AV_CODEC_ID_OTF)
        return true;
    const AVDictionaryEntry* mime = av_dict_get(st->metadata, "mimetype", nullptr, 0);
    return mime && mime->value &&
           (std::strstr(mime->value, "font") || std::strstr(mime->value, "opentype"));
}

// The name only labels the font data, so an attachment without one still gets used under a fixed
// label.
std::string fileName(const AVStream* st) {
    const AVDictionaryEntry* name = av_dict_get(st->metadata, "filename", nullptr, 0);
    return name && name->value ? name->value : "font";
}

// A subtitle's moment in milliseconds: its packet's time and an offset the decoder gives.
int64_t momentMs(const AVSubtitle& s, uint32_t offset) {
    // FFmpeg gives the subtitle's pts in microseconds and the offset in milliseconds: a pts of
    // 12,500,000 with an offset of 200 gives 12,700.
    return s.pts / 1000 + offset;
}

}  // namespace

// Walks the bytes one character at a time: the lead byte tells how many continuation bytes must
// follow. Plain ASCII and an empty string pass. An e acute is C3 A9 in UTF-8 and passes, but the
// single byte E9 of Windows-1252 followed by a letter fails, because the letter is no continuation
// byte.
bool validUtf8(const std::string& bytes) {
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t follow = 0;
        // C0 and C1 could only begin overlong forms, and bytes above F4 lie beyond Unicode's
        // range; like stray continuation bytes, they match no range here and end in the refusal of
        // anything from 80 up.
        if (c >= 0xC2 && c <= 0xDF)
            follow = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            follow = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            follow = 3;
        else if (c >= 0x80)
            return false;
        // A character cut off by the end of the data is invalid; this also keeps the loop below
        // from indexing past the string.
        if (i + follow >= n) return false;
        for (std::size_t k = 1; k <= follow; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        i += follow + 1;
    }
    return true;
}

SubtitleBurnIn::~SubtitleBurnIn() {
    avcodec_free_context(&decoder_);
}

// Leaves decoder_ null when nothing is asked for, which is what active, takePacket, setPicture and
// burn test. A file takes precedence when both a file and a stream are given.
std::string SubtitleBurnIn::open(const EncoderOptions& options, const InputMedia& input) {
    if (!options.burnStream && !options.burnFile) return {};
    forcedOnly_ = options.forcedSubtitlesOnly;
    const AVFormatContext* in = input.context();
    // Fonts the file carries, for the styled subtitles that name them.
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* st = in->streams[i];
        // Fonts are collected before any text is set up, because text_ hands them to libass only
        // when setPicture opens it.
        if (!isFontAttachment(st)) continue;
        const char* data = reinterpret_cast<const char*>(st->codecpar->extradata);
        text_.addFont(fileName(st), std::vector<char>(data, data + st->codecpar->extradata_size));
    }
    // A subtitle file's times count from the start of the video as a player shows it, which is
    // where the output starts: they are taken as they are.
    if (options.burnFile) return readFile(*options.burnFile);

    const int index = *options.burnStream;
    if (index < 0 || static_cast<unsigned>(index) >= in->nb_streams ||
        in->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE)
        return "-burn_subtitles " + std::to_string(index) +
               ": the input's stream is not a subtitle track";
    const AVStream* st = in->streams[index];
    if (std::string problem = openDecoder(st->codecpar, st->time_base, nullptr); !problem.empty())
        return problem;
    // Set only once the decoder is open, so a failed open never announces a stream to feed. For a
    // subtitle file it stays -1.
    inputStream_ = index;
    // The container's start time is in microseconds. With a start of 1,400,000 the offset is 1400,
    // and a subtitle stamped 5000 ms on the input's timeline shows at 3600 ms of the output.
    if (in->start_time != AV_NOPTS_VALUE) offsetMs_ = in->start_time / 1000;
    return {};
}

// Shared by the input's stream and the subtitle file. Besides opening decoder_ it settles
// pictures_ and ownStyle_, which decide how take stores events and which header setPicture uses.
std::string SubtitleBurnIn::openDecoder(const AVCodecParameters* par, AVRational timeBase,
                                        const char* characterSet) {
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec)
        return "The subtitles cannot be burnt in: no decoder for " +
               std::string(avcodec_get_name(par->codec_id));
    decoder_ = avcodec_alloc_context3(codec);
    if (!decoder_ || avcodec_parameters_to_context(decoder_, par) < 0) return "Out of memory";
    // The decoder needs the packets' time base to convert their times to the microseconds that
    // momentMs expects.
    decoder_->pkt_timebase = timeBase;
    // Must be set before avcodec_open2, which sets up the conversion to UTF-8. The string is
    // duplicated with FFmpeg's allocator because the context owns it and frees it.
    if (characterSet) decoder_->sub_charenc = av_strdup(characterSet);
    if (const int ret = avcodec_open2(decoder_, codec, nullptr); ret < 0) {
        avcodec_free_context(&decoder_);
        return "The subtitles cannot be burnt in: their decoder cannot be opened: " +
               errorText(ret);
    }
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(par->codec_id);
    pictures_ = descriptor && (descriptor->props & AV_CODEC_PROP_BITMAP_SUB);
    ownStyle_ = par->codec_id == AV_CODEC_ID_ASS || par->codec_id == AV_CODEC_ID_SSA;
    return {};
}

// Reads the file twice: first as raw bytes to choose the character set, then through libavformat
// to split it into packets. Those are decoded at once, and as text_ is not open yet, the lines
// collect in pendingText_. After the demuxer is opened, failures are kept in problem so that one
// cleanup at the end serves each outcome.
std::string SubtitleBurnIn::readFile(const std::string& path) {
    const auto url = localFileUrl(path);
    if (!url) return "The subtitle file cannot be opened: the current folder is not available";
    struct stat info {};
    // stat and fopen want a plain path, so the first five characters of the URL, its scheme, are
    // skipped; libavformat gets the whole URL. Folders and devices are refused, as their size says
    // nothing about what a read would give.
    if (::stat(url->c_str() + 5, &info) != 0 || !S_ISREG(info.st_mode))
        return "The subtitle file cannot be opened: it is not there";
    if (info.st_size > kLargestFile) return "The subtitle file is too large to be subtitles";

    // A file in another character set than UTF-8 (or UTF-16, which the reader tells by its mark)
    // is taken as Windows-1252, the most common for SubRip files of western languages.
    std::string bytes;
    if (std::FILE* file = std::fopen(url->c_str() + 5, "rb")) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        // Shrinks the buffer to what was really read, so that a short read leaves no zero bytes at
        // the end to be judged as text.
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
    } else {
        return "The subtitle file cannot be read";
    }
    const bool utf16 = bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                                             (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
    const char* characterSet = utf16 || validUtf8(bytes) ? nullptr : "CP1252";

    AVFormatContext* context = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kProtocolWhitelist, 0);
    int ret = avformat_open_input(&context, url->c_str(), nullptr, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it must be freed
    // whether or not opening succeeded.
    av_dict_free(&options);
    if (ret < 0) return "The subtitle file cannot be read: " + errorText(ret);
    std::string problem;
    int index = -1;
    if ((ret = avformat_find_stream_info(context, nullptr)) < 0) {
        problem = "The subtitle file cannot be read: " + errorText(ret);
    } else {
        for (unsigned i = 0; i < context->nb_streams && index < 0; ++i)
            if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
                index = static_cast<int>(i);
        if (index < 0) problem = "The subtitle file holds no subtitles";
    }
    if (problem.empty()) {
        const AVStream* st = context->streams[index];
        problem = openDecoder(st->codecpar, st->time_base, characterSet);
    }
    // Known only after openDecoder has looked at the codec's properties. The decoder it opened is
    // freed at the end, leaving the object inactive.
    if (problem.empty() && pictures_) problem = "The subtitle file holds no text";
    AVPacket* packet = problem.empty() ? av_packet_alloc() : nullptr;
    if (problem.empty() && !packet) problem = "Out of memory";
    // ret keeps the reason the loop stopped: end of file is the normal end, and any other error
    // makes the whole file fail even if some lines were decoded.
    while (problem.empty() && (ret = av_read_frame(context, packet)) >= 0) {
        if (packet->stream_index == index) decode(packet);
        av_packet_unref(packet);
    }
    if (problem.empty() && ret != AVERROR_EOF)
        problem = "The subtitle file cannot be read: " + errorText(ret);
    av_packet_free(&packet);
    avformat_close_input(&context);
    if (!problem.empty()) avcodec_free_context(&decoder_);
    return problem;
}

// Must follow open and come before the first burn. It fixes where and in which colours to draw;
// for text it also opens libass at the size of the picture area, so positions it returns are
// relative to that area's corner.
std::string SubtitleBurnIn::setPicture(int frameHeight, const PictureArea& area, int format,
                                       int sourceWidth, int sourceHeight) {
    if (!decoder_) return {};
    const auto pixelFormat = static_cast<AVPixelFormat>(format);
    if (const std::string why = blendableFormat(pixelFormat); !why.empty())
        return "Subtitles cannot be burnt into pictures of " + why;
    frameHeight_ = frameHeight;
    area_ = area;
    matrix_ = colourMatrixFor(pixelFormat, frameHeight);
    // Picture subtitles are made for a picture of the size their stream states, else the
    // source's.
    canvasWidth_ = decoder_->width > 0 ? decoder_->width : sourceWidth;
    canvasHeight_ = decoder_->height > 0 ? decoder_->height : sourceHeight;
    if (pictures_) return {};

    // The decoding thread may be in take at this moment. Opening text_ and emptying pendingText_
    // under one lock means a line is either already waiting and moved here, or finds text_ open
    // and goes straight in.
    std::lock_guard lock(mutex_);
    std::string header;
    if (ownStyle_ && decoder_->subtitle_header && decoder_->subtitle_header_size > 0)
        header.assign(reinterpret_cast<const char*>(decoder_->subtitle_header),
                      static_cast<std::size_t>(decoder_->subtitle_header_size));
    else
        header = plainTextHeader(area.width, area.height, frameHeight);
    if (std::string problem = text_.open(area.width, area.height, header); !problem.empty())
        return problem;
    for (const TextEvent& e : pendingText_) text_.addEvent(e.line, e.startMs, e.durationMs);
    pendingText_.clear();
    return {};
}

void SubtitleBurnIn::takePacket(const AVPacket* packet) {
    if (decoder_) decode(packet);
}

void SubtitleBurnIn::decode(const AVPacket* packet) {
    AVSubtitle subtitle{};
    int got = 0;
    // A damaged packet is passed over, as damaged pictures are.
    if (avcodec_decode_subtitle2(decoder_, &subtitle, &got, const_cast<AVPacket*>(packet)) < 0 ||
        !got)
        return;
    // A subtitle without a time cannot be placed and is dropped. take copies what it keeps, so the
    // decoder's data can be freed right after it.
    if (subtitle.pts != AV_NOPTS_VALUE) take(subtitle);
    avsubtitle_free(&subtitle);
}

// Converts the times to the output's timeline and stores the content under the lock. Text events
// may overlap and keep their own ends, while a bitmap event cuts short the earlier ones still
// showing.
void SubtitleBurnIn::take(const AVSubtitle& s) {
    const int64_t start = momentMs(s, s.start_display_time) - offsetMs_;
    // FFmpeg uses the largest 32-bit value for an end that is not known, and an end not after the
    // start is treated the same way. A start of 2000 and an end of 4500 give text a duration of
    // 2500; without an end it gets 5000.
    const bool endKnown =
        s.end_display_time > s.start_display_time && s.end_display_time != UINT32_MAX;
    const int64_t end = endKnown ? momentMs(s, s.end_display_time) - offsetMs_ : kOpenEnd;
    std::lock_guard lock(mutex_);
    if (!pictures_) {
        for (unsigned i = 0; i < s.num_rects; ++i) {
            const AVSubtitleRect* r = s.rects[i];
            if (r->type != SUBTITLE_ASS || !r->ass) continue;
            if (forcedOnly_ && !(r->flags & AV_SUBTITLE_FLAG_FORCED)) continue;
            TextEvent e{r->ass, start, endKnown ? end - start : kTextWithoutEndMs};
            if (text_.isOpen())
                text_.addEvent(e.line, e.startMs, e.durationMs);
            else
                pendingText_.push_back(std::move(e));
        }
        return;
    }
    // Each picture subtitle replaces what showed before it; one without pictures clears.
    for (PictureEvent& shown : pictureEvents_)
        if (shown.startMs < start && shown.endMs > start) shown.endMs = start;
    PictureEvent event{start, end, {}, {}};
    for (unsigned i = 0; i < s.num_rects; ++i) {
        const AVSubtitleRect* r = s.rects[i];
        if (r->type != SUBTITLE_BITMAP || r->w <= 0 || r->h <= 0 || !r->data[0] || !r->data[1])
            continue;
        if (forcedOnly_ && !(r->flags & AV_SUBTITLE_FLAG_FORCED)) continue;
        PictureRect rect;
        rect.x = r->x;
        rect.y = r->y;
        rect.width = r->w;
        rect.height = r->h;
        rect.stride = r->w;
        rect.indices.resize(static_cast<std::size_t>(r->w) * r->h);
        // The decoder's rows may be padded, so linesize can exceed the width. Copying row by row
        // packs them, which is why the stored stride equals the width.
        for (int row = 0; row < r->h; ++row)
            std::memcpy(rect.indices.data() + static_cast<std::size_t>(row) * r->w,
                        r->data[0] + static_cast<std::ptrdiff_t>(row) * r->linesize[0],
                        static_cast<std::size_t>(r->w));
        // An index is one byte, so more than 256 colours can never be addressed; a negative count
        // becomes an empty palette.
        const int colours = std::clamp(r->nb_colors, 0, 256);
        rect.palette.assign(reinterpret_cast<const uint32_t*>(r->data[1]),
                            reinterpret_cast<const uint32_t*>(r->data[1]) + colours);
        event.rects.push_back(std::move(rect));
    }
    if (!event.rects.empty()) pictureEvents_.push_back(std::move(event));
}

// Called once per frame, holding the lock throughout, since take may otherwise change the events
// or the libass track during drawing. writable starts false so that the frame is made writable at
// most once, and not at all when nothing shows.
int SubtitleBurnIn::burn(AVFrame* frame, int64_t ms) {
    if (!decoder_) return 0;
    std::lock_guard lock(mutex_);
    bool writable = false;
    int error = 0;
    if (pictures_)
        drawPictures(frame, ms, writable, error);
    else
        drawText(frame, ms, writable, error);
    return error;
}

void SubtitleBurnIn::drawPictures(AVFrame* frame, int64_t ms, bool& writable, int& error) {
    // The pictures come in order of time: what has ended will not show again.
    while (!pictureEvents_.empty() && pictureEvents_.front().endMs <= ms)
        pictureEvents_.pop_front();
    for (PictureEvent& event : pictureEvents_) {
        if (event.startMs > ms || event.endMs <= ms) continue;
        if (!writable) {
            // Copies the picture data if other references share it, so the drawing does not appear
            // in their frames.
            if ((error = av_frame_make_writable(frame)) < 0) return;
            writable = true;
        }
        // Scaling is done once per event and reused for the following frames. Without a known
        // canvas size there is nothing to scale from, and the event draws nothing.
        if (event.overlays.empty() && canvasWidth_ > 0 && canvasHeight_ > 0) {
            for (const PictureRect& r : event.rects) {
                const auto scale = [](int v, int to, int from) {
                    // Rounds to the nearest pixel, in 64 bits so the product cannot overflow. From
                    // a canvas 720 wide to an area 1280 wide, 101 becomes (129280 + 360) / 720 =
                    // 180.
                    return static_cast<int>((static_cast<long long>(v) * to + from / 2) / from);
                };
                PictureArea target;
                target.x = area_.x + scale(r.x, area_.width, canvasWidth_);
                target.y = area_.y + scale(r.y, area_.height, canvasHeight_);
                // A thin rectangle on a large canvas could round to nothing, so it keeps at least
                // one pixel each way.
                target.width = std::max(1, scale(r.width, area_.width, canvasWidth_));
                target.height = std::max(1, scale(r.height, area_.height, canvasHeight_));
                event.overlays.push_back(
                    paletteOverlay(r.indices.data(), r.stride, r.width, r.height, r.palette.data(),
                                   static_cast<int>(r.palette.size()), target, matrix_));
            }
            // The decoded pictures are no longer needed.
            event.rects.clear();
        }
        for (const Overlay& overlay : event.overlays) blendOverlay(frame, area_, overlay);
    }
}

void SubtitleBurnIn::drawText(AVFrame* frame, int64_t ms, bool& writable, int& error) {
    // The masks belong to libass and hold until its next rendering, so each run is blended here,
    // under the caller's lock, and none is kept.
    for (const TextSubtitles::Run& run : text_.render(ms)) {
        // The lowest byte of libass's colour is transparency, not opacity: 0x00 gives 255, fully
        // opaque, and 0xFF gives 0, which is skipped.
        const int opacity = 255 - static_cast<int>(run.rgba & 0xFF);
        if (opacity <= 0) continue;
        if (!writable) {
            if ((error = av_frame_make_writable(frame)) < 0) return;
            writable = true;
        }
        const YuvColour colour =
            toYuv(static_cast<uint8_t>(run.rgba >> 24), static_cast<uint8_t>(run.rgba >> 16),
                  static_cast<uint8_t>(run.rgba >> 8), matrix_);
        blendOverlay(frame, area_,
                     maskOverlay(run.mask, run.stride, run.width, run.height, area_.x + run.x,
                                 area_.y + run.y, colour, opacity));
    }
}

}  // namespace quenlix
