// The best list's window: viewed and erased from the menu, and shown with the new result when
// the game ends.
#include <cstdio>
#include <vector>

#include "core/timing.h"
#include "platform/platform.h"
#include "screens/layout.h"
#include "screens/screens.h"
#include "screens/store_windows.h"
#include "store/best_list.h"
#include "store/store.h"

using namespace plat;

namespace {

// The list must hold at least kBestListLength entries, as the index is not checked. An entry
// without points leaves its row blank.
void showRows(const std::vector<BestListEntry>& list) {
    setcolor(YELLOW);
    for (int k = 1; k <= kBestListLength; ++k) {
        const BestListEntry& e = list[k - 1];
        if (e.points <= 0) continue;
        // The baseline of place k: 215 for place 1, 225 for place 2.
        const int y = 205 + 10 * k;
        char text[8];
        settextjustify(LEFT_TEXT, BOTTOM_TEXT);
        std::snprintf(text, sizeof text, "%d", k);
        outtextxy(130, y, text);
        outtextxy(185, y, e.name);
        // Right-justified at 370, so the last digits of the points stand under each other.
        settextjustify(RIGHT_TEXT, BOTTOM_TEXT);
        std::snprintf(text, sizeof text, "%d", e.points);
        outtextxy(370, y, text);
        outtextxy(420, y, e.day);
        outtextxy(445, y, e.month);
        outtextxy(490, y, e.year);
    }
    // The justification stays in effect after the call, so it is set back for later text.
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
}

// The list as EINSEHEN and LÖSCHEN show it: with the current result where it would enter.
std::vector<BestListEntry> provisionalList() { return entersList() ? listWithCurrentResult() : loadBestList(); }

// Replaces the key names while no key is read, during the erasing and on exit.
void waitKeyBar() {
    setcolor(DARKGRAY);
    setfillstyle(SOLID_FILL, DARKGRAY);
    bar(layout::kKeyBar);
    setcolor(YELLOW);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
    outtextxy(20, 459, "BITTE WARTEN");
}

}  // namespace

// The shadow strips reach to 526, 326, beyond the blue area. Callers that save the background must
// save up to that corner, or part of the shadow stays behind.
void drawBestListWindow() {
    setfillstyle(SOLID_FILL, BLUE);
    bar(120, 160, 520, 320);
    setfillstyle(SOLID_FILL, DARKGRAY);
    bar(125, 321, 525, 326);
    bar(521, 165, 526, 326);
    setcolor(YELLOW);
    rectangle(122, 162, 518, 318);
    line(122, 178, 518, 178);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
    outtextxy(220, 175, "B E S T E N L I S T E");
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
    outtextxy(130, 192, "PLATZ  SPIELER-NAME     PUNKTE    DATUM");
}

// Puts back the pixels under window and shadow at the end. The key bar lies below that area and
// keeps what is drawn here. F2 alone leaves the loop.
void viewBestList() {
    std::vector<unsigned char> saved(imagesize(120, 160, 526, 326));
    getimage(120, 160, 526, 326, saved.data());
    drawBestListWindow();
    showRows(provisionalList());
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    drawKeyBar(layout::kKeyBar.left, {{20, "F2", "Zurück zum Hauptmenü"}});
    while (readFreshKey() != KEY_F2) wrongKeyPopup();
    putimage(120, 160, saved.data(), COPY_PUT);
}

void eraseBestList() {
    std::vector<unsigned char> saved(imagesize(120, 160, 526, 326));
    getimage(120, 160, 526, 326, saved.data());
    drawBestListWindow();
    showRows(provisionalList());
    waitKeyBar();
    // Must follow waitKeyBar, which leaves dark grey as the fill colour; the bars below have to
    // match the window.
    setfillstyle(SOLID_FILL, BLUE);
    calibratedDelay(1000);
    // Wipes the rows from the bottom up. Place k lies in the bar that starts at 195 + 10k, so
    // place 1 goes last, at 205. The right edge of 517 spares the frame at 518.
    for (int y = 305; y >= 205; y -= 10) {
        bar(130, y, 517, y + 10);
        calibratedDelay(500);
    }
    writeDefaultBestList();
    putimage(120, 160, saved.data(), COPY_PUT);
}

void showBestListOnExit() {
    screenWipe(LIGHTGRAY);
    waitKeyBar();
    drawBestListWindow();
    // Recorded before the list is loaded, so the rows show the result as stored and
    // provisionalList is not needed.
    recordBestListEntry();
    showRows(loadBestList());
    // No key is awaited: the list stands for this delay, then the caller goes on to the farewell
    // screen.
    calibratedDelay(20000);
}
