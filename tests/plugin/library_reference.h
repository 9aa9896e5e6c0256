/*
 * Decodes a composite capture by calling the tessaro C API directly and compares the planes with a
 * frame that came through the host. The constructor opens the video, creates a decoder, converts
 * the window to the video's own coordinates, sets the options and commits; expectSamePlanes then
 * decodes one frame and counts differing samples. The object owns both library handles for its
 * lifetime.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessaro/tessaro.h"
#include "vs_host.h"

// The same decode made directly through the library, to hold the plugin's frames against.
namespace tsr::test {

// The limits are given in standard sample and signal line numbers. The constructor converts them
// for the opened video before they become decoder options.
struct ReferenceWindow {
    int32_t firstStandardSample;
    int32_t lastStandardSample;
    int32_t firstSignalLine;
    int32_t lastSignalLine;
};

class LibraryDecode {
public:
    LibraryDecode(const std::string& path, int32_t kind, const char* outputFormat, const ReferenceWindow& w) {
        // EXPECT is used because the ASSERT macros contain a return statement that a constructor
        // does not allow. A failure is recorded and the remaining calls still run.
        EXPECT_EQ(tsr_video_open_composite(path.c_str(), nullptr, nullptr, &video_), TSR_OK) << tsr_last_error();
        EXPECT_EQ(tsr_decoder_create(video_, kind, &decoder_), TSR_OK);
        int32_t first = 0, last = 0, top = 0, bottom = 0;
        tsr_video_standard_sample_to_row_sample(video_, w.firstStandardSample, &first);
        tsr_video_standard_sample_to_row_sample(video_, w.lastStandardSample, &last);
        tsr_video_signal_line_to_frame_line(video_, w.firstSignalLine, &top);
        tsr_video_signal_line_to_frame_line(video_, w.lastSignalLine, &bottom);
        tsr_decoder_set_option_i32(decoder_, "first_active_sample", first);
        tsr_decoder_set_option_i32(decoder_, "last_active_sample", last);
        tsr_decoder_set_option_i32(decoder_, "first_active_frame_line", top);
        tsr_decoder_set_option_i32(decoder_, "last_active_frame_line", bottom);
        tsr_decoder_set_option_i32(decoder_, "thread_count", 1);
        tsr_decoder_set_option_str(decoder_, "output_format", outputFormat);
        EXPECT_EQ(tsr_decoder_commit(decoder_), TSR_OK) << tsr_last_error();
    }
    ~LibraryDecode() {
        // The decoder was created from the video, so it is freed first.
        tsr_decoder_free(decoder_);
        tsr_video_free(video_);
    }
    // A copy would free the same two handles a second time.
    LibraryDecode(const LibraryDecode&) = delete;
    LibraryDecode& operator=(const LibraryDecode&) = delete;

    tsr_decoder* decoder() const { return decoder_; }

    // Expects the host frame's planes to hold exactly the library's planes of frame n.
    void expectSamePlanes(const Frame& frame, int n, const std::vector<int32_t>& planeCodes) const {
        tsr_frame* reference = nullptr;
        ASSERT_EQ(tsr_decode_frame(decoder_, n, &reference), TSR_OK) << tsr_last_error();
        for (size_t p = 0; p < planeCodes.size(); ++p) {
            const float* data = nullptr;
            ptrdiff_t stride = 0;
            ASSERT_EQ(tsr_frame_get_plane_float(reference, planeCodes[p], &data, &stride), TSR_OK);
            const int plane = static_cast<int>(p);
            // Differences are counted, so a bad plane gives one failure and not one for each
            // sample.
            int differing = 0;
            for (int y = 0; y < frame.height(plane); ++y) {
                // The stride is in bytes, so the row offset is added to a byte pointer before the
                // cast back to float.
                const float* row = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(data) + y * stride);
                for (int x = 0; x < frame.width(plane); ++x) differing += frame.sample(plane, x, y) != row[x];
            }
            EXPECT_EQ(differing, 0) << "plane " << p;
        }
        tsr_frame_free(reference);
    }

private:
    tsr_video* video_ = nullptr;
    tsr_decoder* decoder_ = nullptr;
};

}  // namespace tsr::test
