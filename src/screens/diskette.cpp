// The write-protection check of the program's diskette, when it runs from drive A.
#include "platform/platform.h"
#include "screens/layout.h"
#include "screens/screens.h"

using namespace plat;

namespace {

constexpr int kWriteProtected = 0x03;
constexpr int kNotReady = 0x80;

// Drive A is the data directory. Reading the test sector back always succeeds there, so the
// test is the write alone: whether the directory accepts a new file, changing nothing that is
// there.
int probeSectorWrite() {
    switch (probeDataDirectory()) {
        case DriveProbe::Writable: return 0;
        case DriveProbe::WriteProtected: return kWriteProtected;
        case DriveProbe::NotReady: return kNotReady;
    }
    return kNotReady;
}

constexpr TextLine kRequestLines[] = {
    {156, "* Bitte nehmen Sie die Programmdiskette aus dem "},
    {168, "  Laufwerk und entfernen Sie den Schreibschutz."},
    {192, "* Legen Sie anschließend die Programmdiskette "},
    {204, "  wieder ins Laufwerk und drücken Sie danach "},
    {216, "  eine beliebige Taste."},
    {276, "                                Vielen Dank"},
};

void waitingWindow() {
    setfillstyle(SOLID_FILL, GREEN);
    bar(layout::kLargeWindow);
    drawWindowShadow();
    setcolor(YELLOW);
    rectangle(102, 92, 518, 298);
    outtextxy(120, 192, "           B I T T E     W A R T E N ");
    outtextxy(120, 216, "     Ihr Rechnerconfiguration wird überprüft");
}

void requestWindow() {
    setfillstyle(SOLID_FILL, RED);
    bar(layout::kLargeWindow);
    setcolor(YELLOW);
    rectangle(102, 92, 518, 298);
    setcolor(DARKGRAY);
    setfillstyle(SOLID_FILL, DARKGRAY);
    bar(layout::kKeyBar);
    setcolor(YELLOW);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
    outtextxy(20, 453, "BELIEBIGE TASTE DRÜCKEN");
    setcolor(WHITE);
    outtextxy(20, 465, "Das Spiel beginnt");
    nameKeyZones(layout::kKeyBar, DARKGRAY, {{20, "BELIEBIGE TASTE DRÜCKEN", ""}});
    setcolor(DARKGRAY);
    drawWindowShadow();
    setcolor(YELLOW);
    for (const auto& l : kRequestLines) outtextxy(120, l.y, l.text);
    getch();
    setfillstyle(SOLID_FILL, LIGHTBLUE);
    bar(layout::kKeyBar);
}

}  // namespace

void checkDiskette() {
    if (getdisk() != 0) return;
    bool first = true;
    int result;
    do {
        waitingWindow();
        if (!first) delay(500);
        result = probeSectorWrite();
        if (result == kWriteProtected) requestWindow();
        first = false;
    } while (result == kWriteProtected);
}
