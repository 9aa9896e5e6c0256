// SECAM's 4:4:0 frames from tessaro-decode: raw planes with --raw, else YUV4MPEG2 C444p16 whose
// missing colour difference per row comes from the rows of its field above and below.
#include <cstring>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "tessaro/tessaro.h"

namespace tsr::test {
namespace {

// Compares the tool's SECAM output with the library's own 4:4:0 planes. The raw test expects those
// planes unchanged, one after another. The Y4M test works out the 4:4:4 picture itself: it maps
// each output row to the chroma line it carries, then fills the missing component from the rows
// two above and two below, which belong to the same field. Both tests decode a one-frame capture,
// once through the tool and once through the library.
constexpr size_t kWidth = 922, kHeight = 576;

// Component 0 means that the row carries Cb and 1 that it carries Cr. The vectors stay empty if
// decoding fails.
struct Decoded440 {
    std::vector<uint16_t> y, cb, cr;  // the library's planes, rows packed
    std::vector<int32_t> component;   // per output row
};

Decoded440 libraryFrame(const std::string& capture) {
    Decoded440 out;
    tsr_video* video = nullptr;
    tsr_decoder* decoder = nullptr;
    tsr_frame* frame = nullptr;
    if (tsr_video_open_composite(capture.c_str(), nullptr, nullptr, &video) == TSR_OK &&
        tsr_decoder_create(video, TSR_DEC_SECAM, &decoder) == TSR_OK &&
        tsr_decoder_set_option_str(decoder, "output_format", "yuv440p16") == TSR_OK &&
        tsr_decoder_commit(decoder) == TSR_OK && tsr_decode_frame(decoder, 0, &frame) == TSR_OK) {
        for (auto [plane, target] : {std::pair{TSR_PLANE_Y, &out.y}, {TSR_PLANE_CB, &out.cb}, {TSR_PLANE_CR, &out.cr}}) {
            tsr_plane_info info{};
            const uint16_t* data = nullptr;
            ptrdiff_t stride = 0;
            tsr_frame_get_plane_info(frame, plane, &info);
            tsr_frame_get_plane(frame, plane, &data, &stride);
            // The stride is in bytes, so it is halved to step a pointer to 16-bit samples. Copying
            // just the width of each row drops any padding between rows.
            for (int32_t r = 0; r < info.rows; ++r)
                target->insert(target->end(), data + r * stride / 2, data + r * stride / 2 + info.width);
        }
        for (size_t r = 0; r < kHeight; ++r) {
            // Starts at -1, which matches neither component, so a row whose query sets nothing is
            // not assigned to a chroma plane.
            int32_t c = -1;
            tsr_frame_chroma_row_component(frame, static_cast<int32_t>(r), &c);
            out.component.push_back(c);
        }
    }
    tsr_frame_free(frame);
    tsr_decoder_free(decoder);
    tsr_video_free(video);
    return out;
}

class SecamOutputTest : public CliTest {};

TEST_F(SecamOutputTest, RawPlanesAreTheLibrarys) {
    const std::string input = capture("cap", options(synth::Standard::Secam, 1));
    const ToolRun run = runTool({"--raw", input, path("out.yuv")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Decoded440 library = libraryFrame(input);
    // Stops here if the library decode failed, before empty planes are used as the reference.
    ASSERT_EQ(library.y.size(), kWidth * kHeight);
    std::string expected;
    for (const auto* plane : {&library.y, &library.cb, &library.cr})
        expected.append(reinterpret_cast<const char*>(plane->data()), plane->size() * 2);
    // 4:4:0 has full luma and half-height Cb and Cr, two samples per pixel in total: 922 * 576 * 2
    // * 2 = 2124288 bytes.
    EXPECT_EQ(expected.size(), kWidth * kHeight * 2 * 2);
    EXPECT_TRUE(readFile(path("out.yuv")) == expected);
}

TEST_F(SecamOutputTest, Y4mFillsEachRowsMissingComponent) {
    const std::string input = capture("cap", options(synth::Standard::Secam, 1));
    const ToolRun run = runTool({input, path("out.y4m")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string header = "YUV4MPEG2 W922 H576 F25:1 It A259:311 C444p16 XCOLORRANGE=LIMITED\nFRAME\n";
    const std::string written = readFile(path("out.y4m"));
    ASSERT_EQ(written.size(), header.size() + kWidth * kHeight * 2 * 3);
    EXPECT_EQ(written.substr(0, header.size()), header);
    std::vector<uint16_t> planes(kWidth * kHeight * 3);
    // Copied into a 16-bit vector because the samples start at an arbitrary offset in a character
    // buffer.
    std::memcpy(planes.data(), written.data() + header.size(), planes.size() * 2);

    // Each row's line of the library's plane of its component: the planes weave the even and the
    // odd output rows in turn.
    const Decoded440 library = libraryFrame(input);
    // Holds, for a component and an output row, the start of its line in the library's plane, or
    // null where the row lacks that component.
    std::vector<const uint16_t*> byRow[2] = {std::vector<const uint16_t*>(kHeight), std::vector<const uint16_t*>(kHeight)};
    for (int c = 0; c < 2; ++c) {
        const std::vector<uint16_t>& plane = c == 0 ? library.cb : library.cr;
        size_t seen[2] = {0, 0};
        // Rows must be visited in ascending order, because the counters turn the n-th row of a
        // parity into plane row 2 * n + parity. The second even row carrying Cb gets plane row 2 *
        // 1 + 0 = 2, and the second odd one gets 3.
        for (size_t r = 0; r < kHeight; ++r)
            if (library.component[r] == c) byRow[c][r] = &plane[(2 * seen[r & 1]++ + (r & 1)) * kWidth];
    }

    EXPECT_TRUE(std::equal(library.y.begin(), library.y.end(), planes.begin()));
    int32_t mismatches = 0;
    for (size_t r = 0; r < kHeight; ++r) {
        for (int c = 0; c < 2; ++c) {
            const uint16_t* out = &planes[(1 + c) * kWidth * kHeight + r * kWidth];
            // The adjacent rows belong to the other field, so the neighbours are two rows away.
            // Rows 0 and 1 have none above, and rows 574 and 575 none below.
            const uint16_t* above = r >= 2 ? byRow[c][r - 2] : nullptr;
            const uint16_t* below = r + 2 < kHeight ? byRow[c][r + 2] : nullptr;
            // Every seventh column is sampled, 132 per row, which keeps the check short.
            for (size_t x = 0; x < kWidth; x += 7) {
                uint16_t want = 0;
                // A component the row carries must pass through untouched. Otherwise the mean of
                // both neighbours is rounded up at a half, so 100 and 103 give 102, and a row at
                // the edge copies its one neighbour.
                if (byRow[c][r]) want = byRow[c][r][x];
                else if (above && below) want = static_cast<uint16_t>((above[x] + below[x] + 1) / 2);
                else want = (above ? above : below)[x];
                // Mismatches are counted so that a fault gives one failure, not thousands.
                mismatches += out[x] != want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace tsr::test
