/*
 * Checks that dropouts in a Y/C capture are repaired from an extra source that is itself a pair of
 * files. The same synthetic picture is written once damaged and once clean, and the damaged one,
 * decoded with the clean one as its extra, must equal the clean one decoded alone. The comparison
 * covers the visible samples of all three planes in both frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode_fixture.h"
#include "synth/synth.h"

namespace tsr::test {
namespace {

// A PAL Y/C capture written as BASE.tbc and BASE_chroma.tbc; `damaged` lists dropouts in both files.
std::string writeYc(const TempDir& dir, const std::string& name, bool damaged) {
    synth::Options options;
    options.frames = 2;
    options.yc = true;
    // The only option that differs between the two captures. Any other difference in the picture
    // would break the exact comparison after the repair.
    options.dropoutsPerField = damaged ? 6 : 0;
    const std::string base = (dir.path() / name).string();
    EXPECT_TRUE(synth::writeCapture(synth::generate(options), base, synth::SidecarFormat::Json, ""));
    return base;
}

VideoPtr openYc(const std::string& base) {
    tsr_video* video = nullptr;
    EXPECT_EQ(tsr_video_open_yc((base + ".tbc").c_str(), (base + "_chroma.tbc").c_str(), nullptr, nullptr, &video),
              TSR_OK)
        << tsr_last_error();
    return VideoPtr(video);
}

std::vector<uint16_t> decodePlanes(tsr_video* video, bool correct, int64_t frameIndex) {
    // A new decoder is made for each call, so nothing carries over between frames or between
    // corrected and uncorrected runs.
    DecoderHandle decoder = createDecoder(video, TSR_DEC_PAL2D);
    EXPECT_EQ(tsr_decoder_set_option_str(decoder.get(), "output_format", "yuv444p16"), TSR_OK);
    tsr_dropout_settings settings{};
    settings.correct = correct ? 1 : 0;
    EXPECT_EQ(tsr_decoder_set_dropout(decoder.get(), &settings), TSR_OK);
    EXPECT_EQ(tsr_decoder_commit(decoder.get()), TSR_OK) << tsr_last_error();
    tsr_frame* raw = nullptr;
    EXPECT_EQ(tsr_decode_frame(decoder.get(), frameIndex, &raw), TSR_OK) << tsr_last_error();
    FrameHandle frame(raw);
    std::vector<uint16_t> samples;
    tsr_frame_info info{};
    EXPECT_EQ(tsr_frame_get_info(frame.get(), &info), TSR_OK);
    for (const int32_t plane : {TSR_PLANE_Y, TSR_PLANE_CB, TSR_PLANE_CR}) {
        const uint16_t* data = nullptr;
        ptrdiff_t stride = 0;
        EXPECT_EQ(tsr_frame_get_plane(frame.get(), plane, &data, &stride), TSR_OK);
        for (int32_t y = 0; y < info.height; ++y) {
            // The stride counts bytes, so the row is found through a byte pointer. Only width
            // samples are copied, which keeps row padding out of the comparison.
            const auto* row = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(data) + y * stride);
            samples.insert(samples.end(), row, row + info.width);
        }
    }
    return samples;
}

// Every dropout of both files lies on a line the undamaged copy has clean, so correction from the
// paired extra restores the undamaged picture exactly, chroma included: a luma file used for
// chroma (or none) would leave the repaired chroma differing.
TEST(YcExtraSource, PairedExtraRepairsLumaAndChromaFromTheirOwnFiles) {
    const TempDir dir;
    const std::string damaged = writeYc(dir, "damaged", true);
    const std::string clean = writeYc(dir, "clean", false);

    VideoPtr repaired = openYc(damaged);
    // Both clean files are passed, so damaged luma and damaged chroma each have their own
    // replacement.
    ASSERT_EQ(tsr_video_add_extra_source_yc(repaired.get(), (clean + ".tbc").c_str(),
                                            (clean + "_chroma.tbc").c_str(), nullptr),
              TSR_OK)
        << tsr_last_error();
    VideoPtr reference = openYc(clean);
    VideoPtr uncorrected = openYc(damaged);
    for (const int64_t frame : {0, 1}) {
        const std::vector<uint16_t> expected = decodePlanes(reference.get(), false, frame);
        // Without correction the damage must be visible in this frame; otherwise the equality
        // below would hold even if no repair took place.
        EXPECT_NE(decodePlanes(uncorrected.get(), false, frame), expected) << "frame " << frame << " has no damage";
        EXPECT_EQ(decodePlanes(repaired.get(), true, frame), expected) << "frame " << frame;
    }
}

}  // namespace
}  // namespace tsr::test
