// How a round ends: the message boxes, the way on to the next picture, and the question
// whether to play another game.
#include <vector>

#include "core/game_state.h"
#include "core/timing.h"
#include "platform/platform.h"
#include "screens/layout.h"
#include "screens/screens.h"
#include "store/store.h"
#include "worm/worm.h"

using namespace plat;

namespace {

struct CauseText {
    int cause;
    const char* line;      // not the last worm
    const char* lastLine;  // the last worm: no full stop
};
// The numbers have to match those of field::Meets, which loseWorm casts to int and hands on as the
// cause.
constexpr CauseText kCauses[] = {
    {1, "Würmchen hat sein Spielfeld verlassen.", "Würmchen hat sein Spielfeld verlassen"},
    {2, "Würmchen hat sich selber aufgefressen.", "Würmchen hat sich selber aufgefressen"},
    {6, "Würmchen hat's an die Mauer rangelassen.", "Würmchen hat's an die Mauer rangelassen"},
};

// A cause without an entry gives nullptr; the message boxes then leave out the lines about the
// cause and show the rest.
const CauseText* causeText(int cause) {
    for (const auto& c : kCauses)
        if (c.cause == cause) return &c;
    return nullptr;
}

// Leaves the font and yellow set for the caller's text, which is drawn straight after it. The two
// grey bars lie just outside the right and lower edges as a shadow, and 15 rising tones from 100
// to 800 follow.
void messageBox(int colour) {
    setfillstyle(SOLID_FILL, colour);
    bar(100, 90, 480, 220);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    setcolor(YELLOW);
    rectangle(103, 93, 477, 217);
    setfillstyle(SOLID_FILL, DARKGRAY);
    bar(107, 221, 485, 230);
    bar(481, 97, 488, 230);
    for (int f = 100; f <= 800; f += 50) {
        sound(f);
        calibratedDelay(50);
        nosound();
    }
    setcolor(YELLOW);
}

}  // namespace

void wormLostMessage(int cause) {
    messageBox(LIGHTRED);
    if (const CauseText* c = causeText(cause)) {
        outtextxy(120, 120, "Es ist doch nicht zu fassen, unser");
        outtextxy(120, 140, c->line);
    }
    outtextxy(120, 180, "!! Du hast nun leider einen Wurm weniger !!");
    calibratedDelay(7000);
}

void lastWormLostMessage(int cause) {
    messageBox(LIGHTRED);
    if (const CauseText* c = causeText(cause)) {
        outtextxy(115, 120, "Es ist doch nicht zu fassen, unser LETZTES");
        outtextxy(115, 140, c->lastLine);
    }
    outtextxy(115, 180, "    !! DAS SPIEL IST AUS !!");
    calibratedDelay(7000);
    // Comes back only after the player wants another game, with the points at 0 and three worms.
    askAnotherGame(GameEnd::Lost);
}

void pictureDoneMessage() {
    messageBox(BLUE);
    outtextxy(120, 120, "   !! G L Ü C K W U N S C H  !! ");
    outtextxy(120, 140, "Unser Würmchen hat alle Äpfel gefressen");
    outtextxy(120, 160, "und auch den Ausgang gefunden.");
    // The level is still that of the finished picture here; pictureExitCheck raises it only after
    // this message.
    if (gs.level <= 9) outtextxy(120, 200, "  Du kommst nun ins nächste Bild. ");
    if (gs.level == 10) {
        outtextxy(120, 180, "Du kannst das Spiel beenden - oder");
        outtextxy(120, 200, "das Würmchen schneller laufen lassen");
    }
    calibratedDelay(1000);
}

// The last column is 615, so a head beyond 620 has gone a step through the opening in row 174. The
// test on applesLeft matches the one in headOutsideField, which lets the head out there.
void pictureExitCheck() {
    if (!(gs.headX > 620 && gs.headY == 174 && gs.applesLeft == 0)) return;
    pictureDoneMessage();
    // The bonus is given only if the time bar never filled up; otherwise a wait takes its place.
    if (gs.timeRanOut == 0) awardBonus();
    else calibratedDelay(5000);
    gs.roundOver = 1;
    gs.newGame = 0;
    // After picture 10 askAnotherGame sets the level back to 1 itself, so it must not be raised
    // here as well.
    if (gs.level == 10) askAnotherGame(GameEnd::Won);
    else gs.level = static_cast<std::int16_t>(gs.level + 1);
}

// After a win the player goes on from picture 1, one tempo faster up to 7; after a loss newGame
// asks for a fresh start. Either way there are three worms again. Any key but J or N brings the
// popup and the question stays.
void askAnotherGame(GameEnd end) {
    std::vector<unsigned char> saved = openQuestionBox();
    setcolor(YELLOW);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    rectangle(404, 367, 596, 413);
    outtextxy(450, 390, "NOCH EIN SPIEL");
    outtextxy(480, 405, "(J/N)");
    drawQuestionShadow();
    drawNewGamePromptKeyBar();
    for (;;) {
        int a = static_cast<int>(readFreshKey() & 0xFF);
        if (a == 'n' || a == 'N') showExitScreen();
        if (a == 'j' || a == 'J') {
            putimage(layout::kQuestionArea.left, layout::kQuestionArea.top, saved.data(), COPY_PUT);
            if (end == GameEnd::Won) {
                if (gs.tempo < 7) gs.tempo = static_cast<std::int16_t>(gs.tempo + 1);
                gs.level = 1;
                gs.wormsLeft = 3;
                setTempo(gs.tempo);
            } else {
                gs.wormsLeft = 3;
                gs.roundOver = 1;
                gs.level = 1;
                gs.newGame = 1;
            }
            // The order counts: the result is entered while gs.score still holds it, then the best
            // and tenth points are read again so that they include the new entry, and only then do
            // the points go to 0.
            recordBestListEntry();
            clearBestListMessage();
            readBestList();
            gs.score = 0;
            break;
        }
        wrongKeyPopup();
    }
    screenWipe(LIGHTCYAN);
}
