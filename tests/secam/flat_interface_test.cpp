// SECAM through the flat interface: a written capture, the automatic kind, 4:4:0 frames with their
// row map and identification, and a capture of another system refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "synth/synth.h"
#include "tessaro/tessaro.h"
#include "test_support.h"

namespace {

// One deleter serves all three handle types: overload resolution picks the matching free function,
// and unique_ptr doesn't call it for a null handle.
struct Free {
    void operator()(tsr_video* v) const { tsr_video_free(v); }
    void operator()(tsr_decoder* d) const { tsr_decoder_free(d); }
    void operator()(tsr_frame* f) const { tsr_frame_free(f); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

// Each test gets its own fixture object and so its own dir_, which is why both can write a capture
// under the same name. dir_ also outlives the handles, which are locals of the test body.
class SecamFlatInterface : public ::testing::Test {
protected:
    Owned<tsr_video> open(tsr::synth::Standard standard) {
        tsr::synth::Options options;
        options.standard = standard;
        options.frames = 1;
        const std::string base = (dir_ / "cap").string();
        // ASSERT_ macros need a void function, so failures here are only recorded and the callers
        // check the returned handle before going on.
        EXPECT_TRUE(tsr::synth::writeCapture(tsr::synth::generate(options), base, tsr::synth::SidecarFormat::Json, ""))
            << tsr_last_error();
        tsr_video* video = nullptr;
        EXPECT_EQ(tsr_video_open_composite((base + ".tbc").c_str(), nullptr, nullptr, &video), TSR_OK)
            << tsr_last_error();
        return Owned<tsr_video>(video);
    }

    tsr::test::TempDir dir_;
};

TEST_F(SecamFlatInterface, AutomaticKindDecodesLineSequentialFrames) {
    const Owned<tsr_video> video = open(tsr::synth::Standard::Secam);
    ASSERT_TRUE(video);
    tsr_decoder* created = nullptr;
    ASSERT_EQ(tsr_decoder_create(video.get(), TSR_DEC_AUTO, &created), TSR_OK);
    // Locals are destroyed in reverse order, so the frame is freed first, then the decoder, then
    // the video it was created from.
    const Owned<tsr_decoder> decoder(created);
    // The format is set before the commit, and decoding follows only after it.
    ASSERT_EQ(tsr_decoder_set_option_str(decoder.get(), "output_format", "yuv440p16"), TSR_OK);
    ASSERT_EQ(tsr_decoder_commit(decoder.get()), TSR_OK) << tsr_last_error();
    tsr_frame* decoded = nullptr;
    ASSERT_EQ(tsr_decode_frame(decoder.get(), 0, &decoded), TSR_OK) << tsr_last_error();
    const Owned<tsr_frame> frame(decoded);

    tsr_frame_info info{};
    ASSERT_EQ(tsr_frame_get_info(frame.get(), &info), TSR_OK);
    int32_t counts[2] = {0, 0};
    for (int32_t row = 0; row < info.height; ++row) {
        int32_t component = -1;
        ASSERT_EQ(tsr_frame_chroma_row_component(frame.get(), row, &component), TSR_OK) << "row " << row;
        // Besides checking the value, this keeps the index into counts within its two elements.
        ASSERT_TRUE(component == 0 || component == 1);
        ++counts[component];
    }
    // The rows alternate between the two components, so an even height splits into equal halves.
    EXPECT_EQ(counts[0], counts[1]);
    tsr_plane_info cb{}, cr{};
    ASSERT_EQ(tsr_frame_get_plane_info(frame.get(), TSR_PLANE_CB, &cb), TSR_OK);
    ASSERT_EQ(tsr_frame_get_plane_info(frame.get(), TSR_PLANE_CR, &cr), TSR_OK);
    // Each chroma plane holds only the rows that carry its own component, so its height is that
    // component's count and not the frame's.
    EXPECT_EQ(cb.rows, counts[0]);
    EXPECT_EQ(cr.rows, counts[1]);

    tsr_chroma_ident ident{};
    ASSERT_EQ(tsr_frame_get_chroma_ident(frame.get(), &ident), TSR_OK) << tsr_last_error();
    EXPECT_EQ(ident.result, 0);  // the porch
    EXPECT_GT(ident.mean, 0.9);
    int32_t first = -1;
    ASSERT_EQ(tsr_frame_chroma_row_component(frame.get(), 0, &first), TSR_OK);
    // Component 1 is Dr, so the identification and the row map must agree on which component row 0
    // carries.
    EXPECT_EQ(ident.first_active_row_is_dr, first == 1);
}

TEST_F(SecamFlatInterface, OtherSystemsAreRefused) {
    const Owned<tsr_video> video = open(tsr::synth::Standard::Pal);
    ASSERT_TRUE(video);
    tsr_decoder* created = nullptr;
    // Asking for the SECAM kind on a PAL capture still creates a decoder; the mismatch is reported
    // by the commit.
    ASSERT_EQ(tsr_decoder_create(video.get(), TSR_DEC_SECAM, &created), TSR_OK);
    const Owned<tsr_decoder> decoder(created);
    EXPECT_EQ(tsr_decoder_commit(decoder.get()), TSR_E_DECODER_INCOMPATIBLE);
    EXPECT_STREQ(tsr_last_error(), "tsr_decoder_commit: This decoder is for SECAM video sources only");
}

}  // namespace
