#include "PictureShrinking.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/error.h>
#include <libavutil/rational.h>
}

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUENLIX_SHRINK_X86 1
#include <immintrin.h>
#endif

namespace quenlix {

namespace {

// The shrink on each side from which pictures are shrunk here.
constexpr int kLeastShrink = 2;

constexpr int kWeightBits = 14;  // the weights of one output sample sum to 1 << 14
constexpr int kMiddleBits = 6;   // the rows filtered together keep 6 bits below a sample
constexpr int kFirstShift = kWeightBits - kMiddleBits;
constexpr int kSecondShift = kWeightBits + kMiddleBits;

// Bicubic with the scaler's default parameters (B = 0, C = 0.6), over two samples each way.
double bicubic(double x) {
    x = std::fabs(x);
    if (x < 1.0) return (1.4 * x - 2.4) * x * x + 1.0;
    if (x < 2.0) return ((-0.6 * x + 3.0) * x - 4.8) * x + 2.4;
    return 0.0;
}

// Lanczos of three lobes, the scaler's default.
double lanczos(double x) {
    x = std::fabs(x);
    if (x < 1e-9) return 1.0;
    if (x >= 3.0) return 0.0;
    const double px = M_PI * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// Filters the rows of one output row together, for samples [from, to).
void rowsTogether(const uint8_t* const* rows, const int16_t* weights, int taps, int from, int to,
                  int16_t* out) {
    for (int x = from; x < to; ++x) {
        int sum = 0;
        for (int k = 0; k < taps; ++k) sum += weights[k] * rows[k][x];
        out[x] = static_cast<int16_t>((sum + (1 << (kFirstShift - 1))) >> kFirstShift);
    }
}

uint8_t finalSample(int sum) {
    const int v = (sum + (1 << (kSecondShift - 1))) >> kSecondShift;
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

void acrossRow(const int16_t* in, const ShrinkTaps& columns, uint8_t* out) {
    for (int i = 0; i < columns.outSize; ++i) {
        const int16_t* samples = in + columns.first[i];
        const int16_t* weights =
            columns.weights.data() + static_cast<std::size_t>(i) * columns.stride;
        int sum = 0;
        for (int k = 0; k < columns.stride; ++k) sum += weights[k] * samples[k];
        out[i] = finalSample(sum);
    }
}

#ifdef QUENLIX_SHRINK_X86

// Two rows' samples side by side as 16-bit pairs, multiplied by their two weights and added
// (pmaddwd): `pairs` pairs of row pointers and weights, an odd last row paired with a weight
// of 0. Starts at sample x and returns the first sample not done.
int rowsTogetherSse2(const uint8_t* const* rows, const int32_t* pairWeights, int pairs,
                     const uint8_t* const* ahead, int aheadRows, int x, int width, int16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(1 << (kFirstShift - 1));
    for (; x + 16 <= width; x += 16) {
        for (int j = 0; j < aheadRows; ++j)
            _mm_prefetch(reinterpret_cast<const char*>(ahead[j] + x), _MM_HINT_T0);
        __m128i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
        for (int p = 0; p < pairs; ++p) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * p] + x));
            const __m128i b =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * p + 1] + x));
            const __m128i w = _mm_set1_epi32(pairWeights[p]);
            const __m128i lo = _mm_unpacklo_epi8(a, b);
            const __m128i hi = _mm_unpackhi_epi8(a, b);
            s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w));
            s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w));
            s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w));
            s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w));
        }
        s0 = _mm_srai_epi32(_mm_add_epi32(s0, round), kFirstShift);
        s1 = _mm_srai_epi32(_mm_add_epi32(s1, round), kFirstShift);
        s2 = _mm_srai_epi32(_mm_add_epi32(s2, round), kFirstShift);
        s3 = _mm_srai_epi32(_mm_add_epi32(s3, round), kFirstShift);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packs_epi32(s0, s1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 8), _mm_packs_epi32(s2, s3));
    }
    return x;
}

__attribute__((target("avx2"))) int rowsTogetherAvx2(const uint8_t* const* rows,
                                                     const int32_t* pairWeights, int pairs,
                                                     const uint8_t* const* ahead, int aheadRows,
                                                     int x, int width, int16_t* out) {
    const __m256i round = _mm256_set1_epi32(1 << (kFirstShift - 1));
    for (; x + 32 <= width; x += 32) {
        for (int j = 0; j < aheadRows; ++j)
            _mm_prefetch(reinterpret_cast<const char*>(ahead[j] + x), _MM_HINT_T0);
        __m256i s0 = _mm256_setzero_si256(), s1 = s0, s2 = s0, s3 = s0;
        for (int p = 0; p < pairs; ++p) {
            const uint8_t* ra = rows[2 * p] + x;
            const uint8_t* rb = rows[2 * p + 1] + x;
            const __m256i w = _mm256_set1_epi32(pairWeights[p]);
            const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ra));
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rb));
            const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ra + 16));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rb + 16));
            s0 = _mm256_add_epi32(
                s0, _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(a0, b0)), w));
            s1 = _mm256_add_epi32(
                s1, _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpackhi_epi8(a0, b0)), w));
            s2 = _mm256_add_epi32(
                s2, _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(a1, b1)), w));
            s3 = _mm256_add_epi32(
                s3, _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpackhi_epi8(a1, b1)), w));
        }
        s0 = _mm256_srai_epi32(_mm256_add_epi32(s0, round), kFirstShift);
        s1 = _mm256_srai_epi32(_mm256_add_epi32(s1, round), kFirstShift);
        s2 = _mm256_srai_epi32(_mm256_add_epi32(s2, round), kFirstShift);
        s3 = _mm256_srai_epi32(_mm256_add_epi32(s3, round), kFirstShift);
        // The packing works within each 128-bit half; the permute puts the samples back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_permute4x64_epi64(_mm256_packs_epi32(s0, s1), 0xD8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 16),
                            _mm256_permute4x64_epi64(_mm256_packs_epi32(s2, s3), 0xD8));
    }
    return x;
}

void acrossRowSse2(const int16_t* in, const ShrinkTaps& columns, int from, uint8_t* out) {
    for (int i = from; i < columns.outSize; ++i) {
        const int16_t* samples = in + columns.first[i];
        const int16_t* weights =
            columns.weights.data() + static_cast<std::size_t>(i) * columns.stride;
        __m128i sum = _mm_setzero_si128();
        for (int k = 0; k < columns.stride; k += 8)
            sum = _mm_add_epi32(
                sum,
                _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + k)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + k))));
        sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
        sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
        out[i] = finalSample(_mm_cvtsi128_si32(sum));
    }
}

// The sums of two outputs side by side, each over `chunks` groups of 8 taps (see acrossRowAvx2).
template <int Chunks>
__attribute__((target("avx2"), always_inline)) inline __m256i pairSums(const int16_t* a,
                                                                       const int16_t* b,
                                                                       const int16_t* weights,
                                                                       int chunks) {
    const int n = Chunks > 0 ? Chunks : chunks;
    __m256i sum = _mm256_setzero_si256();
    for (int k = 0; k < n; ++k) {
        const __m256i samples = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8 * k))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8 * k)), 1);
        sum = _mm256_add_epi32(
            sum,
            _mm256_madd_epi16(
                samples, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 16 * k))));
    }
    return sum;
}

// Eight outputs at a time: the samples of two outputs fill one 256-bit register against their
// weights, laid out pairwise (see ShrinkTaps::pairedWeights), and the four registers of eight
// outputs are summed across in three steps. Built for the usual numbers of taps (up to 24), so
// that the sums stay in registers.
template <int Chunks>
__attribute__((target("avx2"))) int acrossRowAvx2Taps(const int16_t* in, const ShrinkTaps& columns,
                                                      uint8_t* out) {
    const int chunks = columns.stride / 8;
    const std::size_t stride = static_cast<std::size_t>(columns.stride);
    const __m256i round = _mm256_set1_epi32(1 << (kSecondShift - 1));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const int16_t* paired = columns.pairedWeights.data();
    const int* first = columns.first.data();
    int i = 0;
    for (; i + 8 <= columns.outSize; i += 8) {
        const int16_t* w = paired + static_cast<std::size_t>(i) * stride;
        const __m256i s0 = pairSums<Chunks>(in + first[i], in + first[i + 1], w, chunks);
        const __m256i s1 =
            pairSums<Chunks>(in + first[i + 2], in + first[i + 3], w + 2 * stride, chunks);
        const __m256i s2 =
            pairSums<Chunks>(in + first[i + 4], in + first[i + 5], w + 4 * stride, chunks);
        const __m256i s3 =
            pairSums<Chunks>(in + first[i + 6], in + first[i + 7], w + 6 * stride, chunks);
        // Each 128-bit half sums within itself: the low halves give outputs 0, 2, 4, 6, the high
        // ones 1, 3, 5, 7.
        const __m256i h = _mm256_hadd_epi32(_mm256_hadd_epi32(s0, s1), _mm256_hadd_epi32(s2, s3));
        __m256i v = _mm256_srai_epi32(_mm256_add_epi32(h, round), kSecondShift);
        v = _mm256_permutevar8x32_epi32(v, order);
        const __m128i words =
            _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
    }
    return i;
}

int acrossRowAvx2(const int16_t* in, const ShrinkTaps& columns, uint8_t* out) {
    switch (columns.stride / 8) {
        case 1:
            return acrossRowAvx2Taps<1>(in, columns, out);
        case 2:
            return acrossRowAvx2Taps<2>(in, columns, out);
        case 3:
            return acrossRowAvx2Taps<3>(in, columns, out);
        default:
            return acrossRowAvx2Taps<0>(in, columns, out);
    }
}

#endif

// The sample a filter reads for position `x` of a line of `size` samples: beyond an edge, the
// line mirrored about its edge sample.
int mirrored(int x, int size) {
    const int period = 2 * size;
    x %= period;
    if (x < 0) x += period;
    return x < size ? x : period - 1 - x;
}

}  // namespace

ShrinkCode bestShrinkCode() {
#ifdef QUENLIX_SHRINK_X86
    static const ShrinkCode best =
        __builtin_cpu_supports("avx2") ? ShrinkCode::Avx2 : ShrinkCode::Sse2;
    return best;
#else
    return ShrinkCode::Plain;
#endif
}

bool shrinksBeforeFilters(AVPixelFormat format, int width, int height, int scaledWidth,
                          int scaledHeight) {
    if (format != AV_PIX_FMT_YUV420P) return false;
    if (width <= 0 || height <= 0 || scaledWidth <= 0 || scaledHeight <= 0) return false;
    return static_cast<long long>(scaledWidth) * kLeastShrink <= width &&
           static_cast<long long>(scaledHeight) * kLeastShrink <= height;
}

ShrinkTaps shrinkTaps(int inSize, int outSize, ShrinkFilter filter, double inOffset,
                      double outOffset) {
    ShrinkTaps t;
    t.inSize = inSize;
    t.outSize = outSize;
    if (inSize <= 0 || outSize <= 0) return t;
    const double scale = static_cast<double>(inSize) / outSize;
    const double stretch = std::max(scale, 1.0);  // the filter widens with the shrink
    const double reach = (filter == ShrinkFilter::Lanczos ? 3.0 : 2.0) * stretch;
    double (*kernel)(double) = filter == ShrinkFilter::Lanczos ? lanczos : bicubic;

    // Output sample i has its centre at (i + 0.5) * scale - 0.5 in the input where both stand in
    // the middle of their spans, moved by where they stand instead, and takes every input sample
    // nearer than the filter's reach.
    auto centre = [&](int i) { return (i + 0.5 + outOffset) * scale - 0.5 - inOffset; };
    auto lowest = [&](double c) { return static_cast<int>(std::floor(c - reach)) + 1; };
    auto highest = [&](double c) { return static_cast<int>(std::ceil(c + reach)) - 1; };
    int taps = 1;
    for (int i = 0; i < outSize; ++i) {
        const double c = centre(i);
        taps = std::max(taps, highest(c) - lowest(c) + 1);
    }
    taps = std::min(taps, inSize);
    t.taps = taps;
    t.stride = (taps + 7) & ~7;
    t.first.resize(outSize);
    t.weights.assign(static_cast<std::size_t>(outSize) * t.stride, 0);

    std::vector<double> w(taps);
    for (int i = 0; i < outSize; ++i) {
        const double c = centre(i);
        const int lo = lowest(c);
        const int hi = highest(c);
        // The window of taps stays inside the picture; samples beyond an edge are those inside
        // it mirrored.
        const int first = std::clamp(lo, 0, inSize - taps);
        t.first[i] = first;
        std::fill(w.begin(), w.end(), 0.0);
        double total = 0.0;
        for (int x = lo; x <= hi; ++x) {
            const double v = kernel((x - c) / stretch);
            w[std::clamp(mirrored(x, inSize), first, first + taps - 1) - first] += v;
            total += v;
        }
        // Rounded so that the weights sum to exactly 1 << 14: each weight is the rounded running
        // sum minus the rounded sum before it.
        int16_t* out = t.weights.data() + static_cast<std::size_t>(i) * t.stride;
        double running = 0.0;
        long previous = 0;
        for (int k = 0; k < taps; ++k) {
            running += w[k] / total * (1 << kWeightBits);
            const long now = std::lround(running);
            out[k] = static_cast<int16_t>(now - previous);
            previous = now;
        }
    }
    t.pairedWeights.assign(t.weights.size() + static_cast<std::size_t>(t.stride), 0);
    for (int i = 0; i < outSize; ++i)
        for (int k = 0; k < t.stride; ++k)
            t.pairedWeights[static_cast<std::size_t>(i / 2 * 2) * t.stride + (k / 8) * 16 +
                            (i % 2) * 8 + k % 8] =
                t.weights[static_cast<std::size_t>(i) * t.stride + k];
    return t;
}

void shrinkPlane(const uint8_t* in, std::ptrdiff_t inStride, uint8_t* out, std::ptrdiff_t outStride,
                 const ShrinkTaps& rows, const ShrinkTaps& columns, std::vector<int16_t>& work,
                 ShrinkCode code) {
    code = std::min(code, bestShrinkCode());
    const int width = columns.inSize;
    // The middle row, with room for the last output sample's padding weights to read zeros.
    const std::size_t need = static_cast<std::size_t>(width) + columns.stride + 16;
    if (work.size() < need) work.assign(need, 0);
    int16_t* middle = work.data();

    const int pairs = (rows.taps + 1) / 2;
    std::vector<const uint8_t*> rowPointers(2 * static_cast<std::size_t>(pairs));
    std::vector<int32_t> pairWeights(pairs);
#ifdef QUENLIX_SHRINK_X86
    constexpr int kMaxAhead = 16;
    const uint8_t* ahead[kMaxAhead];
#endif
    for (int y = 0; y < rows.outSize; ++y) {
        const int16_t* weights = rows.weights.data() + static_cast<std::size_t>(y) * rows.stride;
        for (int k = 0; k < 2 * pairs; ++k) {
            // An odd last tap is paired with the first row and a weight of 0.
            const int row = rows.first[y] + (k < rows.taps ? k : 0);
            rowPointers[k] = in + row * inStride;
        }
        int done = 0;
#ifdef QUENLIX_SHRINK_X86
        if (code != ShrinkCode::Plain) {
            for (int p = 0; p < pairs; ++p) {
                const int k = 2 * p;
                const uint16_t a = static_cast<uint16_t>(weights[k]);
                const uint16_t b = static_cast<uint16_t>(k + 1 < rows.taps ? weights[k + 1] : 0);
                pairWeights[p] = static_cast<int32_t>(a | (static_cast<uint32_t>(b) << 16));
            }
            // The rows the next output row adds come from memory: they are fetched while this
            // row is worked on (the processor's own fetching ahead does not follow rows this
            // short): on 720p pictures fresh from the decoder this step then took 0.4 of the
            // time it took without.
            int aheadRows = 0;
            if (y + 1 < rows.outSize) {
                const int from = std::max(rows.first[y] + rows.taps, rows.first[y + 1]);
                for (int r = from; r < rows.first[y + 1] + rows.taps && aheadRows < kMaxAhead; ++r)
                    ahead[aheadRows++] = in + r * inStride;
            }
            if (code == ShrinkCode::Avx2)
                done = rowsTogetherAvx2(rowPointers.data(), pairWeights.data(), pairs, ahead,
                                        aheadRows, done, width, middle);
            done = rowsTogetherSse2(rowPointers.data(), pairWeights.data(), pairs, ahead, aheadRows,
                                    done, width, middle);
        }
#endif
        rowsTogether(rowPointers.data(), weights, rows.taps, done, width, middle);
        uint8_t* target = out + y * outStride;
#ifdef QUENLIX_SHRINK_X86
        if (code != ShrinkCode::Plain) {
            if (code == ShrinkCode::Avx2) {
                acrossRowSse2(middle, columns, acrossRowAvx2(middle, columns, target), target);
            } else {
                acrossRowSse2(middle, columns, 0, target);
            }
            continue;
        }
#endif
        acrossRow(middle, columns, target);
    }
}

int PictureShrinker::shrink(const AVFrame* in, AVFrame* out, int width, int height,
                            ShrinkFilter filter, ChromaSiting from, ChromaSiting to) {
    const auto format = static_cast<AVPixelFormat>(in->format);
    if (!shrinksBeforeFilters(format, in->width, in->height, width, height)) return AVERROR(EINVAL);
    out->format = in->format;
    out->width = width;
    out->height = height;
    for (int p = 0; p < kPlanes; ++p) {
        const bool chroma = p > 0;
        const int inWidth = chroma ? AV_CEIL_RSHIFT(in->width, 1) : in->width;
        const int inHeight = chroma ? AV_CEIL_RSHIFT(in->height, 1) : in->height;
        const int outWidth = chroma ? AV_CEIL_RSHIFT(width, 1) : width;
        const int outHeight = chroma ? AV_CEIL_RSHIFT(height, 1) : height;
        PlaneTaps& taps = taps_[p];
        // Luma samples stand where they are in either direction; the chroma planes' where the
        // formats put them.
        const ChromaSiting inSiting = chroma ? from : ChromaSiting{};
        const ChromaSiting outSiting = chroma ? to : ChromaSiting{};
        if (taps.columns.inSize != inWidth || taps.columns.outSize != outWidth ||
            taps.rows.inSize != inHeight || taps.rows.outSize != outHeight ||
            taps.filter != filter || taps.from != inSiting || taps.to != outSiting) {
            taps.columns = shrinkTaps(inWidth, outWidth, filter, planeOffset(inSiting.x),
                                      planeOffset(outSiting.x));
            taps.rows = shrinkTaps(inHeight, outHeight, filter, planeOffset(inSiting.y),
                                   planeOffset(outSiting.y));
            taps.filter = filter;
            taps.from = inSiting;
            taps.to = outSiting;
        }
        if (const int ret = buffers_.attach(out, p, outWidth, outHeight); ret < 0) return ret;
        shrinkPlane(in->data[p], in->linesize[p], out->data[p], out->linesize[p], taps.rows,
                    taps.columns, work_);
    }
    if (const int ret = av_frame_copy_props(out, in); ret < 0) {
        av_frame_unref(out);
        return ret;
    }
    // Each row mixed rows of both fields: nothing is left for a deinterlacer to work on.
    out->interlaced_frame = 0;
    out->top_field_first = 0;
    // The samples change shape with the picture's.
    if (in->sample_aspect_ratio.num > 0 && in->sample_aspect_ratio.den > 0)
        av_reduce(&out->sample_aspect_ratio.num, &out->sample_aspect_ratio.den,
                  static_cast<int64_t>(in->sample_aspect_ratio.num) * height * in->width,
                  static_cast<int64_t>(in->sample_aspect_ratio.den) * width * in->height, INT_MAX);
    return 0;
}

}  // namespace quenlix
