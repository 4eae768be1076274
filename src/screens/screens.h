// The screens around the game: the game screen and its panel, the title, the intro and name
// entry, the key bars and pop-ups, and the exit screen.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/graphics.h"

void drawGameScreen();
void startNewGame();
void startNewRound();
void updateClock();
void drawPanelValues();
// A new game's panel: neither best-list message is shown, and neither has been said.
void clearBestListMessage();

void showTitleScreen();
void animateWorm();
void drawBigApple();
void rollEyes();
void introAndNameEntry();
void drawNameEntryKeyBar();
// The player name as typing `typed` in the name entry gives it: a blank, the characters (a
// blank stored as "_") and blanks up to 16 characters. False, leaving the name alone, for a
// text the entry would not take: 1 to 15 letters, digits or blanks.
bool setPlayerName(const std::string& typed);
// In place of the title and the name entry (a name given on the command line): the diskette
// check, the name, and the screen and settings both leave behind.
void skipTitleAndNameEntry(const std::string& name);
// The write-protection check of the program's diskette, when it runs from drive A.
void checkDiskette();
[[noreturn]] void showExitScreen();
// The exit screen after its best list: the play time since start-up, the farewell, the
// portrait, then text mode and exit code 0.
[[noreturn]] void showFarewellScreen();

// One key of a key bar: the key in yellow with its bottom at y 459, its meaning in white
// below it at y 471.
struct KeyBarEntry {
    int x;
    const char* key;
    const char* meaning;
};
// The dark grey key bar from `left` to 621, rows 446 to 476, with its entries.
void drawKeyBar(int left, std::initializer_list<KeyBarEntry> entries, bool typing = false);
// Tells the platform where the keys of a bar just drawn over `bar` in colour `fill` are, by
// their labels, for a tap on the picture to give them; `typing`: the screen takes a typed name.
void nameKeyZones(const plat::Rect& bar, int fill, std::initializer_list<KeyBarEntry> entries, bool typing = false);

// A line of text of a window, by the y of its bottom row.
struct TextLine {
    int y;
    const char* text;
};
// The large window of the helps and the manual: the blue window (100, 90)-(520, 300), the key
// bar `drawKeys` draws, the shadow, and the yellow frame whose top line leaves a gap from
// `gapLeft` to `gapRight` for `title` at (titleX, 102). The caller has saved (100, 90)-(528, 309).
void drawLargeWindow(void (*drawKeys)(), int gapLeft, int gapRight, int titleX, const char* title);
// A line of the gothic font with its own place, colour and size (the rhyme, the farewell).
struct GothicLine {
    int x, y, colour, size;
    const char* text;
};
void drawGothicLines(const GothicLine* lines, int count);
template <int N>
void drawGothicLines(const GothicLine (&lines)[N]) {
    drawGothicLines(lines, N);
}

// A help window: the large window titled HILFE with `lines` at `textX`, until a key is waiting;
// the key is taken when `takeKey` is set and otherwise left for the caller. The covered area
// comes back; the caller draws its own key bar again.
void showHelpWindow(void (*drawKeys)(), int textX, const TextLine* lines, int count, bool takeKey);
template <int N>
void showHelpWindow(void (*drawKeys)(), int textX, const TextLine (&lines)[N], bool takeKey) {
    showHelpWindow(drawKeys, textX, lines, N, takeKey);
}

// The box of a wrong-key pop-up at (80, 360)-(275, 420) in `fill`, with its shadow and yellow
// frame; the caller has saved (80, 360)-(283, 428) and writes the text.
void drawPopupBox(int fill);

// Lines of text at x in the small font, size 4, in the current colour.
void drawTextLines(int x, const TextLine* lines, int count);
template <int N>
void drawTextLines(int x, const TextLine (&lines)[N]) {
    drawTextLines(x, lines, N);
}

void drawGameKeyBar();
void drawEscPromptKeyBar();
void drawNewGamePromptKeyBar();
void drawMenuKeyBar();
void drawSelectionKeyBar();
void drawNameFieldKeyBar();
void wrongKeyPopup();

// The green question box at the right of the panel: saves the area it and its shadow cover
// (400, 360)-(607, 428) and draws the box; the caller draws frame and question into it.
std::vector<unsigned char> openQuestionBox();
void drawQuestionShadow();
// The ESC question "ZURÜCK ZU DOS (J/N)" in the green box, with its frame and shadow.
void drawEscQuestion();
// The dark grey shadow below and right of the large window (100, 90)-(520, 300).
void drawWindowShadow();
// Empties the keyboard buffer, waits until a key is waiting and reads it.
unsigned readFreshKey();

// The wipe that ends several screens: 480 lines from the top down in one colour, slowed on
// the faster classes.
void screenWipe(int colour);

// The help window for context 1 (the main menu), 2 (choosing a saved game to load) or 3 (the
// name field for saving). The key that closes it stays in the keyboard buffer.
void showMenuHelp(std::int16_t context);
