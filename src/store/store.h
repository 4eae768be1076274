// The best list (besten.dat) and the saved games.
#pragma once

#include <string>

void readBestList();
void recordBestListEntry();
void showBestListOnExit();
void viewBestList();
void eraseBestList();
void writeDefaultBestList();
void drawBestListWindow();
// The names of the saved games as gesamt.spl holds them, positions 0 to 9; `count` names are
// in use. A name that cannot name a game file (anything but 1 to 8 letters or digits, or
// "gesamt") keeps its position but is never opened, written or deleted.
constexpr int kSavedGames = 10;
struct SavedGameNames {
    std::string raw[kSavedGames];
    bool usable[kSavedGames] = {};
    int count = 0;
};
SavedGameNames readSavedGameNames();

// The save window (a game kept under a name) and the load window (a kept game chosen).
void saveGame();
void loadSavedGame();
