// The installed icons as a desktop shows them: a transparent background, the whole worm in the
// square with a margin on every side and centred, at every size the package installs.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Icon {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    int alpha(int x, int y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
};

bool readRgba(const std::string& path, Icon& icon) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The file's own colour type: an icon without an alpha channel is opaque everywhere.
    const bool hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    icon.rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr)) return false;
    icon.width = static_cast<int>(image.width);
    icon.height = static_cast<int>(image.height);
    if (!hasAlpha) std::fill(icon.rgba.begin(), icon.rgba.end(), 255);
    return true;
}

TEST(Icons, AreTransparentAroundTheWholeWormCentredWithAMargin) {
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        SCOPED_TRACE("the icon of " + std::to_string(size) + " pixels");
        Icon icon;
        ASSERT_TRUE(readRgba(NELAVI_BINARY_DIR "/icons/nelavi-" + std::to_string(size) + ".png", icon));
        ASSERT_EQ(icon.width, size);
        ASSERT_EQ(icon.height, size);
        int left = size, right = -1, top = size, bottom = -1, opaque = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                if (icon.alpha(x, y) == 0) continue;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
                opaque += icon.alpha(x, y) == 255;
            }
        // A worm is there, of solid pixels for the most part, not a faint smear.
        ASSERT_GE(right, 0);
        EXPECT_GT(opaque, size * size / 16);
        // A margin of at least a sixteenth of the side (one pixel at 16) is transparent all round:
        // nothing of the worm is cut off at an edge.
        const int margin = std::max(1, size / 16);
        EXPECT_GE(left, margin);
        EXPECT_GE(top, margin);
        EXPECT_LE(right, size - 1 - margin);
        EXPECT_LE(bottom, size - 1 - margin);
        // Centred, to a pixel (two from 128 up, where a pixel is less than a hundredth).
        const int slack = size >= 128 ? 2 : 1;
        EXPECT_LE(std::abs(left - (size - 1 - right)), slack) << left << ".." << right;
        EXPECT_LE(std::abs(top - (size - 1 - bottom)), slack) << top << ".." << bottom;
    }
}

}  // namespace
