/*
 * Decodes single frames and saves them as 8-bit PNG files. writeSnapshot creates a decoder of its
 * own for each picture, so the stream's pixel format stays independent of the snapshot's. toRgb8
 * reduces the 16-bit samples to packed RGB, and writePng stores them with the decoder's pixel
 * aspect. Failures leave as exceptions.
 */
#include "snapshot.h"

#include <algorithm>
#include <vector>

#include "capture.h"
#include "decoder_setup.h"
#include "picture_geometry.h"
#include "png_writer.h"

namespace tsr::cli {

namespace {

// rgb48 is full range: 0 black, 65535 white.
uint8_t fromFullRange(uint16_t v) { return static_cast<uint8_t>((uint32_t{v} * 255 + 32767) / 65535); }

// gray16 is limited range: 4096 black, 60160 white.
uint8_t fromLimitedRange(uint16_t v) {
    // Clamping first keeps values beyond black or white from wrapping in the 8-bit result.
    const int32_t y = std::clamp(int32_t{v} - 4096, 0, 56064);
    // Adding half the divisor rounds to nearest. Mid-grey 32128 gives y = 28032 and (28032 * 255 +
    // 28032) / 56064 = 128. The largest product, 56064 * 255, fits in 32 bits.
    return static_cast<uint8_t>((y * 255 + 28032) / 56064);
}

std::vector<uint8_t> toRgb8(const tsr_frame* frame, const tsr_frame_info& info) {
    const bool grey = info.pixel_format == TSR_PIXEL_GRAY16;
    const uint16_t* data = nullptr;
    ptrdiff_t stride = 0;
    // For rgb48 the R plane pointer is the start of interleaved R, G, B samples, which is why the
    // colour loop below reads width * 3 values from a single plane.
    if (tsr_frame_get_plane(frame, grey ? TSR_PLANE_Y : TSR_PLANE_R, &data, &stride) != TSR_OK)
        failWithLibraryError("reading the snapshot frame");
    std::vector<uint8_t> rgb(static_cast<size_t>(info.width) * static_cast<size_t>(info.height) * 3);
    uint8_t* out = rgb.data();
    for (int32_t row = 0; row < info.height; ++row) {
        // The stride is in bytes while `data` points to 16-bit samples, so it is halved: a stride
        // of 4320 bytes advances 2160 samples, one row of 720 RGB pixels.
        const uint16_t* in = data + row * (stride / static_cast<ptrdiff_t>(sizeof(uint16_t)));
        if (grey) {
            for (int32_t x = 0; x < info.width; ++x, out += 3) out[0] = out[1] = out[2] = fromLimitedRange(in[x]);
        } else {
            for (int32_t x = 0; x < info.width * 3; ++x) *out++ = fromFullRange(in[x]);
        }
    }
    return rgb;
}

}  // namespace

void writeSnapshot(tsr_video* video, const Arguments& args, const tsr_video_info& info, const Snapshot& snapshot) {
    requireFrame("--snapshot", snapshot.frame, info);
    const DecoderRequest request{args.decoder, info.standard == TSR_STD_SECAM ? TSR_PIXEL_GRAY16 : TSR_PIXEL_RGB48, 1,
                                 false};
    const Decoder decoder = createDecoder(video, args, request);
    const std::string doing = "decoding frame " + std::to_string(snapshot.frame) + " for the snapshot";
    tsr_frame* decoded = nullptr;
    tsr_status status = TSR_OK;
    try {
        status = tsr_decode_frame(decoder.get(), snapshot.frame, &decoded);
    } catch (const std::exception& e) {
        // Rethrown with the frame number, which the original exception need not mention.
        throw Failure(doing + ": " + e.what());
    }
    if (status != TSR_OK) failWithLibraryError(doing);
    // Wrapped only after the status check, so the handle is made from a successful decode.
    const Frame frame(decoded);
    tsr_frame_info frameInfo{};
    if (tsr_frame_get_info(frame.get(), &frameInfo) != TSR_OK) failWithLibraryError("reading the snapshot frame");
    const Ratio aspect = pictureGeometry(decoder.get()).pixelAspect;
    std::string error;
    if (!writePng(snapshot.path, frameInfo.width, frameInfo.height, toRgb8(frame.get(), frameInfo), aspect, error))
        throw Failure(error);
}

}  // namespace tsr::cli
