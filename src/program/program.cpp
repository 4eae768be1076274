// The program's entry and its two loops: one pass of the outer loop per round, one pass of
// the inner loop per worm step.
#include "program/program.h"

#include <cstring>

#include "core/game_state.h"
#include "core/sounds.h"
#include "core/timing.h"
#include "field/apples.h"
#include "field/field.h"
#include "platform/platform.h"
#include "program/startup.h"
#include "screens/panel.h"
#include "screens/screens.h"
#include "store/store.h"
#include "worm/worm.h"

using namespace plat;

namespace {

bool loadedInRun = false;
// All the game carries from one game into the next: the game state, the panel's texts, the
// apples' places picked so far.
struct CarriedState {
    GameState game;
    PanelTexts panel;
    std::int16_t picked[kPickedCount];
};

void beginGame() {
    CarriedState s{};
    s.game = gs;
    s.panel = panel;
    std::memcpy(s.picked, pickedPositions, sizeof s.picked);
    gameBegins(&s, sizeof s);
}

// A resume line is a stranger's too: the state it carries must be one a new game begins from,
// whose reset (score, worms, apples, tempo) follows at once, at picture 1 with no saved game
// loaded, and with settings the menu can give. Else a recording could begin its game at any
// picture or with the bonus of a tempo no menu offers, and the replay would "prove" it.
const char* unlikeANewGame(const GameState& g) {
    static constexpr std::int16_t kSpeedFactors[] = {6, 8, 10, 12, 14, 16, 20};
    if (g.newGame != 1 || g.gameLoaded != 0) return "its \"# resume\" line holds no game at its beginning";
    if (g.level != 1) return "its \"# resume\" line begins a game at another picture than the first";
    bool knownSpeed = false;
    for (auto f : kSpeedFactors) knownSpeed = knownSpeed || g.speedFactor == f;
    if (!knownSpeed || (g.soundOn != 0 && g.soundOn != 1) || (g.inverseSteering != 0 && g.inverseSteering != 1) ||
        g.panicScreen < 1 || g.panicScreen > 3 || g.playerName[sizeof g.playerName - 1] != '\0')
        return "its \"# resume\" line holds settings the game never has";
    return nullptr;
}

bool resumed() {
    CarriedState s{};
    if (!resumeProgram(&s, sizeof s)) return false;
    if (const char* why = unlikeANewGame(s.game)) refuseResume(why);
    // What follows from the speed class is worked out again, not taken from the line.
    s.game.wormNoiseFreq = wormNoiseFrequency(s.game.speedFactor);
    gs = s.game;
    panel = s.panel;
    std::memcpy(pickedPositions, s.picked, sizeof s.picked);
    return true;
}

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
    // A kept recording of a game that began within a run resumes there, with the state the
    // game began in; every other run starts from the beginning.
    if (!resumed()) {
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
    }
    bool first = true;
    do {
        // Each new game of the run after the first is recorded on its own from here.
        if (!first && gs.newGame == 1) beginGame();
        first = false;
        playRound();
    } while (gs.wormsLeft >= 1);
    restorecrtmode();
    return 1;
}
