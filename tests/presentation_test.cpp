// What a present relies on: the drawing operations mark every row they change, and the vector
// palette lookups give the very pixels of the portable one.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/internal/graphics_state.h"
#include "platform/internal/runtime.h"
#include "platform/internal/runtime_state.h"
#include "platform/internal/screen.h"

using namespace plat;

namespace {

// A busy picture to draw over: random colours, so almost any drawing changes a pixel.
void randomPicture(std::mt19937& rng) {
    // The image starts with four header bytes, width then height, each low byte first, and one
    // byte per pixel follows. For 640 by 480 the header is 0x80 0x02 0xE0 0x01, with 307,200
    // pixels after it.
    std::vector<std::uint8_t> image(4 + kScreenWidth * kScreenHeight);
    image[0] = kScreenWidth & 0xFF;
    image[1] = kScreenWidth >> 8;
    image[2] = kScreenHeight & 0xFF;
    image[3] = kScreenHeight >> 8;
    // Masking with 15 keeps each pixel a valid index into the 16 palette entries that the lookups
    // below use.
    for (size_t i = 4; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(rng() & 15);
    putimage(0, 0, image.data(), 0);
}

// One case of the table below. The call sets the styles it needs by itself, and the name only goes
// into failure messages.
struct Drawing {
    const char* name;
    std::function<void()> draw;
};

// Draws each case over random noise and compares the framebuffer before and after, row by row.
// Only a changed row without a mark fails; a marked row that did not change is accepted.
TEST(Presentation, EveryRowADrawingChangesIsMarkedAsDrawn) {
    // Sized for 100 by 40 pixels, as both corners count. The putimage case captures it by
    // reference, so it draws what the loop read into it just before.
    std::vector<std::uint8_t> image(imagesize(0, 0, 99, 39));
    const std::vector<Drawing> drawings = {
        {"putpixel", [] { putpixel(17, 333, YELLOW); }},
        {"line across", [] { line(5, 100, 600, 100); }},
        {"line down", [] { line(300, 10, 300, 470); }},
        {"line slanted, off the screen", [] { line(-50, -20, 700, 500); }},
        {"thick line", [] { setlinestyle(SOLID_LINE, 0, THICK_WIDTH); line(20, 40, 400, 41); }},
        {"rectangle", [] { rectangle(30, 30, 200, 150); }},
        {"bar", [] { setfillstyle(SOLID_FILL, GREEN); bar(10, 200, 100, 260); }},
        {"bar clipped", [] { setfillstyle(SOLID_FILL, RED); bar(600, 470, 700, 900); }},
        {"bar3d", [] { setfillstyle(SOLID_FILL, BLUE); bar3d(100, 100, 200, 200, 10, 1); }},
        {"circle", [] { circle(320, 240, 100); }},
        {"thick circle at the edge", [] { setlinestyle(SOLID_LINE, 0, THICK_WIDTH); circle(0, 479, 30); }},
        {"arc", [] { arc(320, 240, 30, 200, 60); }},
        {"floodfill", [] {
             // The loop has set LIGHTRED, so the outline needs its own colour to match the border
             // that floodfill stops at. The seed point 100,100 lies inside the rectangle, which
             // bounds the fill.
             setcolor(WHITE);
             rectangle(50, 50, 250, 150);
             setfillstyle(SOLID_FILL, MAGENTA);
             floodfill(100, 100, WHITE);
         }},
        {"putimage", [&] { putimage(200, 300, image.data(), 0); }},
        {"8x8 text", [] { outtextxy(7, 9, "Hallo Welt, 60 Zeichen"); }},
        {"8x8 text at size 3", [] { settextstyle(DEFAULT_FONT, HORIZ_DIR, 3); outtextxy(0, 0, "Groß"); }},
        {"8x8 text upwards, clipped", [] { settextstyle(DEFAULT_FONT, VERT_DIR, 1); outtextxy(636, 50, "Oben"); }},
        {"8x8 text off the right edge", [] { outtextxy(630, 472, "Rand"); }},
        {"small font", [] { settextstyle(SMALL_FONT, HORIZ_DIR, 4); outtextxy(100, 420, "Äpfel & Würmer"); }},
        {"small font large", [] { settextstyle(SMALL_FONT, HORIZ_DIR, 7); outtextxy(100, 380, "Bild 3"); }},
        {"gothic font", [] { settextstyle(GOTHIC_FONT, HORIZ_DIR, 5); outtextxy(100, 200, "Nelavi"); }},
        {"cleardevice", [] { cleardevice(); }},
    };
    // One generator with a fixed seed serves all cases: every run sees the same pictures, while
    // each case draws over a new one.
    std::mt19937 rng(7);
    for (const Drawing& d : drawings) {
        initgraph();
        randomPicture(rng);
        getimage(0, 0, 99, 39, image.data());
        // A copy is needed, because framebuffer() points at the live pixels that the drawing
        // changes.
        const std::vector<std::uint8_t> before(framebuffer(), framebuffer() + kScreenWidth * kScreenHeight);
        // This must come after the random picture: that putimage covers the whole screen, and its
        // marks would hide any row the drawing fails to mark.
        detail::gfx.drawnRows.clear();
        setcolor(LIGHTRED);
        d.draw();
        // Text and line style are put back so that a large font or a thick line does not carry
        // over into the next case. The fill style is not, so each case that fills sets its own.
        settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
        setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
        int changed = 0;
        for (int y = 0; y < kScreenHeight; ++y) {
            const bool differs = std::memcmp(before.data() + y * kScreenWidth, framebuffer() + y * kScreenWidth, kScreenWidth) != 0;
            changed += differs;
            if (differs) {
                EXPECT_TRUE(detail::gfx.drawnRows.test(y)) << d.name << ": row " << y << " changed unmarked";
            }
        }
        EXPECT_GT(changed, 0) << d.name << " changed nothing, so the case proves nothing";
    }
}

// The colours of the palette for every background colour, as 32-bit pixels.
std::vector<std::uint32_t> paletteFor(int background) {
    // The background is set before the palette is read, so that the table includes it. It stays
    // set after the return, and the framebuffer test below renders with it.
    setbkcolor(background);
    Rgb pal[16];
    currentPalette(pal);
    std::vector<std::uint32_t> lut(16);
    // Opaque alpha goes into the top byte, then red, green and blue: r 0xAA with g and b 0 gives
    // 0xFFAA0000.
    for (int i = 0; i < 16; ++i) lut[i] = 0xFF000000u | pal[i].r << 16 | pal[i].g << 8 | pal[i].b;
    return lut;
}

TEST(Presentation, EveryPaletteLookupPathGivesTheColourOfEachPixel) {
    initgraph();
    std::mt19937 rng(11);
    std::vector<std::uint8_t> row(kScreenWidth);
    const struct {
        LookupPath path;
        const char* name;
    } kPaths[] = {{LookupPath::Portable, "portable"}, {LookupPath::Ssse3, "SSSE3"}, {LookupPath::Avx2, "AVX2"}};
    int tried = 0;
    for (const auto& p : kPaths) {
        // A path whose instructions the processor lacks must not be run, so it is left out rather
        // than failed.
        if (!lookupPathAvailable(p.path)) continue;
        ++tried;
        for (int background = 0; background < 16; ++background) {
            const std::vector<std::uint32_t> lut = paletteFor(background);
            // Passes 0 and 1 are noise. Pass 2 repeats 0 to 15 along the row, and pass 3 holds
            // blocks of 40 equal pixels, from 15 at x 0 down to 0 at x 639.
            for (int pass = 0; pass < 4; ++pass) {
                // Random rows, and rows of one colour, where a mixed-up lane would show.
                for (int x = 0; x < kScreenWidth; ++x)
                    row[x] = static_cast<std::uint8_t>(pass < 2 ? rng() & 15 : (pass == 2 ? x & 15 : 15 - (x / 40)));
                // Eight guard pixels follow the row, as many as one AVX2 register holds, so a
                // store of one register too many shows up in the last loop.
                std::vector<std::uint32_t> out(kScreenWidth + 8, 0xDEADBEEFu);
                lookupRow(p.path, row.data(), out.data(), kScreenWidth, lut.data());
                for (int x = 0; x < kScreenWidth; ++x)
                    ASSERT_EQ(out[x], lut[row[x]]) << p.name << ", background " << background << ", pixel " << x;
                for (int x = kScreenWidth; x < kScreenWidth + 8; ++x)
                    ASSERT_EQ(out[x], 0xDEADBEEFu) << p.name << " wrote past the row";
            }
        }
    }
    // If no path were available, the loop would check nothing and the test would still pass; this
    // prevents that.
    EXPECT_GE(tried, 1);
}

TEST(Presentation, TheShownRowsAreThePaletteLookupOfTheFramebuffer) {
    std::mt19937 rng(5);
    for (int background : {BLACK, BLUE, WHITE}) {
        initgraph();
        randomPicture(rng);
        const std::vector<std::uint32_t> lut = paletteFor(background);
        // Zero stands for an untouched pixel. Each palette entry has alpha 0xFF, so a rendered
        // pixel cannot be 0 and a row written outside 100 to 179 is noticed.
        std::vector<std::uint32_t> argb(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0);
        renderGraphicsRows(argb.data(), kScreenWidth, 100, 179);
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x) {
                const std::uint32_t want = y >= 100 && y <= 179 ? lut[framebuffer()[y * kScreenWidth + x]] : 0;
                ASSERT_EQ(argb[static_cast<size_t>(y) * kScreenWidth + x], want) << "background " << background << ", " << x << "," << y;
            }
    }
}

}  // namespace

namespace {

// The screen checks of a replay: every change of what is shown changes the checksum, and the
// same screen gives the same one.
TEST(Presentation, AScreenChecksumTellsEveryChangeOfTheShownScreen) {
    // The steps work on one screen and build on each other, so their order matters: each sum is
    // compared with that of the step before.
    std::mt19937 rng(9);
    initgraph();
    randomPicture(rng);
    const struct {
        const char* what;
        std::function<void()> change;
        bool changes;
    } kSteps[] = {
        {"first screen", [] {}, true},
        {"nothing changed", [] {}, false},
        {"the bottom right pixel", [] { putpixel(639, 479, getpixel(639, 479) ^ 1); }, true},
        {"the top left pixel", [] { putpixel(0, 0, getpixel(0, 0) ^ 8); }, true},
        {"the middle", [] { setfillstyle(SOLID_FILL, RED); bar(100, 200, 300, 260); }, true},
        {"the background colour", [] { setbkcolor(BLUE); }, true},
        {"text mode", [] { restorecrtmode(); }, true},
        {"a character's colour", [] { textcolor(YELLOW); cputs("x"); }, true},
        {"graphics again", [] { initgraph(); }, true},
    };
    // The first step is compared with this 0, so its sum only has to be something else.
    std::uint64_t before = 0;
    for (const auto& step : kSteps) {
        step.change();
        const std::uint64_t sum = screenChecksum();
        // A second sum with nothing drawn in between must be equal: taking the checksum may not
        // change what the next one gives.
        EXPECT_EQ(sum, screenChecksum()) << step.what;
        EXPECT_EQ(sum != before, step.changes) << step.what;
        before = sum;
    }
}

}  // namespace

// A replay's check must catch a change of one pixel anywhere (the corners, the first and last
// rows, random places), also when a present came between the change and the check (it takes
// the marks of the rows drawn); the pixel put back, or a pixel drawn over with the colour it
// had, gives back the sum from before.
TEST(Presentation, AOnePixelChangeAnywhereChangesTheChecksum) {
    std::mt19937 rng(11);
    initgraph();
    randomPicture(rng);
    std::uniform_int_distribution<int> anyX(0, kScreenWidth - 1), anyY(0, kScreenHeight - 1);
    struct Place { int x, y; };
    std::vector<Place> places = {{0, 0}, {639, 0}, {0, 479}, {639, 479}, {320, 1}, {5, 478}};
    // Braces evaluate x before y, which fixes the order in which the two take numbers from the
    // generator.
    for (int i = 0; i < 60; ++i) places.push_back({anyX(rng), anyY(rng)});
    // One sum serves all rounds, because each round leaves the picture as it found it.
    const std::uint64_t sum = screenChecksum();
    RowSet frame;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const Place p = places[i];
        const int old = getpixel(p.x, p.y);
        // The xor value runs from 1 to 15. It is never 0, so the colour does change, and it fits
        // four bits, so the result is still a colour. Round 0 uses 1, round 14 uses 15, round 15
        // uses 1 again.
        putpixel(p.x, p.y, old ^ (1 + static_cast<int>(i % 15)));
        if (i % 2 == 1) takeChangedRows(frame);  // as a present between the change and the check
        const std::string where = "pixel " + std::to_string(p.x) + "," + std::to_string(p.y);
        EXPECT_NE(screenChecksum(), sum) << where << " changed, the checksum not";
        putpixel(p.x, p.y, old);
        EXPECT_EQ(screenChecksum(), sum) << where << " put back, another checksum";
        // A bar of a single pixel writes the old colour through the fill drawing instead of
        // putpixel.
        setfillstyle(SOLID_FILL, old);
        bar(p.x, p.y, p.x, p.y);
        EXPECT_EQ(screenChecksum(), sum) << where << " drawn over alike, another checksum";
    }
}
