// AVX2/FMA kernels. Only the functions marked with the target attribute use those instructions, so
// the rest of the plugin stays runnable on any x86-64; callers check hasAvx2Fma() first.
#include <immintrin.h>

#include "colour_kernels.h"

#define TSR_AVX2 __attribute__((target("avx2,fma")))

namespace colourkernels {
namespace {

using transfer::Kind;

TSR_AVX2 inline __m256 broadcast(float value) { return _mm256_set1_ps(value); }

// The operand order matters: max returns its second operand when one is NaN, so NaN lanes become
// 0.
TSR_AVX2 inline __m256 positive(__m256 x) { return _mm256_max_ps(x, _mm256_setzero_ps()); }

// log2 of x > 0: exponent plus an odd series in s = (m − 1)/(m + 1), m in [0.707, 1.414].
TSR_AVX2 inline __m256 log2Positive(__m256 x) {
    // Raising x to the smallest normal float keeps zero, negative and denormal lanes out of the
    // exponent extraction. Callers discard or mask the lanes where that changes the meaning.
    x = _mm256_max_ps(x, broadcast(1.17549435e-38f));  // 2^-126
    const __m256i bits = _mm256_castps_si256(x);
    // Splits x into exponent and mantissa by its bits: 10.0 gives e = 3 and m = 1.25.
    __m256 e = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(127)));
    __m256 m = _mm256_castsi256_ps(
        _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x007FFFFF)), _mm256_set1_epi32(0x3F800000)));
    // Mantissas above √2 are halved and their exponent raised by one, so 1.75 becomes 0.875. This
    // keeps m near 1 and s small, where the short series is accurate.
    const __m256 large = _mm256_cmp_ps(m, broadcast(1.4142135f), _CMP_GT_OQ);
    m = _mm256_blendv_ps(m, _mm256_mul_ps(m, broadcast(0.5f)), large);
    e = _mm256_add_ps(e, _mm256_and_ps(large, broadcast(1.0f)));
    const __m256 one = broadcast(1.0f);
    // log2(m) is 2/ln 2 × (s + s³/3 + …), so the polynomial runs in w = s² and is multiplied by s
    // at the end. Its last coefficient, 2.88539, is 2/ln 2.
    const __m256 s = _mm256_div_ps(_mm256_sub_ps(m, one), _mm256_add_ps(m, one));
    const __m256 w = _mm256_mul_ps(s, s);
    __m256 p = _mm256_fmadd_ps(w, broadcast(0.3407287f), broadcast(0.41167286f));
    p = _mm256_fmadd_ps(w, p, broadcast(0.5770836f));
    p = _mm256_fmadd_ps(w, p, broadcast(0.9617967f));
    p = _mm256_fmadd_ps(w, p, broadcast(2.88539f));
    return _mm256_fmadd_ps(s, p, e);
}

// 2^t for t clamped to −127..128: a polynomial on the fraction times the integer power.
TSR_AVX2 inline __m256 exp2Clamped(__m256 t) {
    // The limits keep n + 127 within 0..255, the range of the float exponent field. The two ends
    // yield 0 and infinity.
    t = _mm256_min_ps(_mm256_max_ps(t, broadcast(-127.0f)), broadcast(128.0f));
    // Rounding to nearest holds f within ±0.5, where the polynomial is fitted. For t = 2.75, n = 3
    // and f = -0.25, giving 8 × 0.841 = 6.73.
    const __m256 n = _mm256_round_ps(t, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256 f = _mm256_sub_ps(t, n);
    __m256 p = _mm256_fmadd_ps(f, broadcast(1.5195579e-5f), broadcast(0.00015461007f));
    p = _mm256_fmadd_ps(f, p, broadcast(0.0013333883f));
    p = _mm256_fmadd_ps(f, p, broadcast(0.009618058f));
    p = _mm256_fmadd_ps(f, p, broadcast(0.055504106f));
    p = _mm256_fmadd_ps(f, p, broadcast(0.2402265f));
    p = _mm256_fmadd_ps(f, p, broadcast(0.6931472f));
    p = _mm256_fmadd_ps(f, p, broadcast(1.0f));
    // Builds 2^n directly by placing n + 127 in the exponent bits.
    const __m256i power = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23);
    return _mm256_mul_ps(p, _mm256_castsi256_ps(power));
}

// x^y, 0 for x ≤ 0.
TSR_AVX2 inline __m256 power(__m256 x, float y) {
    const __m256 result = exp2Clamped(_mm256_mul_ps(broadcast(y), log2Positive(x)));
    // The ordered compare is false for zero, negative and NaN lanes, and the AND turns those into
    // 0 whatever the polynomial gave.
    return _mm256_and_ps(result, _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_GT_OQ));
}

// blendv looks only at the sign bit of each lane, so condition should be a comparison result,
// whose lanes are all ones or all zeros.
TSR_AVX2 inline __m256 select(__m256 condition, __m256 whenTrue, __m256 whenFalse) {
    return _mm256_blendv_ps(whenFalse, whenTrue, condition);
}

TSR_AVX2 inline __m256 less(__m256 a, float b) { return _mm256_cmp_ps(a, broadcast(b), _CMP_LT_OQ); }

// One curve on eight samples; the kind is fixed at compile time so each row loop is branch-free.
template <Kind K>
TSR_AVX2 inline __m256 transfer8(const transfer::TransferOp& op, __m256 x) {
    if constexpr (K == Kind::Power) {
        return power(x, op.p1);
    } else if constexpr (K == Kind::St170Inverse) {
        const __m256 v = positive(x);
        const __m256 curve = power(_mm256_mul_ps(_mm256_add_ps(v, broadcast(0.099f)), broadcast(1.0f / 1.099f)),
                                   1.0f / 0.45f);
        // Both branches are computed for every lane and one is picked. They meet at the threshold:
        // 0.0812 gives about 0.018 either way.
        return select(less(v, 0.0812f), _mm256_div_ps(v, broadcast(4.5f)), curve);
    } else if constexpr (K == Kind::Bt1886Display) {
        // An input at or below -p2 makes the base non-positive, and power returns 0 for it.
        return _mm256_mul_ps(broadcast(op.p1), power(_mm256_add_ps(x, broadcast(op.p2)), 2.4f));
    } else if constexpr (K == Kind::Bt1886AppendixDisplay) {
        const __m256 v = positive(_mm256_add_ps(x, broadcast(op.p2)));
        const __m256 cube = _mm256_mul_ps(broadcast(op.p3), _mm256_mul_ps(_mm256_mul_ps(v, v), v));
        // The threshold is compared with x itself, before p2 is added, while both formulas use the
        // offset v.
        return select(less(x, 0.35f), cube, _mm256_mul_ps(broadcast(op.p1), power(v, 2.6f)));
    } else if constexpr (K == Kind::SrgbDisplay) {
        const __m256 v = positive(x);
        const __m256 curve = power(_mm256_div_ps(_mm256_add_ps(v, broadcast(0.055f)), broadcast(1.055f)), 2.4f);
        return select(_mm256_cmp_ps(v, broadcast(0.04045f), _CMP_LE_OQ), _mm256_div_ps(v, broadcast(12.92f)), curve);
    } else if constexpr (K == Kind::Bt1886Inverse) {
        // For x ≤ 0 the power is 0, so the result settles at -p2 rather than 0.
        return _mm256_sub_ps(power(_mm256_mul_ps(x, broadcast(op.p1)), 1.0f / 2.4f), broadcast(op.p2));
    } else if constexpr (K == Kind::Bt2020Camera) {
        const __m256 v = positive(x);
        const __m256 curve = _mm256_fmsub_ps(broadcast(1.0992968f), power(v, 0.45f), broadcast(0.0992968f));
        return select(less(v, 0.01805397f), _mm256_mul_ps(broadcast(4.5f), v), curve);
    } else if constexpr (K == Kind::SrgbInverse) {
        const __m256 v = positive(x);
        const __m256 curve = _mm256_fmsub_ps(broadcast(1.055f), power(v, 1.0f / 2.4f), broadcast(0.055f));
        return select(_mm256_cmp_ps(v, broadcast(0.0031308f), _CMP_GT_OQ), curve,
                      _mm256_mul_ps(broadcast(12.92f), v));
    } else if constexpr (K == Kind::PqInverse) {
        const __m256 one = broadcast(1.0f);
        const __m256 ym = power(_mm256_mul_ps(x, broadcast(op.p1)), 0.1593017578125f);
        // This is the PQ fraction rewritten as 1 + 0.1640625 × ratio. The base lies close to 1 and
        // is raised to a large exponent, so computing its small distance from 1 separately limits
        // rounding error. At x = 0 the ratio is -1 and the base 0.8359375.
        const __m256 ratio = _mm256_div_ps(_mm256_sub_ps(ym, one), _mm256_fmadd_ps(broadcast(18.6875f), ym, one));
        return power(_mm256_fmadd_ps(broadcast(0.1640625f), ratio, one), 78.84375f);
    } else {
        static_assert(K == Kind::HlgOetf);
        const __m256 e = positive(_mm256_mul_ps(x, broadcast(op.p1)));
        // Lanes with a small e feed a negative number into log2Positive, which clamps it; the
        // select below discards their result. Multiplying by ln 2 turns log2 into the natural
        // logarithm.
        const __m256 ln = _mm256_mul_ps(
            log2Positive(_mm256_fmsub_ps(broadcast(12.0f), e, broadcast(transfer::kHlgB))), broadcast(0.69314718f));
        const __m256 upper = _mm256_fmadd_ps(broadcast(transfer::kHlgA), ln, broadcast(transfer::kHlgC));
        const __m256 lower = _mm256_sqrt_ps(_mm256_mul_ps(broadcast(3.0f), e));
        return select(_mm256_cmp_ps(e, broadcast(1.0f / 12.0f), _CMP_GT_OQ), upper, lower);
    }
}

// Whole blocks of eight through the vector curve, the remaining samples through the scalar one.
template <Kind K>
TSR_AVX2 void transferRow(const transfer::TransferOp& op, float* row, int count) {
    int i = 0;
    for (; i + 8 <= count; i += 8) _mm256_storeu_ps(row + i, transfer8<K>(op, _mm256_loadu_ps(row + i)));
    // With count = 21, two blocks cover 16 samples and the scalar curve takes the last 5. A row
    // shorter than eight goes wholly through the scalar curve.
    transfer::applyTransferScalar(op, row + i, count - i);
}

// Lanes below n.
TSR_AVX2 inline __m256i tailMask(int n) {
    // For n = 3, lanes 0 to 2 are all ones and the others zero, the form that maskload and
    // maskstore expect.
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

TSR_AVX2 inline void affine8(const __m256 m[3][3], const __m256 o[3], __m256 x, __m256 y, __m256 z, __m256 out[3]) {
    for (int r = 0; r < 3; ++r)
        out[r] = _mm256_add_ps(_mm256_fmadd_ps(z, m[r][2], _mm256_fmadd_ps(x, m[r][0], _mm256_mul_ps(y, m[r][1]))), o[r]);
}

}  // namespace

TSR_AVX2 void affineRowsAvx2(const Affine& f, const float* const src[3], float* const dst[3], int count) {
    __m256 m[3][3], o[3], out[3];
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) m[r][k] = broadcast(f.m[r][k]);
        o[r] = broadcast(f.o[r]);
    }
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        // All three sources are loaded before any store. Storing one result row early would feed
        // changed samples to the next when the rows are shared.
        affine8(m, o, _mm256_loadu_ps(src[0] + i), _mm256_loadu_ps(src[1] + i), _mm256_loadu_ps(src[2] + i), out);
        for (int r = 0; r < 3; ++r) _mm256_storeu_ps(dst[r] + i, out[r]);
    }
    // The last partial block runs masked rather than through the plain version: same arithmetic.
    if (i < count) {
        // Masked loads and stores leave memory past count untouched: the unused lanes read as 0
        // and are not written.
        const __m256i mask = tailMask(count - i);
        affine8(m, o, _mm256_maskload_ps(src[0] + i, mask), _mm256_maskload_ps(src[1] + i, mask),
                _mm256_maskload_ps(src[2] + i, mask), out);
        for (int r = 0; r < 3; ++r) _mm256_maskstore_ps(dst[r] + i, mask, out[r]);
    }
}

// Switches on the kind once per row, so the loops carry no such test. Identity leaves the row as
// it is. A new kind needs both a case here and a branch in transfer8.
void applyTransferAvx2(const transfer::TransferOp& op, float* row, int count) {
    switch (op.kind) {
    case Kind::Identity: return;
    case Kind::Power: return transferRow<Kind::Power>(op, row, count);
    case Kind::St170Inverse: return transferRow<Kind::St170Inverse>(op, row, count);
    case Kind::Bt1886Display: return transferRow<Kind::Bt1886Display>(op, row, count);
    case Kind::Bt1886AppendixDisplay: return transferRow<Kind::Bt1886AppendixDisplay>(op, row, count);
    case Kind::SrgbDisplay: return transferRow<Kind::SrgbDisplay>(op, row, count);
    case Kind::Bt1886Inverse: return transferRow<Kind::Bt1886Inverse>(op, row, count);
    case Kind::Bt2020Camera: return transferRow<Kind::Bt2020Camera>(op, row, count);
    case Kind::SrgbInverse: return transferRow<Kind::SrgbInverse>(op, row, count);
    case Kind::PqInverse: return transferRow<Kind::PqInverse>(op, row, count);
    case Kind::HlgOetf: return transferRow<Kind::HlgOetf>(op, row, count);
    }
}

TSR_AVX2 void scaleRowAvx2(const float* src, float* dst, float gain, int count) {
    const __m256 g = broadcast(gain);
    int i = 0;
    for (; i + 8 <= count; i += 8) _mm256_storeu_ps(dst + i, _mm256_mul_ps(_mm256_loadu_ps(src + i), g));
    // Nothing is left when count is a multiple of eight; otherwise the same tail mask as in
    // affineRowsAvx2 confines access to the row.
    if (i < count) {
        const __m256i mask = tailMask(count - i);
        _mm256_maskstore_ps(dst + i, mask, _mm256_mul_ps(_mm256_maskload_ps(src + i, mask), g));
    }
}

}  // namespace colourkernels
