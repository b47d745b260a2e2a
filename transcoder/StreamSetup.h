#pragma once

#include "InputMedia.h"
#include "Options.h"
#include "Stream.h"

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace quenlix {

// Sets up the converted streams of a conversion: for each kind, one path picks the encoder,
// opens the input's decoder and adds the output stream; only the encoder's settings differ
// between pictures and sound.
class StreamSetup {
public:
    StreamSetup(const EncoderOptions& options, const InputMedia& input, AVFormatContext* output,
                const std::string& outputUrl);

    // Sets up `stream` from the input's stream of its kind. Empty on success, else one message
    // line. `used` says whether the stream is converted: an output format without sound takes
    // none, and the input's sound is then not read. Where the input has no sound the conversion
    // takes and the output's format needs some (see formatNeedsSound), the audio stream is set up
    // without an input stream (its plan's input stays null): the output gets a silent track at the
    // sound settings asked for.
    std::string setup(Stream& stream, bool* used);

private:
    std::string setupSilence(Stream& stream, bool* used) const;
    std::string pickEncoder(Stream& stream, const AVCodec** encoder, bool* none) const;
    std::string openDecoder(Stream& stream, const AVCodec* encoder) const;
    std::string configureVideo(Stream& stream, const AVCodec* encoder) const;
    std::string configureAudio(Stream& stream, const AVCodec* encoder) const;
    std::string openEncoder(Stream& stream, const AVCodec* encoder) const;
    std::string addOutputStream(Stream& stream) const;
    void planDecoderShortcuts(Stream& stream) const;

    const EncoderOptions& options_;
    const InputMedia& input_;
    AVFormatContext* output_;
    std::string outputUrl_;
    std::string formatName_;
};

// Copies what the decoding side needs of the opened encoder into the stream's plan, before the
// encoding thread starts: from then on only that thread touches the encoder.
void copyEncoderTarget(Stream& stream);

}  // namespace quenlix
