// The screens around the game: the game screen and its panel, the title, the intro and name
// entry, the key bars and pop-ups, and the exit screen.
#pragma once

#include <vector>

void drawGameScreen();
void startNewGame();
void startNewRound();
void updateClock();
void drawPanelValues();

void showTitleScreen();
void animateWorm();
void introAndNameEntry();
[[noreturn]] void showExitScreen();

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
// The dark grey shadow below and right of the large window (100, 90)-(520, 300).
void drawWindowShadow();
// Empties the keyboard buffer, waits until a key is waiting and reads it.
unsigned readFreshKey();
