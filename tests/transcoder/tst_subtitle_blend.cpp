// The encoder's drawing of subtitles onto pictures, on small pictures made here: the colours,
// the blending inside the picture area, the scaling of picture subtitles, the text style's size,
// and the checks on the texts it reads and writes.
#include "SubtitleBlend.h"
#include "SubtitleBurnIn.h"
#include "TextSubtitles.h"
#include "TrackList.h"

#include <QtTest>

extern "C" {
#include <libavutil/frame.h>
}

#include <memory>
#include <string>

using namespace quenlix;

namespace {

// Checks subtitle drawing and text handling against expected numbers, with no media file involved.
// The rows of a _data method reach the test of the same name through QFETCH, matched by column
// name and type, so a column and its fetch must change together. The blending tests own a small
// grey frame, turn a mask into an overlay, blend it in and read single samples back; the other
// tests compare returned values directly. The test class holds no state, so its tests do not
// depend on their order.
struct FrameFree {
    // av_frame_free also clears the pointer it is given, which here is just the parameter's own
    // copy; unique_ptr does not call the deleter for null.
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// An 8x8 picture of one grey (Y 100, no colour).
FramePtr greyFrame(AVPixelFormat format = AV_PIX_FMT_YUV420P) {
    FramePtr f(av_frame_alloc());
    // Format, width and height must be set before av_frame_get_buffer, which works out the planes
    // and their sizes from them.
    f->format = format;
    f->width = 8;
    f->height = 8;
    // Alignment 0 lets FFmpeg choose, so a row in memory may be longer than its 8 pixels; rows are
    // therefore stepped by linesize. A null result stops the calling test at its QVERIFY.
    if (av_frame_get_buffer(f.get(), 0) < 0) return nullptr;
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma has 4 rows in 4:2:0 and 8 in 4:4:4. These are the two formats the helper suits:
        // 4:2:2 also has 8 chroma rows, and half of them would stay unfilled.
        const int rows = plane == 0 || format == AV_PIX_FMT_YUV444P ? 8 : 4;
        for (int y = 0; y < rows; ++y)
            memset(f->data[plane] + y * f->linesize[plane], plane == 0 ? 100 : 128,
                   static_cast<size_t>(f->linesize[plane]));
    }
    return f;
}

int luma(const AVFrame* f, int x, int y) {
    return f->data[0][y * f->linesize[0] + x];
}

// x and y count chroma samples, not picture pixels: in 4:2:0, sample (1, 0) belongs to pixels 2
// and 3 of rows 0 and 1.
int chroma(const AVFrame* f, int plane, int x, int y) {
    return f->data[plane][y * f->linesize[plane] + x];
}

}  // namespace

class SubtitleBlendTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void coloursByMatrix_data();
    void coloursByMatrix();
    void blendsOnlyInsideThePicture_data();
    void blendsOnlyInsideThePicture();
    void chromaTakesTheMeanOfItsPixels();
    void picturesScaleWithThePicture_data();
    void picturesScaleWithThePicture();
    void drawsOnlyOnEightBitPlanarYuv_data();
    void drawsOnlyOnEightBitPlanarYuv();
    void textSizeReadsOnTheScreen_data();
    void textSizeReadsOnTheScreen();
    void tellsUtf8_data();
    void tellsUtf8();
    void encodesTitles_data();
    void encodesTitles();
};

void SubtitleBlendTest::coloursByMatrix_data() {
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");
    QTest::addColumn<bool>("bt709");
    QTest::addColumn<bool>("full");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("u");
    QTest::addColumn<int>("v");
    QTest::newRow("white, video range") << 255 << 255 << 255 << false << false << 235 << 128 << 128;
    QTest::newRow("black, video range") << 0 << 0 << 0 << false << false << 16 << 128 << 128;
    QTest::newRow("white, full range") << 255 << 255 << 255 << false << true << 255 << 128 << 128;
    QTest::newRow("black, full range") << 0 << 0 << 0 << false << true << 0 << 128 << 128;
    // Pure red: BT.601 weighs it 0.299, BT.709 0.2126.
    QTest::newRow("red, BT.601") << 255 << 0 << 0 << false << false << 81 << 90 << 240;
    // With 0.2126 for red, Y = 16 + 219 * 0.2126 = 62.6, so 63. V is 240 under both matrices, as
    // pure red reaches the upper chroma limit; Y and U tell them apart.
    QTest::newRow("red, BT.709") << 255 << 0 << 0 << true << false << 63 << 102 << 240;
    // Yellow has no blue, so U falls to its lower limit: 128 - 112 = 16.
    QTest::newRow("yellow, BT.601") << 255 << 255 << 0 << false << false << 210 << 16 << 146;
}

void SubtitleBlendTest::coloursByMatrix() {
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    QFETCH(bool, bt709);
    QFETCH(bool, full);
    QFETCH(int, y);
    QFETCH(int, u);
    QFETCH(int, v);
    const YuvColour c = toYuv(static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                              static_cast<uint8_t>(b), ColourMatrix{bt709, full});
    // The int casts give QCOMPARE two operands of one type and make a failure print numbers rather
    // than characters.
    QCOMPARE(int(c.y), y);
    QCOMPARE(int(c.u), u);
    QCOMPARE(int(c.v), v);
}

void SubtitleBlendTest::blendsOnlyInsideThePicture_data() {
    QTest::addColumn<QRect>("clip");
    QTest::addColumn<QRect>("changed");  // the pixels whose luma the overlay reaches
    // A 4x4 white mask at (2, 2) on an 8x8 picture.
    QTest::newRow("the whole picture") << QRect(0, 0, 8, 8) << QRect(2, 2, 4, 4);
    // The mask covers columns 2 to 5 and the clip columns 3 and 4, so two columns change over the
    // mask's full four rows.
    QTest::newRow("bands left and right") << QRect(3, 0, 2, 8) << QRect(3, 2, 2, 4);
    QTest::newRow("a band below") << QRect(0, 0, 8, 4) << QRect(2, 2, 4, 2);
    // The mask ends at row 5 and the clip starts at row 6. An empty QRect contains no point, so
    // the whole picture must stay at 100.
    QTest::newRow("the mask in a band") << QRect(0, 6, 8, 2) << QRect();
}

void SubtitleBlendTest::blendsOnlyInsideThePicture() {
    QFETCH(QRect, clip);
    QFETCH(QRect, changed);
    FramePtr f = greyFrame();
    QVERIFY(f);
    const std::vector<uint8_t> mask(16, 255);
    // Mask and opacity are both 255, so a covered pixel takes the overlay's luma of 235 outright,
    // with nothing left of the grey 100.
    const Overlay o = maskOverlay(mask.data(), 4, 4, 4, 2, 2, YuvColour{235, 128, 128}, 255);
    blendOverlay(f.get(), PictureArea{clip.x(), clip.y(), clip.width(), clip.height()}, o);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            QCOMPARE(luma(f.get(), x, y), changed.contains(x, y) ? 235 : 100);
}

void SubtitleBlendTest::chromaTakesTheMeanOfItsPixels() {
    // A red mask over one column of a 2x2 chroma block, half opaque: the block's colour moves a
    // quarter of the way to red's; the luma of the covered pixels half way.
    FramePtr f = greyFrame();
    QVERIFY(f);
    const std::vector<uint8_t> mask = {255, 255};
    const YuvColour red{81, 90, 240};
    // The mask is one pixel wide and two high, placed at (2, 0): the left half of the 2x2 block
    // that chroma sample (1, 0) serves.
    const Overlay o = maskOverlay(mask.data(), 1, 1, 2, 2, 0, red, 128);
    blendOverlay(f.get(), PictureArea{0, 0, 8, 8}, o);
    // Adding 127 before dividing by 255 rounds to the nearest value: 23195 / 255 gives 90.
    QCOMPARE(luma(f.get(), 2, 0), (100 * 127 + 81 * 128 + 127) / 255);
    QCOMPARE(luma(f.get(), 3, 0), 100);
    // Mean opacity (128 + 128 + 0 + 0) / 4 = 64, of red's chroma.
    QCOMPARE(chroma(f.get(), 1, 1, 0), (128 * 191 + 90 * 64 + 127) / 255);
    QCOMPARE(chroma(f.get(), 2, 1, 0), (128 * 191 + 240 * 64 + 127) / 255);
    // The neighbouring chroma sample serves pixels 0 and 1, which the mask does not touch.
    QCOMPARE(chroma(f.get(), 1, 0, 0), 128);
    // In 4:4:4 each pixel has its own.
    FramePtr full = greyFrame(AV_PIX_FMT_YUV444P);
    QVERIFY(full);
    blendOverlay(full.get(), PictureArea{0, 0, 8, 8}, o);
    // Without sharing, the covered pixel gets the full 128 of opacity: V becomes 184, against 156
    // for the shared sample above.
    QCOMPARE(chroma(full.get(), 2, 2, 0), (128 * 127 + 240 * 128 + 127) / 255);
    QCOMPARE(chroma(full.get(), 2, 3, 0), 128);
}

void SubtitleBlendTest::picturesScaleWithThePicture_data() {
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QList<int>>("alphas");  // of the target's pixels, row by row
    // A 4x2 picture subtitle: the left half opaque white, the right half transparent.
    QTest::newRow("same size") << QSize(4, 2) << QList<int>{255, 255, 0, 0, 255, 255, 0, 0};
    QTest::newRow("halved") << QSize(2, 1) << QList<int>{255, 0};
    // Four of the eight source pixels are opaque: 4 * 255 / 8 = 127.5, rounded up to 128.
    QTest::newRow("to one pixel: the mean") << QSize(1, 1) << QList<int>{128};
    // Only the width doubles. The height halves, which leaves the alphas alone because the two
    // source rows are alike.
    QTest::newRow("doubled") << QSize(8, 1) << QList<int>{255, 255, 255, 255, 0, 0, 0, 0};
}

void SubtitleBlendTest::picturesScaleWithThePicture() {
    QFETCH(QSize, target);
    QFETCH(QList<int>, alphas);
    const uint8_t indices[8] = {1, 1, 0, 0, 1, 1, 0, 0};
    // Entry 0 is black as well as transparent, so a colour mean that ignored alpha would come out
    // grey and fail the luma check below.
    const uint32_t palette[2] = {0x00000000, 0xFFFFFFFF};
    const Overlay o =
        paletteOverlay(indices, 4, 4, 2, palette, 2,
                       PictureArea{3, 5, target.width(), target.height()}, ColourMatrix{});
    QCOMPARE(o.x, 3);
    QCOMPARE(o.y, 5);
    QCOMPARE(o.width, target.width());
    QCOMPARE(o.height, target.height());
    // A size mismatch returns from the test here, before the loop could index past the end of the
    // overlay's alphas.
    QCOMPARE(static_cast<int>(o.alpha.size()), alphas.size());
    for (qsizetype i = 0; i < alphas.size(); ++i) {
        QCOMPARE(int(o.alpha[static_cast<size_t>(i)]), alphas[i]);
        // Only the opaque pixels' colour counts: a half-covered pixel is white, not grey.
        if (alphas[i] > 0) QCOMPARE(int(o.colours[static_cast<size_t>(i)].y), 235);
    }
}

void SubtitleBlendTest::drawsOnlyOnEightBitPlanarYuv_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("drawable");
    QTest::newRow("yuv420p") << int(AV_PIX_FMT_YUV420P) << true;
    // Same plane layout as yuv420p; the j marks full-range values.
    QTest::newRow("yuvj420p") << int(AV_PIX_FMT_YUVJ420P) << true;
    QTest::newRow("yuv422p") << int(AV_PIX_FMT_YUV422P) << true;
    QTest::newRow("yuv444p") << int(AV_PIX_FMT_YUV444P) << true;
    // Eight bits deep, but U and V alternate within one plane instead of having a plane each.
    QTest::newRow("nv12") << int(AV_PIX_FMT_NV12) << false;
    QTest::newRow("rgb24") << int(AV_PIX_FMT_RGB24) << false;
    QTest::newRow("yuv420p10le") << int(AV_PIX_FMT_YUV420P10LE) << false;
    QTest::newRow("pal8") << int(AV_PIX_FMT_PAL8) << false;
}

void SubtitleBlendTest::drawsOnlyOnEightBitPlanarYuv() {
    QFETCH(int, format);
    QFETCH(bool, drawable);
    // The answer is a reason for refusing: an empty string means the format can be drawn on.
    const std::string why = blendableFormat(static_cast<AVPixelFormat>(format));
    QCOMPARE(why.empty(), drawable);
    if (!drawable) QVERIFY(QString::fromStdString(why).startsWith(QLatin1String("pixel format ")));
}

void SubtitleBlendTest::textSizeReadsOnTheScreen_data() {
    QTest::addColumn<int>("frameHeight");
    QTest::addColumn<int>("fontSize");
    // A sixteenth of the frame's height, never below 12 pixels.
    QTest::newRow("QCIF phone, 144 rows") << 144 << 12;
    QTest::newRow("QVGA, 240 rows") << 240 << 15;
    QTest::newRow("PSP, 272 rows") << 272 << 17;
    QTest::newRow("VGA, 480 rows") << 480 << 30;
    // 1080 / 16 = 67.5, which rounds up to 68.
    QTest::newRow("Full HD, 1080 rows") << 1080 << 68;
}

void SubtitleBlendTest::textSizeReadsOnTheScreen() {
    QFETCH(int, frameHeight);
    QFETCH(int, fontSize);
    QCOMPARE(plainTextFontSize(frameHeight), fontSize);
    // The picture stays 320x180 while the frame height varies, so a font size taken from the
    // picture's height would fail the taller rows.
    const QString header = QString::fromStdString(plainTextHeader(320, 180, frameHeight));
    // The style draws in the picture's own pixels, the text's size and an outline.
    QVERIFY(header.contains(QLatin1String("PlayResX: 320\nPlayResY: 180\n")));
    QVERIFY(header.contains(QStringLiteral("Style: Default,sans-serif,%1,").arg(fontSize)));
    // Keeps the rest of the Default style line after its name, so field 0 is the font name and 1
    // the size.
    const QString style = header.section(QLatin1String("Style: Default,"), 1).section('\n', 0, 0);
    // toInt gives 0 for a missing or non-numeric field, so that fails here too.
    QVERIFY(style.section(QLatin1Char(','), 15, 15).toInt() >= 1);           // Outline
    QCOMPARE(style.section(QLatin1Char(','), 17, 17), QStringLiteral("2"));  // at the foot
}

void SubtitleBlendTest::tellsUtf8_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("plain") << QByteArray("Hello\nWorld") << true;
    QTest::newRow("accents") << QByteArray("Caf\xc3\xa9 cr\xc3\xa8me") << true;
    QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x98\x80") << true;
    // In UTF-8, 0xE9 opens a three-byte character, but a space follows it.
    QTest::newRow("Windows-1252") << QByteArray("Caf\xe9 cr\xe8me") << false;
    // 0xE2 needs two following bytes and the text ends after one.
    QTest::newRow("cut short") << QByteArray("ab\xe2\x82") << false;
    // These two bytes would spell the slash, 0x2F, which fits in one; UTF-8 allows only the
    // shortest form.
    QTest::newRow("overlong") << QByteArray("\xc0\xaf") << false;
    // Unicode ends at U+10FFFF, whose first byte is 0xF4.
    QTest::newRow("beyond Unicode") << QByteArray("\xf5\x80\x80\x80") << false;
    QTest::newRow("a lone follower") << QByteArray("a\x80") << false;
}

void SubtitleBlendTest::tellsUtf8() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QCOMPARE(validUtf8(bytes.toStdString()), valid);
}

void SubtitleBlendTest::encodesTitles_data() {
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("plain") << QByteArray("Director-cut_2.0~") << 80
                           << QStringLiteral("Director-cut_2.0~");
    QTest::newRow("markers") << QByteArray("Audio: x, time=1") << 80
                             << QStringLiteral("Audio%3A%20x%2C%20time%3D1");
    // The literal is split because a hex escape takes in every hex digit after it: the a of "ais"
    // would become part of \xa7.
    QTest::newRow("accents") << QByteArray(
                                    "Fran\xc3\xa7"
                                    "ais")
                             << 80 << QStringLiteral("Fran%C3%A7ais");
    // Cut where a character begins, never inside one.
    QTest::newRow("cut before a character")
        << QByteArray("ab\xc3\xa7") << 3 << QStringLiteral("ab");
    // The limit counts the title's bytes before encoding: 2 + 2 fill the 4 allowed, though the
    // result is 8 characters long. With 3, in the row above, the two-byte character no longer fits
    // and is dropped whole.
    QTest::newRow("cut after a character")
        << QByteArray("ab\xc3\xa7z") << 4 << QStringLiteral("ab%C3%A7");
}

void SubtitleBlendTest::encodesTitles() {
    QFETCH(QByteArray, title);
    QFETCH(int, maxBytes);
    QFETCH(QString, encoded);
    QCOMPARE(QString::fromStdString(
                 percentEncoded(title.toStdString(), static_cast<std::size_t>(maxBytes))),
             encoded);
}

// Runs the tests on a QCoreApplication, so no display is needed. The moc include has to stay
// below, since the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(SubtitleBlendTest)
#include "tst_subtitle_blend.moc"
