// The best list (besten.dat) and the saved games.
#pragma once

void readBestList();
void recordBestListEntry();
void showBestListOnExit();
void viewBestList();
void eraseBestList();
void writeDefaultBestList();
void drawBestListWindow();
// The save window (a game kept under a name) and the load window (a kept game chosen).
void saveGame();
void loadSavedGame();
