// The playing field: its colour code, the apples, the ten pictures and the exit gate.
#pragma once

#include <cstdint>

void placeApples();
void drawApple(std::int16_t x, std::int16_t y, int colour);
void drawPictureLayout(int level);
void openExit();
// The first game after start-up begins at the picture --warp names.
void applyWarp();
