// The worm portrait of the title and the exit screen: the body grows disc by disc with rising
// tone runs, gets feelers, eyes and a smile, is shaded with a falling tone, an apple is drawn
// beside it, and the worm rolls its eyes.
#include <iterator>

#include "core/game_state.h"
#include "core/sounds.h"
#include "core/timing.h"
#include "platform/platform.h"
#include "screens/screens.h"

using namespace plat;

namespace {

struct Disc {
    int x, y, radius, fillX, fillY;
};

constexpr Disc kBody[] = {
    {350, 400, 30, 350, 400}, {380, 420, 20, 380, 420}, {410, 425, 20, 410, 425},
    {435, 410, 20, 435, 410}, {460, 390, 20, 460, 390}, {490, 380, 20, 490, 390},
    {518, 380, 15, 518, 380}, {535, 385, 10, 535, 385}, {545, 390, 5, 545, 390},
};

struct Arc {
    int x, y, from, to, radius;
};

struct ShadingArc {
    Arc arc;
    int tone;
};

constexpr ShadingArc kShading[] = {
    {{350, 400, 270, 10, 30}, 4000}, {{380, 420, 300, 45, 20}, 3500}, {{410, 425, 310, 70, 20}, 3000},
    {{435, 410, 340, 80, 20}, 2500}, {{460, 390, 335, 70, 20}, 2000}, {{490, 380, 330, 70, 20}, 1500},
    {{518, 380, 315, 60, 15}, 1000}, {{535, 385, 300, 40, 10}, 500},
};

constexpr Arc kAppleOutline[] = {
    {200, 420, 90, 290, 30}, {200, 405, 45, 90, 15}, {220, 420, 250, 90, 30}, {220, 405, 90, 135, 15}};
constexpr Arc kLeaf[] = {{185, 405, 40, 100, 40}, {210, 340, 220, 280, 40}};

// Where the pupil images stand, step by step, as one circle; the right eye mirrors the left.
struct PupilStep {
    int leftX, leftY, rightX, rightY;
};

constexpr PupilStep kPupilSteps[] = {
    {327, 377, 367, 377}, {325, 374, 369, 374}, {324, 373, 370, 373}, {322, 372, 372, 372},
    {320, 372, 374, 372}, {318, 374, 376, 374}, {317, 376, 377, 376}, {317, 377, 377, 377},
    {317, 378, 377, 378}, {318, 380, 376, 380}, {320, 381, 374, 381}, {322, 382, 372, 382},
    {324, 381, 370, 381}, {325, 380, 369, 380}, {326, 379, 368, 379},
};

void disc(int colour, int x, int y, int radius, int fillX, int fillY) {
    setcolor(colour);
    setfillstyle(SOLID_FILL, colour);
    circle(x, y, radius);
    floodfill(fillX, fillY, colour);
}

void disc(int colour, int x, int y, int radius) { disc(colour, x, y, radius, x, y); }

void drawArc(const Arc& a) { arc(a.x, a.y, a.from, a.to, a.radius); }

void pupils() {
    disc(DARKGRAY, 330, 380, 3);
    disc(DARKGRAY, 370, 380, 3);
}

// The portrait's tone unit: a quarter of the speed class, twice that at class 6.
std::int16_t toneUnit() {
    std::int16_t n = static_cast<std::int16_t>(gs.speedFactor / 4);
    return gs.speedFactor == 6 ? static_cast<std::int16_t>(n * 2) : n;
}

}  // namespace

void animateWorm() {
    const std::int16_t n = toneUnit();
    calibratedDelay(static_cast<std::int16_t>(gs.speedFactor * 62));
    for (const Disc& d : kBody) {
        disc(GREEN, d.x, d.y, d.radius, d.fillX, d.fillY);
        toneRun(100, 2000, 50, n);
    }
    disc(GREEN, 325, 380, 12);  // eye sockets
    disc(GREEN, 375, 380, 12);
    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);  // feelers
    setcolor(GREEN);
    arc(315, 375, 5, 100, 30);
    arc(385, 375, 80, 175, 30);
    disc(GREEN, 305, 346, 5);
    disc(GREEN, 395, 346, 5);
    disc(YELLOW, 350, 400, 3);  // nose
    setcolor(YELLOW);            // eyes
    circle(325, 380, 9);
    circle(375, 380, 9);
    setfillstyle(SOLID_FILL, YELLOW);
    floodfill(325, 380, YELLOW);
    toneRun(100, 4000, 100, n);
    floodfill(375, 380, YELLOW);
    toneRun(100, 4000, 100, n);
    arc(350, 410, 180, 0, 15);  // the smile
    setcolor(LIGHTGREEN);
    for (const ShadingArc& s : kShading) {
        drawArc(s.arc);
        sound(s.tone);
        calibratedDelay(static_cast<std::int16_t>(gs.speedFactor * 6));
    }
    nosound();
    pupils();
    drawBigApple();
    rollEyes();
    pupils();
}

void drawBigApple() {
    setbkcolor(WHITE);
    setcolor(RED);
    for (const Arc& a : kAppleOutline) drawArc(a);
    setfillstyle(SOLID_FILL, LIGHTRED);
    floodfill(200, 405, RED);
    setcolor(BROWN);  // the stem
    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
    arc(240, 395, 120, 180, 30);
    setcolor(DARKGRAY);  // the leaf
    for (const Arc& a : kLeaf) drawArc(a);
    setfillstyle(SOLID_FILL, GREEN);
    floodfill(200, 375, DARKGRAY);
    toneRun(100, 2000, 50, 4);
}

void rollEyes() {
    const std::int16_t step = static_cast<std::int16_t>(gs.speedFactor * 6);
    pupils();
    SavedArea leftPupil(327, 377, 333, 383), rightPupil(367, 377, 373, 383);
    calibratedDelay(step);
    disc(YELLOW, 330, 380, 3);
    disc(YELLOW, 370, 380, 3);
    SavedArea leftEye(327, 377, 333, 383), rightEye(327, 377, 333, 383);
    // Without memory for the four small images the eyes do not roll.
    if (!leftPupil.ok() || !rightPupil.ok() || !leftEye.ok() || !rightEye.ok()) return;
    for (int round = 0; round < 7; ++round) {
        for (const PupilStep& p : kPupilSteps) {
            leftPupil.putAt(p.leftX, p.leftY);
            rightPupil.putAt(p.rightX, p.rightY);
            calibratedDelay(step);
            leftEye.putAt(p.leftX, p.leftY);
            rightEye.putAt(p.rightX, p.rightY);
        }
        leftPupil.putAt(327, 377);
        rightPupil.putAt(367, 377);
    }
}
