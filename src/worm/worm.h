// The worm and the round: movement and collision, the game loop, the time bar and scoring,
// and the outcomes of a round.
#pragma once

#include <cstdint>

void drawSegment(std::int16_t x, std::int16_t y, int fill, int dots);
void spawnWorm();
void eraseTail();
void shiftBody();
void steerWorm(std::uint16_t key);
void checkNextCell();
void growWorm();

void gameTick();
void askQuitGame();
void showGameHelp();

void timeBarStep(std::int16_t x);
void refreshPanel();
void awardBonus();

void wormLostMessage(int cause);
void lastWormLostMessage(int cause);
void pictureDoneMessage();
void pictureExitCheck();
enum class GameEnd { Lost, Won };
void askAnotherGame(GameEnd end);
