/*
 * Builds the text that lists a file's sound and subtitle tracks, from stream parameters and
 * metadata alone, without decoding. describeTracks walks the streams in order and hands each to
 * the line builder for its codec type; other types add nothing. Both builders append the shared
 * flags and put the title last. Tag text is either checked or encoded before it joins a line, so a
 * comma or line break in it cannot pass for another field or line.
 */
#include "TrackList.h"

#include "Console.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

#include <algorithm>
#include <cctype>

namespace quenlix {

namespace {

// A missing tag and an empty one both come back as an empty string, so callers need only one test.
std::string tag(const AVStream* st, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(st->metadata, key, nullptr, 0);
    return entry && entry->value ? entry->value : "";
}

// The language tag when it is a plain code ("eng", "en", "pt-BR"); empty otherwise, and for
// "und", which says the language is not known.
std::string languageCode(const AVStream* st) {
    std::string code = tag(st, "language");
    if (code.empty() || code.size() > 16 || code == "und") return {};
    // The code goes into the line unencoded, so one unfit character drops the whole tag: "en US"
    // gives no language at all.
    for (const char c : code)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return {};
    return code;
}

std::string flags(const AVStream* st) {
    std::string text;
    const std::string language = languageCode(st);
    if (!language.empty()) text += ", lang " + language;
    if (st->disposition & AV_DISPOSITION_DEFAULT) text += ", default";
    if (st->disposition & AV_DISPOSITION_FORCED) text += ", forced";
    return text;
}

std::string titleField(const AVStream* st) {
    const std::string title = tag(st, "title");
    return title.empty() ? std::string() : ", title " + percentEncoded(title);
}

std::string codecName(const AVCodecParameters* par) {
    const char* name = avcodec_get_name(par->codec_id);
    return printable(name && *name ? name : "unknown", 64);
}

std::string soundLine(unsigned index, const AVStream* st) {
    const AVCodecParameters* par = st->codecpar;
    std::string line = "    Sound #0." + std::to_string(index) + ": " + codecName(par);
    const int channels = par->ch_layout.nb_channels;
    line += ", channels " + std::to_string(channels > 0 ? channels : 0);
    char layout[128] = {};
    // An unspecified order gives a channel count but no speaker positions, so the line then keeps
    // the count and leaves the layout out.
    if (channels > 0 && par->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC &&
        av_channel_layout_describe(&par->ch_layout, layout, sizeof layout) > 0) {
        // A layout name holds no blank but in "N channels (...)": kept as one word.
        std::string name = printable(layout, 64);
        for (char& c : name)
            if (c == ' ') c = '_';
        line += ", layout " + name;
    }
    line += flags(st);
    // A registered decoder is not enough: without a sample rate and channels the track is still
    // listed, but marked.
    const bool decodable = par->codec_id != AV_CODEC_ID_NONE &&
                           avcodec_find_decoder(par->codec_id) != nullptr && par->sample_rate > 0 &&
                           channels > 0;
    if (!decodable) line += ", cannot be decoded";
    return line + titleField(st) + "\n";
}

std::string subtitleLine(unsigned index, const AVStream* st) {
    std::string line = "    Subtitle #0." + std::to_string(index) + ": " + codecName(st->codecpar);
    line += pictureSubtitles(st) ? ", picture" : ", text";
    line += flags(st);
    return line + titleField(st) + "\n";
}

}  // namespace

// A codec without a descriptor counts as text.
bool pictureSubtitles(const AVStream* stream) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(stream->codecpar->codec_id);
    return descriptor && (descriptor->props & AV_CODEC_PROP_BITMAP_SUB);
}

std::string percentEncoded(const std::string& text, std::size_t maxBytes) {
    static const char hex[] = "0123456789ABCDEF";
    // Cut where a character begins, not inside one.
    std::size_t end = std::min(text.size(), maxBytes);
    // UTF-8 continuation bytes have the form 10xxxxxx. With a limit of 80 and a two-byte character
    // at offsets 79 and 80, `end` steps back to 79 and the character is left out whole. Text
    // within the limit skips the loop, so text[end] is not read past its last byte.
    while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    std::string encoded;
    for (std::size_t i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            // The high four bits come first: byte 0xC3 becomes "%C3".
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

std::string describeTracks(const AVFormatContext* context) {
    std::string text;
    // `i` counts streams of every type, so track numbers may have gaps.
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* st = context->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) text += soundLine(i, st);
        if (st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) text += subtitleLine(i, st);
    }
    return text;
}

}  // namespace quenlix
