// The intro and name entry. Until it is built, the player stays nameless (sixteen blanks),
// and the screen is left as the intro leaves it: all light cyan, text justified left and
// bottom for every screen after it.
#include "frame/frame.h"
#include "platform/platform.h"
#include "screens/screens.h"

using namespace plat;

void introAndNameEntry() {
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    setfillstyle(SOLID_FILL, LIGHTCYAN);
    bar(0, 0, 639, 479);
}
