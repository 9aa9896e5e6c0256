/*
 * Runs dropout correction on thousands of small random frames and checks that it changes no sample
 * outside the listed runs. Fuzzer draws geometry, fields, runs and data lengths; writable works
 * out independently which samples may change, and firstStrayChange compares copies taken before
 * the correction with the result. All draws come from one seeded generator, so adding or moving a
 * draw changes the cases after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "dropout/dropout_corrector.h"

namespace {

using tsr::decoders::SourceField;
using tsr::dropout::DropoutCorrectionStats;
using tsr::dropout::DropoutCorrector;
using tsr::dropout::ExtraSourceFrame;
using tsr::metadata::VideoParameters;
using tsr::metadata::VideoSystem;

class Fuzzer {
public:
    explicit Fuzzer(uint32_t seed) : rng_(seed) {}

    // Both ends are included and lo must not exceed hi. The standard leaves the distribution's
    // algorithm open, so another standard library may produce other cases from the same seed.
    int32_t between(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng_); }
    bool chance(int percent) { return between(0, 99) < percent; }

    // Tiny geometry with windows and active lines that may lie anywhere, even off the field.
    VideoParameters parameters() {
        VideoParameters vp;
        vp.system = static_cast<VideoSystem>(between(0, 3));
        vp.fieldWidth = between(1, 24);
        vp.fieldHeight = between(1, 12);
        vp.colourBurstEnd = between(-3, vp.fieldWidth + 3);
        vp.activeVideoEnd = between(-3, vp.fieldWidth + 3);
        vp.firstActiveFrameLine = between(-6, 2 * vp.fieldHeight + 6);
        vp.lastActiveFrameLine = between(-6, 2 * vp.fieldHeight + 6);
        return vp;
    }

    // About three in a hundred coordinates are the extremes of int32_t, where widening by 24 in
    // 32-bit arithmetic would overflow; the rest reach up to 30 samples off either side.
    int32_t coordinate(int32_t size) {
        if (chance(3)) return chance(50) ? INT32_MIN : INT32_MAX;
        return between(-30, size + 30);
    }

    SourceField field(const VideoParameters& vp, bool isFirst, size_t length) {
        SourceField f;
        f.field.isFirstField = isFirst;
        f.field.vitsMetrics.bPSNR = between(0, 40);
        f.data.resize(length);
        for (auto& v : f.data) v = static_cast<uint16_t>(between(0, 65535));
        const int32_t runs = between(0, 8);
        for (int32_t i = 0; i < runs; ++i)
            f.field.dropOuts.append(coordinate(vp.fieldWidth), coordinate(vp.fieldWidth),
                                    between(-2, vp.fieldHeight + 2));
        return f;
    }

    // One field in ten may have less data than its geometry promises, down to none at all.
    size_t length(const VideoParameters& vp) {
        const size_t full = static_cast<size_t>(vp.fieldWidth) * vp.fieldHeight;
        return chance(90) ? full : static_cast<size_t>(between(0, static_cast<int32_t>(full)));
    }

private:
    std::mt19937 rng_;
};

// Samples a correction may change: the listed runs of the field, widened and clipped.
std::vector<bool> writable(const SourceField& f, const VideoParameters& vp, bool overCorrect) {
    std::vector<bool> mask(f.data.size(), false);
    const auto& d = f.field.dropOuts;
    for (size_t i = 0; i < d.size(); ++i) {
        if (d.fieldLine(i) < 1 || d.fieldLine(i) > vp.fieldHeight) continue;
        // Held in 64 bits so that widening INT32_MIN or INT32_MAX cannot overflow.
        int64_t s = d.startx(i), e = d.endx(i);
        // Widens by 24 samples each way, stopping at the line's ends. With width 20, a reversed
        // run from 30 to -5 becomes 6 to 19 and so makes samples 6 to 18 writable.
        if (overCorrect) {
            s = s < 25 ? 0 : s - 24;
            e = e < vp.fieldWidth - 24 ? e + 24 : vp.fieldWidth;
        }
        for (int64_t x = std::max<int64_t>(s, 0); x < std::min<int64_t>(e, vp.fieldWidth); ++x) {
            const size_t at = static_cast<size_t>(d.fieldLine(i) - 1) * vp.fieldWidth + x;
            // Short data may end before the line does, so the index is checked against the real
            // size.
            if (at < mask.size()) mask[at] = true;
        }
    }
    return mask;
}

// Index of the first sample that changed outside the writable ones, or -1.
int64_t firstStrayChange(const SourceField& before, const SourceField& after,
                         const std::vector<bool>& mask) {
    for (size_t i = 0; i < after.data.size(); ++i)
        if (!mask[i] && after.data[i] != before.data[i]) return static_cast<int64_t>(i);
    return -1;
}

TEST(DropoutCorrectorFuzz, RandomRunsStayInsideTheirFields) {
    Fuzzer fuzz(20240611);
    DropoutCorrectionStats total;
    for (int iteration = 0; iteration < 4000; ++iteration) {
        SCOPED_TRACE(iteration);
        const VideoParameters vp = fuzz.parameters();
        const bool overCorrect = fuzz.chance(50);
        const bool intraField = fuzz.chance(50);
        const bool firstIsA = fuzz.chance(50);
        SourceField a = fuzz.field(vp, firstIsA, fuzz.length(vp));
        SourceField b = fuzz.field(vp, !firstIsA, fuzz.length(vp));

        std::vector<ExtraSourceFrame> extras;
        const int32_t extraCount = fuzz.between(0, 2);
        for (int32_t i = 0; i < extraCount; ++i) {
            // Most extra sources share the frame's geometry; the others get one of their own, so
            // their line widths and heights may not match.
            const VideoParameters evp = fuzz.chance(70) ? vp : fuzz.parameters();
            extras.push_back({fuzz.field(evp, true, fuzz.length(evp)),
                              fuzz.field(evp, false, fuzz.length(evp)), evp,
                              static_cast<double>(fuzz.between(0, 40))});
        }

        // Copies and masks have to be taken first, because correctFrame changes both fields in
        // place.
        const SourceField aBefore = a, bBefore = b;
        const auto aMask = writable(a, vp, overCorrect);
        const auto bMask = writable(b, vp, overCorrect);
        DropoutCorrectionStats stats;
        DropoutCorrector(vp).correctFrame(a, b, extras, overCorrect, intraField, &stats);

        // The sizes are checked before the samples, since firstStrayChange indexes the old data
        // and the mask by the new length.
        ASSERT_EQ(a.data.size(), aBefore.data.size());
        ASSERT_EQ(b.data.size(), bBefore.data.size());
        ASSERT_EQ(firstStrayChange(aBefore, a, aMask), -1);
        ASSERT_EQ(firstStrayChange(bBefore, b, bMask), -1);
        ASSERT_GE(stats.totalDistance, 0);
        total.corrected += stats.corrected;
        total.failed += stats.failed;
    }
    // The random cases reach both outcomes, not just the early exits.
    EXPECT_GT(total.corrected, 1000);
    EXPECT_GT(total.failed, 1000);
}

}  // namespace
