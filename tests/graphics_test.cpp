// The drawing primitives, checked pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/graphics.h"
#include "platform/internal/screen.h"
#include "support.h"

using namespace plat;

namespace {

class Graphics : public ::testing::Test {
protected:
    // Every test starts from a fresh graphics mode. Tests that need a blank screen again halfway
    // call initgraph themselves and then set their colours and line style anew.
    void SetUp() override { initgraph(); }
};

TEST_F(Graphics, RadiusFourDiscIsNinePixelsAcrossSymmetricAndNeighboursNeverOverlap) {
    setcolor(GREEN);
    setfillstyle(SOLID_FILL, GREEN);
    circle(100, 100, 4);
    floodfill(100, 100, GREEN);
    test::Box b = test::boxOf(GREEN);
    EXPECT_EQ(b.left, 96);
    EXPECT_EQ(b.right, 104);
    EXPECT_EQ(b.top, 96);
    EXPECT_EQ(b.bottom, 104);
    // Mirroring left to right and swapping the axes together give all eight symmetries of the
    // square, so two comparisons per pixel are enough.
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            int c = getpixel(100 + dx, 100 + dy);
            EXPECT_EQ(c, getpixel(100 - dx, 100 + dy));
            EXPECT_EQ(c, getpixel(100 + dy, 100 + dx)) << dx << "," << dy;
        }
    // The next grid cell's disc, in another colour, covers none of the first.
    int before = test::countColour(GREEN);
    // Cells are nine apart: the first disc ends at 100 + 4 = 104, the second begins at 109 - 4 =
    // 105. Any overlap would turn green pixels red and lower the count.
    setcolor(RED);
    setfillstyle(SOLID_FILL, RED);
    circle(109, 100, 4);
    floodfill(109, 100, RED);
    EXPECT_EQ(test::countColour(GREEN), before);
    EXPECT_EQ(test::boxOf(RED).left, 105);
}

TEST_F(Graphics, ThickLinesAreThreePixelsAcrossTheirMainDirection) {
    setcolor(BLUE);
    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
    line(10, 50, 200, 50);
    line(300, 10, 300, 100);
    // Both lines share a colour, so the screen is split at column 250 to measure each by itself.
    // The ends stay at 10 and 200: thickness widens a line without lengthening it.
    test::Box h = test::boxOf(BLUE, 0, 0, 250, 479);
    EXPECT_EQ(h.top, 49);
    EXPECT_EQ(h.bottom, 51);
    EXPECT_EQ(h.left, 10);
    EXPECT_EQ(h.right, 200);
    test::Box v = test::boxOf(BLUE, 251, 0, 639, 479);
    EXPECT_EQ(v.left, 299);
    EXPECT_EQ(v.right, 301);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    setcolor(RED);
    rectangle(400, 200, 450, 230);
    // Two rows of 51 pixels and two columns of 29, the corners being counted with the rows: 160 in
    // all. A line style left thick would give more.
    EXPECT_EQ(test::countColour(RED), 2 * 51 + 2 * 29);
}

TEST_F(Graphics, BarFillsWithoutOutlineAndClipsToTheScreen) {
    setcolor(YELLOW);
    setfillstyle(SOLID_FILL, LIGHTGREEN);
    bar(630, 470, 700, 500);
    bar(-20, -20, 1, 1);
    // What remains on the screen is 630 to 639 by 470 to 479, and 0 to 1 by 0 to 1, together 104
    // pixels. The draw colour must not appear.
    EXPECT_EQ(test::countColour(LIGHTGREEN), 10 * 10 + 2 * 2);
    EXPECT_EQ(test::countColour(YELLOW), 0);
    // Nothing outside the screen is touched and nothing crashes.
    line(-1000, -1000, 2000, 3000);
    circle(-50, 700, 400);
    arc(2000, 2000, 0, 360, 3000);
    floodfill(-5, 10, RED);
    putpixel(640, 0, RED);
    // Reading outside the screen gives 0, the same value as an empty pixel.
    EXPECT_EQ(getpixel(640, 0), 0);
    EXPECT_EQ(getpixel(-1, -1), 0);
}

TEST_F(Graphics, Bar3dFillsTheFrontAndOutlinesItsFacesSoTheyCanBeFilled) {
    setcolor(BLUE);
    setfillstyle(SOLID_FILL, YELLOW);
    // The depth of 5 moves the back edges right and up, so the front corner (600, 400) has its
    // back corner at (605, 395). The top face lies between rows 395 and 400, the side face between
    // columns 600 and 605.
    bar3d(520, 400, 600, 425, 5, 1);
    EXPECT_EQ(getpixel(560, 412), YELLOW);
    EXPECT_EQ(getpixel(520, 400), BLUE);
    EXPECT_EQ(getpixel(605, 395), BLUE);  // the back corner
    EXPECT_EQ(getpixel(550, 395), BLUE);  // the top face's back edge
    EXPECT_EQ(getpixel(550, 398), 0);
    // Both fills still use yellow from above and stop at the blue outline; a gap in an edge would
    // let the colour run out to the two points checked last.
    floodfill(550, 398, BLUE);
    floodfill(603, 410, BLUE);
    EXPECT_EQ(getpixel(550, 398), YELLOW);
    EXPECT_EQ(getpixel(603, 410), YELLOW);
    EXPECT_EQ(getpixel(560, 380), 0);  // nothing leaked out of the faces
    EXPECT_EQ(getpixel(610, 410), 0);
}

TEST_F(Graphics, FloodfillStaysInsideItsBorderAndOverwritesEverythingElse) {
    setcolor(BLUE);
    rectangle(7, 25, 620, 377);
    setfillstyle(SOLID_FILL, RED);
    bar(100, 100, 110, 110);  // another colour inside the region
    setcolor(GREEN);
    line(200, 30, 300, 130);  // a diagonal, 8-connected line of a third colour
    setfillstyle(SOLID_FILL, LIGHTGREEN);
    floodfill(300, 200, BLUE);
    // The inside runs from 8 to 619 and from 26 to 376. The full product is reached just when the
    // red bar and the green line have been painted over too.
    EXPECT_EQ(test::countColour(LIGHTGREEN), 612 * 351);
    EXPECT_EQ(getpixel(6, 200), 0);
    EXPECT_EQ(getpixel(300, 378), 0);

    // Bounded by the diagonal, the fill does not slip through its corners.
    initgraph();
    setcolor(GREEN);
    // The diagonal, the vertical line and the top edge of the screen enclose a triangle. Pixels of
    // the diagonal touch at their corners alone, so a fill that also stepped diagonally would
    // escape to (20, 150).
    line(0, 0, 200, 200);
    line(200, 200, 200, 0);
    setfillstyle(SOLID_FILL, RED);
    floodfill(150, 20, GREEN);
    EXPECT_EQ(getpixel(150, 20), RED);
    EXPECT_EQ(getpixel(20, 150), 0);

    // A seed on the border colour does nothing.
    setfillstyle(SOLID_FILL, YELLOW);
    floodfill(100, 100, GREEN);
    EXPECT_EQ(test::countColour(YELLOW), 0);
}

// The scanline fill against the plainest fill there is: every pixel reachable from the seed
// through its four neighbours without crossing the border colour, on random pictures.
TEST_F(Graphics, FloodfillMatchesAPlainFourNeighbourFillOnRandomPictures) {
    // The fixed seed repeats the same sequence, so a failing picture can be drawn again.
    std::mt19937 random(1234);
    for (int picture = 0; picture < 200; ++picture) {
        cleardevice();
        const int border = static_cast<int>(random() % 16);
        for (int i = 0; i < 40; ++i) {
            // About two shapes in three use the border colour and form closed regions; the rest
            // are obstacles the fill must paint over.
            setcolor(random() % 3 ? border : static_cast<int>(random() % 16));
            const int x = static_cast<int>(random() % 640), y = static_cast<int>(random() % 480);
            switch (random() % 4) {
                case 0: circle(x, y, static_cast<int>(random() % 120)); break;
                case 1: line(x, y, static_cast<int>(random() % 640), static_cast<int>(random() % 480)); break;
                case 2: rectangle(x, y, x + static_cast<int>(random() % 200), y + static_cast<int>(random() % 200)); break;
                default: setfillstyle(SOLID_FILL, static_cast<int>(random() % 16)); bar(x, y, x + 30, y + 9); break;
            }
        }
        const int sx = static_cast<int>(random() % 640), sy = static_cast<int>(random() % 480);
        // At least about one picture in four fills with the border colour itself, where filled
        // pixels can no longer be told from the border.
        const int fill = random() % 4 ? static_cast<int>(random() % 16) : border;
        std::vector<unsigned char> expected = test::snapshot();
        // A seed on the border leaves the expected picture unchanged.
        if (expected[sy * 640 + sx] != border) {
            std::vector<bool> seen(640 * 480);
            std::vector<int> todo = {sy * 640 + sx};
            seen[todo[0]] = true;
            while (!todo.empty()) {
                const int p = todo.back();
                todo.pop_back();
                expected[p] = static_cast<unsigned char>(fill);
                const int px = p % 640, py = p / 640;
                const int next[4][2] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
                for (const auto& n : next) {
                    // Must come before the index is computed: the left neighbour of column 0 would
                    // otherwise become the last pixel of the row above.
                    if (n[0] < 0 || n[0] >= 640 || n[1] < 0 || n[1] >= 480) continue;
                    const int q = n[1] * 640 + n[0];
                    if (!seen[q] && expected[q] != border) {
                        // Marked when pushed, not when popped, so a pixel enters the list once at
                        // most. The colour could not serve as the mark, because a fill colour
                        // other than the border looks like unfilled ground.
                        seen[q] = true;
                        todo.push_back(q);
                    }
                }
            }
        }
        // Set again here because the random bars have changed the fill style.
        setfillstyle(SOLID_FILL, fill);
        floodfill(sx, sy, border);
        ASSERT_EQ(test::compareScreens(expected, test::snapshot(), "floodfill-random-" + std::to_string(picture)), "");
    }
}

TEST_F(Graphics, ImagesRoundTripExactlyAndClip) {
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) putpixel(x, y, (x * 7 + y * 3) % 16);
    std::vector<unsigned char> before = test::snapshot();
    std::vector<unsigned char> buf(imagesize(100, 90, 529, 309));
    // Four bytes of header, then one byte per pixel: 529 - 100 + 1 = 430 columns and 309 - 90 + 1
    // = 220 rows.
    EXPECT_EQ(buf.size(), 4u + 430u * 220u);
    getimage(100, 90, 529, 309, buf.data());
    setfillstyle(SOLID_FILL, WHITE);
    bar(0, 0, 639, 479);
    putimage(100, 90, buf.data(), COPY_PUT);
    std::vector<unsigned char> after = test::snapshot();
    for (int y = 90; y <= 309; ++y)
        for (int x = 100; x <= 529; ++x)
            ASSERT_EQ(after[y * kScreenWidth + x], before[y * kScreenWidth + x]) << x << "," << y;
    EXPECT_EQ(getpixel(99, 90), WHITE);
    EXPECT_EQ(getpixel(530, 309), WHITE);
    putimage(600, 450, buf.data(), COPY_PUT);  // hangs over the edge: clipped
    // The screen's last corner shows the image's pixel (39, 29), which was taken from (139, 119)
    // in the first picture.
    EXPECT_EQ(getpixel(639, 479), before[(479 - 450 + 90) * kScreenWidth + (639 - 600 + 100)]);
}

TEST_F(Graphics, BackgroundColourChangesWhatZeroShowsNotThePixels) {
    setbkcolor(LIGHTCYAN);
    // Pixels keep the value 0 on a coloured background, so a test for an empty pixel holds
    // whatever colour is shown.
    EXPECT_EQ(getpixel(10, 10), 0);
    Rgb pal[16];
    currentPalette(pal);
    EXPECT_EQ(pal[0].g, kVgaPalette[LIGHTCYAN].g);
    EXPECT_EQ(pal[0].r, kVgaPalette[LIGHTCYAN].r);
    EXPECT_EQ(pal[LIGHTCYAN].b, kVgaPalette[LIGHTCYAN].b);
}

TEST_F(Graphics, ArcsKeepToTheirAnglesCountedCounterClockwise) {
    setcolor(RED);
    arc(300, 300, 0, 90, 30);  // upper right quarter
    test::Box b = test::boxOf(RED);
    EXPECT_GE(b.left, 300);
    EXPECT_LE(b.bottom, 300);
    EXPECT_EQ(b.right, 330);
    EXPECT_EQ(b.top, 270);
    initgraph();
    setcolor(RED);
    // An end angle below the start wraps past 360, so this runs from 180 to 360. Screen rows grow
    // downwards, which puts the lowest point at 300 + 15.
    arc(300, 300, 180, 0, 15);  // from 180 round through 270: the lower half, a smile
    b = test::boxOf(RED);
    EXPECT_GE(b.top, 300);
    EXPECT_EQ(b.bottom, 315);
    EXPECT_EQ(b.left, 285);
    EXPECT_EQ(b.right, 315);
}

TEST_F(Graphics, ThickCircleStillBoundsAFill) {
    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
    setcolor(GREEN);
    setfillstyle(SOLID_FILL, GREEN);
    circle(305, 346, 5);
    floodfill(305, 346, GREEN);
    test::Box b = test::boxOf(GREEN);
    // Radius 5 and one more pixel for the pen reach 6 to each side, from 299 to 311: a difference
    // of 12, or 13 pixels across.
    EXPECT_EQ(b.right - b.left, 12);
    EXPECT_EQ(getpixel(320, 346), 0);
}

// A thick circle is a pen three pixels wide: solid from radius - 1 to radius + 1, and no
// fatter than the one-pixel rings at its edges.
TEST_F(Graphics, ThickCirclesAreSolidBandsThreePixelsWide) {
    for (int radius : {2, 3, 5, 9, 12, 15, 20, 30, 40}) {
        initgraph();
        setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
        setcolor(RED);
        circle(300, 240, radius);
        int holes = 0, beyond = 0;
        // Looks four pixels past the radius, far enough to find strays beyond the tolerance below.
        for (int dy = -radius - 4; dy <= radius + 4; ++dy)
            for (int dx = -radius - 4; dx <= radius + 4; ++dx) {
                const double d = std::hypot(dx, dy);
                const bool set = getpixel(300 + dx, 240 + dy) == RED;
                if (!set && d >= radius - 1 && d <= radius + 1) ++holes;
                // Leaves 0.75 of a pixel for rounding at both edges. At radius 5 the band from 4
                // to 6 must be solid and nothing may lie below 3.25 or above 6.75; at radius 2
                // just the centre has to stay empty.
                if (set && (d < radius - 1.75 || d > radius + 1.75)) ++beyond;
            }
        EXPECT_EQ(holes, 0) << "radius " << radius;
        EXPECT_EQ(beyond, 0) << "radius " << radius;
    }
}

}  // namespace
