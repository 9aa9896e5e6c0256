/*
 * Checks decoding against real capture files and skips when they are not present. The LaserDisc
 * case recomputes expected luma from the raw file by its own index arithmetic, so the decoder's
 * field order, cropping and scaling are checked independently. The Y/C case checks that a pair of
 * files opens, commits and decodes to a frame of the right shape, without looking at sample
 * values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "decode_fixture.h"
#include "pipeline/decoder_handle.h"

// Decodes of captures this project did not make.
namespace tsr::test {
namespace {

std::string capture(const std::string& name) { return (capturesDir() / name).string(); }

std::vector<uint16_t> fileSamples(const std::string& path) {
    // Opened at the end so that tellg gives the size in bytes; half of that is the number of
    // 16-bit samples, read in the machine's byte order.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint16_t> samples(static_cast<size_t>(in.tellg()) / 2);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    return samples;
}

// The CAV LaserDisc, corrected from a second copy of itself aligned by its VBI picture numbers: mono
// luma is the file's samples between its black and white levels.
TEST(RealCaptureDecode, LaserDiscFramesMatchTheFileWithCorrectionFromAnAlignedCopy) {
    if (!haveCaptures()) GTEST_SKIP() << "no real captures";
    const std::string path = capture("pal_composite_ld.tbc");
    tsr_video* opened = nullptr;
    ASSERT_EQ(tsr_video_open_composite(path.c_str(), nullptr, nullptr, &opened), TSR_OK) << tsr_last_error();
    VideoPtr video(opened);
    ASSERT_EQ(tsr_video_add_extra_source_composite(video.get(), path.c_str(), nullptr), TSR_OK);
    const DecoderHandle decoder = correctingMonoDecoder(video.get());
    tsr_decoder_output_info info{};
    ASSERT_EQ(tsr_decoder_get_output_info(decoder.get(), &info), TSR_OK);
    // The sample range excludes its end, giving 922, while the line range includes both ends,
    // giving 576.
    EXPECT_EQ(info.width, 1107 - 185);
    EXPECT_EQ(info.height, 619 - 44 + 1);
    EXPECT_EQ(info.frame_count, 2);

    const std::vector<uint16_t> samples = fileSamples(path);
    for (int64_t index : {0, 1}) {
        tsr_frame* raw = nullptr;
        ASSERT_EQ(tsr_decode_frame(decoder.get(), index, &raw), TSR_OK) << tsr_last_error();
        FrameHandle frame(raw);
        const float* y = nullptr;
        ptrdiff_t stride = 0;
        ASSERT_EQ(tsr_frame_get_plane_float(frame.get(), TSR_PLANE_Y, &y, &stride), TSR_OK);
        for (int32_t row : {0, 1, 300, 575}) {
            const int32_t line = 44 + row;
            const size_t field = static_cast<size_t>(2 * index + line % 2);
            const size_t at = (field * 313 + static_cast<size_t>(line / 2)) * 1135 + 185 + 400;
            EXPECT_FLOAT_EQ(y[row * info.width + 400], static_cast<float>((samples[at] - 15041.0) / (54016.0 - 15041.0)))
                << index << " " << row;
        }
        // Starting from -1 makes a call that leaves the figures untouched fail the sum check
        // below.
        tsr_dropout_stats stats{-1, -1, -1};
        ASSERT_EQ(tsr_decoder_get_last_dropout_stats(decoder.get(), &stats), TSR_OK);
        EXPECT_EQ(stats.corrected + stats.failed, 0);  // its sidecar lists no dropouts
    }
}

// The chroma file goes through the comb decoder, the luma file through the mono decoder.
TEST(RealCaptureDecode, VhsYcPairDecodes) {
    if (!haveCaptures()) GTEST_SKIP() << "no real captures";
    tsr_video* opened = nullptr;
    ASSERT_EQ(tsr_video_open_yc(capture("ntsc_svideo.tbc").c_str(), capture("ntsc_svideo_chroma.tbc").c_str(), nullptr,
                                nullptr, &opened),
              TSR_OK)
        << tsr_last_error();
    VideoPtr video(opened);
    DecoderHandle decoder = createDecoder(video.get(), TSR_DEC_NTSC2D);
    ASSERT_EQ(tsr_decoder_commit(decoder.get()), TSR_OK) << tsr_last_error();
    // Looks inside the handle: a Y/C source needs as many chroma instances as main ones.
    EXPECT_EQ(decoder->chromaInstances.size(), decoder->instances.size());
    tsr_frame* raw = nullptr;
    ASSERT_EQ(tsr_decode_frame(decoder.get(), 0, &raw), TSR_OK) << tsr_last_error();
    FrameHandle frame(raw);
    tsr_frame_info info{};
    ASSERT_EQ(tsr_frame_get_info(frame.get(), &info), TSR_OK);
    EXPECT_EQ(info.width, 894 - 134);
    EXPECT_EQ(info.plane_count, 3);
}

}  // namespace
}  // namespace tsr::test
