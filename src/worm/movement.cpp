// The worm's movement and its collision test: every decision is taken by the colour of the
// one pixel at the centre of the cell ahead.
#include "core/game_state.h"
#include "core/timing.h"
#include "field/colour_code.h"
#include "field/field.h"
#include "platform/platform.h"
#include "worm/worm.h"

using namespace plat;

namespace {

// Outside the field, tested on the head's own position; the exit row on the right is open
// once the last apple is eaten.
bool headOutsideField() {
    // Cells have their centres 9 apart, so these limits fall between them: x 12 is inside and 3 is
    // not, y 372 is inside and 381 is not. On the right 615 is the last column; 624 is allowed
    // only in row 174 with no apples left.
    if (gs.headX < 11 || gs.headY < 29 || gs.headY > 373) return true;
    return gs.headX > 616 && !(gs.headY == 174 && gs.applesLeft == 0);
}

// The state is set before the message, because for the last worm the message leads into
// askAnotherGame, which sets worms, round and points anew. When this returns, wormsLeft may
// therefore be 3 again.
void loseWorm(int cause) {
    gs.wormsLeft = static_cast<std::int16_t>(gs.wormsLeft - 1);
    gs.roundOver = 1;
    gs.probeColour = static_cast<std::int16_t>(cause);
    if (gs.wormsLeft >= 1) wormLostMessage(cause);
    else if (gs.wormsLeft == 0) lastWormLostMessage(cause);
}

// Probes the cell ahead for the three deadly causes; true when a worm was lost.
bool probeIsDeadly() {
    gs.probeX = static_cast<std::int16_t>(gs.headX + gs.probeDx);
    gs.probeY = static_cast<std::int16_t>(gs.headY + gs.probeDy);
    gs.probeColour = static_cast<std::int16_t>(getpixel(gs.probeX, gs.probeY));
    const field::Meets m = field::meets(gs.probeColour);
    // The frame cause comes first and also covers a head already outside, whatever colour lies
    // ahead of it there.
    if (m == field::Meets::Frame || headOutsideField()) {
        loseWorm(static_cast<int>(field::Meets::Frame));
        return true;
    }
    if (m == field::Meets::Itself || m == field::Meets::Wall) {
        loseWorm(static_cast<int>(m));
        return true;
    }
    return false;
}

}  // namespace

// The centre pixel must end up in the fill colour, since that is the one pixel probeIsDeadly
// reads. The dots have radius 1 and sit 2 above and below the centre, so they leave it alone;
// radius 4 keeps the segment within its cell of 9.
void drawSegment(std::int16_t x, std::int16_t y, int fill, int dots) {
    setfillstyle(SOLID_FILL, fill);
    setcolor(fill);
    circle(x, y, 4);
    floodfill(x, y, fill);
    setcolor(dots);
    circle(x, y + 2, 1);
    circle(x, y - 2, 1);
    calibratedDelay(gs.stepDelay);
}

// Builds 11 segments from left to right, tail in slot 0 and head in slot 10. The step is added
// before drawing, so the first lies at x 309 and the last at 399. Segment and eye colours must be
// set beforehand.
void spawnWorm() {
    gs.headIndex = 10;
    gs.headX = 300;
    gs.headY = 300;
    gs.stepDx = 9;
    gs.stepDy = 0;
    gs.timeBarX = 380;
    setfillstyle(SOLID_FILL, LIGHTRED);
    bar(381, 391, 509, 399);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    setcolor(YELLOW);
    outtextxy(386, 398, "Das Würmchen entsteht");
    for (int i = 0; i <= gs.headIndex; ++i) {
        gs.headX = static_cast<std::int16_t>(gs.headX + gs.stepDx);
        gs.headY = static_cast<std::int16_t>(gs.headY + gs.stepDy);
        drawSegment(gs.headX, gs.headY, gs.segmentColour, gs.eyeColour);
        gs.bodyX[i] = gs.headX;
        gs.bodyY[i] = gs.headY;
        calibratedDelay(static_cast<std::int16_t>(gs.speedFactor * 20));
        // Keys pressed while the worm forms are thrown away, so that they don't steer it once it
        // starts.
        flushKeyboard();
    }
    setfillstyle(SOLID_FILL, field::kPanel);
    bar(381, 391, 509, 399);
}

// Slot 0 is the tail, so this has to run before shiftBody overwrites that slot. The colours in gs
// stay on "erased" afterwards; whoever draws with them next must set them first.
void eraseTail() {
    gs.segmentColour = field::kErased;
    gs.eyeColour = field::kErased;
    drawSegment(gs.bodyX[0], gs.bodyY[0], field::kErased, field::kErased);
}

// Expects the head to have moved already. With headIndex 10, slots 1 to 10 go down to 0 to 9 and
// the new head position fills slot 10; the length stays the same.
void shiftBody() {
    for (int i = 0; i < gs.headIndex; ++i) {
        gs.bodyX[i] = gs.bodyX[i + 1];
        gs.bodyY[i] = gs.bodyY[i + 1];
    }
    gs.bodyX[gs.headIndex] = gs.headX;
    gs.bodyY[gs.headIndex] = gs.headY;
}

void steerWorm(std::uint16_t key) {
    struct Turn {
        std::uint16_t key;
        Heading blockedBy;  // no turn back into itself
        std::int16_t dx, dy;
        Heading heading;
    };
    static constexpr Turn kTurns[] = {{KEY_UP, Heading::Down, 0, -9, Heading::Up},
                                      {KEY_DOWN, Heading::Up, 0, 9, Heading::Down},
                                      {KEY_LEFT, Heading::Right, -9, 0, Heading::Left},
                                      {KEY_RIGHT, Heading::Left, 9, 0, Heading::Right}};
    for (const Turn& t : kTurns) {
        if (t.key != key || gs.heading == t.blockedBy) continue;
        // Step and probe change together, so the cell tested is the cell entered.
        gs.stepDx = gs.probeDx = t.dx;
        gs.stepDy = gs.probeDy = t.dy;
        gs.heading = t.heading;
    }
}

void checkNextCell() {
    if (probeIsDeadly()) return;
    if (field::meets(gs.probeColour) != field::Meets::Apple) return;
    gs.roundOver = 0;
    // With a tempoBonus of 5 an apple brings 15 points, or 25 with inverse steering. Points and
    // apples are booked before growWorm, because a deadly probe there can end the game and enter
    // the score in the best list.
    gs.score = static_cast<std::int16_t>(gs.score + gs.tempoBonus + 10);
    if (gs.inverseSteering == 1) gs.score = static_cast<std::int16_t>(gs.score + 10);
    gs.applesLeft = static_cast<std::int16_t>(gs.applesLeft - 1);
    if (gs.applesLeft < 0) gs.applesLeft = 0;
    // The exit opens before the worm grows, since growing moves the head up to three cells and
    // probes each of them.
    if (gs.applesLeft == 0) openExit();
    growWorm();
    setfillstyle(SOLID_FILL, field::kPanel);
    bar(381, 391, 509, 399);
    gs.timeBarX = 381;
    refreshPanel();
}

// Grows at the head: up to three segments are added in front while no tail is erased. Each has its
// own probe, and a key waiting in between may turn the worm, so the new segments can lie round a
// corner.
void growWorm() {
    for (int step = 0; step < 3; ++step) {
        if (gs.headIndex >= kBodyLength - 1) return;  // a worm that fills the whole field grows no more
        gs.headIndex = static_cast<std::int16_t>(gs.headIndex + 1);
        if (bioskey(1)) {
            gs.lastKey = static_cast<std::uint16_t>(bioskey(0));
            gs.lastChar = static_cast<std::int16_t>(gs.lastKey & 0xFF);
            steerWorm(gs.lastKey);
        }
        if (probeIsDeadly()) return;
        gs.headX = static_cast<std::int16_t>(gs.headX + gs.stepDx);
        gs.headY = static_cast<std::int16_t>(gs.headY + gs.stepDy);
        gs.segmentColour = field::kGrowth;
        gs.eyeColour = field::kWormDots;
        sound(gs.speedFactor * 10);
        drawSegment(gs.headX, gs.headY, field::kGrowth, field::kWormDots);
        gs.bodyX[gs.headIndex] = gs.headX;
        gs.bodyY[gs.headIndex] = gs.headY;
        nosound();
        calibratedDelay(gs.stepDelay);
    }
}
