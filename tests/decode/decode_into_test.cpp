/*
 * Decodes one frame into planes the caller owns and checks that the bytes match those of an
 * ordinary decoded frame, that each write follows the stride, and that bad arguments are refused
 * with a clear message. The fixture writes a one-frame synthetic capture to a temporary directory
 * and opens it; a test then takes a committed decoder from it and passes the pointer and stride
 * lists of guarded planes to the decode call. Options must be set before the commit, and the
 * planes can be sized only after it, when the output dimensions are known.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decode_fixture.h"
#include "synth/synth.h"

namespace tsr::test {
namespace {

// Fills whole planes, picture area included, so one value reveals both a write past a row's end
// and a write by a call that should have been refused.
constexpr uint8_t kGuard = 0xAB;
constexpr size_t kGuardBytes = 40;  // past each row's end, so the writes must follow the stride

// Caller planes with rows wider than the picture; the bytes past each row must stay untouched.
struct CallerPlanes {
    // Owns the bytes that `pointers` refers to. The inner vectors must not be resized once the
    // constructor has run, or those pointers would dangle.
    std::vector<std::vector<uint8_t>> storage;
    std::vector<void*> pointers;
    std::vector<ptrdiff_t> strides;
    // Bytes of picture in a row, without the guard; the distance between rows is in `strides`.
    size_t rowBytes = 0;
    int32_t rows = 0;

    CallerPlanes(int32_t count, size_t rowBytes, int32_t rows) : rowBytes(rowBytes), rows(rows) {
        const size_t stride = rowBytes + kGuardBytes;
        // The guard also follows the last row. With rows of 64 bytes and 3 rows, the stride is 104
        // and each plane holds 312 bytes. All planes exist before the first pointer is taken.
        storage.assign(static_cast<size_t>(count), std::vector<uint8_t>(stride * static_cast<size_t>(rows), kGuard));
        for (std::vector<uint8_t>& plane : storage) {
            pointers.push_back(plane.data());
            strides.push_back(static_cast<ptrdiff_t>(stride));
        }
    }
};

// A colour capture, so that every plane of every format carries a picture of its own.
class DecodeIntoTest : public ::testing::Test {
protected:
    void SetUp() override {
        synth::Options options;
        options.standard = synth::Standard::Pal;
        // Leaves 0 as the one valid frame index, which the out-of-range case with index 1 relies
        // on.
        options.frames = 1;
        const std::string base = (dir_ / "bars").string();
        ASSERT_TRUE(synth::writeCapture(synth::generate(options), base, synth::SidecarFormat::Json, ""))
            << tsr_last_error();
        tsr_video* video = nullptr;
        ASSERT_EQ(tsr_video_open_composite((base + ".tbc").c_str(), nullptr, nullptr, &video), TSR_OK)
            << tsr_last_error();
        video_.reset(video);
    }

    // Returns a committed handle for the named format. It uses EXPECT because ASSERT works only in
    // functions returning void, so a failed commit is reported here and the handle is still
    // returned. Padding to 16 can make the output larger than the picture, so callers take sizes
    // from the frame or output info.
    DecoderHandle decoder(const std::string& format) {
        DecoderHandle handle = createDecoder(video_.get(), TSR_DEC_PAL2D);
        EXPECT_EQ(tsr_decoder_set_option_str(handle.get(), "output_format", format.c_str()), TSR_OK);
        EXPECT_EQ(tsr_decoder_set_option_i32(handle.get(), "padding_multiple", 16), TSR_OK);
        EXPECT_EQ(tsr_decoder_commit(handle.get()), TSR_OK) << tsr_last_error();
        return handle;
    }

    // Members are destroyed in reverse order, so the video is closed before the directory holding
    // its file goes.
    TempDir dir_;
    VideoPtr video_;
};

// Decodes frame 0 twice with the same decoder, first into a frame of its own and then into guarded
// planes, and compares them row by row.
TEST_F(DecodeIntoTest, CallerPlanesHoldWhatTheFrameHolds) {
    struct Case {
        const char* format;
        int32_t planeCount;
        std::vector<int32_t> planes;  // the frame's planes, in the caller's order
    };
    const Case cases[] = {
        {"grays", 1, {TSR_PLANE_Y}},
        {"yuv444ps", 3, {TSR_PLANE_Y, TSR_PLANE_CB, TSR_PLANE_CR}},
        {"rgbs", 3, {TSR_PLANE_R, TSR_PLANE_G, TSR_PLANE_B}},
        {"gray16", 1, {TSR_PLANE_Y}},
        {"yuv444p16", 3, {TSR_PLANE_Y, TSR_PLANE_CB, TSR_PLANE_CR}},
        {"rgb48", 1, {TSR_PLANE_R}},  // interleaved: the R plane's pointer starts the packed rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        DecoderHandle handle = decoder(c.format);
        tsr_frame* raw = nullptr;
        ASSERT_EQ(tsr_decode_frame(handle.get(), 0, &raw), TSR_OK) << tsr_last_error();
        // Takes ownership at once, so a failing ASSERT below still releases the frame.
        FrameHandle frame(raw);
        tsr_frame_info info{};
        ASSERT_EQ(tsr_frame_get_info(frame.get(), &info), TSR_OK);

        // These point into the frame's own memory, so `frame` has to outlive the comparison.
        std::vector<const uint8_t*> expected;
        ptrdiff_t frameStride = 0;
        for (int32_t plane : c.planes) {
            const void* data = nullptr;
            // Float formats and 16-bit formats have separate accessors. Both results are kept as
            // byte pointers, because strides count bytes and the comparison is bytewise.
            if (info.pixel_format == TSR_PIXEL_GRAYS || info.pixel_format == TSR_PIXEL_YUV444PS ||
                info.pixel_format == TSR_PIXEL_RGBS) {
                ASSERT_EQ(tsr_frame_get_plane_float(frame.get(), plane, reinterpret_cast<const float**>(&data),
                                                    &frameStride),
                          TSR_OK);
            } else {
                ASSERT_EQ(tsr_frame_get_plane(frame.get(), plane, reinterpret_cast<const uint16_t**>(&data),
                                              &frameStride),
                          TSR_OK);
            }
            expected.push_back(static_cast<const uint8_t*>(data));
        }

        // The frame's stride serves as the row size, so the frame's rows are taken to be packed
        // without gaps. For rgb48 it spans all three interleaved samples, which is why one plane
        // is enough.
        CallerPlanes target(c.planeCount, static_cast<size_t>(frameStride), info.height);
        ASSERT_EQ(tsr_decode_frame_into(handle.get(), 0, target.pointers.data(), target.strides.data(),
                                        c.planeCount),
                  TSR_OK)
            << tsr_last_error();
        for (int32_t p = 0; p < c.planeCount; ++p) {
            for (int32_t row = 0; row < info.height; ++row) {
                const uint8_t* got = target.storage[static_cast<size_t>(p)].data() +
                                     static_cast<size_t>(row) * static_cast<size_t>(target.strides[0]);
                // Compares bits, not values: for float formats even 0.0 against -0.0 would fail.
                ASSERT_EQ(std::memcmp(got, expected[static_cast<size_t>(p)] + row * frameStride, target.rowBytes), 0)
                    << "plane " << p << " row " << row;
                // A decoder that ignored the stride would put row 1 straight after row 0, inside
                // row 0's guard.
                for (size_t k = 0; k < kGuardBytes; ++k) ASSERT_EQ(got[target.rowBytes + k], kGuard) << row;
            }
        }
    }
}

// Each case spoils one argument of an otherwise good call, so the message expected can come from
// that argument alone.
TEST_F(DecodeIntoTest, RefusedTargetsSayWhy) {
    DecoderHandle handle = decoder("yuv444ps");
    tsr_decoder_output_info output{};
    ASSERT_EQ(tsr_decoder_get_output_info(handle.get(), &output), TSR_OK);
    const size_t rowBytes = static_cast<size_t>(output.width) * sizeof(float);
    CallerPlanes good(3, rowBytes, output.height);
    const std::string row = std::to_string(rowBytes);

    struct Case {
        const char* name;
        std::vector<void*> planes;
        std::vector<ptrdiff_t> strides;
        int32_t count;
        int64_t frame;
        Outcome expected;
    };
    // The altered lists copy pointers and strides, not pixels, so every case still aims at
    // `good.storage` and one check at the end covers them all.
    std::vector<void*> nullSecond = good.pointers;
    nullSecond[1] = nullptr;
    std::vector<void*> misaligned = good.pointers;
    // Two bytes would suit 16-bit samples but break the alignment of 4-byte floats.
    misaligned[2] = static_cast<uint8_t*>(misaligned[2]) + 2;
    std::vector<ptrdiff_t> narrow = good.strides;
    // Four bytes short keeps the stride aligned, so the length check has to catch it.
    narrow[1] = static_cast<ptrdiff_t>(rowBytes) - 4;
    std::vector<ptrdiff_t> odd = good.strides;
    // Still longer than a row, yet no multiple of 4, so only the alignment check can object.
    odd[0] += 2;
    const Case cases[] = {
        {"one plane for three", good.pointers, good.strides, 1, 0,
         {TSR_E_INVALID_ARG, "tsr_decode_frame_into: the output format has 3 plane(s); 1 given"}},
        {"null plane", nullSecond, good.strides, 3, 0, {TSR_E_INVALID_ARG, "tsr_decode_frame_into: plane 1 is null"}},
        {"misaligned plane", misaligned, good.strides, 3, 0,
         {TSR_E_INVALID_ARG, "tsr_decode_frame_into: plane 2 or its stride is not aligned to its 4-byte samples"}},
        {"misaligned stride", good.pointers, odd, 3, 0,
         {TSR_E_INVALID_ARG, "tsr_decode_frame_into: plane 0 or its stride is not aligned to its 4-byte samples"}},
        {"short stride", good.pointers, narrow, 3, 0,
         {TSR_E_INVALID_ARG, "tsr_decode_frame_into: plane 1 has a stride of " + std::to_string(rowBytes - 4) +
                                 " bytes; a row needs " + row}},
        {"frame past the end", good.pointers, good.strides, 3, 1,
         {TSR_E_OUT_OF_RANGE, "tsr_decode_frame: frame_index out of range"}},
        {"negative frame", good.pointers, good.strides, 3, -1,
         {TSR_E_OUT_OF_RANGE, "tsr_decode_frame: frame_index out of range"}},
    };
    for (const Case& c : cases) {
        // Keeps one case's message from passing as the next one's.
        tsr_clear_last_error();
        EXPECT_EQ(outcome(tsr_decode_frame_into(handle.get(), c.frame, c.planes.data(), c.strides.data(), c.count)),
                  c.expected)
            << c.name;
    }
    for (const std::vector<uint8_t>& plane : good.storage)
        for (uint8_t byte : plane) ASSERT_EQ(byte, kGuard) << "a refused call wrote into the planes";

    EXPECT_EQ(outcome(tsr_decode_frame_into(nullptr, 0, good.pointers.data(), good.strides.data(), 3)),
              (Outcome{TSR_E_INVALID_ARG, "tessaro: tsr_decode_frame_into: null argument"}));
    EXPECT_EQ(outcome(tsr_decode_frame_into(handle.get(), 0, nullptr, good.strides.data(), 3)),
              (Outcome{TSR_E_INVALID_ARG, "tessaro: tsr_decode_frame_into: null argument"}));
    // Row sizes and plane count are settled by the commit, so without it there is nothing to
    // measure the planes against.
    DecoderHandle uncommitted = createDecoder(video_.get(), TSR_DEC_MONO);
    EXPECT_EQ(outcome(tsr_decode_frame_into(uncommitted.get(), 0, good.pointers.data(), good.strides.data(), 3)),
              (Outcome{TSR_E_INVALID_ARG, "tsr_decode_frame_into: tsr_decoder_commit not called"}));
}

}  // namespace
}  // namespace tsr::test
