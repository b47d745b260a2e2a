// How a video stream's colours are brought to the devices' SDR BT.709, read from its colour
// description, its Dolby Vision configuration and its light levels; and the peak tone mapping
// starts from.
#include "PictureColour.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dovi_meta.h>
#include <libavutil/mastering_display_metadata.h>
}

#include <QtTest>

#include <memory>

using quenlix::ColourMapping;
using quenlix::ColourPlan;
using quenlix::planColour;
using quenlix::signalPeak;

// Builds video streams in memory, with no media file, and compares what planColour and signalPeak
// return with tables of expected values. One table pairs a stream's colour tags and Dolby Vision
// compatibility id with the mapping and colour description that should be read from them. The
// other attaches light levels to the stream, the frame or both and expects one peak. Stream levels
// reach signalPeak only through the plan, so they are attached before planColour runs. The
// metatype declarations let these enum types serve as test table columns.
Q_DECLARE_METATYPE(ColourMapping)
Q_DECLARE_METATYPE(AVColorTransferCharacteristic)
Q_DECLARE_METATYPE(AVColorPrimaries)
Q_DECLARE_METATYPE(AVColorSpace)

namespace {

// Minus one, because 0 is a compatibility id the tables use: it selects the profile 5
// configuration.
constexpr int kNoDolbyVision = -1;

// Owns the context and, through it, the streams made in it with their side data. A pointer from
// videoStream is therefore valid only while this object lives, so tests declare it before they ask
// for a stream.
struct FormatContext {
    FormatContext() : context(avformat_alloc_context()) {}
    ~FormatContext() { avformat_free_context(context); }
    AVFormatContext* context;
};

// A video stream with that colour description and, unless kNoDolbyVision, a Dolby Vision
// configuration of that signal compatibility.
AVStream* videoStream(AVFormatContext* context, AVColorTransferCharacteristic transfer,
                      AVColorPrimaries primaries, AVColorSpace matrix, int dolbyVision) {
    AVStream* stream = avformat_new_stream(context, nullptr);
    if (!stream) return nullptr;
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = AV_CODEC_ID_HEVC;
    stream->codecpar->color_trc = transfer;
    stream->codecpar->color_primaries = primaries;
    stream->codecpar->color_space = matrix;
    if (dolbyVision != kNoDolbyVision) {
        size_t size = 0;
        AVDOVIDecoderConfigurationRecord* dovi = av_dovi_alloc(&size);
        if (!dovi) return nullptr;
        dovi->dv_version_major = 1;
        // Id 0 gives profile 5, any other id profile 8. The rows with ids 1, 2, 4 and 6 thus
        // differ in their configuration by the id alone.
        dovi->dv_profile = dolbyVision == 0 ? 5 : 8;
        dovi->bl_present_flag = 1;
        dovi->dv_bl_signal_compatibility_id = static_cast<uint8_t>(dolbyVision);
        // On success the stream takes over the record and frees it with its other side data, so it
        // must not be freed here.
        if (av_stream_add_side_data(stream, AV_PKT_DATA_DOVI_CONF, reinterpret_cast<uint8_t*>(dovi),
                                    size) < 0)
            return nullptr;
    }
    return stream;
}

// Attaches a content light level to the stream, which owns it from then on. Only MaxCLL is filled
// in. QVERIFY leaves the function it stands in with a plain return, so this helper has to return
// void.
void addContentLight(AVStream* stream, unsigned maxCll) {
    size_t size = 0;
    AVContentLightMetadata* light = av_content_light_metadata_alloc(&size);
    QVERIFY(light);
    light->MaxCLL = maxCll;
    QVERIFY(av_stream_add_side_data(stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL,
                                    reinterpret_cast<uint8_t*>(light), size) >= 0);
}

void addMastering(AVStream* stream, int peak) {
    AVMasteringDisplayMetadata* mastering = av_mastering_display_metadata_alloc();
    QVERIFY(mastering);
    // The luminance fields count only with this flag set. The peak is written as a whole number
    // over 1, so 1500 becomes 1500/1, and the minimum is 1/200, or 0.005.
    mastering->has_luminance = 1;
    mastering->max_luminance = AVRational{peak, 1};
    mastering->min_luminance = AVRational{1, 200};
    QVERIFY(av_stream_add_side_data(stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA,
                                    reinterpret_cast<uint8_t*>(mastering),
                                    sizeof(AVMasteringDisplayMetadata)) >= 0);
}

}  // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data, so the two must be renamed together.
class TestPictureColour : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void plan_data();
    void plan();
    void peak_data();
    void peak();
};

void TestPictureColour::plan_data() {
    // The first four columns describe the stream to build, the rest what the plan should hold. A
    // row's values must follow this order and have exactly these types.
    QTest::addColumn<AVColorTransferCharacteristic>("transfer");
    QTest::addColumn<AVColorPrimaries>("primaries");
    QTest::addColumn<AVColorSpace>("matrix");
    QTest::addColumn<int>("dolbyVision");  // signal compatibility, or kNoDolbyVision
    QTest::addColumn<ColourMapping>("mapping");
    QTest::addColumn<AVColorTransferCharacteristic>("readTransfer");
    QTest::addColumn<AVColorPrimaries>("readPrimaries");
    QTest::addColumn<AVColorSpace>("readMatrix");
    QTest::addColumn<bool>("dolbyVisionOnly");

    const auto none = kNoDolbyVision;
    QTest::newRow("HDR10") << AVCOL_TRC_SMPTE2084 << AVCOL_PRI_BT2020 << AVCOL_SPC_BT2020_NCL
                           << none << ColourMapping::ToneMap << AVCOL_TRC_SMPTE2084
                           << AVCOL_PRI_BT2020 << AVCOL_SPC_BT2020_NCL << false;
    QTest::newRow("HLG") << AVCOL_TRC_ARIB_STD_B67 << AVCOL_PRI_BT2020 << AVCOL_SPC_BT2020_NCL
                         << none << ColourMapping::ToneMap << AVCOL_TRC_ARIB_STD_B67
                         << AVCOL_PRI_BT2020 << AVCOL_SPC_BT2020_NCL << false;
    // Only the transfer said: the primaries and matrix of HDR.
    QTest::newRow("PQ, nothing else said")
        << AVCOL_TRC_SMPTE2084 << AVCOL_PRI_UNSPECIFIED << AVCOL_SPC_UNSPECIFIED << none
        << ColourMapping::ToneMap << AVCOL_TRC_SMPTE2084 << AVCOL_PRI_BT2020 << AVCOL_SPC_BT2020_NCL
        << false;
    // What the source says holds.
    QTest::newRow("PQ in BT.709 primaries")
        << AVCOL_TRC_SMPTE2084 << AVCOL_PRI_BT709 << AVCOL_SPC_BT709 << none
        << ColourMapping::ToneMap << AVCOL_TRC_SMPTE2084 << AVCOL_PRI_BT709 << AVCOL_SPC_BT709
        << false;
    // Wide primaries without an HDR transfer: only the primaries are converted, and the stated
    // transfer is kept instead of being replaced by BT.709's.
    QTest::newRow("SDR in BT.2020")
        << AVCOL_TRC_BT2020_10 << AVCOL_PRI_BT2020 << AVCOL_SPC_BT2020_NCL << none
        << ColourMapping::Primaries << AVCOL_TRC_BT2020_10 << AVCOL_PRI_BT2020
        << AVCOL_SPC_BT2020_NCL << false;
    // BT.2020's SDR transfer is BT.709's curve.
    QTest::newRow("BT.2020 primaries, nothing else said")
        << AVCOL_TRC_UNSPECIFIED << AVCOL_PRI_BT2020 << AVCOL_SPC_UNSPECIFIED << none
        << ColourMapping::Primaries << AVCOL_TRC_BT709 << AVCOL_PRI_BT2020 << AVCOL_SPC_BT2020_NCL
        << false;
    // With the mapping None, plan() stops after comparing it, so the four columns that follow are
    // not checked for this row.
    QTest::newRow("BT.709") << AVCOL_TRC_BT709 << AVCOL_PRI_BT709 << AVCOL_SPC_BT709 << none
                            << ColourMapping::None << AVCOL_TRC_BT709 << AVCOL_PRI_BT709
                            << AVCOL_SPC_BT709 << false;
    // The same three unspecified tags as the untagged Dolby Vision rows below. Without a
    // configuration they mean no mapping, so in those rows the id alone brings about the tone
    // mapping.
    QTest::newRow("nothing said") << AVCOL_TRC_UNSPECIFIED << AVCOL_PRI_UNSPECIFIED
                                  << AVCOL_SPC_UNSPECIFIED << none << ColourMapping::None
                                  << AVCOL_TRC_UNSPECIFIED << AVCOL_PRI_UNSPECIFIED
                                  << AVCOL_SPC_UNSPECIFIED << false;
    // Dolby Vision: the picture beneath is HDR10 (1, and 6 on Blu-ray) or HLG (4) whatever its
    // own header leaves unsaid, SDR (2) as its header says.
    QTest::newRow("Dolby Vision 8.1, untagged")
        << AVCOL_TRC_UNSPECIFIED << AVCOL_PRI_UNSPECIFIED << AVCOL_SPC_UNSPECIFIED << 1
        << ColourMapping::ToneMap << AVCOL_TRC_SMPTE2084 << AVCOL_PRI_BT2020 << AVCOL_SPC_BT2020_NCL
        << false;
    QTest::newRow("Dolby Vision 7, untagged")
        << AVCOL_TRC_UNSPECIFIED << AVCOL_PRI_UNSPECIFIED << AVCOL_SPC_UNSPECIFIED << 6
        << ColourMapping::ToneMap << AVCOL_TRC_SMPTE2084 << AVCOL_PRI_BT2020 << AVCOL_SPC_BT2020_NCL
        << false;
    QTest::newRow("Dolby Vision 8.4, untagged")
        << AVCOL_TRC_UNSPECIFIED << AVCOL_PRI_UNSPECIFIED << AVCOL_SPC_UNSPECIFIED << 4
        << ColourMapping::ToneMap << AVCOL_TRC_ARIB_STD_B67 << AVCOL_PRI_BT2020
        << AVCOL_SPC_BT2020_NCL << false;
    // Tags and id agree here, and the result must equal that of the untagged row above.
    QTest::newRow("Dolby Vision 8.4, tagged HLG")
        << AVCOL_TRC_ARIB_STD_B67 << AVCOL_PRI_BT2020 << AVCOL_SPC_BT2020_NCL << 4
        << ColourMapping::ToneMap << AVCOL_TRC_ARIB_STD_B67 << AVCOL_PRI_BT2020
        << AVCOL_SPC_BT2020_NCL << false;
    QTest::newRow("Dolby Vision 8.2, SDR beneath")
        << AVCOL_TRC_BT709 << AVCOL_PRI_BT709 << AVCOL_SPC_BT709 << 2 << ColourMapping::None
        << AVCOL_TRC_BT709 << AVCOL_PRI_BT709 << AVCOL_SPC_BT709 << false;
    // Profile 5 has no standard picture beneath: tone-mapped as PQ, and said so.
    QTest::newRow("Dolby Vision 5")
        << AVCOL_TRC_UNSPECIFIED << AVCOL_PRI_UNSPECIFIED << AVCOL_SPC_UNSPECIFIED << 0
        << ColourMapping::ToneMap << AVCOL_TRC_SMPTE2084 << AVCOL_PRI_BT2020 << AVCOL_SPC_BT2020_NCL
        << true;
}

void TestPictureColour::plan() {
    QFETCH(AVColorTransferCharacteristic, transfer);
    QFETCH(AVColorPrimaries, primaries);
    QFETCH(AVColorSpace, matrix);
    QFETCH(int, dolbyVision);
    FormatContext format;
    QVERIFY(format.context);
    const AVStream* stream = videoStream(format.context, transfer, primaries, matrix, dolbyVision);
    QVERIFY(stream);
    const ColourPlan plan = planColour(stream);
    QTEST(plan.mapping, "mapping");
    // Without a mapping the remaining fields are not part of what is tested.
    if (plan.mapping == ColourMapping::None) return;
    QTEST(plan.transfer, "readTransfer");
    QTEST(plan.primaries, "readPrimaries");
    QTEST(plan.matrix, "readMatrix");
    QTEST(plan.dolbyVisionOnly, "dolbyVisionOnly");
}

void TestPictureColour::peak_data() {
    QTest::addColumn<AVColorTransferCharacteristic>("transfer");
    QTest::addColumn<int>("streamMaxCll");  // 0: none
    QTest::addColumn<int>("streamMastering");
    QTest::addColumn<int>("frameMaxCll");
    QTest::addColumn<int>("frameMastering");
    QTest::addColumn<double>("peak");
    // Keeps the enum type, which must match the column's; an int would not be accepted there.
    const auto pq = AVCOL_TRC_SMPTE2084;
    // Content light goes before the mastering display from the same source: 4000 wins over 1000
    // here, and 600 over 1000 in the stream's row.
    QTest::newRow("the picture's content light") << pq << 0 << 0 << 4000 << 1000 << 4000.0;
    QTest::newRow("the picture's mastering display") << pq << 0 << 0 << 0 << 2000 << 2000.0;
    QTest::newRow("the stream's content light") << pq << 600 << 1000 << 0 << 0 << 600.0;
    QTest::newRow("the stream's mastering display") << pq << 0 << 1500 << 0 << 0 << 1500.0;
    QTest::newRow("the picture's over the stream's") << pq << 600 << 1000 << 800 << 0 << 800.0;
    QTest::newRow("none given") << pq << 0 << 0 << 0 << 0 << 1000.0;
    // Below SDR white there is nothing to bring down.
    QTest::newRow("content light below SDR white") << pq << 0 << 0 << 50 << 0 << 100.0;
    // HLG's peak is its nominal one, whatever is said.
    QTest::newRow("HLG") << AVCOL_TRC_ARIB_STD_B67 << 4000 << 4000 << 4000 << 4000 << 1000.0;
}

void TestPictureColour::peak() {
    QFETCH(AVColorTransferCharacteristic, transfer);
    QFETCH(int, streamMaxCll);
    QFETCH(int, streamMastering);
    QFETCH(int, frameMaxCll);
    QFETCH(int, frameMastering);
    FormatContext format;
    AVStream* stream = videoStream(format.context, transfer, AVCOL_PRI_BT2020, AVCOL_SPC_BT2020_NCL,
                                   kNoDolbyVision);
    QVERIFY(stream);
    // Zero attaches no side data at all, which tests a missing entry and not one that states zero.
    if (streamMaxCll) addContentLight(stream, unsigned(streamMaxCll));
    if (streamMastering) addMastering(stream, streamMastering);
    // Must follow the two calls above: signalPeak is given the plan and the frame but not the
    // stream.
    const ColourPlan plan = planColour(stream);
    // Both transfers in the table, PQ and HLG, lead to tone mapping, the case in which a peak is
    // needed.
    QCOMPARE(plan.mapping, ColourMapping::ToneMap);

    // av_frame_free wants the address of a pointer, so the deleter passes that of its own copy.
    const auto freeFrame = [](AVFrame* f) { av_frame_free(&f); };
    std::unique_ptr<AVFrame, decltype(freeFrame)> frame(av_frame_alloc(), freeFrame);
    QVERIFY(frame);
    if (frameMaxCll) {
        // Unlike the stream helpers, this creates the entry inside the frame, which owns it, so it
        // is only filled in afterwards.
        AVContentLightMetadata* light = av_content_light_metadata_create_side_data(frame.get());
        QVERIFY(light);
        light->MaxCLL = unsigned(frameMaxCll);
    }
    if (frameMastering) {
        AVMasteringDisplayMetadata* mastering =
            av_mastering_display_metadata_create_side_data(frame.get());
        QVERIFY(mastering);
        mastering->has_luminance = 1;
        mastering->max_luminance = AVRational{frameMastering, 1};
    }
    // For stream values 600 and 1000 and a frame MaxCLL of 800, the plan carries the stream's
    // levels, the frame's 800 overrides them, and 800.0 is expected.
    QTEST(signalPeak(plan, frame.get()), "peak");
}

// Runs the tests without a GUI application, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestPictureColour)
#include "tst_picture_colour.moc"
