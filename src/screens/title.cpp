// The title screen: the name letter by letter with rising chirps, the subtitle, a falling run
// of chirps, the worm portrait, and a wipe to light blue. No key is read; keys pressed
// meanwhile stay in the buffer.
#include "core/game_state.h"
#include "core/sounds.h"
#include "core/timing.h"
#include "platform/platform.h"
#include "screens/screens.h"

using namespace plat;

namespace {

struct TitleLetter {
    const char* letter;
    int x;
    std::int16_t chirp;
};

constexpr TitleLetter kTitleLetters[] = {
    {"N", 80, 500}, {"E", 150, 700}, {"L", 230, 900}, {"A", 320, 1100}, {"V", 390, 1300}, {"I", 460, 1500},
};

constexpr std::int16_t kFallingChirps[] = {1300, 1100, 900, 700, 500, 300};

std::int16_t times(std::int16_t speedFactor, int k) { return static_cast<std::int16_t>(speedFactor * k); }

}  // namespace

void showTitleScreen() {
    const std::int16_t letterTone = times(gs.speedFactor, 10), pause = times(gs.speedFactor, 6);
    cleardevice();
    setbkcolor(WHITE);
    setcolor(LIGHTRED);
    rectangle(10, 10, 630, 470);
    settextstyle(GOTHIC_FONT, HORIZ_DIR, 9);
    setcolor(LIGHTRED);
    for (const TitleLetter& l : kTitleLetters) {
        outtextxy(l.x, 50, l.letter);
        chirp(l.chirp, letterTone);
        calibratedDelay(pause);
    }
    settextstyle(GOTHIC_FONT, HORIZ_DIR, 5);
    setcolor(LIGHTRED);
    outtextxy(100, 200, " das Apfel-Würmchen");
    for (std::int16_t f : kFallingChirps) chirp(f, pause);
    animateWorm();
    screenWipe(LIGHTBLUE);
}
