// The best list (besten.dat) and the saved games.
#pragma once

void readBestList();
void recordBestListEntry();
void showBestListOnExit();
void viewBestList();
void eraseBestList();
void writeDefaultBestList();
void drawBestListWindow();
