// The program's entry and its two loops: one pass of the outer loop per round, one pass of
// the inner loop per worm step.
#include "program/program.h"

#include "core/game_state.h"
#include "core/timing.h"
#include "field/field.h"
#include "platform/platform.h"
#include "program/startup.h"
#include "screens/screens.h"
#include "store/store.h"
#include "worm/worm.h"

using namespace plat;

namespace {

bool loadedInRun = false;

void playRound() {
    drawGameScreen();
    if (gs.gameLoaded != 0) loadedInRun = true;
    gs.firstScreen = 0;
    if (gs.gameLoaded == 0) {
        if (gs.newGame == 1) startNewGame();
        if (gs.newGame == 0) startNewRound();
    } else {
        startNewRound();
        clearBestListMessage();
        readBestList();
        setTempo(gs.tempo);
        refreshPanel();
        gs.gameLoaded = 0;
    }
    drawPictureLayout(gs.level);
    spawnWorm();
    do {
        gameTick();
        if (gs.roundOver == 0) {
            gs.segmentColour = GREEN;
            gs.eyeColour = YELLOW;
            sound(gs.wormNoiseFreq);
            drawSegment(gs.headX, gs.headY, GREEN, YELLOW);
            nosound();
            eraseTail();
            shiftBody();
            pictureExitCheck();
            timeBarStep(gs.timeBarX);
        }
        gs.timeBarX = static_cast<std::int16_t>(gs.timeBarX + 1);
    } while (gs.roundOver != 1);
}

}  // namespace

bool savedGameLoadedInRun() { return loadedInRun; }

int programEntry(int, char** argv) {
    loadedInRun = false;
    registerStateWriter();
    gs = GameState{};
    calibrateSpeed();
    selectDrive(argv[0]);
    initProgram();
    applyWarp();
    if (options().name.empty()) {
        showTitleScreen();
        checkDiskette();
        introAndNameEntry();
    } else {
        skipTitleAndNameEntry(options().name);
    }
    do {
        playRound();
    } while (gs.wormsLeft >= 1);
    restorecrtmode();
    return 1;
}
