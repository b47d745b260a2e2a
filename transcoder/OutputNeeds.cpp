/*
 * Builds the explanation for a muxer's refusal from the output context alone, and keeps the rule
 * on required sound in one function that the explanation also consults.
 */
#include "OutputNeeds.h"

#include "Console.h"
#include "EncoderChoice.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace quenlix {

bool formatNeedsSound(const std::string& formatName) {
    return formatName == "psp";
}

std::string refusedHeaderDetail(const AVFormatContext* output) {
    std::string video;
    std::string sound;
    int videoCount = 0;
    int soundCount = 0;
    for (unsigned i = 0; i < output->nb_streams; ++i) {
        const AVStream* st = output->streams[i];
        const AVCodecParameters* par = st->codecpar;
        const std::string codec = printable(avcodec_get_name(par->codec_id));
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++videoCount;
            // A further video stream replaces this text, so the message describes the last one
            // while the count still covers them all; sound works the same way.
            video = "video " + codec + " " + std::to_string(par->width) + "x" +
                    std::to_string(par->height) + " at " + frameRateText(st->avg_frame_rate) +
                    " fps";
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++soundCount;
            const int channels = par->ch_layout.nb_channels;
            sound = "sound " + codec + " " + std::to_string(par->sample_rate) + " Hz " +
                    std::to_string(channels) + (channels == 1 ? " channel" : " channels");
        }
    }
    // A context without a format yields an empty name, which matches no rule, so only the device's
    // request is reported.
    const std::string name = output->oformat && output->oformat->name ? output->oformat->name : "";
    std::string detail;
    // A psp output with one video stream and no sound counts 1 and 0, so the format's demand
    // precedes "and no sound".
    if (formatNeedsSound(name) && (videoCount != 1 || soundCount != 1))
        detail = "format " + printable(name) + " needs one video and one audio stream; ";
    detail += "the device asked for " + (video.empty() ? std::string("no video") : video) +
              " and " + (sound.empty() ? std::string("no sound") : sound);
    return detail;
}

}  // namespace quenlix
