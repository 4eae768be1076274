// The exit sequence. Until the farewell screen is built it shows the best list with the
// result entered and ends the program.
#include "platform/platform.h"
#include "screens/screens.h"
#include "store/store.h"

void showExitScreen() {
    showBestListOnExit();
    plat::restorecrtmode();
    plat::exitProgram(0);
}
