// One pass of the game loop: the keys of a worm step, then the probe and the head's move.
#include <vector>

#include "core/game_state.h"
#include "core/timing.h"
#include "menu/menu.h"
#include "panic/panic.h"
#include "platform/platform.h"
#include "screens/layout.h"
#include "screens/screens.h"
#include "worm/worm.h"

using namespace plat;

namespace {

constexpr TextLine kGameHelp[] = {
    {120, "* CURSOR-TASTEN: Mit den CURSOR-Tasten können Sie das "},
    {132, "         Würmschen in alle vier Richtungen steuern."},
    {144, "* F2:    Durch Drücken der Taste F2 erscheint das Hauptmenü"},
    {156, "         dieses Spieles. Sie können dort diverse Optionen"},
    {168, "         auswählen. In diesem Menü können sie durch Auswahl "},
    {180, "         des Punktes: ANLEITUNG , die komplette Spielanleitung "},
    {192, "         einsehen. Dadurch ist es Ihnen möglich alle"},
    {204, "         Möglichkeiten dieses Spieles einzusehen."},
    {216, "* ESC:   Mit der ESC-Taste können Sie das Spiel verlassen"},
    {228, "         Sie werden anschließend gefragt: ZURÜCK ZU DOS  (J/N)"},
    {240, "*SPACE:  Am Bildschirm erscheint eine Softwaresimulation. Das Spiel"},
    {252, "         kann sofort unterbrochen werden. Ungelegene Besucher denken"},
    {264, "         Sie arbeiten z.B. in Turbo-PASCAL oder in WORD. Rücksprung"},
    {276, "         ins aktuelle Spiel mit ESC. Die Simulation kann im Hauptmenü"},
    {288, "         ausgewählt werden."},
};

// Arrow and function keys are told by the whole key word, the blank and ESC by their character
// alone. A key outside this set only earns a beep in gameTick; it still reaches steerWorm, which
// has no turn for it.
bool isGameKey(std::uint16_t key, int ch) {
    return key == KEY_UP || key == KEY_DOWN || key == KEY_RIGHT || key == KEY_LEFT || key == KEY_F1 ||
           key == KEY_F2 || ch == 0x20 || ch == 0x1B;
}

std::uint16_t inverted(std::uint16_t key) {
    switch (key) {
        case KEY_UP: return KEY_DOWN;
        case KEY_DOWN: return KEY_UP;
        case KEY_LEFT: return KEY_RIGHT;
        case KEY_RIGHT: return KEY_LEFT;
        default: return key;
    }
}

}  // namespace

// One pass takes at most one key and one step. bioskey(1) only looks whether a key waits, so a
// pass without one goes straight on to the step; bioskey(0) then takes the key out of the buffer.
void gameTick() {
    bool panicShown = false;
    if (bioskey(1)) {
        gs.lastKey = static_cast<std::uint16_t>(bioskey(0));
        // The low byte is the character, the high byte the scan code: 0x1E61 gives 0x61, "a".
        // Arrow and function keys have 0 here, so they cannot be taken for ESC or the blank.
        gs.lastChar = static_cast<std::int16_t>(gs.lastKey & 0xFF);
        if (!isGameKey(gs.lastKey, gs.lastChar)) {
            sound(1000);
            calibratedDelay(static_cast<std::int16_t>(gs.speedFactor * 5));
            nosound();
        }
        if (gs.lastChar == 0x1B) askQuitGame();
        if (gs.lastChar == 0x20) {
            panicShown = true;
            showPanicScreen();
            gs.roundOver = 1;
            gs.newGame = 0;
            gs.gameLoaded = 0;
        }
        if (gs.lastKey == KEY_F1) showGameHelp();
        if (gs.lastKey == KEY_F2) {
            runMainMenu();
            drawGameKeyBar();
        }
        // Swapped before steerWorm, so its ban on turning back applies to the direction the worm
        // will really take: with Up pressed, Down is what gets tested.
        if (gs.inverseSteering == 1) gs.lastKey = inverted(gs.lastKey);
        steerWorm(gs.lastKey);
    }
    if (!panicShown) {
        // The probe must come before the move, as it looks from the head's old position at the
        // cell the head is about to enter. After the panic screen both are left out, and the round
        // is marked as over instead.
        checkNextCell();
        gs.headX = static_cast<std::int16_t>(gs.headX + gs.stepDx);
        gs.headY = static_cast<std::int16_t>(gs.headY + gs.stepDy);
    }
}

void askQuitGame() {
    std::vector<unsigned char> saved = openQuestionBox();
    drawEscQuestion();
    drawEscPromptKeyBar();
    for (;;) {
        int a = static_cast<int>(readFreshKey() & 0xFF);
        if (a == 'j' || a == 'J') showExitScreen();
        if (a == 'n' || a == 'N') {
            // The saved pixels go back to the very corner they came from. That matters beyond
            // looks: collisions are decided by the colours on the screen, so a leftover of the box
            // would count as an obstacle or as something else.
            putimage(layout::kQuestionArea.left, layout::kQuestionArea.top, saved.data(), COPY_PUT);
            drawGameKeyBar();
            return;
        }
        wrongKeyPopup();
    }
}

void showGameHelp() {
    showHelpWindow([] { drawKeyBar(7, {{20, "BELIEBIGE TASTE DRÜCKEN", "Zurück zum Spiel"}}); }, 110, kGameHelp, true);
    drawGameKeyBar();
}
