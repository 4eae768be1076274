// The title screen. Until the animated title is built, start-up passes straight through and
// leaves what the title leaves behind: the screen light blue, the background colour white
// and thick lines.
#include "frame/frame.h"
#include "platform/platform.h"
#include "screens/screens.h"

using namespace plat;

void showTitleScreen() {
    cleardevice();
    setbkcolor(WHITE);
    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
    setfillstyle(SOLID_FILL, LIGHTBLUE);
    bar(0, 0, 639, 479);
}

void animateWorm() {}
