#pragma once

#include "Rotation.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}

#include <optional>
#include <string>

namespace quenlix {

// Where the colour samples of a picture with subsampled chroma sit among its luma samples.
//
// A 4:2:0 picture has one chroma sample for each 2x2 block of luma samples, but the formats do not
// agree where in the block it stands: MPEG-2, MPEG-4 part 2, H.264 and HEVC put it level with the
// left luma column, halfway between the two rows ("left"); MPEG-1, H.261, H.263 and its
// descendants and JPEG put it in the middle of the block. A picture shrunk as though its chroma
// stood elsewhere has its colours moved against its luma by a fraction of a source sample for
// every output sample, which grows with the shrink (a quarter: 0.375 of an output sample), and
// what a player shows then bleeds colour over edges. The scaling here reads each picture's chroma
// where its source's format puts it and writes it where the output's format puts it.
//
// The place of the first chroma sample, in 1/256 of a luma sample right of and below the first
// luma sample (the library scaler's measure): the middle of the block is 128, 128; "left" is
// 0, 128. A picture halved by 2x2 averages (see PictureHalving.h) has its chroma at places the
// formats have no name for (64, 128 from "left"), and one that is turned upright afterwards may
// need places beyond the block's middle (256): the scaler takes any of them.
struct ChromaSiting {
    int x = 128;
    int y = 128;
    bool operator==(const ChromaSiting&) const = default;
};

// The place a stream's chroma location names; the middle of the block for none, as the library
// scaler takes it.
ChromaSiting sitingOf(AVChromaLocation location);

// The format's own place for 4:2:0 chroma where the stream does not say (above); none for the
// formats without one (uncompressed and lossless video, VP8, VP9 and others), whose pictures keep
// the place they come with.
std::optional<ChromaSiting> codecSiting(AVCodecID codec);

// Where a decoded picture's chroma is: where it says, else where its format puts it, else the
// middle of the block.
ChromaSiting sourceSiting(AVChromaLocation location, AVCodecID codec);

// Where the output's chroma goes: where its format puts it, else where the source's is.
ChromaSiting outputSiting(AVCodecID codec, ChromaSiting source);

// Where the chroma of a picture sited `siting` is once the picture is halved by 2x2 averages:
// each average stands in the middle of the two samples it took, in the halved picture's own
// measure.
ChromaSiting halvedSiting(ChromaSiting siting);

// The place a picture's chroma must have before it is turned to stand as `orientation` says (see
// Rotation.h), for it to stand at `upright` afterwards. Turning moves the place with the picture:
// a quarter turn clockwise puts the left column on top.
ChromaSiting sitingBeforeTurn(ChromaSiting upright, Orientation orientation);

// How far the samples of a plane subsampled by 2 in one direction stand from the middle of their
// blocks, given the place `position` (the x or the y of a ChromaSiting), in samples of that
// plane: "left" is a quarter of a chroma sample to the left.
double planeOffset(int position);

// The library scaler's options that read the chroma of a picture of `from` format at `fromSiting`
// and write it in `to` format at `toSiting`, for the directions in which each format subsamples
// its chroma (the scaler's default, the middle, stays unsaid), each beginning with ":".
std::string scalerSitingOptions(AVPixelFormat from, ChromaSiting fromSiting, AVPixelFormat to,
                                ChromaSiting toSiting);

// zscale's name for the place nearest `siting` among the six it knows (left, center, topleft,
// top, bottomleft, bottom; a tie goes to the place further left, then further up).
const char* zscaleChromaName(ChromaSiting siting);

}  // namespace quenlix
