// The saved games. Until their windows are built, saving and loading return at once: nothing
// is saved, nothing is loaded (gameLoaded stays 0).
#include "store/store.h"

void saveGame() {}
void loadSavedGame() {}
