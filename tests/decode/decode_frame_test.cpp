/*
 * Covers the synchronous decode and the accessors of the frame it returns: sample values, strides
 * and plane layout per pixel format, refusals and their messages, and how long frames and their
 * buffers live. Most tests write a small capture, commit a decoder over a 48 × 20 window and
 * compare the output with expectedLevel, which recomputes each sample from the capture's formula.
 * Where a mono decode cannot produce the state wanted, such as line-sequential chroma, a broken
 * frame or an exception, a fake is installed after the commit and fills or spoils the component
 * frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "decode_fixture.h"
#include "fake_decoder.h"

namespace tsr::test {
namespace {

// The frame held by the caller is released only after the new decode, and also when that decode
// fails, since raw is then null. The Outcome is taken first, so freeing the old frame cannot
// disturb the message.
Outcome decode(tsr_decoder* decoder, int64_t index, FrameHandle& frame) {
    tsr_frame* raw = nullptr;
    const Outcome result = outcome(tsr_decode_frame(decoder, index, &raw));
    frame.reset(raw);
    return result;
}

class DecodeFrameTest : public ::testing::Test {
protected:
    TempDir dir_;
};

TEST_F(DecodeFrameTest, MonoFloatLumaIsTheActiveWindowOfBothFields) {
    VideoPtr video = openSmallCapture(dir_ / "cap.tbc");
    DecoderHandle decoder = committedDecoder(video.get(), TSR_DEC_MONO, "grays");
    FrameHandle frame;
    ASSERT_EQ(decode(decoder.get(), 2, frame), (Outcome{TSR_OK, ""}));
    tsr_frame_info info{};
    ASSERT_EQ(tsr_frame_get_info(frame.get(), &info), TSR_OK);
    EXPECT_EQ(info.pixel_format, TSR_PIXEL_GRAYS);
    EXPECT_EQ(info.width, 48);
    EXPECT_EQ(info.height, 20);
    EXPECT_EQ(info.plane_count, 1);
    EXPECT_EQ(info.frame_index, 2);
    const float* y = nullptr;
    ptrdiff_t stride = 0;
    ASSERT_EQ(tsr_frame_get_plane_float(frame.get(), TSR_PLANE_Y, &y, &stride), TSR_OK);
    // Strides are in bytes: 48 floats of 4 bytes with no padding, which is what lets the loop
    // index y with row * 48 + column.
    EXPECT_EQ(stride, 48 * 4);
    for (int32_t row = 0; row < 20; ++row)
        for (int32_t column = 0; column < 48; ++column)
            ASSERT_FLOAT_EQ(y[row * 48 + column], static_cast<float>(expectedLevel(2, row, column)))
                << row << "," << column;
}

TEST_F(DecodeFrameTest, SixteenBitLumaIsScaledAndRounded) {
    VideoPtr video = openSmallCapture(dir_ / "cap.tbc");
    DecoderHandle decoder = committedDecoder(video.get(), TSR_DEC_MONO, "gray16");
    FrameHandle frame;
    ASSERT_EQ(decode(decoder.get(), 0, frame), (Outcome{TSR_OK, ""}));
    const uint16_t* y = nullptr;
    ptrdiff_t stride = 0;
    ASSERT_EQ(tsr_frame_get_plane(frame.get(), TSR_PLANE_Y, &y, &stride), TSR_OK);
    EXPECT_EQ(stride, 48 * 2);
    // Black maps to 4096 and white to 4096 + 56064 = 60160. Row 0, column 5 holds 2077 above
    // black, so the level is 2077 / 37632 and the result is 4096 + 3094.3, rounded to 7190.
    for (int32_t row : {0, 7, 19})
        EXPECT_EQ(y[row * 48 + 5], std::lround(4096 + 56064 * expectedLevel(0, row, 5))) << row;
}

TEST_F(DecodeFrameTest, ACaptureStartingWithASecondFieldBeginsAtField2) {
    SmallCapture capture;
    capture.startsWithSecondField = true;
    VideoPtr video = openSmallCapture(dir_ / "cap.tbc", capture);
    DecoderHandle decoder = committedDecoder(video.get(), TSR_DEC_MONO, "grays");
    tsr_decoder_output_info info{};
    ASSERT_EQ(tsr_decoder_get_output_info(decoder.get(), &info), TSR_OK);
    EXPECT_EQ(info.frame_count, 3);  // the leading second field belongs to no frame
    FrameHandle frame;
    ASSERT_EQ(decode(decoder.get(), 0, frame), (Outcome{TSR_OK, ""}));
    const float* y = nullptr;
    ptrdiff_t stride = 0;
    ASSERT_EQ(tsr_frame_get_plane_float(frame.get(), TSR_PLANE_Y, &y, &stride), TSR_OK);
    // The last argument makes field 2 the first of frame 0. Row 0 then comes from field 3 and row
    // 1, at offset 48, from field 2.
    EXPECT_FLOAT_EQ(y[0], static_cast<float>(expectedLevel(0, 0, 0, 2)));
    EXPECT_FLOAT_EQ(y[48], static_cast<float>(expectedLevel(0, 1, 0, 2)));
}

TEST_F(DecodeFrameTest, RefusedDecodesSayWhy) {
    VideoPtr video = openSmallCapture(dir_ / "cap.tbc");
    DecoderHandle open = createDecoder(video.get(), TSR_DEC_MONO);
    DecoderHandle none = committedDecoder(video.get(), TSR_DEC_NONE);
    DecoderHandle mono = committedDecoder(video.get());
    FrameHandle frame;
    // A made-up address that is never followed. It shows that a refused call still sets the output
    // pointer to null, where starting from null would prove nothing.
    tsr_frame* sentinel = reinterpret_cast<tsr_frame*>(1);
    EXPECT_EQ(outcome(tsr_decode_frame(nullptr, 0, &sentinel)),
              (Outcome{TSR_E_INVALID_ARG, "tessaro: tsr_decode_frame: null argument"}));
    EXPECT_EQ(sentinel, nullptr);
    // Here the decoder is valid and the output pointer is the missing argument; the message is the
    // same.
    EXPECT_EQ(outcome(tsr_decode_frame(mono.get(), 0, nullptr)),
              (Outcome{TSR_E_INVALID_ARG, "tessaro: tsr_decode_frame: null argument"}));
    EXPECT_EQ(decode(open.get(), 0, frame),
              (Outcome{TSR_E_INVALID_ARG, "tsr_decode_frame: tsr_decoder_commit not called"}));
    EXPECT_EQ(decode(none.get(), 0, frame),
              (Outcome{TSR_E_DECODER_INCOMPATIBLE,
                       "tsr_decode_frame: decoder kind is TSR_DEC_NONE (geometry/dropout only)"}));
    // Index 4 is the first past the four frames; the extremes of int64 catch a range check made
    // after arithmetic that can overflow.
    for (int64_t index : {int64_t{-1}, int64_t{4}, std::numeric_limits<int64_t>::max(),
                          std::numeric_limits<int64_t>::min()}) {
        EXPECT_EQ(decode(mono.get(), index, frame),
                  (Outcome{TSR_E_OUT_OF_RANGE, "tsr_decode_frame: frame_index out of range"}))
            << index;
        EXPECT_EQ(frame, nullptr);
    }
    // The last valid index still decodes, so the refusals left the handle in working order.
    EXPECT_EQ(decode(mono.get(), 3, frame), (Outcome{TSR_OK, ""}));
}

TEST_F(DecodeFrameTest, AFrameOutlivesItsDecoderAndVideo) {
    VideoPtr video = openSmallCapture(dir_ / "cap.tbc");
    DecoderHandle decoder = committedDecoder(video.get(), TSR_DEC_MONO, "yuv444p16");
    FrameHandle frame;
    ASSERT_EQ(decode(decoder.get(), 1, frame), (Outcome{TSR_OK, ""}));
    // Both owners go before the plane is read, so the frame must hold its samples itself and not
    // point into the decoder or the video.
    decoder.reset();
    video.reset();
    const uint16_t* cr = nullptr;
    ptrdiff_t stride = 0;
    ASSERT_EQ(tsr_frame_get_plane(frame.get(), TSR_PLANE_CR, &cr, &stride), TSR_OK);
    // A mono decode carries neutral chroma, 32768 in 16 bits. Index 959 is the last sample of the
    // plane, so the whole extent of the buffer has to be alive.
    EXPECT_EQ(cr[48 * 20 - 1], 32768);
}

// Every sample of a frame's planes, as bytes.
std::vector<uint8_t> frameBytes(const tsr_frame* frame) {
    tsr_frame_info info{};
    EXPECT_EQ(tsr_frame_get_info(frame, &info), TSR_OK);
    // The accessors refuse frames of the other sample type, so the format decides which one to
    // call. Only these two float formats are recognised; a caller with another one has to add it
    // here.
    const bool floats = info.pixel_format == TSR_PIXEL_YUV444PS || info.pixel_format == TSR_PIXEL_GRAYS;
    std::vector<uint8_t> bytes;
    for (int32_t plane = 0; plane < info.plane_count; ++plane) {
        const void* data = nullptr;
        ptrdiff_t stride = 0;
        if (floats) {
            EXPECT_EQ(tsr_frame_get_plane_float(frame, plane, reinterpret_cast<const float**>(&data), &stride), TSR_OK);
        } else {
            EXPECT_EQ(tsr_frame_get_plane(frame, plane, reinterpret_cast<const uint16_t**>(&data), &stride), TSR_OK);
        }
        const auto* first = static_cast<const uint8_t*>(data);
        // Copies stride * height bytes, so any padding at the end of a row would be compared too.
        bytes.insert(bytes.end(), first, first + stride * info.height);
    }
    return bytes;
}

// A freed frame's buffers go to the handle's next decodes, which must leave nothing of it.
TEST_F(DecodeFrameTest, AFrameDecodedIntoTheBuffersOfAFreedOneIsWhole) {
    VideoPtr video = openSmallCapture(dir_ / "cap.tbc");
    for (const char* format : {"yuv444p16", "gray16", "yuv444ps", "grays"}) {
        SCOPED_TRACE(format);
        DecoderHandle fresh = committedDecoder(video.get(), TSR_DEC_MONO, format);
        DecoderHandle reused = committedDecoder(video.get(), TSR_DEC_MONO, format);
        FrameHandle want;
        // This decoder has had no frame freed, so its output shows what the last decode of the
        // reused handle has to match.
        ASSERT_EQ(decode(fresh.get(), 3, want), (Outcome{TSR_OK, ""}));
        FrameHandle frame;
        // Three decodes are needed before buffers can come back. Frame 0 is still held while frame
        // 1 is decoded and is freed only when decode() replaces it, so index 3 is the first decode
        // that can receive used buffers.
        for (int64_t index : {0, 1, 3}) ASSERT_EQ(decode(reused.get(), index, frame), (Outcome{TSR_OK, ""}));
        tsr_frame_info info{};
        ASSERT_EQ(tsr_frame_get_info(frame.get(), &info), TSR_OK);
        EXPECT_EQ(info.frame_index, 3);
        EXPECT_EQ(frameBytes(frame.get()), frameBytes(want.get()));
        // A spare kept by a handle that is gone, and a frame freed after its handle.
        FrameHandle outliving;
        ASSERT_EQ(decode(reused.get(), 2, outliving), (Outcome{TSR_OK, ""}));
        // The order matters: this frame is freed while its handle lives, the handle goes next, and
        // the other frame is freed when there is no handle left to return its buffers to.
        frame.reset();
        reused.reset();
        outliving.reset();
    }
}

// One accessor call and what it should give. Refused calls expect a stride of 0, and offsetBytes
// is compared only by the 16-bit test.
struct PlaneCase {
    const char* format;
    int32_t plane;
    Outcome expected;
    ptrdiff_t offsetBytes;  // from the Y (or R) plane
    ptrdiff_t stride;
};

// 48 × 20 output: W·H = 960 samples.
TEST_F(DecodeFrameTest, PlaneAccessorsFollowThePixelFormat) {
    // yuv444p16 stores whole planes one after another, so Cb starts 960 samples, or 1920 bytes,
    // after Y, and a row takes 96 bytes. rgb48 interleaves its components, so G and B lie 2 and 4
    // bytes after R, and a row takes 6 * 48 = 288 bytes.
    const PlaneCase cases[] = {
        {"yuv444p16", TSR_PLANE_CB, {TSR_OK, ""}, 2 * 960, 96},
        {"yuv444p16", TSR_PLANE_CR, {TSR_OK, ""}, 4 * 960, 96},
        {"yuv444p16", TSR_PLANE_R, {TSR_E_INVALID_ARG, "tsr_frame_get_plane: plane not valid for YUV444P16"}, 0, 0},
        {"rgb48", TSR_PLANE_G, {TSR_OK, ""}, 2, 6 * 48},
        {"rgb48", TSR_PLANE_B, {TSR_OK, ""}, 4, 6 * 48},
        {"rgb48", TSR_PLANE_Y, {TSR_E_INVALID_ARG, "tsr_frame_get_plane: plane not valid for RGB48"}, 0, 0},
        {"gray16", TSR_PLANE_CB, {TSR_E_INVALID_ARG, "tsr_frame_get_plane: GRAY16 only has TSR_PLANE_Y"}, 0, 0},
        {"gray16", 99, {TSR_E_INVALID_ARG, "tsr_frame_get_plane: GRAY16 only has TSR_PLANE_Y"}, 0, 0},
        {"grays", TSR_PLANE_Y,
         {TSR_E_INVALID_ARG, "tsr_frame_get_plane: use tsr_frame_get_plane_float for float pixel formats"}, 0, 0},
    };
    VideoPtr video = openSmallCapture(dir_ / "cap.tbc");
    for (const PlaneCase& c : cases) {
        DecoderHandle decoder = committedDecoder(video.get(), TSR_DEC_MONO, c.format);
        FrameHandle frame;
        ASSERT_EQ(decode(decoder.get(), 0, frame), (Outcome{TSR_OK, ""}));
        const uint16_t* first = nullptr;
        // Both outputs start with values no accessor would give, so the checks below prove that a
        // refused call overwrites them.
        const uint16_t* data = reinterpret_cast<const uint16_t*>(1);
        ptrdiff_t stride = -1;
        // Offsets are measured from the first plane of the format, and rgb48 has no Y plane to
        // measure from.
        const int32_t firstPlane = std::string(c.format) == "rgb48" ? TSR_PLANE_R : TSR_PLANE_Y;
        // For grays this call is refused as well, but first is then not used, because that case
        // leaves the loop body at the error branch.
        tsr_frame_get_plane(frame.get(), firstPlane, &first, &stride);
        EXPECT_EQ(outcome(tsr_frame_get_plane(frame.get(), c.plane, &data, &stride)), c.expected)
            << c.format << " " << c.plane;
        if (c.expected.status != TSR_OK) {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(stride, 0);
            continue;
        }
        // Subtracted as char pointers to get bytes; a difference of uint16_t pointers would count
        // samples.
        EXPECT_EQ(reinterpret_cast<const char*>(data) - reinterpret_cast<const char*>(first), c.offsetBytes);
        EXPECT_EQ(stride, c.stride);
    }
}

TEST_F(DecodeFrameTest, FloatAccessorsFollowThePixelFormat) {
    // The float formats, RGB included, have a row stride of 4 * 48 = 192 bytes, so R, G and B are
    // separate planes here, unlike in rgb48.
    const PlaneCase cases[] = {
        {"yuv444ps", TSR_PLANE_CR, {TSR_OK, ""}, 0, 4 * 48},
        {"yuv444ps", TSR_PLANE_G,
         {TSR_E_INVALID_ARG, "tsr_frame_get_plane_float: Y'CbCr float frame plane must be Y, Cb, or Cr"}, 0, 0},
        {"rgbs", TSR_PLANE_B, {TSR_OK, ""}, 0, 4 * 48},
        {"rgbs", TSR_PLANE_Y, {TSR_E_INVALID_ARG, "tsr_frame_get_plane_float: TSR_PIXEL_RGBS plane must be R, G, or B"},
         0, 0},
        {"grays", TSR_PLANE_CB,
         {TSR_E_INVALID_ARG, "tsr_frame_get_plane_float: TSR_PIXEL_GRAYS only has TSR_PLANE_Y"}, 0, 0},
        {"rgb48", TSR_PLANE_R, {TSR_E_INVALID_ARG, "tsr_frame_get_plane_float: frame is not a float pixel format"}, 0,
         0},
    };
    VideoPtr video = openSmallCapture(dir_ / "cap.tbc");
    for (const PlaneCase& c : cases) {
        DecoderHandle decoder = committedDecoder(video.get(), TSR_DEC_MONO, c.format);
        FrameHandle frame;
        ASSERT_EQ(decode(decoder.get(), 0, frame), (Outcome{TSR_OK, ""}));
        const float* data = reinterpret_cast<const float*>(1);
        ptrdiff_t stride = -1;
        EXPECT_EQ(outcome(tsr_frame_get_plane_float(frame.get(), c.plane, &data, &stride)), c.expected)
            << c.format << " " << c.plane;
        // The refused cases list a stride of 0, so the -1 above must be overwritten on failure
        // too.
        EXPECT_EQ(stride, c.stride);
        EXPECT_EQ(data != nullptr, c.expected.status == TSR_OK);
    }
}

TEST_F(DecodeFrameTest, FramesWithoutLineSequentialChromaSaySo) {
    VideoPtr video = openSmallCapture(dir_ / "cap.tbc");
    DecoderHandle decoder = committedDecoder(video.get(), TSR_DEC_MONO, "yuv444ps");
    FrameHandle frame;
    ASSERT_EQ(decode(decoder.get(), 0, frame), (Outcome{TSR_OK, ""}));
    // The component and ident queries get valid arguments here, so the refusal can only come from
    // the kind of frame.
    int32_t component = -1;
    EXPECT_EQ(outcome(tsr_frame_chroma_row_component(frame.get(), 0, &component)),
              (Outcome{TSR_E_UNSUPPORTED, "tsr_frame_chroma_row_component: frame does not carry line-sequential chroma"}));
    tsr_chroma_ident ident{};
    EXPECT_EQ(outcome(tsr_frame_get_chroma_ident(frame.get(), &ident)),
              (Outcome{TSR_E_UNSUPPORTED, "tsr_frame_get_chroma_ident: frame does not carry line-sequential chroma"}));
    tsr_plane_info plane{};
    EXPECT_EQ(outcome(tsr_frame_get_plane_info(frame.get(), TSR_PLANE_R, &plane)),
              (Outcome{TSR_E_INVALID_ARG, "tsr_frame_get_plane_info: plane not valid for the frame's pixel format"}));
    for (const char* entry : {"tsr_frame_get_info", "tsr_frame_get_plane_info", "tsr_frame_get_plane",
                              "tsr_frame_get_plane_float", "tsr_frame_chroma_row_component",
                              "tsr_frame_get_chroma_ident"}) {
        const std::string name = entry;
        // Starts as TSR_OK so that a name in the list without a matching call below fails the
        // comparison instead of passing unnoticed.
        tsr_status status = TSR_OK;
        // Each call has at least one null argument, sometimes beside a valid frame, and the
        // message is built from the entry's name, so each function must report its own.
        if (name == "tsr_frame_get_info") status = tsr_frame_get_info(nullptr, nullptr);
        if (name == "tsr_frame_get_plane_info") status = tsr_frame_get_plane_info(frame.get(), 0, nullptr);
        if (name == "tsr_frame_get_plane") status = tsr_frame_get_plane(frame.get(), 0, nullptr, nullptr);
        if (name == "tsr_frame_get_plane_float") status = tsr_frame_get_plane_float(nullptr, 0, nullptr, nullptr);
        if (name == "tsr_frame_chroma_row_component") status = tsr_frame_chroma_row_component(frame.get(), 0, nullptr);
        if (name == "tsr_frame_get_chroma_ident") status = tsr_frame_get_chroma_ident(nullptr, &ident);
        EXPECT_EQ(outcome(status), (Outcome{TSR_E_INVALID_ARG, "tessaro: " + name + ": null argument"}));
    }
    // Freeing null must do nothing; the helpers here and in the other decode tests rely on it
    // after a failed call.
    tsr_frame_free(nullptr);
}

// SECAM chroma arrives on alternate line pairs: frame row r carries Db when (r / 2) is even.
void fillLineSequential(output::ComponentFrame& frame, const metadata::VideoParameters&) {
    frame.lineSequential = true;
    // Sized for the whole frame, with -1 for rows that carry no decoded chroma. Only rows 1 to 20,
    // the cropped lines, are then filled: row 1 gets 0, rows 2 and 3 get 1, rows 4 and 5 get 0,
    // and so on.
    frame.chromaRowComponent.assign(static_cast<size_t>(frame.height), -1);
    for (int32_t row = 1; row <= 20; ++row) frame.chromaRowComponent[static_cast<size_t>(row)] = (row / 2) % 2;
    frame.chromaIdent = {2, 0.75, 0.5, 1.0};
}

TEST_F(DecodeFrameTest, LineSequentialFramesMapEveryOutputRow) {
    writeSmallCapture(dir_ / "cap.tbc", {});
    tsr_video_params secam{};
    // The sidecar written above says PAL; the parameters given at opening replace that standard.
    secam.standard = TSR_STD_SECAM;
    tsr_video* opened = nullptr;
    ASSERT_EQ(tsr_video_open_composite((dir_ / "cap.tbc").c_str(), nullptr, &secam, &opened), TSR_OK);
    VideoPtr video(opened);
    DecoderHandle decoder = createDecoder(video.get(), TSR_DEC_MONO);
    cropSmall(decoder.get());
    ASSERT_EQ(tsr_decoder_set_option_i32(decoder.get(), "padding_multiple", 8), TSR_OK);  // 20 rows: 2 above, 2 below
    ASSERT_EQ(tsr_decoder_set_option_str(decoder.get(), "output_format", "yuv440ps"), TSR_OK);
    ASSERT_EQ(tsr_decoder_commit(decoder.get()), TSR_OK) << tsr_last_error();
    installFake(decoder.get(), fillLineSequential);

    FrameHandle frame;
    ASSERT_EQ(decode(decoder.get(), 0, frame), (Outcome{TSR_OK, ""}));
    tsr_plane_info cb{};
    tsr_plane_info cr{};
    ASSERT_EQ(tsr_frame_get_plane_info(frame.get(), TSR_PLANE_CB, &cb), TSR_OK);
    ASSERT_EQ(tsr_frame_get_plane_info(frame.get(), TSR_PLANE_CR, &cr), TSR_OK);
    // The 20 active rows split evenly, 10 with each component, and each chroma plane holds only
    // its own rows at full width.
    EXPECT_EQ(cb.rows, 10);
    EXPECT_EQ(cr.rows, 10);
    EXPECT_EQ(cb.width, 48);
    int32_t component = -1;
    for (int32_t row = 0; row < 24; ++row) {
        // The 20 rows are padded to 24, the next multiple of 8, so picture rows 2 to 21 lie
        // between two blank rows on either side.
        const bool active = row >= 2 && row < 22;
        const Outcome got = outcome(tsr_frame_chroma_row_component(frame.get(), row, &component));
        if (!active) {
            EXPECT_EQ(got, (Outcome{TSR_E_OUT_OF_RANGE,
                                    "tsr_frame_chroma_row_component: no chroma was decoded for this row"}))
                << row;
            continue;
        }
        EXPECT_EQ(got, (Outcome{TSR_OK, ""})) << row;
        // Takes off the 2 padding rows and adds the first active line to get back to the frame row
        // used by the fake: output row 2 is frame row 1 and gives 0, output row 3 is frame row 2
        // and gives 1.
        EXPECT_EQ(component, ((row - 2 + 1) / 2) % 2) << row;
    }
    // The first rows outside the padded picture get a different message from the padding rows,
    // which exist but carry no chroma.
    for (int32_t row : {-1, 24})
        EXPECT_EQ(outcome(tsr_frame_chroma_row_component(frame.get(), row, &component)),
                  (Outcome{TSR_E_OUT_OF_RANGE, "tsr_frame_chroma_row_component: frame_row out of range"}));
    tsr_chroma_ident ident{};
    ASSERT_EQ(tsr_frame_get_chroma_ident(frame.get(), &ident), TSR_OK);
    EXPECT_EQ(ident.result, 2);
    EXPECT_DOUBLE_EQ(ident.mean, 0.75);
    EXPECT_DOUBLE_EQ(ident.second_field_confidence, 1.0);
    EXPECT_FALSE(ident.first_active_row_is_dr);  // frame row 1 carries Db
}

TEST_F(DecodeFrameTest, AYcCaptureTakesLumaFromOneFileAndChromaFromTheOther) {
    writeSmallCapture(dir_ / "luma.tbc", {});
    writeSmallCapture(dir_ / "chroma.tbc", {});
    // Replaces the samples but keeps the sidecar just written: 2 * 4 fields of 64 * 12 equal
    // values. With a flat chroma file, the luma pattern checked below can only come from the luma
    // file.
    writeSamples(dir_ / "chroma.tbc", std::vector<uint16_t>(2 * 4 * SmallCapture::width * SmallCapture::height, 30000));
    tsr_video* opened = nullptr;
    ASSERT_EQ(tsr_video_open_yc((dir_ / "luma.tbc").c_str(), (dir_ / "chroma.tbc").c_str(), nullptr, nullptr, &opened),
              TSR_OK)
        << tsr_last_error();
    VideoPtr video(opened);
    DecoderHandle decoder = committedDecoder(video.get(), TSR_DEC_MONO, "yuv444ps", 2);
    // One chroma instance per worker thread, and two were asked for.
    ASSERT_EQ(decoder->chromaInstances.size(), 2u);
    // The component frame is in units of the capture's samples, so 0.25 * d is a quarter of the
    // range from black to white.
    const double d = SmallCapture::white - SmallCapture::black;
    installFake(
        decoder.get(),
        [&](output::ComponentFrame& frame, const metadata::VideoParameters&) {
            std::fill(frame.u.begin(), frame.u.end(), 0.25 * d);
        },
        true);
    FrameHandle frame;
    ASSERT_EQ(decode(decoder.get(), 1, frame), (Outcome{TSR_OK, ""}));
    const float* y = nullptr;
    const float* cb = nullptr;
    ptrdiff_t stride = 0;
    ASSERT_EQ(tsr_frame_get_plane_float(frame.get(), TSR_PLANE_Y, &y, &stride), TSR_OK);
    ASSERT_EQ(tsr_frame_get_plane_float(frame.get(), TSR_PLANE_CB, &cb, &stride), TSR_OK);
    EXPECT_FLOAT_EQ(y[3 * 48 + 7], static_cast<float>(expectedLevel(1, 3, 7)));
    // Only a lower limit, so the test does not depend on the exact factor between U and Cb.
    EXPECT_GT(cb[3 * 48 + 7], 0.2f);
    // The fake fills U with a single value, so the first and last samples of the plane must agree.
    EXPECT_EQ(cb[0], cb[48 * 20 - 1]);
}

struct FailureCase {
    const char* format;
    const char* prefix;
};

TEST_F(DecodeFrameTest, ConversionAndDecoderFailuresLeaveTheHandleUsable) {
    // Each format takes a different conversion path, 16-bit, float RGB or other float, and each
    // path has its own prefix.
    const FailureCase cases[] = {
        {"yuv444p16", "tsr_decode_frame: conversion failed: "},
        {"rgbs", "tsr_decode_frame: RGB float conversion failed: "},
        {"yuv444ps", "tsr_decode_frame: float conversion failed: "},
    };
    VideoPtr video = openSmallCapture(dir_ / "cap.tbc");
    for (const FailureCase& c : cases) {
        // One worker, so the spoiled frame is sure to come from the instance in use.
        DecoderHandle decoder = committedDecoder(video.get(), TSR_DEC_MONO, c.format, 1);
        installFake(decoder.get(), [](output::ComponentFrame& frame, const metadata::VideoParameters&) {
            frame.y.resize(3);  // not a whole frame
        });
        FrameHandle frame;
        const Outcome got = decode(decoder.get(), 0, frame);
        EXPECT_EQ(got.status, TSR_E_INTERNAL) << c.format;
        // rfind with position 0 can match only at the start, which makes this a prefix test; the
        // text after the prefix is left open.
        EXPECT_EQ(got.message.rfind(c.prefix, 0), 0u) << got.message;
        EXPECT_EQ(frame, nullptr);
    }

    DecoderHandle decoder = committedDecoder(video.get(), TSR_DEC_MONO, "grays", 1);
    // Captured by reference, so the installed fake can be switched from failing to working without
    // being replaced.
    bool fail = true;
    installFake(decoder.get(), [&](output::ComponentFrame&, const metadata::VideoParameters&) {
        // The exception must not cross the flat interface; it comes back as an internal error that
        // carries its text.
        if (fail) throw std::runtime_error("boom");
    });
    FrameHandle frame;
    EXPECT_EQ(decode(decoder.get(), 1, frame), (Outcome{TSR_E_INTERNAL, "tsr_decode_frame: decoder threw: boom"}));
    fail = false;
    // With a single worker, this decode runs on the same decoder that has just thrown.
    EXPECT_EQ(decode(decoder.get(), 1, frame), (Outcome{TSR_OK, ""}));
}

}  // namespace
}  // namespace tsr::test
