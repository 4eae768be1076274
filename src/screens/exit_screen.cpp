// The exit sequence: the best list with the result entered, the farewell screen with the total
// play time, the worm portrait once more, then text mode and exit code 0.
#include <cstdio>

#include "core/game_state.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "screens/store_windows.h"

using namespace plat;

namespace {

constexpr GothicLine kFarewell[] = {
    {60, 70, RED, 5, "V"},
    {90, 70, DARKGRAY, 2, "ielen Dank für Dein Spiel."},
    {60, 100, DARKGRAY, 2, "Ich hoffe, Du schaust mal wieder bei mir vorbei."},
    {60, 200, RED, 5, "D"},
    {90, 200, DARKGRAY, 2, "eine gesamte Spielzeit betrug:"},
    {450, 200, DARKGRAY, 2, ": Stunden"},
    {450, 220, DARKGRAY, 2, ": Minuten"},
    {450, 240, DARKGRAY, 2, ": Sekunden"},
};

// A number as decimal text cut to its first two characters, without leading zeros.
struct TimeText {
    char text[4];
    explicit TimeText(std::int32_t value) {
        char whole[12];
        std::snprintf(whole, sizeof whole, "%d", static_cast<int>(value));
        text[0] = whole[0];
        text[1] = whole[0] ? whole[1] : '\0';
        text[2] = '\0';
    }
};

}  // namespace

void showExitScreen() {
    showBestListOnExit();
    showFarewellScreen();
}

void showFarewellScreen() {
    const std::int32_t ticks = static_cast<std::int32_t>(static_cast<std::int32_t>(plat::clock()) - gs.gameStartClock);
    const std::int32_t seconds = static_cast<std::int32_t>(ticks / 18.2);
    const std::int32_t rest = seconds % 3600;
    const TimeText hours(seconds / 3600), minutes(rest / 60), secs(rest % 60);
    screenWipe(WHITE);
    setcolor(DARKGRAY);
    rectangle(10, 10, 630, 470);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    drawGothicLines(kFarewell);
    setcolor(DARKGRAY);
    settextstyle(GOTHIC_FONT, HORIZ_DIR, 2);
    outtextxy(420, 200, hours.text);
    outtextxy(420, 220, minutes.text);
    outtextxy(420, 240, secs.text);
    animateWorm();
    restorecrtmode();
    exitProgram(0);
}
