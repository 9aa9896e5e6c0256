#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/error_state.h"
#include "decoders/palcolour.h"
#include "decoders/transform_pal_2d.h"
#include "decoders/transform_pal_3d.h"
#include "decoders/transform_pal_stash.h"
#include "pal_fixture.h"
#include "reference_transform_pal.h"
#include "test_support.h"

namespace {

using tsr::decoders::SourceField;
using tsr::decoders::palcolour::PalColour;
using tsr::decoders::palcolour::TransformPal;
using tsr::decoders::palcolour::TransformPal2D;
using tsr::decoders::palcolour::TransformPal3D;
using tsr::metadata::VideoParameters;
using tsr::synth::Pattern;

const tsr::color::ColorConversion CONVERSION = tsr::color::resolveColorConversion(
    tsr::color::ColorDifferencePrecision::Modern, tsr::color::BroadcastScalingPrecision::Scientific);

std::unique_ptr<TransformPal> makeTransform(bool threeD) {
    if (threeD) return std::make_unique<TransformPal3D>();
    return std::make_unique<TransformPal2D>();
}

// Fields of frame 3 of a capture with the 3-D transform's neighbours, as the decode path loads them.
std::vector<SourceField> loadFrame(const tsr::synth::Capture& capture, int32_t& start, int32_t& end) {
    tsr::test::SynthCaptureSource source(capture);
    std::vector<SourceField> fields;
    SourceField::loadFields(source, capture.metadata, 3, 1, TransformPal3D::LOOK_BEHIND, TransformPal3D::LOOK_AHEAD,
                            fields, start, end);
    return fields;
}

std::vector<std::vector<double>> filter(TransformPal& transform, const std::vector<SourceField>& fields,
                                        int32_t start, int32_t end) {
    std::vector<const double*> outputs;
    transform.filterFields(fields, start, end, outputs);
    const size_t size = fields[start].data.size();
    std::vector<std::vector<double>> chroma;
    for (const double* output : outputs) chroma.emplace_back(output, output + size);
    return chroma;
}

// The library's evaluation (rows shared between tiles, half the spectrum for interlaced tiles)
// against whole-tile transforms, for default and per-slot thresholds and for windows in the
// middle of the field and against its edges.
TEST(TransformPal, MatchesWholeTileTransforms) {
    const tsr::synth::Capture& capture = tsr::test::palCapture(Pattern::Moving);
    int32_t start = 0;
    int32_t end = 0;
    const std::vector<SourceField> fields = loadFrame(capture, start, end);
    struct Window {
        int32_t firstLine;
        int32_t lastLine;
        int32_t firstSample;
        int32_t endSample;
    };
    VideoParameters p = capture.metadata.getVideoParameters();
    for (const Window w : {Window{200, 301, 400, 620}, Window{1, 70, 3, p.fieldWidth - 5}}) {
        p.firstActiveFrameLine = w.firstLine;
        p.lastActiveFrameLine = w.lastLine;
        p.activeVideoStart = w.firstSample;
        p.activeVideoEnd = w.endSample;
        for (const bool threeD : {false, true}) {
            std::unique_ptr<TransformPal> transform = makeTransform(threeD);
            std::mt19937 random(7);
            std::uniform_real_distribution<double> spread(0.1, 0.9);
            std::vector<double> perSlot(transform->getThresholdsSize());
            for (double& t : perSlot) t = spread(random);
            for (const bool uniform : {true, false}) {
                SCOPED_TRACE(testing::Message() << "lines " << w.firstLine << " 3-D " << threeD << " uniform " << uniform);
                const std::vector<double> thresholds = uniform ? std::vector<double>{} : perSlot;
                ASSERT_TRUE(transform->updateConfiguration(p, 0.4, thresholds, CONVERSION));
                const auto chroma = filter(*transform, fields, start, end);
                tsr::test::ReferenceTransformPal reference(
                    p, threeD, uniform ? std::vector<double>(perSlot.size(), 0.4) : perSlot);
                const auto expected = reference.filter(fields, start, end);
                double worst = 0.0;
                double largest = 0.0;
                double squares = 0.0;
                size_t samples = 0;
                for (size_t f = 0; f < chroma.size(); ++f) {
                    for (size_t i = 0; i < chroma[f].size(); ++i) {
                        const double difference = chroma[f][i] - expected[f][i];
                        worst = std::max(worst, std::abs(difference));
                        largest = std::max(largest, std::abs(expected[f][i]));
                        squares += difference * difference;
                        ++samples;
                    }
                }
                // Single-precision transforms: rounding everywhere, and now and then a bin pair
                // within rounding of its threshold that goes the other way.
                EXPECT_GT(largest, 1000.0);
                EXPECT_LT(std::sqrt(squares / static_cast<double>(samples)), 0.05);  // measured at most 0.013
                EXPECT_LT(worst, 2.0);                                             // measured at most 0.91
            }
        }
    }
}

// Batches filtered one after another, which reuse the spectra kept from the batch two frames
// before, give what a fresh instance gives each batch: on one instance and on two sharing their
// stashes, in steps of two frames and of one, across batches of other sizes (three frames: more
// fields than a tile column holds), and when a frame's own fields differ from how the batches
// around it read them (as dropout correction makes them).
TEST(TransformPal, ConsecutiveBatchesMatchFreshInstances) {
    const tsr::synth::Capture& capture = tsr::test::palCapture(Pattern::Moving);
    const VideoParameters& p = capture.metadata.getVideoParameters();
    tsr::test::SynthCaptureSource source(capture);
    struct Batch {
        int32_t first;  // 1-based
        int32_t frames;
        bool changed;   // the batch's first field differs from the capture's
    };
    const Batch batches[] = {{1, 1, false}, {3, 1, false}, {5, 1, false}, {2, 1, false}, {4, 1, true},
                             {6, 1, false}, {1, 1, false}, {2, 1, false}, {3, 1, false}, {1, 2, false},
                             {3, 1, false}, {5, 2, false}, {2, 3, false}};
    TransformPal3D one, other;
    ASSERT_TRUE(one.updateConfiguration(p, 0.4, {}, CONVERSION));
    ASSERT_TRUE(other.updateConfiguration(p, 0.4, {}, CONVERSION));
    other.shareStashes(one);
    for (size_t b = 0; b < 2 * std::size(batches); ++b) {
        const Batch& batch = batches[b % std::size(batches)];
        // The second time through, on the two instances in turn.
        TransformPal3D& kept = b >= std::size(batches) && b % 2 == 1 ? other : one;
        SCOPED_TRACE(testing::Message() << "pass " << b / std::size(batches) + 1 << ", frames " << batch.first << " + "
                                        << batch.frames);
        std::vector<SourceField> fields;
        int32_t start = 0;
        int32_t end = 0;
        SourceField::loadFields(source, capture.metadata, batch.first, batch.frames, TransformPal3D::LOOK_BEHIND,
                                TransformPal3D::LOOK_AHEAD, fields, start, end);
        if (batch.changed) {
            for (size_t i = 5000; i < 9000; ++i) fields[start].data[i] += 300;
        }
        TransformPal3D fresh;
        ASSERT_TRUE(fresh.updateConfiguration(p, 0.4, {}, CONVERSION));
        EXPECT_EQ(filter(kept, fields, start, end), filter(fresh, fields, start, end));
    }
}

// A sweep takes a stash for its duration: the one holding its column unless another sweep has it,
// else another free one; with every stash taken, none. Each instance sharing the shelf beyond two
// adds one.
TEST(TransformPal, StashShelfLendsEachStashToOneSweepAtATime) {
    using tsr::decoders::palcolour::ColumnKey;
    using tsr::decoders::palcolour::StashShelf;
    StashShelf shelf;
    const ColumnKey kept{0, 1};
    const ColumnKey other{0, 2};
    const tsr::decoders::palcolour::TileStash* holder = nullptr;
    {
        const StashShelf::Lease lease = shelf.take(kept);
        lease.stash()->begin(kept, 1, 1);
        lease.stash()->finish();
        holder = lease.stash();
    }
    {
        const StashShelf::Lease first = shelf.take(kept);
        EXPECT_EQ(first.stash(), holder);
        const StashShelf::Lease second = shelf.take(kept);
        ASSERT_NE(second.stash(), nullptr);
        EXPECT_NE(second.stash(), holder);
        EXPECT_EQ(shelf.take(other).stash(), nullptr);
    }
    shelf.addSharer();
    shelf.addSharer();
    const StashShelf::Lease a = shelf.take(other);
    const StashShelf::Lease b = shelf.take(other);
    EXPECT_NE(shelf.take(other).stash(), nullptr);
}

// A diagonal luma grating near the subcarrier has nothing at its mirror frequency: the filter
// drops it (unless the thresholds let everything through).
TEST(TransformPal, RemovesADiagonalLumaGrating) {
    const VideoParameters& p = tsr::test::palCapture(Pattern::Flat).metadata.getVideoParameters();
    const double amplitude = 8000.0;
    // 6 cycles per 32 samples across, 1 cycle per 8 field lines down: static in frame lines.
    std::vector<SourceField> fields(14);
    for (size_t f = 0; f < fields.size(); ++f) {
        fields[f].data.resize(static_cast<size_t>(p.fieldWidth) * p.fieldHeight);
        for (int32_t line = 0; line < p.fieldHeight; ++line) {
            const double frameLine = 2.0 * line + static_cast<double>(f & 1);
            for (int32_t x = 0; x < p.fieldWidth; ++x) {
                const double phase = 2.0 * std::numbers::pi * (6.0 * x / 32.0 + frameLine / 16.0);
                fields[f].data[static_cast<size_t>(line) * p.fieldWidth + x] =
                    static_cast<uint16_t>(std::lround(30000.0 + amplitude * std::cos(phase)));
            }
        }
    }
    for (const bool threeD : {false, true}) {
        for (const double threshold : {0.4, 0.0}) {
            std::unique_ptr<TransformPal> transform = makeTransform(threeD);
            ASSERT_TRUE(transform->updateConfiguration(p, threshold, {}, CONVERSION));
            const auto chroma = filter(*transform, fields, 4, 6);
            double largest = 0.0;
            for (int32_t line = 40; line < 260; ++line) {
                for (int32_t x = p.activeVideoStart + 32; x < p.activeVideoEnd - 32; ++x) {
                    largest = std::max(largest, std::abs(chroma[0][static_cast<size_t>(line) * p.fieldWidth + x]));
                }
            }
            SCOPED_TRACE(testing::Message() << "3-D " << threeD << " threshold " << threshold);
            if (threshold > 0.0) {
                EXPECT_LT(largest, 0.01 * amplitude);
            } else {
                EXPECT_NEAR(largest, amplitude, 0.02 * amplitude);
            }
        }
    }
}

TEST(TransformPal, ShortThresholdListsAreRefused) {
    const VideoParameters& p = tsr::test::palCapture(Pattern::Flat).metadata.getVideoParameters();
    for (const bool threeD : {false, true}) {
        std::unique_ptr<TransformPal> transform = makeTransform(threeD);
        const std::vector<double> thresholds(transform->getThresholdsSize() - 1, 0.5);
        EXPECT_FALSE(transform->updateConfiguration(p, 0.4, thresholds, CONVERSION));
        EXPECT_EQ(tsr::detail::get_last_error(),
                  "Transform PAL needs " + std::to_string(thresholds.size() + 1) + " thresholds, got " +
                      std::to_string(thresholds.size()));
    }
}

TEST(TransformPal, ThresholdOptionReachesTheFilter) {
    const tsr::synth::Capture& capture = tsr::test::palCapture(Pattern::ZonePlate);
    for (const int32_t kind : {TSR_DEC_TRANSFORM2D, TSR_DEC_TRANSFORM3D}) {
        tsr::decoders::registry::OptionMaps everything;
        everything.reals["transform_threshold"] = 0.0;
        // With threshold 0 every bin passes, so the zone plate's luma turns into false colour.
        EXPECT_LT(tsr::test::psnr(capture, tsr::test::decodeOne(kind, capture, everything)) + 10.0,
                  tsr::test::psnr(capture, tsr::test::decodeOne(kind, capture)))
            << "kind " << kind;
    }
}

// Instances configured and decoding on several threads at once give what one thread gives.
TEST(TransformPal, InstancesOnSeveralThreadsAgree) {
    const tsr::synth::Capture& capture = tsr::test::palCapture(Pattern::Moving);
    for (const int32_t kind : {TSR_DEC_TRANSFORM2D, TSR_DEC_TRANSFORM3D}) {
        const tsr::output::ComponentFrame serial = tsr::test::decodeOne(kind, capture);
        std::vector<tsr::output::ComponentFrame> parallel(3);
        std::vector<std::thread> threads;
        for (auto& frame : parallel) {
            threads.emplace_back([&frame, &capture, kind] { frame = tsr::test::decodeOne(kind, capture); });
        }
        for (std::thread& thread : threads) thread.join();
        for (const auto& frame : parallel) {
            EXPECT_EQ(frame.y, serial.y) << "kind " << kind;
            EXPECT_EQ(frame.u, serial.u) << "kind " << kind;
        }
    }
}

class ThresholdsFile : public testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path) << text;
        return path;
    }
    static std::string numbers(int32_t count, double value) {
        std::string text;
        for (int32_t i = 0; i < count; ++i) text += std::to_string(value) + (i % 10 == 9 ? "\n" : " ");
        return text;
    }
    // Configures a decoder of `kind` with the file; false with the reason as the last error.
    static bool configure(int32_t kind, const std::string& path,
                          std::unique_ptr<tsr::decoders::Decoder>* decoder = nullptr) {
        tsr::decoders::registry::OptionMaps maps;
        maps.texts["transform_thresholds_file"] = path;
        auto built = tsr::decoders::registry::build(kind, maps);
        tsr::detail::clear_last_error();
        const bool ok = built->configure(tsr::test::palCapture(Pattern::ZonePlate).metadata.getVideoParameters());
        if (decoder) *decoder = std::move(built);
        return ok;
    }

    tsr::test::TempDir dir_;
};

TEST_F(ThresholdsFile, UnusableFilesFailConfigurationNamingTheProblem) {
    struct Case {
        const char* name;
        std::string text;  // not written when empty
        int32_t kind;
        std::string problem;
    };
    const Case cases[] = {
        {"missing.txt", "", TSR_DEC_TRANSFORM2D, "cannot be read"},
        {"word.txt", "0.5 0.6 abc 0.7", TSR_DEC_TRANSFORM2D, "holds \"abc\", which is not a number"},
        {"nan.txt", numbers(79, 0.5) + " nan", TSR_DEC_TRANSFORM2D, "holds \"nan\", which is not a number"},
        {"suffix.txt", "0.5 0.6x", TSR_DEC_TRANSFORM3D, "holds \"0.6x\", which is not a number"},
        {"short2d.txt", numbers(79, 0.5), TSR_DEC_TRANSFORM2D, "holds 79 numbers; 80 are needed"},
        {"short3d.txt", numbers(80, 0.5), TSR_DEC_TRANSFORM3D, "holds 80 numbers; 768 are needed"},
        {"empty.txt", "\n", TSR_DEC_TRANSFORM3D, "holds 0 numbers; 768 are needed"},
    };
    for (const Case& c : cases) {
        const std::string path = c.text.empty() ? (dir_ / c.name).string() : write(c.name, c.text);
        EXPECT_FALSE(configure(c.kind, path)) << c.name;
        EXPECT_EQ(tsr::detail::get_last_error(), "Transform PAL thresholds file \"" + path + "\" " + c.problem);
    }
    EXPECT_FALSE(configure(TSR_DEC_TRANSFORM2D, dir_.path().string()));
    EXPECT_EQ(tsr::detail::get_last_error(),
              "Transform PAL thresholds file \"" + dir_.path().string() + "\" cannot be read");
}

// Numbers beyond the table are ignored; the line filter alone ignores the file.
TEST_F(ThresholdsFile, ExtraNumbersAreIgnored) {
    const tsr::synth::Capture& capture = tsr::test::palCapture(Pattern::ZonePlate);
    for (const int32_t kind : {TSR_DEC_TRANSFORM2D, TSR_DEC_TRANSFORM3D}) {
        const int32_t count = kind == TSR_DEC_TRANSFORM2D ? 80 : 768;
        std::unique_ptr<tsr::decoders::Decoder> exact;
        std::unique_ptr<tsr::decoders::Decoder> longer;
        ASSERT_TRUE(configure(kind, write("exact.txt", numbers(count, 0.3)), &exact));
        ASSERT_TRUE(configure(kind, write("longer.txt", numbers(count, 0.3) + " 7 8"), &longer));
        EXPECT_EQ(tsr::test::decodeFrames(*exact, capture, 3)[0].u, tsr::test::decodeFrames(*longer, capture, 3)[0].u);
    }
    EXPECT_TRUE(configure(TSR_DEC_PAL2D, (dir_ / "missing.txt").string()));
}

// The diagnostic overlay draws the tile at the show position and its spectra beside it, and
// nothing elsewhere.
TEST(TransformPal, FftOverlayDrawsNearTheShowPosition) {
    const tsr::synth::Capture& capture = tsr::test::palCapture(Pattern::Bars);
    const VideoParameters& p = capture.metadata.getVideoParameters();
    int32_t start = 0;
    int32_t end = 0;
    const std::vector<SourceField> fields = loadFrame(capture, start, end);
    for (const int32_t filter : {tsr::decoders::palcolour::TRANSFORM_PAL_2D, tsr::decoders::palcolour::TRANSFORM_PAL_3D}) {
        std::vector<tsr::output::ComponentFrame> plain;
        std::vector<tsr::output::ComponentFrame> shown;
        for (const bool show : {false, true}) {
            PalColour::Configuration configuration;
            configuration.chromaFilter = filter;
            configuration.showFFTs = show;
            PalColour decoder;
            ASSERT_TRUE(decoder.updateConfiguration(p, configuration));
            decoder.decodeFrames(fields, start, end, show ? shown : plain);
        }
        int64_t changedInside = 0;
        int64_t changedOutside = 0;
        for (int32_t row = 0; row < plain[0].height; ++row) {
            for (int32_t x = 0; x < plain[0].width; ++x) {
                const bool inside = row >= 170 && row < 420 && x >= 180 && x < 340;
                const bool changed = plain[0].yRow(row)[x] != shown[0].yRow(row)[x];
                (inside ? changedInside : changedOutside) += changed;
            }
        }
        EXPECT_GT(changedInside, 100) << "filter " << filter;
        EXPECT_EQ(changedOutside, 0) << "filter " << filter;
    }
}

}  // namespace
