// The time bar with its extra apples and tempo rises, the panel numbers with the best-list
// messages, and the bonus.
#include "core/game_state.h"
#include "core/sounds.h"
#include "core/timing.h"
#include "field/apples.h"
#include "field/colour_code.h"
#include "field/field.h"
#include "platform/platform.h"
#include "screens/panel.h"
#include "screens/screens.h"
#include "worm/worm.h"

using namespace plat;

// `x` is the right end of the bar. Up to 510 the bar is drawn, from 512 it counts as full and
// starts again at 380. A full bar also sets timeRanOut, which costs the bonus for this picture.
void timeBarStep(std::int16_t x) {
    setfillstyle(SOLID_FILL, LIGHTRED);
    if (x <= 510 && gs.applesLeft >= 1) bar(380, 390, x, 400);
    if (x >= 512 && gs.applesLeft >= 1) {
        gs.timeBarX = 380;
        gs.timeRanOut = 1;
        setfillstyle(SOLID_FILL, field::kPanel);
        bar(381, 391, 509, 399);
        // Up to index 15 a full bar adds an apple at the next picked position. From 16 on it
        // raises the tempo instead, say from 3 to 4, and at 7 it stays there. The index goes up in
        // both cases, so there is no way back to apples here.
        if (gs.extraAppleIndex <= 15) {
            gs.applesLeft = static_cast<std::int16_t>(gs.applesLeft + 1);
            refreshPanel();
            const ApplePosition& p = applePositions[pickedPositions[gs.extraAppleIndex]];
            drawApple(p.x, p.y, field::kExtraApple);
            toneRun(100, 2000, 50, static_cast<std::int16_t>(gs.speedFactor / 4));
        } else {
            if (gs.tempo < 7) gs.tempo = static_cast<std::int16_t>(gs.tempo + 1);
            setTempo(gs.tempo);
            toneRun(100, 2000, 50, static_cast<std::int16_t>(gs.speedFactor / 4));
            refreshPanel();
        }
        gs.extraAppleIndex = static_cast<std::int16_t>(gs.extraAppleIndex + 1);
    }
    if (gs.applesLeft == 0) {
        // With no apples left the bar no longer runs. The text is drawn once, and the flag keeps
        // later steps from drawing it again; the clock below goes on regardless.
        if (gs.enoughTimeShown == 0) {
            gs.timeBarX = 380;
            setfillstyle(SOLID_FILL, LIGHTRED);
            bar(381, 391, 509, 399);
            settextstyle(SMALL_FONT, HORIZ_DIR, 4);
            setcolor(YELLOW);
            outtextxy(386, 398, "Du hast genügend Zeit");
        }
        gs.enoughTimeShown = 1;
    }
    updateClock();
    setcolor(LIGHTRED);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    drawClockText();
}

// The old digits are wiped before the new ones are drawn, as text leaves its background standing.
void refreshPanel() {
    convertPanelValues();
    setfillstyle(SOLID_FILL, field::kPanel);
    bar(80, 390, 110, 430);
    bar(220, 390, 230, 420);
    drawPanelNumbers();
    auto celebrate = [] {
        for (int i = 0; i < 3; ++i) toneRun(100, 2000, 50, static_cast<std::int16_t>(gs.speedFactor / 2));
    };
    // Both messages need more points than the list holds, not as many, and their flags keep them
    // to one showing. With a tenth of 200 and a best of 500, 210 points bring this one and 510 the
    // other; a jump past both brings both in one call.
    if (gs.bestListShown == 0 && gs.score > gs.tenthScore) {
        // Drawn without erasing the area first.
        settextstyle(SMALL_FONT, HORIZ_DIR, 4);
        setcolor(RED);
        outtextxy(110, 430, kBestListMessage);
        celebrate();
        gs.bestListShown = 1;
    }
    if (gs.bestOfAllShown == 0 && gs.score > gs.topScore) {
        drawBestListMessage(kBestOfAllMessage);
        celebrate();
        gs.bestOfAllShown = 1;
    }
}

void awardBonus() {
    for (int blink = 0; blink < 8; ++blink) {
        setcolor(BLUE);
        setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
        setfillstyle(SOLID_FILL, YELLOW);
        bar3d(520, 400, 600, 425, 5, 1);
        setfillstyle(SOLID_FILL, YELLOW);
        // These two points lie in the top and the side of the 3D bar, outside its front. The fill
        // stops at blue, so the outline must have been drawn in that colour.
        floodfill(550, 398, BLUE);
        floodfill(603, 410, BLUE);
        settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
        outtextxy(525, 410, "B O N U S");
        settextstyle(SMALL_FONT, HORIZ_DIR, 4);
        outtextxy(530, 420, "100 Punkte");
        for (int f = 50; f <= 700; f += 10) {
            sound(f);
            calibratedDelay(7);
            nosound();
        }
        calibratedDelay(100);
        setcolor(LIGHTGREEN);
        setfillstyle(SOLID_FILL, LIGHTGREEN);
        // Covers the box with its depth edges, which makes it blink.
        bar(517, 390, 615, 430);
        calibratedDelay(300);
    }
    // Added once after all eight blinks, not at each. refreshPanel may then find that the points
    // enter the best list.
    gs.score = static_cast<std::int16_t>(gs.score + 100);
    refreshPanel();
    timeBarStep(gs.timeBarX);
}
