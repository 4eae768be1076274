// The windows over the stored files: the best list, and the save and load windows of the
// saved games.
#pragma once

void drawBestListWindow();
// The list with the current result where it would enter, until F2.
void viewBestList();
// The list shown, erased row by row, and the default list written.
void eraseBestList();
// When the game ends: the wipe, the result recorded, the list shown for a while.
void showBestListOnExit();

// The save window (a game kept under a name) and the load window (a kept game chosen).
void saveGame();
void loadSavedGame();
