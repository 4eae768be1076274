// The 8x8 font written eight pixels at a time: every glyph, at every column of the screen and
// across its edges, sets exactly the font's pixels in the colour and keeps all the others.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics.h"

using namespace plat;

namespace {

struct Placed {
    const char* name;
    int y;  // the text's top row
};

TEST(TextRows, EightByEightGlyphsSetTheirFontPixelsAndKeepTheRestAtEveryColumn) {
    std::mt19937 rng(3);
    std::vector<std::uint8_t> image(4 + kScreenWidth * kScreenHeight);
    image[0] = kScreenWidth & 0xFF;
    image[1] = kScreenWidth >> 8;
    image[2] = kScreenHeight & 0xFF;
    image[3] = kScreenHeight >> 8;
    // Rows wholly on the screen, and texts cut by its top and its bottom edge.
    const Placed kRows[] = {{"middle", 200}, {"top row", 0}, {"bottom row", 472}, {"cut at the top", -3}, {"cut at the bottom", 476}};
    for (const Placed& row : kRows) {
        for (int x = -9; x < kScreenWidth + 1; x += 11) {
            initgraph();
            for (size_t i = 4; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(rng() & 15);
            putimage(0, 0, image.data(), 0);
            // Three codes a pass, all 256 over the passes.
            std::string cp;
            for (int k = 0; k < 3; ++k) cp += static_cast<char>(((x + 9) * 3 + k + row.y) & 0xFF);
            std::string utf8;
            for (char& c : cp) {
                // A code that does not come back from UTF-8 as itself is drawn as an A.
                if (c == '\0' || toCp437(cp437ToUtf8(static_cast<unsigned char>(c))) != std::string(1, c)) c = 'A';
                utf8 += cp437ToUtf8(static_cast<unsigned char>(c));
            }
            const int colour = static_cast<int>(rng() % 16);
            setcolor(colour);
            settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
            settextjustify(LEFT_TEXT, TOP_TEXT);
            outtextxy(x, row.y, utf8.c_str());
            for (int py = 0; py < kScreenHeight; ++py)
                for (int px = 0; px < kScreenWidth; ++px) {
                    int want = image[4 + py * kScreenWidth + px];
                    const int g = (px - x) / 8, col = (px - x) % 8, r = py - row.y;
                    if (px >= x && g < 3 && r >= 0 && r < 8) {
                        const unsigned char bits = fonts::kBitmap8x8[static_cast<unsigned char>(cp[g])][r];
                        if (bits & (0x80u >> col)) want = colour;
                    }
                    ASSERT_EQ(getpixel(px, py), want) << row.name << ", text at x " << x << ", pixel " << px << "," << py;
                }
        }
    }
}

}  // namespace
