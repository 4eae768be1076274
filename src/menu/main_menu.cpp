// The main menu. Until it is built, F2 returns to the game at once.
#include "menu/menu.h"

void runMainMenu() {}
