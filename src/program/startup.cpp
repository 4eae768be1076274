// Start-up: the drive, the display check, graphics on, disk.dat and the start values.
#include "core/game_state.h"
#include "core/sounds.h"
#include "core/timing.h"
#include "platform/platform.h"
#include "program/startup.h"
#include "store/disk_dat.h"
#include "store/store.h"

using namespace plat;

void selectDrive(const char* programPath) {
    if (programPath && (programPath[0] == 'a' || programPath[0] == 'A') && programPath[1] == ':') setdisk(0);
}

namespace {

// What a machine without a VGA screen is told, at text column 10.
struct MessageLine {
    int row;
    const char* text;
};
constexpr MessageLine kNoVgaMessage[] = {
    {10, "Ihr System besitzt K E I N E  VGA-Karte."},
    {12, "Das Spiel kann nicht gestartet werden."},
    {15, "Nächste Anschaffung -> V G A  -  Karte"},
    {16, "       !! es lohnt sich  !!"},
};

[[noreturn]] void noDisplay() {
    textmode(3);
    clrscr();
    for (const auto& l : kNoVgaMessage) {
        gotoxy(10, l.row);
        cputs(l.text);
    }
    // Said after the four lines, which clear the terminal when they are shown.
    tellAtExit("no 640x480 screen with 16 colours can be had (" + displayProblem() + "), so the game cannot start");
    exitProgram(kExitOk);
}

}  // namespace

void initProgram() {
    if (!displayAvailable()) noDisplay();
    initgraph();
    cleardevice();
    readDiskDat();
    if (gs.configOverride == 1) gs.speedFactor = gs.configSpeedFactor;
    // The start values; the calibration and disk.dat results survive.
    const GameState measured = gs;
    gs = GameState{};
    gs.speedFactor = measured.speedFactor;
    gs.configOverride = measured.configOverride;
    gs.configSpeedFactor = measured.configSpeedFactor;
    gs.wormNoiseFreq = wormNoiseFrequency(gs.speedFactor);
    setTempo(gs.tempo);
    gs.topScore = 0;
    gs.tenthScore = 0;
    readBestList();
    gs.gameStartClock = static_cast<std::int32_t>(plat::clock());
}

bool resumeProgram(void* state, std::size_t size) {
    if (!resumeGame(state, size)) return false;
    if (!displayAvailable()) noDisplay();
    return true;
}
