// The playing field: apple places, the ten pictures checked on their drawn pixels, the exit.
#include <gtest/gtest.h>

#include <set>

#include "field/apples.h"
#include "field/colour_code.h"
#include "field/field.h"
#include "core/game_state.h"
#include "platform/platform.h"
#include "support.h"

using namespace plat;

namespace {

// Asks field::meets instead of listing colours, so the strip, gap and clearance checks below
// follow whatever that function classes as wall.
bool isWall(int c) { return field::meets(c) == field::Meets::Wall; }

// An empty field inside its frame, as the game screen leaves it.
void emptyField() {
    initgraph();
    setcolor(field::kFrame);
    rectangle(7, 25, 620, 377);
}

// Draws a picture; the apples are placed inside a short run so that the clock is set.
int pictureToDraw;
// The level travels through pictureToDraw because the entry is a lambda without captures. The
// tests read the drawn pixels after the run has ended, so each call must be checked before the
// next one draws.
void drawPicture(int level) {
    pictureToDraw = level;
    test::runEntry(
        [](int, char**) {
            emptyField();
            drawPictureLayout(pictureToDraw);
            return 0;
        },
        {"--headless"});
}

struct Runs {
    std::vector<std::pair<int, int>> runs;  // inclusive ranges of wall pixels along a line
};

// The loop goes one step past `to`: there `wall` is false without a pixel being read, which closes
// a run that touches the end of the line. A start of -1 means no run is open, so coordinates must
// not be negative. With wall on 26 to 34 the result is {26, 34}.
Runs wallRuns(bool vertical, int at, int from, int to) {
    Runs r;
    int start = -1;
    for (int p = from; p <= to + 1; ++p) {
        bool wall = p <= to && isWall(vertical ? getpixel(at, p) : getpixel(p, at));
        if (wall && start < 0) start = p;
        if (!wall && start >= 0) {
            r.runs.push_back({start, p - 1});
            start = -1;
        }
    }
    return r;
}

// Centre lines of the wall strips. Each of them leaves 3 when divided by 9 (102 = 99 + 3, 237 =
// 234 + 3), the same grid the apple places keep to.
constexpr int kColumns[] = {102, 192, 264, 291, 426, 525};
constexpr int kRows[] = {93, 165, 237, 309};

// Strips along a wall line: runs longer than one strip's thickness (a 9-pixel run is a
// crossing strip of the other direction).
int stripsAlong(bool vertical, int at) {
    int n = 0;
    // The ranges cover the field just inside the frame, whose lines are at 7, 25, 620 and 377. The
    // comparison adds 0 or 1, so a run of 10 pixels counts and one of 9 does not.
    for (auto [a, b] : wallRuns(vertical, at, vertical ? 26 : 8, vertical ? 376 : 619).runs) n += b - a + 1 > 9;
    return n;
}

TEST(Pictures, StripCountsOnTheDrawnPixels) {
    // Vertical strips first, then horizontal ones, at index level - 1. A strip on a line missing
    // from kColumns or kRows would not be counted.
    const std::pair<int, int> counts[] = {{0, 1}, {2, 0}, {4, 0}, {2, 4}, {4, 0},
                                          {2, 2}, {5, 2}, {8, 0}, {5, 8}, {22, 24}};
    for (int level = 1; level <= 10; ++level) {
        drawPicture(level);
        int vertical = 0, horizontal = 0;
        for (int x : kColumns) vertical += stripsAlong(true, x);
        for (int y : kRows) horizontal += stripsAlong(false, y);
        EXPECT_EQ(vertical, counts[level - 1].first) << "picture " << level;
        EXPECT_EQ(horizontal, counts[level - 1].second) << "picture " << level;
    }
}

TEST(Pictures, OpeningsAreNineWideOnAGridLineAndApplesKeepClearOfWalls) {
    for (int level = 1; level <= 10; ++level) {
        drawPicture(level);
        for (bool vertical : {true, false})
            for (int at : vertical ? std::vector<int>(std::begin(kColumns), std::end(kColumns))
                                   : std::vector<int>(std::begin(kRows), std::end(kRows))) {
                // Widths are measured along the strips' outer outline, the way through along
                // the grid line at the wall line's centre.
                int lo = vertical ? 26 : 8, hi = vertical ? 376 : 619;
                // Four pixels before the centre lies the outline of a nine-pixel strip.
                auto runs = wallRuns(vertical, at - 4, lo, hi).runs;
                // Writing i + 1 < size() keeps the unsigned arithmetic from wrapping when a line
                // has no runs. Space between the frame and the first or last run is not treated as
                // a gap.
                for (size_t i = 0; i + 1 < runs.size(); ++i) {
                    int a = runs[i].second + 1, b = runs[i + 1].first - 1;
                    EXPECT_GE(b - a + 1, 9) << "picture " << level << " line " << at << " gap " << a;
                    bool way = false;
                    // Nine neighbouring pixels contain exactly one grid position: in a gap from 98
                    // to 106 it is 102. That pixel must also be free on the centre line, where
                    // something could still block the way.
                    for (int p = a; p <= b; ++p)
                        way = way || (p % 9 == 3 && !isWall(vertical ? getpixel(at, p) : getpixel(p, at)));
                    EXPECT_TRUE(way) << "picture " << level << " line " << at << " gap " << a;
                }
            }
        // Every candidate keeps 12 pixels from every wall pixel and from the frame.
        for (int n = 0; n < kApplePositionCount; ++n) {
            const ApplePosition& p = applePositions[n];
            // A square of 23 by 23 pixels around the place, so a wall must be 12 away in x or in
            // y. The assertion ends the test at the first hit, since one misplaced wall would
            // otherwise report hundreds of pixels.
            for (int dy = -11; dy <= 11; ++dy)
                for (int dx = -11; dx <= 11; ++dx) {
                    int c = getpixel(p.x + dx, p.y + dy);
                    ASSERT_FALSE(isWall(c) || c == field::kFrame)
                        << "picture " << level << " candidate " << n << " at " << p.x + dx << "," << p.y + dy;
                }
        }
    }
}

TEST(Pictures, LevelOutsideOneToTenDrawsNothingAndTheLineWidthEndsNormal) {
    for (int level : {0, 11, -3}) {
        drawPicture(level);
        EXPECT_EQ(test::countColour(BROWN) + test::countColour(LIGHTGRAY) + test::countColour(LIGHTRED), 0);
    }
    // Picture 1's mortar lines are three pixels wide; the exit drawn after it one pixel.
    drawPicture(1);
    EXPECT_EQ(getpixel(139, 237), BROWN);
    EXPECT_EQ(getpixel(141, 237), BROWN);
    EXPECT_EQ(getpixel(142, 237), LIGHTGRAY);
    openExit();
    // Column 619 is the last one inside the frame; a gate line still drawn three pixels wide on
    // column 620 would colour it.
    EXPECT_EQ(getpixel(619, 174), 0);
    // Picture 2's upper filling reaches one row below its outline.
    drawPicture(2);
    // The strip around row 237 ends at 237 + 4 = 241, so row 242 is the extra one. Likewise 291 -
    // 4 = 287 is the left outline of the strip above.
    EXPECT_EQ(getpixel(291, 242), LIGHTGRAY);
    EXPECT_EQ(getpixel(291, 241), BROWN);
    EXPECT_EQ(getpixel(287, 26), BROWN);
}

TEST(Pictures, TheExitGateOpensTheFrameOnRow174) {
    emptyField();
    openExit();
    // Nine rows, one grid cell centred on 174; row 169 just above must still be frame.
    for (int y = 170; y <= 178; ++y) EXPECT_EQ(getpixel(620, y), field::kErased) << y;
    EXPECT_EQ(getpixel(620, 169), field::kFrame);
    EXPECT_EQ(getpixel(627, 110), YELLOW);
    EXPECT_EQ(getpixel(634, 243), BLUE);
    test::Box label = test::boxOf(BLUE, 621, 105, 633, 155);
    EXPECT_FALSE(label.empty());
    EXPECT_GE(label.top, 105);
    EXPECT_EQ(test::countColour(BLUE, 612, 26, 619, 376), 0);  // nothing reaches into the field
}

int placements[3][16];
TEST(Apples, SixteenDistinctPlacesNineDrawnSameSecondSamePlaces) {
    test::runEntry(
        [](int, char**) {
            emptyField();
            placeApples();
            std::copy(pickedPositions, pickedPositions + 16, placements[0]);
            // No time passes between the first two calls, so they must pick alike; the pause of
            // one second then leads to other picks.
            placeApples();
            std::copy(pickedPositions, pickedPositions + 16, placements[1]);
            pauseMicros(1000000);
            // Clears the earlier apples, so that the pixel checks below see just the third set.
            emptyField();
            placeApples();
            std::copy(pickedPositions, pickedPositions + 16, placements[2]);
            return 0;
        },
        {"--headless"});
    std::set<int> distinct(placements[0], placements[0] + 16);
    EXPECT_EQ(distinct.size(), 16u);
    for (int p : distinct) {
        EXPECT_GE(p, 1);
        EXPECT_LE(p, 122);
    }
    EXPECT_TRUE(std::equal(placements[0], placements[0] + 16, placements[1]));
    EXPECT_FALSE(std::equal(placements[0], placements[0] + 16, placements[2]));
    for (int i = 0; i < 9; ++i) {
        const ApplePosition& a = applePositions[placements[2][i]];
        EXPECT_EQ(getpixel(a.x, a.y), LIGHTRED);
        EXPECT_EQ(getpixel(a.x + 4, a.y), LIGHTRED);
        EXPECT_EQ(getpixel(a.x + 5, a.y), 0);
    }
    const ApplePosition& first = applePositions[placements[2][0]];
    // Counts one disc's real pixels instead of assuming a number. The total then shows missing,
    // extra or overlapping discs.
    int disc = test::countColour(LIGHTRED, first.x - 4, first.y - 4, first.x + 4, first.y + 4);
    EXPECT_EQ(test::countColour(LIGHTRED), 9 * disc);  // nine discs, no more
    for (int i = 9; i < 16; ++i) {
        const ApplePosition& a = applePositions[placements[2][i]];
        EXPECT_EQ(getpixel(a.x, a.y), 0);
    }
}

TEST(Apples, PlacesZeroAndLastAreNeverDrawnAndNoAppleOnTheStartOrExitRow) {
    static int seen[kApplePositionCount];
    test::runEntry(
        [](int, char**) {
            // Every round moves the clock on by a second and so gets new picks. That makes 48000
            // picks, about 393 for each of 122 places, so a count of zero points to a place that
            // cannot be reached. The 3000 seconds must stay below the --max-seconds given to the
            // run.
            for (int s = 0; s < 3000; ++s) {
                placeApples();
                for (int i = 0; i < 16; ++i) ++seen[pickedPositions[i]];
                pauseMicros(1000000);
            }
            return 0;
        },
        {"--headless", "--max-seconds", "4000"});
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[123], 0);
    for (int n = 1; n <= 122; ++n) EXPECT_GT(seen[n], 0) << n;
    for (int n = 0; n < kApplePositionCount; ++n) {
        // Rows 300 and 174 both lie on the grid (297 + 3 and 171 + 3), so the grid rule alone
        // would not keep apples off them.
        EXPECT_NE(applePositions[n].y, 300);
        EXPECT_NE(applePositions[n].y, 174);
        EXPECT_EQ(applePositions[n].x % 9, 3);
        EXPECT_EQ(applePositions[n].y % 9, 3);
    }
    EXPECT_EQ(applePositions[1].x, 57);
    EXPECT_EQ(applePositions[26].y, 111);
}

}  // namespace
