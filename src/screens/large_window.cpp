// The large window shared by the game help, the menu help and the manual, and the lines of
// the gothic font of the intro and the farewell.
#include "platform/platform.h"
#include "screens/layout.h"
#include "screens/screens.h"

using namespace plat;

void drawLargeWindow(void (*drawKeys)(), int gapLeft, int gapRight, int titleX, const char* title) {
    setcolor(BLUE);
    setfillstyle(SOLID_FILL, BLUE);
    bar(layout::kLargeWindow);
    drawKeys();
    setcolor(DARKGRAY);
    drawWindowShadow();
    setcolor(YELLOW);
    line(103, 97, gapLeft, 97);
    line(gapRight, 97, 517, 97);
    line(103, 97, 103, 293);
    line(517, 97, 517, 293);
    line(103, 293, 517, 293);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
    outtextxy(titleX, 102, title);
}

void drawTextLines(int x, const TextLine* lines, int count) {
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    for (int i = 0; i < count; ++i) outtextxy(x, lines[i].y, lines[i].text);
}

void drawGothicLines(const GothicLine* lines, int count) {
    for (int i = 0; i < count; ++i) {
        setcolor(lines[i].colour);
        settextstyle(GOTHIC_FONT, HORIZ_DIR, lines[i].size);
        outtextxy(lines[i].x, lines[i].y, lines[i].text);
    }
}

void showHelpWindow(void (*drawKeys)(), int textX, const TextLine* lines, int count, bool takeKey) {
    // Without memory for the covered area the window is not opened; the key is still awaited.
    SavedArea saved(layout::kLargeWindowArea);
    if (saved.ok()) {
        drawLargeWindow(drawKeys, 277, 320, 280, "HILFE");
        drawTextLines(textX, lines, count);
    }
    while (!bioskey(1)) {
    }
    if (takeKey) bioskey(0);
    saved.restore();
}
