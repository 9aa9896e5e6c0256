/*
 * Opens real capture files through the C API and checks geometry, sidecar sharing and declared
 * standards against known values. The tests share a fixture that skips them when the captures are
 * absent, so a checkout without them reports skips, not failures. Each successful open yields a
 * raw handle that a VideoPtr takes over at once. The tests then look at the public tsr_video_info
 * and also at the sources and metadata inside the handle.
 */
#include <gtest/gtest.h>

#include <string>

#include "capture/video_handle.h"
#include "test_support.h"
#include "video_fixtures.h"

namespace {

using tsr::test::VideoPtr;

class VideoCaptures : public ::testing::Test {
protected:
    // A skip raised in SetUp also keeps the test body from running, so the tests can open captures
    // without checking for them.
    void SetUp() override {
        if (!tsr::test::haveCaptures()) GTEST_SKIP() << "no real captures beside the project";
    }
    static std::string capture(const std::string& name) { return (tsr::test::capturesDir() / name).string(); }
};

TEST_F(VideoCaptures, CompositeCapturesOpenWithTheirJsonSidecars) {
    struct Case {
        std::string file;
        int32_t standard, width, height;
        int64_t frames;
        int32_t activeLast;
    };
    for (const Case& c : {Case{"ntsc_composite.tbc", TSR_STD_NTSC, 910, 263, 1, 893},
                          Case{"pal_composite_ld.tbc", TSR_STD_PAL, 1135, 313, 2, 1106}}) {
        SCOPED_TRACE(c.file);
        tsr_video* raw = nullptr;
        ASSERT_EQ(tsr_video_open_composite(capture(c.file).c_str(), nullptr, nullptr, &raw), TSR_OK)
            << tsr_last_error();
        const VideoPtr video(raw);
        tsr_video_info info{};
        ASSERT_EQ(tsr_video_get_info(video.get(), &info), TSR_OK);
        EXPECT_EQ(info.standard, c.standard);
        EXPECT_EQ(info.field_width, c.width);
        EXPECT_EQ(info.field_height, c.height);
        EXPECT_EQ(info.frame_count, c.frames);
        EXPECT_EQ(info.active_video_last, c.activeLast);
        EXPECT_EQ(info.encoding, 2);
        EXPECT_EQ(info.frame_layout, 1);
        // Two fields make one frame, so the PAL capture with 2 frames must offer 4 fields, each of
        // 1135 * 313 = 355255 samples.
        EXPECT_EQ(video->primary.source->getNumberOfAvailableFields(), 2 * c.frames);
        EXPECT_EQ(video->primary.source->getVideoField(1).size(), static_cast<size_t>(c.width) * c.height);
    }
}

TEST_F(VideoCaptures, SvideoPairSharesTheLumaSidecar) {
    tsr_video* raw = nullptr;
    ASSERT_EQ(tsr_video_open_yc(capture("ntsc_svideo.tbc").c_str(), capture("ntsc_svideo_chroma.tbc").c_str(), nullptr,
                                nullptr, &raw),
              TSR_OK)
        << tsr_last_error();
    const VideoPtr video(raw);
    ASSERT_TRUE(video->chroma);
    tsr_video_info info{};
    ASSERT_EQ(tsr_video_get_info(video.get(), &info), TSR_OK);
    EXPECT_EQ(info.standard, TSR_STD_NTSC);
    EXPECT_EQ(info.frame_count, 1);
    EXPECT_EQ(info.black_16b, 16243);
    // The call named no sidecar, so this width comes from the one found for the luma file. The
    // comparison below shows that the chroma source still reads its own samples.
    EXPECT_EQ(video->chroma.metadata->getVideoParameters().fieldWidth, 910);
    EXPECT_NE(video->primary.source->getVideoField(1), video->chroma.source->getVideoField(1));

    ASSERT_EQ(tsr_video_add_extra_source_yc(video.get(), capture("ntsc_svideo.tbc").c_str(),
                                            capture("ntsc_svideo_chroma.tbc").c_str(), nullptr),
              TSR_OK)
        << tsr_last_error();
    ASSERT_EQ(tsr_video_add_extra_source_composite(video.get(), capture("ntsc_composite.tbc").c_str(), nullptr), TSR_OK)
        << tsr_last_error();
    // A Y/C extra adds one entry to extras and one to extraChroma, while a composite extra adds to
    // extras alone, which gives 2 and 1.
    EXPECT_EQ(video->extras.size(), 2u);
    EXPECT_EQ(video->extraChroma.size(), 1u);
}

// A NTSC capture cannot be declared 625-line; a PAL LaserDisc can be re-declared SECAM.
TEST_F(VideoCaptures, DeclaredStandards) {
    tsr_video_params secam{};
    secam.standard = TSR_STD_SECAM;
    tsr_video* raw = nullptr;
    EXPECT_EQ(tsr_video_open_composite(capture("ntsc_composite.tbc").c_str(), nullptr, &secam, &raw),
              TSR_E_INVALID_ARG);
    // A refused open leaves the handle null, so the same variable can serve the next call without
    // a leak.
    EXPECT_EQ(raw, nullptr);
    ASSERT_EQ(tsr_video_open_composite(capture("pal_composite_ld.tbc").c_str(), nullptr, &secam, &raw), TSR_OK)
        << tsr_last_error();
    const VideoPtr video(raw);
    tsr_video_info info{};
    ASSERT_EQ(tsr_video_get_info(video.get(), &info), TSR_OK);
    EXPECT_EQ(info.standard, TSR_STD_SECAM);
    int32_t row = -1;
    ASSERT_EQ(tsr_video_standard_sample_to_row_sample(video.get(), 0, &row), TSR_OK) << tsr_last_error();
}

}  // namespace
