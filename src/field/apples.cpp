// The apples: 124 candidate places from two patterns in five bands, nine drawn at random for
// every round, and six more for the time bar's extra apples.
#include "field/apples.h"

#include <array>

#include "field/colour_code.h"
#include "field/field.h"
#include "platform/platform.h"

using namespace plat;

namespace {

// Builds the table of apple places while compiling and picks from it at run time. buildPositions
// lays the two patterns out in bands down the field; placeApples then fills pickedPositions with
// distinct indices into that table and draws the first nine, leaving the later picks undrawn in
// the array.
constexpr ApplePosition kPatternA[26] = {
    {21, 39},   {57, 39},   {84, 48},   {39, 66},   {75, 75},   {120, 39},  {165, 48},  {138, 57},  {120, 75},
    {174, 75},  {210, 39},  {237, 48},  {219, 66},  {246, 75},  {309, 39},  {309, 75},  {327, 57},  {345, 75},
    {444, 66},  {453, 39},  {480, 75},  {498, 48},  {543, 39},  {561, 57},  {588, 39},  {597, 75},
};
constexpr ApplePosition kPatternB[23] = {
    {30, 111},  {21, 138},  {75, 120},  {57, 147},  {120, 111}, {138, 129}, {165, 147}, {174, 120},
    {219, 111}, {210, 147}, {237, 129}, {309, 111}, {336, 138}, {372, 111}, {390, 138}, {444, 129},
    {462, 111}, {462, 147}, {498, 129}, {543, 111}, {570, 129}, {597, 147}, {606, 111},
};

struct Band {
    const ApplePosition* pattern;
    int count;
    int dy;
};
// The order fixes each place's index: the bands start at 0, 26, 49, 75 and 98.
constexpr Band kBands[] = {{kPatternA, 26, 0}, {kPatternB, 23, 0}, {kPatternA, 26, 144}, {kPatternB, 23, 144},
                           {kPatternA, 26, 288}};

constexpr std::array<ApplePosition, kApplePositionCount> buildPositions() {
    std::array<ApplePosition, kApplePositionCount> all{};
    int n = 0;
    for (const auto& b : kBands)
        for (int i = 0; i < b.count; ++i)
            all[n++] = {b.pattern[i].x, static_cast<std::int16_t>(b.pattern[i].y + b.dy)};
    return all;
}

constexpr std::array<ApplePosition, kApplePositionCount> kPositions = buildPositions();
// Index 49 opens the third band, so its y is 39 + 144 = 183; reordering the bands stops the build
// here.
static_assert(kPositions[49].x == 21 && kPositions[49].y == 183);
static_assert(kPositions[122].x == 588 && kPositions[122].y == 327);
static_assert(kPositions[123].x == 597 && kPositions[123].y == 363);

// A non-negative random number gives 1 to 122, so places 0 and 123 stay out and a cleared slot
// matches no draw.
int drawPosition() { return nextRandom() % 122 + 1; }

}  // namespace

const ApplePosition* const applePositions = kPositions.data();
std::int16_t pickedPositions[kPickedCount];

void placeApples() {
    for (auto& p : pickedPositions) p = 0;
    seedRandom(static_cast<unsigned>(calendarSeconds()));
    pickedPositions[0] = static_cast<std::int16_t>(drawPosition());
    for (int i = 1; i <= 15; ++i) {
        int r;
        bool taken;
        // Draws again until r differs from every earlier pick, so no two picks share a place.
        do {
            r = drawPosition();
            taken = false;
            for (int k = 0; k < i; ++k) taken = taken || pickedPositions[k] == r;
        } while (taken);
        pickedPositions[i] = static_cast<std::int16_t>(r);
    }
    for (int i = 0; i <= 8; ++i) {
        const ApplePosition& p = applePositions[pickedPositions[i]];
        drawApple(p.x, p.y, field::kApple);
    }
}

void drawApple(std::int16_t x, std::int16_t y, int colour) {
    setfillstyle(SOLID_FILL, colour);
    setcolor(colour);
    // The outline has to be in the fill's colour, since floodfill spreads until it meets that
    // colour.
    circle(x, y, 4);
    floodfill(x, y, colour);
}
