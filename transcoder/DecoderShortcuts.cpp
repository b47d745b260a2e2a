#include "DecoderShortcuts.h"

namespace quenlix {

namespace {

// The shrink on each side from which the loop filter of unreferenced pictures is left out.
constexpr int kLeastShrink = 3;

}  // namespace

AVDiscard loopFilterSkip(AVCodecID codec, int storedWidth, int storedHeight, int scaledWidth,
                         int scaledHeight) {
    if (codec != AV_CODEC_ID_H264 && codec != AV_CODEC_ID_HEVC) return AVDISCARD_DEFAULT;
    if (storedWidth <= 0 || storedHeight <= 0 || scaledWidth <= 0 || scaledHeight <= 0)
        return AVDISCARD_DEFAULT;
    const bool shrunk = static_cast<long long>(scaledWidth) * kLeastShrink <= storedWidth &&
                        static_cast<long long>(scaledHeight) * kLeastShrink <= storedHeight;
    return shrunk ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
}

}  // namespace quenlix
