// The best list (besten.dat) and the saved games (gesamt.spl and the game files) as the game
// reads and writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/best_list.h"

// The best and the tenth points of the list into GameState.
void readBestList();
// The current result into the list, when it enters it and the file may be replaced.
void recordBestListEntry();
void writeDefaultBestList();
// The entries in the file, or the default list when there is none (which is then written).
std::vector<BestListEntry> loadBestList();
// Whether the current result enters the list.
bool entersList();
// The list with the current result entered: today's date, the current name, sorted in.
std::vector<BestListEntry> listWithCurrentResult();
// `list` with the current result in place of its last entry, sorted in.
std::vector<BestListEntry> withCurrentResult(std::vector<BestListEntry> list);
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

// The characters of a game name: ASCII letters and digits.
bool gameNameCharacter(char c);
// Whether two names are the same but for the case of their letters.
bool sameNameIgnoringCase(const std::string& a, const std::string& b);
// Whether `name` may name a game file: 1 to 8 letters or digits, and not the list's own name.
bool usableGameName(const std::string& name);
constexpr std::size_t kLongestGameName = 8;
// Reads NAME.spl into GameState; false, changing nothing, for a file that is missing or holds
// anything out of its range.
bool loadGameFile(const std::string& name);
// Writes the game under `name`, or under the name of the list that is the same but for case;
// a new name joins the list at its end, dropping position 0 (and its game) when all ten are in
// use. The list is read afresh for this, under its lock.
void keepGame(const std::string& name);
