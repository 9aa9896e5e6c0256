/*
 * Writes an RGB picture as a PNG through libpng. writePng checks the size, lets encode fill a
 * temporary file beside the target and renames it once it has been closed without error. libpng
 * reports errors by a long jump, so encode is kept apart from code that owns C++ objects, and the
 * reason travels back in a PngFailure owned by writePng.
 */
#include "png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tsr::cli {

namespace {

struct PngFailure {
    std::string message;
};

// libpng requires its error handler not to return. The message is stored first, since the jump
// lands at the setjmp in encode, which carries no text.
void onError(png_structp png, png_const_charp message) {
    static_cast<PngFailure*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Everything that may longjmp lives here, with no object that needs destroying.
bool encode(std::FILE* file, int32_t width, int32_t height, const uint8_t* rgb, Ratio aspect, PngFailure& failure) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onError, onWarning);
    if (!png) {
        failure.message = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 when called and non-zero when onError jumps back, so this one branch cleans
    // up after both a failed allocation and any later libpng error. Only the allocation case
    // leaves the message empty.
    if (!info || setjmp(png_jmpbuf(png))) {
        if (failure.message.empty()) failure.message = "out of memory";
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A pixel `num` wide and `den` tall: den pixels per unit across, num down.
    png_set_pHYs(png, info, static_cast<png_uint_32>(aspect.den), static_cast<png_uint_32>(aspect.num),
                 PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int32_t row = 0; row < height; ++row)
        png_write_row(png, const_cast<png_bytep>(rgb + static_cast<size_t>(row) * rowBytes));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writePng(const std::string& path, int32_t width, int32_t height, std::span<const uint8_t> rgb,
              Ratio pixelAspect, std::string& error) {
    // The product is taken in size_t to avoid 32-bit overflow. A 720 by 576 picture needs 1244160
    // bytes.
    if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {
        error = "writing " + path + ": no picture to write";
        return false;
    }
    // The same directory as the target, so the rename does not have to cross file systems.
    const std::string partial = path + ".part";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) {
        error = "writing " + path + ": " + std::strerror(errno);
        return false;
    }
    PngFailure failure;
    bool ok = encode(file, width, height, rgb.data(), pixelAspect, failure);
    // Closing flushes buffered data and can fail on a full disk. It runs whether or not encoding
    // worked, and an earlier encoding error keeps its own message.
    if (std::fclose(file) != 0 && ok) {
        failure.message = std::strerror(errno);
        ok = false;
    }
    std::error_code ec;
    if (ok) std::filesystem::rename(partial, path, ec);
    // The text is taken before the removal below reuses ec.
    if (ok && ec) failure.message = ec.message();
    if (!ok || ec) {
        std::filesystem::remove(partial, ec);
        error = "writing " + path + ": " + failure.message;
        return false;
    }
    return true;
}

}  // namespace tsr::cli
