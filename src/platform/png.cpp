/*
 * Writes and reads pictures of 8-bit RGB, three bytes a pixel in rows packed from the top, through
 * libpng's simplified interface.
 */
#include "platform/internal/png.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "platform/internal/runtime_state.h"

namespace plat {

bool writePng(const std::string& path, int width, int height, const std::uint8_t* rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    std::FILE* f = createFileNoFollow(path);
    if (!f) return false;
    const bool written = png_image_write_to_stdio(&image, f, 0, rgb, width * 3, nullptr) != 0;
    // The flush and the close run even after a failed write, so the file is closed either way and
    // a late disk error still gives false.
    const bool ok = std::fflush(f) == 0 && written;
    return std::fclose(f) == 0 && ok;
}

bool readPng(const std::string& path, int& width, int& height, std::string& rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    // The size depends on the format set just above: 10 by 2 pixels take 60 bytes.
    rgb.assign(PNG_IMAGE_SIZE(image), '\0');
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

}  // namespace plat
