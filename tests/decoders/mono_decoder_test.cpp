/*
 * Tests the mono decoder on small synthetic fields whose samples follow a formula, so expected
 * output can be computed for any position. With noise reduction off, the decoder must weave two
 * fields into a frame and leave everything outside the active window at zero. With it on, the
 * tests check the filter's delay at the line ends, the cap on each change and the levels that
 * count as off. The rest covers reuse of output frames, building from options, pinned checksums
 * and refused requests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "decoders/luma_noise_reduction.h"
#include "decoders/mono_decoder.h"
#include "decoders/registry.h"
#include "decode_fixtures.h"

namespace {

using tsr::decoders::SourceField;
using tsr::decoders::mono::MonoDecoder;
using tsr::metadata::VideoParameters;
using tsr::metadata::VideoSystem;
using tsr::output::ComponentFrame;

// Fields of 64 samples × 6 lines (frame of 11 rows), active samples 4 .. 59, frame lines 2 .. 9.
VideoParameters monoParameters(VideoSystem system = VideoSystem::PAL) {
    // activeVideoEnd is exclusive and lastActiveFrameLine inclusive. White minus black is 37632,
    // so one percent of noise reduction level is a threshold of 376.32.
    VideoParameters p = tsr::test::smallVideoParameters(system);
    p.fieldWidth = 64;
    p.fieldHeight = 6;
    p.activeVideoStart = 4;
    p.activeVideoEnd = 60;
    p.firstActiveFrameLine = 2;
    p.lastActiveFrameLine = 9;
    p.black16bIre = 16384;
    p.white16bIre = 54016;
    return p;
}

// A subcarrier-like square wave plus pseudo-random noise, different in every field.
uint16_t patternSample(int field, int line, int sample) {
    return static_cast<uint16_t>(20000 + ((line * 131 + sample * 71 + field * 17) % 97) * 40 + (sample % 4) * 3000);
}

std::vector<SourceField> makeFields(const VideoParameters& p, int count) {
    std::vector<SourceField> fields(count);
    for (int f = 0; f < count; ++f) {
        // Even indices are first fields. Samples are stored line after line, so sample s of a line
        // starts at line * 64 + s.
        fields[f].field.isFirstField = f % 2 == 0;
        for (int line = 0; line < p.fieldHeight; ++line) {
            for (int s = 0; s < p.fieldWidth; ++s) fields[f].data.push_back(patternSample(f, line, s));
        }
    }
    return fields;
}

// start and end are field indices with end excluded, so 2 to 4 decodes one frame from fields 2 and
// 3. The other fields given are only context.
std::vector<ComponentFrame> decode(double level, const VideoParameters& p, const std::vector<SourceField>& fields,
                                   int32_t start, int32_t end) {
    MonoDecoder decoder({level, {}});
    EXPECT_TRUE(decoder.configure(p));
    std::vector<ComponentFrame> frames;
    decoder.decodeFrames(fields, start, end, frames);
    return frames;
}

TEST(MonoDecoder, CopiesActiveSamplesOfBothFieldsForEverySystem) {
    for (VideoSystem system : {VideoSystem::PAL, VideoSystem::NTSC, VideoSystem::PAL_M, VideoSystem::SECAM}) {
        SCOPED_TRACE(static_cast<int>(system));
        const VideoParameters p = monoParameters(system);
        const std::vector<SourceField> fields = makeFields(p, 6);
        // One look-behind frame, one requested frame, one look-ahead frame.
        const std::vector<ComponentFrame> frames = decode(0.0, p, fields, 2, 4);
        ASSERT_EQ(frames.size(), 1u);
        const ComponentFrame& frame = frames[0];
        ASSERT_EQ(frame.width, 64);
        ASSERT_EQ(frame.height, 11);
        for (int row = 0; row < 11; ++row) {
            for (int s = 0; s < 64; ++s) {
                const bool active = row >= 2 && row <= 9 && s >= 4 && s < 60;
                const double expected = active ? patternSample(2 + row % 2, row / 2, s) : 0.0;
                ASSERT_EQ(frame.yRow(row)[s], expected) << "row " << row << " sample " << s;
            }
        }
        EXPECT_EQ(frame.u, std::vector<double>(64 * 11, 0.0));
        EXPECT_EQ(frame.v, std::vector<double>(64 * 11, 0.0));
        EXPECT_FALSE(frame.lineSequential);
    }
}

TEST(MonoDecoder, DecodesEveryRequestedFrame) {
    const VideoParameters p = monoParameters();
    const std::vector<SourceField> fields = makeFields(p, 4);
    const std::vector<ComponentFrame> frames = decode(0.0, p, fields, 0, 4);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].yRow(3)[10], patternSample(3, 1, 10));
    EXPECT_EQ(frames[1].yRow(2)[10], patternSample(2, 1, 10));
}

TEST(MonoDecoder, LumaOnlyFramesHaveTheSameLumaAndNoChroma) {
    const VideoParameters p = monoParameters();
    const std::vector<SourceField> fields = makeFields(p, 4);
    const std::vector<ComponentFrame> full = decode(2.0, p, fields, 0, 4);
    // The third setting asks for luma only. The frames passed in already hold chroma planes, so
    // the decoder has to drop them and not merely skip writing them.
    MonoDecoder decoder({2.0, {}, true});
    ASSERT_TRUE(decoder.configure(p));
    std::vector<ComponentFrame> frames = decode(0.0, p, fields, 0, 4);  // reused frames that had chroma
    decoder.decodeFrames(fields, 0, 4, frames);
    ASSERT_EQ(frames.size(), 2u);
    for (size_t n = 0; n < frames.size(); ++n) {
        EXPECT_EQ(frames[n].y, full[n].y) << n;
        EXPECT_FALSE(frames[n].hasChroma()) << n;
    }
}

TEST(MonoDecoder, NoiseReductionOfAConstantLine) {
    VideoParameters p = monoParameters();
    std::vector<SourceField> fields = makeFields(p, 2);
    const uint16_t v = 30000;
    std::fill(fields[0].data.begin() + 2 * 64, fields[0].data.begin() + 3 * 64, v);  // frame row 4
    const double tapSum = std::accumulate(tsr::decoders::filter::f_nrpal.begin(),
                                          tsr::decoders::filter::f_nrpal.end(), 0.0);
    EXPECT_NEAR(tapSum, -0.00148, 1e-5);

    // A large threshold lets the full filter output through: the line rises by −tapSum·v once
    // the history has filled (12 samples after the start); the last 12 samples keep v.
    const ComponentFrame full = std::move(decode(100.0, p, fields, 0, 2)[0]);
    const double* row = full.yRow(4);
    // The filter has 25 taps centred on the sample, so sample 16 draws on 4 to 28 and sample 47 on
    // 35 to 59, all of them v. The expected value is about 30044.4.
    for (int s = 4 + 12; s < 60 - 12; ++s) EXPECT_NEAR(row[s], v - tapSum * v, 1e-9) << s;
    for (int s = 60 - 12; s < 60; ++s) EXPECT_EQ(row[s], v) << s;
    // At the first active sample 12 of the 25 history entries are still zero, so the sum is not
    // the full tapSum * v.
    EXPECT_NE(row[4], v - tapSum * v);

    // A threshold below |tapSum·v| ≈ 44 caps every change at exactly t.
    const double level = 0.05, t = level * (p.white16bIre - p.black16bIre) / 100.0;
    const ComponentFrame cappedFrame = std::move(decode(level, p, fields, 0, 2)[0]);
    const double* capped = cappedFrame.yRow(4);
    for (int s = 4 + 12; s < 60 - 12; ++s) EXPECT_EQ(capped[s], v + t) << s;
}

TEST(MonoDecoder, NoiseReductionNeverMovesASampleByMoreThanItsThreshold) {
    const VideoParameters p = monoParameters();
    const std::vector<SourceField> fields = makeFields(p, 2);
    const ComponentFrame plain = std::move(decode(0.0, p, fields, 0, 2)[0]);
    // Here t is 1.5 * 37632 / 100 = 564.48.
    const double level = 1.5, t = level * (p.white16bIre - p.black16bIre) / 100.0;
    const ComponentFrame reduced = std::move(decode(level, p, fields, 0, 2)[0]);
    double largest = 0.0;
    for (int row = 2; row <= 9; ++row) {
        for (int s = 0; s < 64; ++s) {
            const double change = std::fabs(reduced.yRow(row)[s] - plain.yRow(row)[s]);
            EXPECT_LE(change, t + 1e-9);
            // Samples before 4 lie outside the window, and from 48 on the delayed filter output
            // runs past the line's end, so these must be unchanged to the last bit.
            if (s >= 60 - 12 || s < 4) {
                EXPECT_EQ(change, 0.0) << "row " << row << " sample " << s;
            }
            largest = std::max(largest, change);
        }
    }
    EXPECT_NEAR(largest, t, 1e-9);  // the noise is strong enough to hit the threshold
    EXPECT_EQ(reduced.y[0], 0.0);
}

// Only a positive level reduces noise; any other level leaves the copied samples as they are.
TEST(MonoDecoder, LevelsThatAreNotPositiveLeaveLumaUnchanged) {
    const VideoParameters p = monoParameters();
    const std::vector<SourceField> fields = makeFields(p, 2);
    const std::vector<double> plain = decode(0.0, p, fields, 0, 2)[0].y;
    // NaN is included because ordered comparisons with it are false: a test written as level <= 0
    // for "off" would let it through to the filter.
    for (double level : {-0.0, -1.5, -1e-9, std::nan("")}) {
        EXPECT_EQ(decode(level, p, fields, 0, 2)[0].y, plain) << level;
    }
    // Even a threshold of 0.37632 must have an effect, so tiny positive levels are not rounded to
    // off.
    EXPECT_NE(decode(1e-3, p, fields, 0, 2)[0].y, plain);
}

TEST(MonoDecoder, GoldenChecksums) {
    const VideoParameters p = monoParameters();
    const std::vector<SourceField> fields = makeFields(p, 2);
    // Pinned results for the exact input above; editing patternSample, makeFields or
    // monoParameters changes that input and calls for new values.
    EXPECT_EQ(tsr::test::checksum(decode(0.0, p, fields, 0, 2)[0].y), 14054774365334961531ull);
    EXPECT_EQ(tsr::test::checksum(decode(1.5, p, fields, 0, 2)[0].y), 16967441900042878256ull);
}

TEST(MonoDecoder, BuiltFromOptionsAndReconfigured) {
    tsr::decoders::registry::OptionMaps maps;
    maps.reals["luma_nr_level"] = 1.5;
    auto decoder = tsr::decoders::registry::build(TSR_DEC_MONO, maps);
    const VideoParameters p = monoParameters(VideoSystem::NTSC);
    ASSERT_TRUE(decoder->configure(p));
    const std::vector<SourceField> fields = makeFields(p, 2);
    std::vector<ComponentFrame> frames(3);  // resized to the request
    decoder->decodeFrames(fields, 0, 2, frames);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].y, decode(1.5, p, fields, 0, 2)[0].y);

    // The reference cast throws if the registry built some other decoder type.
    auto& mono = dynamic_cast<MonoDecoder&>(*decoder);
    EXPECT_TRUE(mono.updateConfiguration(p, {0.0, {}}));
    EXPECT_EQ(mono.configuration().yNRLevel, 0.0);
    EXPECT_EQ(mono.configuration().videoParameters, p);
}

TEST(MonoDecoder, RefusesRequestsItCannotServe) {
    const VideoParameters p = monoParameters();
    std::vector<SourceField> fields = makeFields(p, 2);
    MonoDecoder decoder({0.0, {}});
    decoder.configure(p);
    std::vector<ComponentFrame> frames;
    // In turn: four fields asked of two, a single field that makes no whole frame, and a negative
    // start. Then field 1 is cut to 100 of its 64 * 6 = 384 samples.
    EXPECT_THROW(decoder.decodeFrames(fields, 0, 4, frames), std::runtime_error);
    EXPECT_THROW(decoder.decodeFrames(fields, 0, 1, frames), std::runtime_error);
    EXPECT_THROW(decoder.decodeFrames(fields, -2, 0, frames), std::runtime_error);
    fields[1].data.resize(100);
    EXPECT_THROW(decoder.decodeFrames(fields, 0, 2, frames), std::runtime_error);

    VideoParameters outside = p;
    // One past the field width of 64. The refusal is expected when decoding, so the result of
    // configure is not looked at here.
    outside.activeVideoEnd = 65;
    MonoDecoder wide({0.0, {}});
    wide.configure(outside);
    EXPECT_THROW(wide.decodeFrames(makeFields(p, 2), 0, 2, frames), std::runtime_error);
}

}  // namespace
