#include "PictureColour.h"

#include "Numbers.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dovi_meta.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>

namespace quenlix {

namespace {

// SDR white, in cd/m²: the linear light's 1.0.
constexpr double kReferenceWhite = 100;
// The peak assumed where a PQ source gives none, and HLG's nominal peak.
constexpr double kUsualPeak = 1000;

bool hdrTransfer(AVColorTransferCharacteristic transfer) {
    return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

// The transfer of the picture beneath a Dolby Vision stream, by its signal compatibility:
// 1 HDR10 and 6 (Blu-ray's) PQ, 4 HLG, 2 SDR.
AVColorTransferCharacteristic dolbyVisionBase(const AVDOVIDecoderConfigurationRecord& dovi) {
    switch (dovi.dv_bl_signal_compatibility_id) {
        case 1:
        case 6:
            return AVCOL_TRC_SMPTE2084;
        case 4:
            return AVCOL_TRC_ARIB_STD_B67;
        default:
            return AVCOL_TRC_UNSPECIFIED;
    }
}

// zscale's names for the values it takes (its own list differs from libavutil's in places); an
// empty name for one it does not.
const char* transferName(AVColorTransferCharacteristic transfer) {
    switch (transfer) {
        case AVCOL_TRC_BT709:
            return "bt709";
        case AVCOL_TRC_GAMMA22:
            return "bt470m";
        case AVCOL_TRC_GAMMA28:
            return "bt470bg";
        case AVCOL_TRC_SMPTE170M:
            return "smpte170m";
        case AVCOL_TRC_LINEAR:
            return "linear";
        case AVCOL_TRC_IEC61966_2_1:
            return "iec61966-2-1";
        case AVCOL_TRC_IEC61966_2_4:
            return "iec61966-2-4";
        case AVCOL_TRC_BT2020_10:
            return "bt2020-10";
        case AVCOL_TRC_BT2020_12:
            return "bt2020-12";
        case AVCOL_TRC_SMPTE2084:
            return "smpte2084";
        case AVCOL_TRC_ARIB_STD_B67:
            return "arib-std-b67";
        default:
            return "";
    }
}

const char* primariesName(AVColorPrimaries primaries) {
    switch (primaries) {
        case AVCOL_PRI_BT709:
            return "bt709";
        case AVCOL_PRI_BT470M:
            return "bt470m";
        case AVCOL_PRI_BT470BG:
            return "bt470bg";
        case AVCOL_PRI_SMPTE170M:
            return "smpte170m";
        case AVCOL_PRI_SMPTE240M:
            return "smpte240m";
        case AVCOL_PRI_FILM:
            return "film";
        case AVCOL_PRI_BT2020:
            return "bt2020";
        case AVCOL_PRI_SMPTE428:
            return "smpte428";
        case AVCOL_PRI_SMPTE431:
            return "smpte431";
        case AVCOL_PRI_SMPTE432:
            return "smpte432";
        default:
            return "";
    }
}

const char* matrixName(AVColorSpace matrix) {
    switch (matrix) {
        case AVCOL_SPC_BT709:
            return "bt709";
        case AVCOL_SPC_BT470BG:
            return "bt470bg";
        case AVCOL_SPC_SMPTE170M:
            return "smpte170m";
        case AVCOL_SPC_BT2020_NCL:
            return "bt2020nc";
        case AVCOL_SPC_BT2020_CL:
            return "bt2020c";
        default:
            return "";
    }
}

bool fullRangeFormat(int format) {
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
           format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P;
}

double positive(AVRational value) {
    return value.num > 0 && value.den > 0 ? av_q2d(value) : 0;
}

// The light levels a picture carries, in cd/m² (0 where it carries none).
void frameLightLevels(const AVFrame* frame, double* maxContentLight, double* masteringPeak) {
    if (!frame) return;
    if (const AVFrameSideData* sd =
            av_frame_get_side_data(frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL))
        *maxContentLight = reinterpret_cast<const AVContentLightMetadata*>(sd->data)->MaxCLL;
    if (const AVFrameSideData* sd =
            av_frame_get_side_data(frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA)) {
        const auto* mastering = reinterpret_cast<const AVMasteringDisplayMetadata*>(sd->data);
        if (mastering->has_luminance) *masteringPeak = positive(mastering->max_luminance);
    }
}

}  // namespace

ColourPlan planColour(const AVStream* stream) {
    const AVCodecParameters* par = stream->codecpar;
    ColourPlan plan;
    plan.transfer = par->color_trc;
    plan.primaries = par->color_primaries;
    plan.matrix = par->color_space;
    plan.range = par->color_range;

    size_t size = 0;
    if (const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DOVI_CONF, &size);
        data && size >= sizeof(AVDOVIDecoderConfigurationRecord)) {
        const auto& dovi = *reinterpret_cast<const AVDOVIDecoderConfigurationRecord*>(data);
        const AVColorTransferCharacteristic base = dolbyVisionBase(dovi);
        if (hdrTransfer(base)) {
            // The picture beneath is HDR10 or HLG, whatever its own header leaves unsaid.
            if (!hdrTransfer(plan.transfer)) plan.transfer = base;
        } else if (dovi.dv_bl_signal_compatibility_id == 0 && !hdrTransfer(plan.transfer)) {
            plan.transfer = AVCOL_TRC_SMPTE2084;
            plan.dolbyVisionOnly = true;
        }
    }

    if (hdrTransfer(plan.transfer)) {
        plan.mapping = ColourMapping::ToneMap;
    } else if (plan.primaries == AVCOL_PRI_BT2020) {
        plan.mapping = ColourMapping::Primaries;
        // BT.2020's SDR transfer is BT.709's curve.
        if (!*transferName(plan.transfer)) plan.transfer = AVCOL_TRC_BT709;
    } else {
        return plan;
    }
    if (!*primariesName(plan.primaries)) plan.primaries = AVCOL_PRI_BT2020;
    if (!*matrixName(plan.matrix)) plan.matrix = AVCOL_SPC_BT2020_NCL;

    if (const uint8_t* data =
            av_stream_get_side_data(stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, &size);
        data && size >= sizeof(AVContentLightMetadata))
        plan.maxContentLight = reinterpret_cast<const AVContentLightMetadata*>(data)->MaxCLL;
    if (const uint8_t* data =
            av_stream_get_side_data(stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &size);
        data && size >= sizeof(AVMasteringDisplayMetadata)) {
        const auto* mastering = reinterpret_cast<const AVMasteringDisplayMetadata*>(data);
        if (mastering->has_luminance) plan.masteringPeak = positive(mastering->max_luminance);
    }
    return plan;
}

double signalPeak(const ColourPlan& plan, const AVFrame* frame) {
    if (plan.transfer != AVCOL_TRC_SMPTE2084) return kUsualPeak;
    double maxContentLight = 0;
    double masteringPeak = 0;
    frameLightLevels(frame, &maxContentLight, &masteringPeak);
    if (maxContentLight <= 0) maxContentLight = plan.maxContentLight;
    if (masteringPeak <= 0) masteringPeak = plan.masteringPeak;
    const double peak = maxContentLight > 0 ? maxContentLight
                        : masteringPeak > 0 ? masteringPeak
                                            : kUsualPeak;
    // PQ reaches 10000 cd/m² at most; a peak below SDR white has nothing to bring down.
    return std::clamp(peak, kReferenceWhite, 10000.0);
}

std::string colourFilters(const ColourPlan& plan, const AVFrame* frame, int width, int height,
                          bool lanczos, AVPixelFormat format, ChromaSiting from, ChromaSiting to) {
    const bool fullIn = plan.range == AVCOL_RANGE_JPEG ||
                        (plan.range != AVCOL_RANGE_MPEG && fullRangeFormat(frame->format));
    const bool fullOut = fullRangeFormat(format);
    const std::string outRange = fullOut ? "pc" : "tv";

    // Scaled as the library scaler would (bicubic with its sharpness, or lanczos of three lobes),
    // and read as the source's colours, whatever the pictures say of themselves.
    std::string chain = "zscale=w=" + std::to_string(width) + ":h=" + std::to_string(height) +
                        (lanczos ? ":f=lanczos:param_a=3" : ":f=bicubic:param_a=0:param_b=0.6") +
                        ":tin=" + transferName(plan.transfer) +
                        ":pin=" + primariesName(plan.primaries) +
                        ":min=" + matrixName(plan.matrix) + ":rin=" + (fullIn ? "pc" : "tv") +
                        ":chromalin=" + zscaleChromaName(from);
    // zscale makes 4:2:0 pictures of even sizes only: an odd one is made in 4:4:4 first, and
    // the library scaler takes its colour samples together, to where the output's go.
    const AVPixFmtDescriptor* out = av_pix_fmt_desc_get(format);
    const bool subsampled = out && (out->log2_chroma_w || out->log2_chroma_h);
    const bool odd = (width % 2 != 0 || height % 2 != 0) && subsampled;
    std::string outChroma;
    std::string last = ",format=pix_fmts=";
    if (odd) {
        std::string sited = scalerSitingOptions(AV_PIX_FMT_YUV444P16LE, ChromaSiting{}, format, to);
        if (!sited.empty()) sited[0] = '=';
        last += "yuv444p16le,scale" + sited + ",format=pix_fmts=";
    } else {
        outChroma = ":chromal=" + std::string(zscaleChromaName(to));
    }
    last += av_get_pix_fmt_name(format);
    if (plan.mapping == ColourMapping::Primaries)
        return chain + ":t=bt709:p=bt709:m=bt709:r=" + outRange + outChroma + last;

    // Every step says what it takes: zscale does not always tag its pictures, and the next one
    // would have nothing to convert from.
    const std::string primaries = primariesName(plan.primaries);
    const double peak = signalPeak(plan, frame) / kReferenceWhite;
    chain += ":t=linear:p=" + primaries + ":npl=" + formatFixed(kReferenceWhite, 0);
    chain += ",format=pix_fmts=gbrpf32le,zscale=tin=linear:pin=" + primaries + ":p=bt709";
    chain += ",tonemap=tonemap=hable:desat=0:peak=" + formatFixed(peak, 4);
    chain +=
        ",zscale=tin=linear:pin=bt709:t=bt709:p=bt709:m=bt709:r=" + outRange + outChroma + last;
    return chain;
}

}  // namespace quenlix
