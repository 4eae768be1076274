// The best list (besten.dat) and the saved games.
#pragma once

#include <cstdint>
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
// The names in the text of gesamt.spl: any white space between them, lines too long to hold
// names passed over.
SavedGameNames parseSavedGameNames(const std::string& text);

// The values of a game file: "%i %i %i %i %i %s" and any white space. False for anything out
// of range (points 0..32767, worms 1..3, apples 0..15, tempo 1..7, picture 1..10, a name of 1
// to 16 letters, digits or "_").
struct SavedGame {
    std::int16_t score = 0, worms = 3, apples = 9, tempo = 3, level = 1;
    std::string name;
};
bool parseGameFile(const std::string& text, SavedGame& out);
// The game file's line as it is written, with its blank after the line end.
std::string formatGameFile(const SavedGame& game, const char* playerName);

// The save window (a game kept under a name) and the load window (a kept game chosen).
void saveGame();
void loadSavedGame();
