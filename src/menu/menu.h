// The pull-down main menu and its help window.
#pragma once

#include <cstdint>

void runMainMenu();
// The help window for context 1 (the main menu), 2 (choosing a saved game to load) or 3 (the
// name field for saving). The key that closes it stays in the keyboard buffer.
void showMenuHelp(std::int16_t context);
